#pragma once
// The analysis file.

// "/AI": prints the analysis saved in the file at path.
void viewAnalysisFile(const char* path);

// The analysis file: saving the table entries of an analysed position and
// loading them back when the same position is analysed again.
void saveAnalysis();
void loadAnalysis();
