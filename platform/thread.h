#pragma once
// Threads and the events that sleeping threads wait on.

// Starts body on a new thread that is never joined: the process exit ends it.
// Returns 1 on success, 0 when no thread could be created.
int startDetachedThread(void (*body)());

// An auto-reset event: a signal wakes one waiter, or the next thread to wait,
// and is used up by that wake-up; signals given while the event is already
// signalled collapse into one.
struct AutoResetEvent;

// A new, unsignalled event. It is never destroyed: a thread may still sleep
// on it when the process ends.
AutoResetEvent* createEvent();
void signalEvent(AutoResetEvent* event);
// Blocks until the event is signalled, then resets it.
void waitEvent(AutoResetEvent* event);

// Said once per read by a thread that spins on a word another thread will
// change: the core lends its resources to a sibling hardware thread, which
// may be the one doing the work waited for, and leaves the loop without a
// pipeline flush when the word changes.
inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
  asm volatile("yield");
#endif
}

// Gives the processor to another ready thread, if there is one. Threads that
// spin while they wait call it, so that the thread they wait for makes
// progress when there are more threads than processors.
void yieldProcessor();
