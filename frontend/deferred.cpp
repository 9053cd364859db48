// Lines held back while a search runs.
#include "frontend/deferred.h"

#include <cstdio>
#include <cstring>

#include "frontend/dispatch.h"
#include "frontend/input.h"

// Filled during a search by the time check's dispatches; emptied by the game loop.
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
  // A dispatched line may queue nothing new (no search runs), so one pass empties the queue.
  for (int i = 0; i < deferredCount; i++) {
    static char line[INPUT_BUFFER_SIZE];
    std::memcpy(line, deferredLines[i], INPUT_BUFFER_SIZE);
    dispatchCommand(line);
  }
  deferredCount = 0;
}

int deferredLineCount() { return deferredCount; }
