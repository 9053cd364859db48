#pragma once
// Spin locks: a 32-bit word taken by an atomic exchange, released by a store of 0.
// Every lock of the engine is one of these; none is held across a blocking call.
#include <atomic>
#include <cstdint>

#include "platform/thread.h"

// Bytes of a cache line: words that different threads write often are kept
// this far apart, so that a write by one does not take the line from the others.
constexpr int CACHE_LINE = 64;

struct SpinLock {
  std::atomic<uint32_t> word{0};
};

// Re-reads of a held lock, each after a pause, between two offers of the
// processor to another thread: some microseconds, enough to wait out a
// holder that is running (a yield can cost a time slice on a busy machine),
// few enough that a holder that lost its processor gets it back soon.
constexpr int SPIN_READS_BEFORE_YIELD = 512;

#ifdef VESK_SMP_STATS
#include <chrono>
// A benchmark build counts the nanoseconds a thread waits for a held lock.
void countLockWait(uint64_t waitedNs);
#endif

// Takes the lock; while it is held elsewhere, only reads the word (no bus
// traffic) and now and then yields the processor.
inline void acquireLock(SpinLock& lock) {
  while (lock.word.exchange(1, std::memory_order_acquire) != 0) {
#ifdef VESK_SMP_STATS
    const auto start = std::chrono::steady_clock::now();
#endif
    for (int reads = 1; lock.word.load(std::memory_order_relaxed) != 0; reads++) {
      cpuRelax();
      if (reads % SPIN_READS_BEFORE_YIELD == 0) yieldProcessor();
    }
#ifdef VESK_SMP_STATS
    countLockWait(uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count()));
#endif
  }
}

inline void releaseLock(SpinLock& lock) { lock.word.store(0, std::memory_order_release); }

// Resets a lock that no thread can be holding (start-up, fresh split blocks).
inline void resetLock(SpinLock& lock) { lock.word.store(0, std::memory_order_relaxed); }
