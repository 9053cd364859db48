// Standard input: the input thread, the input buffer and the taking of lines.
#include "frontend/input.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "frontend/clock.h"
#include "frontend/dispatch.h"
#include "frontend/settings.h"
#include "platform/clock.h"
#include "platform/spinlock.h"
#include "platform/stdin.h"
#include "platform/thread.h"

// Set once by startInput. A console and a pipe are read alike, by the input thread.
static int stdinIsFile = 0;

// Shared between the input thread (appends) and the main thread (takes lines
// from the front): every access under inputLock. Holds at most
// INPUT_BUFFER_SIZE - 1 characters and its terminator.
static SpinLock inputLock;
static char inputBuffer[INPUT_BUFFER_SIZE];

// Owned by whichever thread reads standard input (the input thread, or the
// main thread for a redirected file).
static int discardingLine = 0;   // 1 while the rest of a line too long for the buffer is skipped
static int fileExhausted = 0;    // a redirected file has been read to its end

// Main thread only.
static char inputLine[INPUT_BUFFER_SIZE];

// 1 when the buffer holds the line "quit" (ended by LF or CR). Caller holds inputLock.
static int holdsQuitLine() {
  for (const char* at = std::strstr(inputBuffer, "quit"); at; at = std::strstr(at + 1, "quit"))
    if ((at == inputBuffer || at[-1] == '\n') && (at[4] == '\n' || at[4] == '\r'))
      return 1;
  return 0;
}

// Free space of the buffer for the next read, never 0. A full buffer that
// still holds a complete line waits until the main thread takes lines (a
// redirected file is only read when no complete line is left, so it never
// waits). A full buffer without a line feed is one line too long to ever be
// taken: it is dropped, and the rest of that line with it, so input never stalls.
static int waitForRoom() {
  for (;;) {
    acquireLock(inputLock);
    int room = INPUT_BUFFER_SIZE - 1 - int(std::strlen(inputBuffer));
    if (room == 0 && !std::strchr(inputBuffer, '\n')) {
      inputBuffer[0] = '\0';
      discardingLine = 1;
      room = INPUT_BUFFER_SIZE - 1;
    }
    releaseLock(inputLock);
    if (room > 0)
      return room;
    sleepMs(10);
  }
}

// One read of standard input into the buffer. Returns 1 when the reading goes
// on, 0 when a redirected file has nothing more, -1 when reading stops: a
// "quit" line is waiting, or input has ended, in which case the buffer is
// replaced by a "quit" line so that the engine quits.
static int readInput() {
  char bytes[INPUT_BUFFER_SIZE];
  int count = readStandardInput(bytes, waitForRoom());
  if (count == 0) {
    if (stdinIsFile)
      return 0;
    acquireLock(inputLock);
    std::strcpy(inputBuffer, "quit\n");
    releaseLock(inputLock);
    return -1;
  }
  const char* text = bytes;
  if (discardingLine) {
    const char* lineEnd = static_cast<const char*>(std::memchr(bytes, '\n', size_t(count)));
    if (!lineEnd)
      return 1;
    discardingLine = 0;
    count -= int(lineEnd + 1 - bytes);
    text = lineEnd + 1;
  }
  acquireLock(inputLock);
  // The room was measured under the lock and the main thread only shrinks the buffer.
  size_t length = std::strlen(inputBuffer);
  std::memcpy(inputBuffer + length, text, size_t(count));
  inputBuffer[length + size_t(count)] = '\0';
  int result = holdsQuitLine() ? -1 : 1;
  releaseLock(inputLock);
  return result;
}

static void inputThread() {
  while (readInput() > 0) {
  }
}

void startInput() {
  if (standardInputMode() == INPUT_FILE) {
    stdinIsFile = 1;
    engineFlags |= FLAG_FILE_INPUT;
    return;
  }
  if (!startDetachedThread(inputThread)) {
    // Without a reader no command can ever arrive: behave as at the end of input.
    std::strcpy(inputBuffer, "quit\n");
  }
}

// Moves the first complete line of the buffer into inputLine. Returns 0 when
// the buffer holds no line feed.
static int takeLine() {
  acquireLock(inputLock);
  char* lineEnd = std::strchr(inputBuffer, '\n');
  if (!lineEnd) {
    releaseLock(inputLock);
    return 0;
  }
  *lineEnd = '\0';
  char* carriageReturn = std::strchr(inputBuffer, '\r');
  if (carriageReturn && carriageReturn + 1 == lineEnd)
    *carriageReturn = '\0';
  std::strcpy(inputLine, inputBuffer);
  std::memmove(inputBuffer, lineEnd + 1, std::strlen(lineEnd + 1) + 1);
  releaseLock(inputLock);
  return 1;
}

char* getInputLine() {
  for (;;) {
    if (takeLine())
      return inputLine;
    // A redirected file is read further only when no complete line is left.
    if (!stdinIsFile || fileExhausted)
      return nullptr;
    if (readInput() == 0)
      fileExhausted = 1;
  }
}

void pollInput(int wait) {
  for (;;) {
    char* line = getInputLine();
    if (line) {
      debugLog("(%lu) < %s\n", (unsigned long)readClockMs(), line);
      dispatchCommand(line);
      return;
    }
    if (!wait)
      return;
    if (engineFlags & FLAG_FILE_INPUT) {
      pendingCommand = CMD_QUIT;
      return;
    }
    sleepMs(10);
  }
}

void debugLog(const char* format, ...) {
  if ((engineFlags & (FLAG_UCI | FLAG_DEBUG)) != (FLAG_UCI | FLAG_DEBUG))
    return;
  va_list arguments;
  va_start(arguments, format);
  std::vprintf(format, arguments);
  va_end(arguments);
  std::fflush(stdout);
}
