// Threads on POSIX; events on the standard library's mutex and condition variable.
#include "platform/thread.h"

#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <sched.h>

struct AutoResetEvent {
  std::mutex mutex;
  std::condition_variable wakeUp;
  bool signalled = false;   // guarded by mutex
};

static void* runThreadBody(void* body) {
  reinterpret_cast<void (*)()>(body)();
  return nullptr;
}

int startDetachedThread(void (*body)()) {
  pthread_t thread;
  if (pthread_create(&thread, nullptr, runThreadBody, reinterpret_cast<void*>(body)) != 0)
    return 0;
  pthread_detach(thread);
  return 1;
}

AutoResetEvent* createEvent() {
  // Destroying a condition variable that a thread still waits on can block
  // the process exit, so events are left to the end of the process.
  return new AutoResetEvent;
}

void signalEvent(AutoResetEvent* event) {
  {
    std::lock_guard<std::mutex> hold(event->mutex);
    event->signalled = true;
  }
  event->wakeUp.notify_one();
}

void waitEvent(AutoResetEvent* event) {
  std::unique_lock<std::mutex> hold(event->mutex);
  event->wakeUp.wait(hold, [event] { return event->signalled; });
  event->signalled = false;
}

void yieldProcessor() { sched_yield(); }
