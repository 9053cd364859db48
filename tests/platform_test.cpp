// The platform layer: detached threads, auto-reset events and the clocks.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "frontend/clock.h"
#include "platform/clock.h"
#include "platform/thread.h"

namespace {

// A helper thread that, like a worker, sleeps on its event and counts each
// wake-up. Each run of the test starts its own with new events and a zero
// count, and ends it, so that a second run meets neither the thread nor a
// signal the first left. Events are never destroyed; every run's stay
// reachable here, in a list that is never freed either.
struct WorkerEvents {
  AutoResetEvent* available;
  AutoResetEvent* done;
  AutoResetEvent* ended;
};
std::vector<WorkerEvents>* const workerRuns = new std::vector<WorkerEvents>;
std::atomic<int> wakeUps{0};
std::atomic<bool> workerMustEnd{false};

void countingWorker() {
  const WorkerEvents events = workerRuns->back();
  for (;;) {
    waitEvent(events.available);
    if (workerMustEnd.load()) {
      signalEvent(events.ended);
      return;
    }
    wakeUps.fetch_add(1);
    signalEvent(events.done);
  }
}

TEST(Platform, EachSignalWakesTheSleepingThreadOnce) {
  workerRuns->push_back({createEvent(), createEvent(), createEvent()});
  AutoResetEvent* const workAvailable = workerRuns->back().available;
  AutoResetEvent* const workDone = workerRuns->back().done;
  wakeUps.store(0);
  workerMustEnd.store(false);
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

  workerMustEnd.store(true);
  signalEvent(workAvailable);
  waitEvent(workerRuns->back().ended);
}

TEST(Platform, ClocksNeverRunBackwardsAndSleepLastsAtLeastItsTime) {
  uint64_t before = monotonicMs();
  startClock();
  sleepMs(30);
  EXPECT_GE(monotonicMs() - before, 30u);
  EXPECT_GE(readClockMs(), 29u);   // the two clocks may tick a millisecond apart
}

}  // namespace
