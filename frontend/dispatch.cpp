// The line dispatcher.
#include "frontend/dispatch.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/console.h"
#include "frontend/deferred.h"
#include "frontend/input.h"
#include "frontend/init.h"
#include "frontend/settings.h"
#include "frontend/uci.h"
#include "frontend/words.h"
#include "frontend/xboard.h"
#include "search/search.h"

// Frees and re-creates the engine tables for a newly chosen protocol; the
// program cannot go on without them.
static void restartEngine() {
  freeAll();
  if (!initApp())
    std::exit(1);
  printStatus();
}

// The console commands work in every mode and, as the first command, start
// the engine. Returns 0 when the tables cannot be created: the command is then
// refused (initApp has said why), and the tables that were had are released,
// so that no later line meets an engine that counts as started but lacks a table.
static int ensureEngine() {
  if (engineTablesExist() || initApp())
    return 1;
  freeAll();
  return 0;
}

// The line being dispatched, uncut (main thread).
static char rawLine[INPUT_BUFFER_SIZE];

const char* currentLineCopy() { return rawLine; }

// "uci", "xboard" and "si" re-create or reuse the tables, "board" would print
// a position deep in the tree and "egtb" may load tables under the searching
// threads: under a search they wait.
static bool mustWaitForSearch(const char* word) {
  static const char* const waiting[] = {"uci", "xboard", "si", "board", "egtb"};
  if (!searching)
    return false;
  for (const char* command : waiting)
    if (!std::strcmp(word, command))
      return true;
  return false;
}

// A new interface never asks for the end of a search the old one started, so
// a protocol switch stops the search (and analysis with it) and is carried out
// once the search has ended.
static bool isProtocolSwitch(const char* word) { return !std::strcmp(word, "uci") || !std::strcmp(word, "xboard"); }

void dispatchCommand(char* line) {
  std::strncpy(rawLine, line, INPUT_BUFFER_SIZE - 1);
  rawLine[INPUT_BUFFER_SIZE - 1] = '\0';
  pendingCommand = CMD_NONE;
  // Only the blank separates the first word: a tab belongs to it.
  char* rest = line;
  char* word = takeWord(rest, " ");
  if (!word)
    return;
  for (char* c = word; *c; c++)
    *c = char(std::tolower(static_cast<unsigned char>(*c)));
  if (mustWaitForSearch(word)) {
    if (isProtocolSwitch(word)) {
      analyzing = 0;
      abortCode = ABORT_STOP;
    }
    deferCurrentLine();
    return;
  }

  if (std::strcmp(word, "xboard") == 0) {
    engineFlags = (engineFlags | FLAG_XBOARD) & ~FLAG_UCI;
    std::printf("feature done=0\n");
    std::fflush(stdout);
    restartEngine();
    handleXboard(word, rest);
  } else if (std::strcmp(word, "uci") == 0) {
    engineFlags = (engineFlags | FLAG_UCI) & ~FLAG_XBOARD;
    restartEngine();
    handleUci(word, rest);
  } else if (std::strcmp(word, "board") == 0) {
    if (ensureEngine())
      printBoard();
  } else if (std::strcmp(word, "chk") == 0) {
    if (ensureEngine())
      printEvaluation(rest);
  } else if (std::strcmp(word, "egtb") == 0) {
    if (ensureEngine())
      printTablebaseProbe();
  } else if (std::strcmp(word, "si") == 0) {
    if (ensureEngine())
      runBenchmark();
  } else if (engineTablesExist()) {
    if (engineFlags & FLAG_XBOARD)
      handleXboard(word, rest);
    else if (engineFlags & FLAG_UCI)
      handleUci(word, rest);
  } else if (std::strcmp(word, "quit") == 0) {
    std::exit(0);
  } else {
    std::printf("Enter the protocol first (xboard or uci)\n");
    std::fflush(stdout);
  }
}
