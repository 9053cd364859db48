// Commands for a person at the console.
#include "frontend/console.h"

void printBoard() {}

void printEvaluation(char* arguments) {}

void printTablebaseProbe() {}

void runBenchmark() {}
