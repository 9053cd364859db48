#pragma once
// Worker threads and split points. Until the threads exist the engine
// searches alone: no node is ever split.
#include <atomic>

#include "board/position.h"

// Threads currently looking for work; a node splits only when it is non-zero.
extern std::atomic<int> helpersLooking;
// Smallest remaining depth (half plies) at which a node may split.
extern int minSplitDepth;

// Splits the node (its split fields stored) and searches its remaining moves
// with the idle threads: 1 when done, 0 when no split happened.
int trySplit(SearchBlock& block);
// Sets the stop flag of the block and of every block below it.
void stopSplitTree(SearchBlock& block);
