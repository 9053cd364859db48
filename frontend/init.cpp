// Creation and release of the engine tables, and the status block.
#include "frontend/init.h"

#include <cstdint>
#include <cstdio>

#include "board/bitboard.h"
#include "eval/material.h"
#include "frontend/newgame.h"
#include "frontend/settings.h"
#include "search/tt.h"

int initApp() {
  const int tablesAllocated = allocHashTables();
  buildMatInfo();
  if (!tablesAllocated || !matInfo) {
    std::printf("ERROR (not enough memory): initApp\n");
    std::fflush(stdout);
    return 0;
  }
  initBitboards();
  initRayTables();
  startNewGame(1);
  multiPV = 1;
  return 1;
}

void freeAll() {
  freeHashTables();
  freeMatInfo();
}

int engineTablesExist() { return transTable != nullptr; }

void printStatus() {
  // No tablebases are loaded yet, so their cache counts as 0 MB.
  std::printf(
      "Memory Usage:\n    Transposition Table: %d KB\n    Pawn Hash          : %d KB\n"
      "    Endgame Tablebase  : %d MB\n\nEGTB Status: ",
      int((uint64_t(transMask) + 4) * 8 / 1024), maxThreads * 1536, 0);
  std::fputs((engineFlags & FLAG_UCI) ? "Not set yet by UCI\n\n" : "Not found\n\n", stdout);
  std::printf("Threads: %d\n\n", maxThreads);
  std::fflush(stdout);
}
