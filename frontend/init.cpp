// Creation and release of the engine tables, and the status block.
#include "frontend/init.h"

#include <cstdint>
#include <cstdio>

#include "board/bitboard.h"
#include "book/book.h"
#include "eval/material.h"
#include "frontend/game.h"
#include "frontend/newgame.h"
#include "frontend/settings.h"
#include "search/timecontrol.h"
#include "search/tt.h"
#include "tablebases/registry.h"

int initApp() {
  const int tablesAllocated = allocHashTables();
  buildMatInfo();
  // Both results are checked only after both allocations were tried, so a failure in either
  // returns 0 before the bitboards are built or a game starts.
  if (!tablesAllocated || !matInfo) {
    std::printf("ERROR (not enough memory): initApp\n");
    std::fflush(stdout);
    return 0;
  }
  initBitboards();
  initRayTables();
  // The 1 starts afresh whatever the preserve-hash setting is, as the game loop's new-game command
  // does.
  startNewGame(1);
  // Time controls until a protocol sets its own: 5 seconds a move.
  timeState.baseTime = 500;
  timeState.moveTime = 500;
  // The same depth limit that analysis sets.
  timeState.maxDepth = 60;
  gameState.forceMode = 0;
  timeState.movesPerControl = 0;
  timeState.increment = 0;
  multiPV = 1;
  seedBookRandomFromClock();
  openBook();
  return 1;
}

void freeAll() {
  closeBook();
  freeHashTables();
  freeMatInfo();
}

int engineTablesExist() { return transTable != nullptr; }

void printStatus() {
  // The tablebase cache counts only while tables are loaded.
  const bool tablesFound = egtbMaxPieces >= 1;
  // Reckoned in 64 bits so that transMask + 4 cannot overflow: a transMask of 1023 reports 1027 *
  // 8 / 1024 = 8 KB. The pawn hash is 1536 KB per thread, so four threads report 6144 KB.
  std::printf(
      "Memory Usage:\n    Transposition Table: %d KB\n    Pawn Hash          : %d KB\n"
      "    Endgame Tablebase  : %d MB\n\nEGTB Status: ",
      int((uint64_t(transMask) + 4) * 8 / 1024), maxThreads * 1536, tablesFound ? egtbCacheMB : 0);
  if (tablesFound)
    std::printf("Maximum %d piece tablebases found\n\n", egtbMaxPieces);
  else if (egtbCacheFailed)
    std::printf("Tables found, but no memory for a %d MB cache\n\n", egtbCacheMB);
  else
    std::fputs((engineFlags & FLAG_UCI) ? "Not set yet by UCI\n\n" : "Not found\n\n", stdout);
  std::printf("Threads: %d\n\n", maxThreads);
  std::fflush(stdout);
}
