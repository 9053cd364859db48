// The per-thread records of a benchmark build that counts where the time of
// a shared search goes (see smp_stats.h).
#include "search/smp_stats.h"

#include <algorithm>

#include "platform/spinlock.h"

SmpThreadStats smpStats[MAX_THREADS];

static thread_local int statsThread = 0;

void setSmpStatsThread(int thread) { statsThread = std::clamp(thread, 0, MAX_THREADS - 1); }

SmpThreadStats& ownSmpStats() { return smpStats[statsThread]; }

void clearSmpStats() {
  const uint64_t now = smpStatsNow();
  for (SmpThreadStats& record : smpStats) {
    const int state = record.state;
    record = SmpThreadStats{};
    record.state = state;
    record.since = now;
  }
}

#ifdef VESK_SMP_STATS
void countLockWait(uint64_t waitedNs) {
  SmpThreadStats& own = ownSmpStats();
  own.lockWaits++;
  own.lockWaitNs += waitedNs;
}
#endif
