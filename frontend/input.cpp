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
// from the front): every access under inputLock. Input is handled by its
// length, never by a terminator, so a NUL byte in it hides nothing:
// inputLength bytes are waiting, at most INPUT_BUFFER_SIZE - 1.
static SpinLock inputLock;
static char inputBuffer[INPUT_BUFFER_SIZE];
static int inputLength = 0;

// Owned by whichever thread reads standard input (the input thread, or the
// main thread for a redirected file).
static int discardingLine = 0;   // 1 while the rest of a line too long for the buffer is skipped
static int fileExhausted = 0;    // a redirected file has been read to its end

// Main thread only.
static char inputLine[INPUT_BUFFER_SIZE];

// 1 when the buffer holds the line "quit" (ended by LF or CR). Caller holds inputLock.
static int holdsQuitLine() {
  static const char QUIT[] = "quit";
  const int size = int(sizeof QUIT) - 1;
  for (int start = 0; start + size < inputLength;) {
    if (std::memcmp(inputBuffer + start, QUIT, size_t(size)) == 0 &&
        (inputBuffer[start + size] == '\n' || inputBuffer[start + size] == '\r'))
      return 1;
    const void* lineEnd = std::memchr(inputBuffer + start, '\n', size_t(inputLength - start));
    if (!lineEnd)
      break;
    start = int(static_cast<const char*>(lineEnd) - inputBuffer) + 1;
  }
  return 0;
}

// Replaces everything waiting by one "quit" line. Caller holds inputLock.
static void replaceByQuitLine() {
  std::memcpy(inputBuffer, "quit\n", 5);
  inputLength = 5;
}

// Free space of the buffer for the next read, never 0. A full buffer that
// still holds a complete line waits until the main thread takes lines (a
// redirected file is only read when no complete line is left, so it never
// waits). A full buffer without a line feed is one line too long to ever be
// taken: it is dropped, and the rest of that line with it, so input never stalls.
static int waitForRoom() {
  for (;;) {
    acquireLock(inputLock);
    int room = INPUT_BUFFER_SIZE - 1 - inputLength;
    if (room == 0 && !std::memchr(inputBuffer, '\n', size_t(inputLength))) {
      inputLength = 0;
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
    replaceByQuitLine();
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
  std::memcpy(inputBuffer + inputLength, text, size_t(count));
  inputLength += count;
  int result = holdsQuitLine() ? -1 : 1;
  releaseLock(inputLock);
  return result;
}

static void inputThread() {
  while (readInput() > 0) {
  }
}

void startInput() {
  // Reading starts afresh: nothing is kept of an input read before, nor the
  // mark that it had ended.
  acquireLock(inputLock);
  inputLength = 0;
  releaseLock(inputLock);
  discardingLine = 0;
  fileExhausted = 0;
  if (standardInputMode() == INPUT_FILE) {
    stdinIsFile = 1;
    engineFlags |= FLAG_FILE_INPUT;
    return;
  }
  if (!startDetachedThread(inputThread)) {
    // Without a reader no command can ever arrive: behave as at the end of input.
    acquireLock(inputLock);
    replaceByQuitLine();
    releaseLock(inputLock);
  }
}

constexpr int NO_LINE = 0;       // the buffer holds no line feed
constexpr int LINE_TAKEN = 1;    // inputLine holds the line
constexpr int LINE_DROPPED = 2;  // the line held a NUL byte: it was taken and dropped

// Takes the first complete line out of the buffer: into inputLine (without
// its LF or CR LF) when it is text, dropped when it holds a NUL byte.
static int takeLine() {
  acquireLock(inputLock);
  const char* lineEnd = static_cast<const char*>(std::memchr(inputBuffer, '\n', size_t(inputLength)));
  if (!lineEnd) {
    releaseLock(inputLock);
    return NO_LINE;
  }
  int length = int(lineEnd - inputBuffer);
  const int taken = length + 1;
  const bool holdsNul = std::memchr(inputBuffer, '\0', size_t(length)) != nullptr;
  if (!holdsNul) {
    // A line may end in CR LF: the line's first CR goes when it stands right before the LF.
    const void* carriageReturn = std::memchr(inputBuffer, '\r', size_t(length));
    if (carriageReturn == inputBuffer + length - 1)
      length--;
    std::memcpy(inputLine, inputBuffer, size_t(length));
    inputLine[length] = '\0';
  }
  inputLength -= taken;
  std::memmove(inputBuffer, inputBuffer + taken, size_t(inputLength));
  releaseLock(inputLock);
  return holdsNul ? LINE_DROPPED : LINE_TAKEN;
}

char* getInputLine() {
  for (;;) {
    const int taken = takeLine();
    if (taken == LINE_TAKEN)
      return inputLine;
    if (taken == LINE_DROPPED)
      continue;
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
