#pragma once
// Worker threads and split points. A node that has searched its first move,
// with depth enough left while some thread looks for work, hands a copy of
// itself to every idle thread (itself included) and helps at its own split
// point until every copy is merged back. The copies take the node's remaining
// moves one at a time from the splitting block, under its blockLock, and run
// the split-point search of the running search family on them.
//
// Lock order: smpLock, then a parent block's blockLock, then (stopping a
// tree) the blockLocks of its children, down the tree. A worker that takes a
// move from the parent holds the parent's blockLock alone.
#include <atomic>
#include <cstdint>

#include "board/position.h"

constexpr int SPLIT_BLOCKS_PER_THREAD = 16;
constexpr int SPLIT_BLOCKS = MAX_THREADS * SPLIT_BLOCKS_PER_THREAD;
// Result of a worker that settled the whole node from the table: below every
// score, so that the merge never takes it.
constexpr int32_t SPLIT_DISCARD = -60000;
// The mark a thread leaves in the excluded-move word of a splitting node in
// check (its evasion record) when its filter skipped an evasion unsearched.
constexpr Move SPLIT_SKIPPED_EVASION = 0xffffffff;

// The split-point search of a search family: continues the move loop of the
// node that split, in a copy of its block, and returns the copy's best score
// (0 when the copy was stopped, SPLIT_DISCARD when it settled the node).
using SplitSearchFn = int (*)(SearchBlock& splitBlock);

// Threads looking for work right now; a node splits only when some thread is.
extern std::atomic<int> helpersLooking;
// Smallest remaining depth (half plies) at which a node of the normal search
// may split; set by its driver before the search starts.
extern int minSplitDepth;

// --- Threads (main thread, no search running). ---

// Starts the worker threads that maxThreads asks for and are not running yet,
// and waits until they run. Threads are never ended: with maxThreads lowered
// the extra ones sleep. When the system refuses a thread, maxThreads is
// lowered to the threads that run. Returns the number of threads, the main
// thread included.
int startHelperThreads();
// Threads the next search will use: maxThreads, at most the threads running.
int searchThreadCount();

// --- Search participation (the drivers, on the main thread). ---

// The main thread's poll of the clock and the input, which it also runs
// while it waits at a split point for its workers.
using PollFn = int (*)();

// Publishes rootBlock as the main thread's work, clears its stop flag and
// wakes the workers, which then run splitSearch on the blocks handed to them.
// A family without a split-point search (null) searches on the main thread alone.
void startSearchThreads(SplitSearchFn splitSearch, PollFn poll);
// Marks rootBlock as not searching and waits until no thread looks for work
// any more; helpersLooking is 0 from then until the next search starts.
// Called once the root search has returned, so every split point below it
// has been completed.
void stopSearchThreads();

// --- Split points (any search thread). ---

// Splits the node: its split fields must be stored. Returns 1 once the
// remaining moves were searched at the split point and the results merged
// into the block's split fields, 0 when no split happened (no idle thread,
// no free split block, or the block was stopped).
int trySplit(SearchBlock& block);
// Sets the stop flag of the block and of every split block below it. Takes
// smpLock itself: callers hold none of the split locks.
void stopSplitTree(SearchBlock& block);
// Split points made since the program started (for tests and benchmarks).
uint64_t splitPointCount();

// --- For the split-point searches, in the worker's copy. ---

// A worker reached beta: unless it was stopped itself, it stops the other
// copies of its split point. The merge then raises the parent's best score.
void stopSiblingBlocks(SearchBlock& worker);
// A worker found the split node settled by a table entry of the given score:
// unless it was stopped itself, it stops the other copies, sets SPLIT_CUTOFF
// in the parent's splitFlags and makes score the parent's splitBestScore;
// withPv also hands the worker's PV row at the split ply to the parent.
// Returns SPLIT_DISCARD, the worker's result.
int settleSplitNode(SearchBlock& worker, int score, bool withPv);

// The split-point search of the normal search (every split kind of its nodes).
int searchSplitPointNormal(SearchBlock& splitBlock);
// The split-point search of the decisive search (every split kind of its nodes).
int searchSplitPointDecisive(SearchBlock& splitBlock);
