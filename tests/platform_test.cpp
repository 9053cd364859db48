// The platform layer: detached threads, auto-reset events and the clocks.
#include <gtest/gtest.h>

#include <atomic>

#include "frontend/clock.h"
#include "platform/clock.h"
#include "platform/thread.h"

namespace {

// A helper thread that, like a worker, sleeps on its event and counts each wake-up.
AutoResetEvent* workAvailable = createEvent();
AutoResetEvent* workDone = createEvent();
std::atomic<int> wakeUps{0};

void countingWorker() {
  for (;;) {
    waitEvent(workAvailable);
    wakeUps.fetch_add(1);
    signalEvent(workDone);
  }
}

TEST(Platform, EachSignalWakesTheSleepingThreadOnce) {
  ASSERT_EQ(startDetachedThread(countingWorker), 1);
  for (int round = 1; round <= 3; round++) {
    signalEvent(workAvailable);
    waitEvent(workDone);
    EXPECT_EQ(wakeUps.load(), round);
  }
  // Signals given while nobody waits are kept, and collapse into one.
  signalEvent(workAvailable);
  signalEvent(workAvailable);
  waitEvent(workDone);
  EXPECT_GE(wakeUps.load(), 4);
  EXPECT_LE(wakeUps.load(), 5);
}

TEST(Platform, ClocksNeverRunBackwardsAndSleepLastsAtLeastItsTime) {
  uint64_t before = monotonicMs();
  startClock();
  sleepMs(30);
  EXPECT_GE(monotonicMs() - before, 30u);
  EXPECT_GE(readClockMs(), 29u);   // the two clocks may tick a millisecond apart
}

}  // namespace
