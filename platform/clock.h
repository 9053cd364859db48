#pragma once
// Time as the operating system gives it.
#include <cstdint>

// Milliseconds of a clock that never jumps (not the calendar): only differences mean anything.
uint64_t monotonicMs();
// Sleeps the calling thread for at least the given milliseconds.
void sleepMs(int milliseconds);
