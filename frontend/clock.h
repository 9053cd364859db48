#pragma once
// The engine clock: milliseconds since the last start of the clock.
#include <cstdint>

// Restarts the engine clock (every new game does).
void startClock();
// Milliseconds since the last startClock, as an unsigned 32-bit count that
// wraps; only differences of two readings are used.
uint32_t readClockMs();
