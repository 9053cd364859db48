// The engine clock, over the system's monotonic clock so that a change of the
// calendar time never makes a search think it has run out of time.
#include "frontend/clock.h"

#include <atomic>

#include "platform/clock.h"

// Set by the main thread at every new game; read by every thread that measures time.
static std::atomic<uint32_t> clockBase{0};

void startClock() { clockBase.store(uint32_t(monotonicMs()), std::memory_order_relaxed); }

uint32_t readClockMs() { return uint32_t(monotonicMs()) - clockBase.load(std::memory_order_relaxed); }
