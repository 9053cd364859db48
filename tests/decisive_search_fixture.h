#pragma once
// Shared by the tests of the decisive search run in-process on the game
// position: a test clock that stands still, a new game switched to the
// decisive search, and one untimed search to a depth.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "board/fen.h"
#include "board/movetext.h"
#include "eval/evaluate.h"
#include "frontend/game.h"
#include "frontend/newgame.h"
#include "frontend/settings.h"
#include "frontend/uci.h"
#include "search/decisive.h"
#include "search/search.h"
#include "search/timecontrol.h"
#include "search/tt.h"
#include "tests/engine_start.h"

// The clock the searches read: it moves only when a test moves it.
inline uint32_t testClockMs = 0;
inline uint32_t readTestClock() { return testClockMs; }

// The score of a mate in n moves for the side to move.
constexpr int mateIn(int n) { return MATE_SCORE + 1 - 2 * n; }

// A new game at fen, switched to the decisive search as the game loop does.
// The game loop switches only after normal searches, the first of which
// clears the gain tables that evaluate fills: here the decisive search comes
// first, so they are cleared as that search would (an earlier test's moves
// would otherwise steer its pruning).
inline void newDecisiveGameAt(const char* fen, unsigned flags = FLAG_XBOARD) {
  engineFlags = flags;
  multiPV = 1;
  startNewGame(1);
  clearGainTables();
  ASSERT_EQ(setPositionFromFen(fen), 1);
  searchMovesText[0] = '\0';
  gameState.decisiveMode = 1;
  clearHashTables();
  engineFlags = flags;
}

class DecisiveSearchFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    testClockMs = 1000;
    setSearchClock(readTestClock);
    timeState.pondering = 0;
    analyzing.store(0);
    handoverDepth = 0;
  }
  void TearDown() override {
    setSearchClock(nullptr);
    handoverDepth = 0;
  }
  static void SetUpTestSuite() { startEngineWithTable(8); }
  // One untimed decisive search to depth plies.
  static void search(const char* fen, int depth) {
    newDecisiveGameAt(fen);
    timeState.baseTime = timeState.moveTime = timeState.increment = timeState.movesPerControl = 0;
    timeState.maxDepth = depth;
    runSearchDecisive();
  }
  static std::string bestMoveText() {
    return rootBlock.pvLength[0] > 0 ? moveToText(rootBlock, rootBlock.pv[0][0]) : "";
  }
};
