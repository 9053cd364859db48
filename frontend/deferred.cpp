// Lines held back while a search runs.
#include "frontend/deferred.h"

#include <cstdio>
#include <cstring>

#include "frontend/dispatch.h"
#include "frontend/input.h"
#include "frontend/settings.h"

// Filled during a search by the time check's dispatches; emptied by the game
// loop once the search has ended.
constexpr int DEFERRED_LINES = 16;
static char deferredLines[DEFERRED_LINES][INPUT_BUFFER_SIZE];
static int deferredCount = 0;

void deferCurrentLine() {
  if (deferredCount == DEFERRED_LINES) {
    std::printf("Command not supported!\n");   // too many table changes queued behind one search
    std::fflush(stdout);
    return;
  }
  std::memcpy(deferredLines[deferredCount++], currentLineCopy(), INPUT_BUFFER_SIZE);
}

void runDeferredLines() {
  // Lines are taken from the front, in the order they came. A command left
  // for the game loop before the call (a "quit" that ended the search) is not
  // withdrawn by the lines carried out after it.
  const int pending = pendingCommand;
  while (deferredCount > 0) {
    char line[INPUT_BUFFER_SIZE];
    std::memcpy(line, deferredLines[0], INPUT_BUFFER_SIZE);
    deferredCount--;
    std::memmove(deferredLines[0], deferredLines[1], size_t(deferredCount) * INPUT_BUFFER_SIZE);
    dispatchCommand(line);
  }
  if (pending != CMD_NONE) pendingCommand = pending;
}

int deferredLineCount() { return deferredCount; }
