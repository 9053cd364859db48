#pragma once
// Where the threads of a shared search spend their time, counted only in a
// benchmark build (CMake -DVESK_SMP_STATS=ON): the thread-scaling benchmark
// prints it. Each thread writes its own record, a cache line or more apart
// from the others, and the benchmark reads them between searches. In every
// other build the calls compile to nothing.
#include <chrono>
#include <cstdint>

#include "board/position.h"

// What a thread is doing: searching (its own search, or a copy of a split
// point), spinning for work while a search runs, waiting as a master for the
// copies of its own split point, or asleep while no search runs.
enum SmpState { SMP_SEARCHING, SMP_IDLE, SMP_WAITING, SMP_ASLEEP, SMP_STATES };

struct alignas(CACHE_LINE) SmpThreadStats {
  uint64_t stateNs[SMP_STATES];   // time in each state
  int state;                      // the state now, since `since`
  uint64_t since;
  uint64_t lockWaitNs;            // part of the searching time spent waiting for a held lock
  uint64_t lockWaits;             // locks found held
  uint64_t smpLockNs;             // of that, waiting for the split lock
  uint64_t smpLockWaits;
  uint64_t splits;                // split points this thread made
  uint64_t copies;                // copies its split points handed out, its own included
  uint64_t copiesSearched;        // copies of split points (its own or others') it searched
  uint64_t copyNodes;             // nodes it searched in them
  uint64_t emptyCopies;           // copies in which it searched no node: no move was left
  uint64_t stoppedCopyNodes;      // nodes of copies stopped by a sibling's cutoff (or the search's end): work thrown away
};

#ifdef VESK_SMP_STATS
constexpr bool SMP_STATS = true;
#else
constexpr bool SMP_STATS = false;
#endif

// The records, by thread index.
extern SmpThreadStats smpStats[MAX_THREADS];
// The calling thread's record: the main thread's until the thread says which it is.
void setSmpStatsThread(int thread);
SmpThreadStats& ownSmpStats();
// Zeroes every count and restarts every thread's clock in the state it is
// in. The benchmark calls it while no search runs.
void clearSmpStats();

inline uint64_t smpStatsNow() {
  return uint64_t(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

// The calling thread enters a state: the time since its last change goes to the state it leaves.
inline void enterSmpState(SmpState state) {
  if constexpr (SMP_STATS) {
    SmpThreadStats& own = ownSmpStats();
    const uint64_t now = smpStatsNow();
    own.stateNs[own.state] += now - own.since;
    own.state = state;
    own.since = now;
  }
}

inline void countSmp(uint64_t SmpThreadStats::*field, uint64_t count = 1) {
  if constexpr (SMP_STATS) ownSmpStats().*field += count;
}

// A copy of a split point that the calling thread has searched: its nodes,
// and whether it found no move or was stopped. Reads nothing in other builds.
inline void countCopySearched(const SearchBlock& copy) {
  if constexpr (SMP_STATS) {
    SmpThreadStats& own = ownSmpStats();
    own.copiesSearched++;
    own.copyNodes += copy.nodeCount;
    own.emptyCopies += copy.nodeCount == 0;
    if (copy.stopFlag.load(std::memory_order_relaxed)) own.stoppedCopyNodes += copy.nodeCount;
  }
}
