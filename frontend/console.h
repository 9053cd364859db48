#pragma once
// Commands for a person at the console, available in every mode.

// "board": prints the game position, rank 8 first.
void printBoard();
// "chk": prints the static evaluation when the first word of arguments begins with "e".
void printEvaluation(char* arguments);
// "egtb": probes the endgame tablebases for the game position.
void printTablebaseProbe();
// "si": searches the built-in benchmark positions and prints the speed index.
void runBenchmark();
