// Threads and auto-reset events on Windows.
#include "platform/thread.h"

#include <process.h>
#include <windows.h>

struct AutoResetEvent {
  HANDLE handle;
};

static unsigned __stdcall runThreadBody(void* body) {
  reinterpret_cast<void (*)()>(body)();
  return 0;
}

int startDetachedThread(void (*body)()) {
  // _beginthreadex rather than CreateThread: the thread uses the C runtime (stdio).
  uintptr_t thread = _beginthreadex(nullptr, 0, runThreadBody, reinterpret_cast<void*>(body), 0, nullptr);
  if (thread == 0)
    return 0;
  // The thread runs on without its handle; nothing ever waits for it.
  CloseHandle(reinterpret_cast<HANDLE>(thread));
  return 1;
}

AutoResetEvent* createEvent() {
  HANDLE handle = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  return handle ? new AutoResetEvent{handle} : nullptr;
}

void signalEvent(AutoResetEvent* event) { SetEvent(event->handle); }

void waitEvent(AutoResetEvent* event) { WaitForSingleObject(event->handle, INFINITE); }

void yieldProcessor() { SwitchToThread(); }
