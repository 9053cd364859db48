// Time on Windows.
#include "platform/clock.h"

#include <windows.h>

uint64_t monotonicMs() {
  // The performance counter, not the tick count: the tick count moves in
  // steps of the system timer (about 16 ms), too coarse for short searches.
  static const uint64_t frequency = [] {
    LARGE_INTEGER ticksPerSecond;
    QueryPerformanceFrequency(&ticksPerSecond);
    return uint64_t(ticksPerSecond.QuadPart);
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  const uint64_t ticks = uint64_t(now.QuadPart);
  // Whole seconds and the rest apart, so ticks * 1000 never overflows.
  return ticks / frequency * 1000 + ticks % frequency * 1000 / frequency;
}

void sleepMs(int milliseconds) {
  // Sleep counts in ticks of the system timer and may wake a little early:
  // sleep on until the clock has moved the whole time.
  const uint64_t end = monotonicMs() + uint64_t(milliseconds > 0 ? milliseconds : 0);
  for (uint64_t now = monotonicMs(); now < end; now = monotonicMs())
    Sleep(DWORD(end - now));
}
