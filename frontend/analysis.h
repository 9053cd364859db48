#pragma once
// The analysis file.

// "/AI": prints the analysis saved in the file at path.
void viewAnalysisFile(const char* path);
