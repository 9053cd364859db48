#pragma once
// Spin locks: a 32-bit word taken by an atomic exchange, released by a store of 0.
// Every lock of the engine is one of these; none is held across a blocking call.
#include <atomic>
#include <cstdint>

struct SpinLock {
  std::atomic<uint32_t> word{0};
};

// Takes the lock; while it is held elsewhere, only reads the word (no bus traffic).
inline void acquireLock(SpinLock& lock) {
  while (lock.word.exchange(1, std::memory_order_acquire) != 0)
    while (lock.word.load(std::memory_order_relaxed) != 0) {
    }
}

inline void releaseLock(SpinLock& lock) { lock.word.store(0, std::memory_order_release); }

// Resets a lock that no thread can be holding (start-up, fresh split blocks).
inline void resetLock(SpinLock& lock) { lock.word.store(0, std::memory_order_relaxed); }
