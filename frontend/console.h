#pragma once
// Commands for a person at the console, available in every mode.
#include <cstdint>

// "board": prints the game position, rank 8 first.
void printBoard();
// "chk": prints the static evaluation when the first word of arguments begins
// with "e" and no search runs.
void printEvaluation(char* arguments);
// "egtb": probes the endgame tablebases for the game position.
void printTablebaseProbe();
// "si": searches the built-in benchmark positions and prints the speed index.
// Leaves the last of them set up as the game, untimed, with its depth limit.
// Its searches take no input: lines that arrive meanwhile wait until it ends.
void runBenchmark();
// The benchmark's two summary lines for the nodes and milliseconds of its
// searches together, set against the reference machine.
void printBenchmarkSummary(uint64_t nodes, uint64_t milliseconds);
