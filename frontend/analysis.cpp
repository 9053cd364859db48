// The analysis file.
#include "frontend/analysis.h"

void viewAnalysisFile(const char* path) {}

void saveAnalysis() {}
void loadAnalysis() {}
