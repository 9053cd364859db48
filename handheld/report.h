#pragma once
// What the search of the handheld library tells its host, through the
// callbacks of the host record: the search output of the handheld build calls
// these where the console program prints a line. Texts are the library's,
// valid during the call only. Searching thread only.
#include <cstdint>

// Progress: depth and selective depth in plies, and the node count.
void reportProgress(int depth, int selDepth, uint64_t nodes);
// A score line (line 1 = the main line) with its principal variation, the
// moves in coordinate text each after a blank. A score of 29000 or more in
// size goes to scoreMate as the distance to mate in plies (positive when the
// side to move mates), any other to scoreCp in centipawns.
void reportScore(int depth, int line, int score, const char* pvText);
// The root move being searched, with its number in the root list.
void reportCurrentMove(const char* moveText, int number);
