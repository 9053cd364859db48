#pragma once
// The analysis file.

// "/AI": prints the analysis saved in the file at path.
void viewAnalysisFile(const char* path);

// The analysis file: saving the table entries of an analysed position and
// loading them back when the same position is analysed again.
void saveAnalysis();
void loadAnalysis();

// "Delete Analysis File": deletes the file analysisFilePath names, but only
// when it is a regular file that holds an analysis (its FEN, the zero byte
// after it and a slot count that fits the file's length); says nothing.
void deleteAnalysisFile();
