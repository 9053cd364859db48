// The handheld library reads no standard input: the host speaks through the
// exports. A search asks here for waiting lines, and what it gets instead is
// the host's stop or ponder hit, when one came before the search was ready
// to see it in abortCode.
#include "frontend/input.h"

#include "frontend/settings.h"
#include "handheld/requests.h"
#include "platform/clock.h"

std::atomic<int> stopRequested{0};
std::atomic<int> ponderHitRequested{0};

void startInput() {}

char* getInputLine() {
  int none = ABORT_NONE;
  if (stopRequested.load())
    abortCode.compare_exchange_strong(none, ABORT_STOP);
  else if (ponderHitRequested.exchange(0))
    abortCode.compare_exchange_strong(none, ABORT_PONDERHIT);
  return nullptr;
}

void pollInput(int wait) {
  getInputLine();
  // A search that waits at its end sleeps a little between its checks.
  if (wait) sleepMs(1);
}

void debugLog(const char*, ...) {}
