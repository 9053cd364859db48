// The normal search's driver and root loop, run in-process on the game position.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "board/fen.h"
#include "board/movetest.h"
#include "board/movetext.h"
#include "frontend/dispatch.h"
#include "frontend/game.h"
#include "frontend/init.h"
#include "frontend/newgame.h"
#include "frontend/settings.h"
#include "frontend/uci.h"
#include "search/driver.h"
#include "search/search.h"
#include "search/timecontrol.h"
#include "tests/engine_start.h"

namespace {

// The search's clock in these tests: it stands still unless a test moves it,
// so no stop rule depends on the speed of the machine.
uint32_t testClockMs = 0;
uint32_t readTestClock() { return testClockMs; }

class Driver : public ::testing::Test {
 protected:
  void SetUp() override {
    testClockMs = 1000;
    setSearchClock(readTestClock);
    // A ponder search or an analysis would wait for input at its end.
    timeState.pondering = 0;
    analyzing.store(0);
  }
  void TearDown() override { setSearchClock(nullptr); }

  static void SetUpTestSuite() { startEngineWithTable(8); }
  // A new xboard game (no thinking lines) from fen, all root moves searched.
  static void newGameAt(const char* fen) {
    engineFlags = FLAG_XBOARD;
    multiPV = 1;
    startNewGame(1);
    ASSERT_EQ(setPositionFromFen(fen), 1);
    searchMovesText[0] = '\0';
  }
  // A new game from fen, searched untimed to depth plies with the given filter.
  static void search(const char* fen, int depth, const char* filter = "") {
    newGameAt(fen);
    std::strcpy(searchMovesText, filter);
    timeState.baseTime = timeState.moveTime = 0;
    timeState.maxDepth = depth;
    runSearchNormal();
  }
  // Hands one input line to the dispatcher, as the game loop does.
  static void send(const char* line) {
    static char buffer[256];
    std::snprintf(buffer, sizeof buffer, "%s", line);
    dispatchCommand(buffer);
  }
  static std::string bestMoveText() {
    return rootBlock.pvLength[0] > 0 ? moveToText(rootBlock, rootBlock.pv[0][0]) : "";
  }
};

TEST_F(Driver, AspirationWindowWidensByHalfItsStep) {
  multiPV = 1;
  AspirationWindow window = firstAspirationWindow(14, 40, 40);
  EXPECT_EQ(window.alpha, 32);
  EXPECT_EQ(window.beta, 48);
  widenAfterFailLow(window);
  EXPECT_EQ(window.alpha, 24);
  EXPECT_EQ(window.delta, 12);
  widenAfterFailLow(window);
  EXPECT_EQ(window.alpha, 12);
  EXPECT_EQ(window.beta, 48);
  EXPECT_EQ(window.delta, 18);
  widenAfterFailHigh(window);
  EXPECT_EQ(window.beta, 66);

  // Shallow iterations and decided positions search the full window.
  EXPECT_EQ(firstAspirationWindow(12, 40, 40).delta, 0);
  EXPECT_EQ(firstAspirationWindow(14, 600, 600).alpha, -MATE_SCORE);
}

TEST_F(Driver, SearchmovesLimitsTheRootAndIsIgnoredWhenItNamesNoLegalMove) {
  const char* start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
  search(start, 3, "a2a3");
  EXPECT_EQ(bestMoveText(), "a2a3");
  search(start, 3, "h2h3 a2a3");
  EXPECT_TRUE(bestMoveText() == "h2h3" || bestMoveText() == "a2a3") << bestMoveText();
  // Words are matched whole, and a filter of no legal move would leave the
  // engine claiming it has none: it is ignored.
  search(start, 3, "a2a3x e2e5 e1g1");
  EXPECT_FALSE(bestMoveText().empty());
  EXPECT_NE(bestMoveText(), "a2a3");
}

TEST_F(Driver, DepthLimitsBelowOnePlySearchOnePly) {
  for (int depth : {0, -5, -2147483647}) {
    search("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", depth);
    EXPECT_EQ(bestMoveText(), "a1a8") << depth;
    EXPECT_EQ(scoreHistory[0], MATE_SCORE - 1) << depth;
  }
}

// Sudden death with little left on the engine's clock: from 6 plies on the
// search stops when its clock is no better than the opponent's, whatever
// clock the interface reported for the opponent.
TEST_F(Driver, LowClockStopsAtSixPlies) {
  const int savedLagEstimate = timeState.lagEstimate, savedLagAverage = timeState.lagAverage;
  for (int opponentClock : {1000, INT_MAX}) {
    newGameAt("8/8/4k3/8/2p5/8/B2K4/8 w - - 0 1");
    timeState.lagEstimate = 0;   // keeps the lag average as set
    timeState.lagAverage = 10;
    timeState.baseTime = 30000;
    timeState.movesPerControl = timeState.increment = 0;
    timeState.clocks[WHITE] = 500;   // below the low-clock mark and below (10 + 2) x 50
    timeState.clocks[BLACK] = opponentClock;
    timeState.moveTime = 1;
    timeState.moveStartMs = testClockMs;   // no time passes, so no time rule stops the search
    timeState.maxDepth = 8;
    runSearchNormal();
    EXPECT_EQ(rootState.iterationDepth, 12) << opponentClock;
  }
  timeState.lagEstimate = savedLagEstimate;
  timeState.lagAverage = savedLagAverage;
  timeState.baseTime = timeState.moveTime = timeState.clocks[WHITE] = timeState.clocks[BLACK] = 0;
}

// Below its time reserve the engine plays once three plies are searched, so
// that a tiny increment keeps its clock from draining.
TEST_F(Driver, ClockBelowTheReserveStopsAfterThreePlies) {
  newGameAt("r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10");
  timeState.baseTime = 100;
  timeState.increment = 1;
  timeState.movesPerControl = 0;
  timeState.clocks[WHITE] = 30;   // 0.3 s, below the 2 s a sudden-death game keeps in reserve
  timeState.clocks[BLACK] = 3000;
  timeState.moveTime = 1;
  timeState.moveStartMs = testClockMs;   // no time passes: only the reserve can stop the search
  timeState.maxDepth = 20;
  runSearchNormal();
  EXPECT_EQ(rootState.iterationDepth, 6);
  timeState.baseTime = timeState.moveTime = timeState.increment = timeState.clocks[WHITE] = timeState.clocks[BLACK] = 0;
}

// Many queens make the first iterations take millions of nodes. The hard limit
// is looked at from the first iteration on, and a search stopped before it
// has searched its first root move still leaves a legal move to play.
TEST_F(Driver, HardLimitIsSeenInTheFirstIteration) {
  newGameAt("rnbqkbnr/qqqqqqqq/8/8/8/8/QQQQQQQQ/RNBQKBNR w - - 0 1");
  timeState.baseTime = timeState.movesPerControl = timeState.increment = 0;
  timeState.moveTime = 50;
  timeState.moveStartMs = testClockMs - 10000;   // the half second ran out long ago
  timeState.maxDepth = 3;
  runSearchNormal();
  EXPECT_EQ(rootState.iterationDepth, 2);
  ASSERT_GE(rootBlock.pvLength[0], 1);
  EXPECT_EQ(validateMove(rootBlock, rootBlock.pv[0][0]), 1) << bestMoveText();
  timeState.moveTime = 0;
}

// A move under a time control is never searched untimed, and every timed
// search plans from the clocks it was given, not from the last search's plan:
// fewer centiseconds than moves to go, fewer base centiseconds than moves per
// control, and an increment without base time. The same after a ponder hit.
TEST_F(Driver, EveryTimedSearchPlansFromItsOwnClock) {
  struct Case {
    const char* name;
    uint32_t protocol;
    const char* lines[3];
    int ownClock;   // what the engine's clock holds for the move (white's)
  } cases[] = {
      {"fewer centiseconds than moves to go", FLAG_UCI, {"go wtime 350 btime 5000 movestogo 36"}, 35},
      {"base below the moves per control", FLAG_XBOARD, {"level 1000 0:01 0"}, 100},
      {"increment only", FLAG_XBOARD, {"level 0 0 5", "time 500", "otim 500"}, 500},
  };
  for (const Case& c : cases) {
    for (const bool ponderHit : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (ponderHit ? ", ponder hit" : ""));
      startNewGame(1);
      engineFlags = c.protocol;
      multiPV = 1;
      gameState.computerSide = WHITE;
      // The plan of a long earlier search that nothing must reuse.
      timeState.targetTime = timeState.moveTime = 100000;
      for (const char* line : c.lines)
        if (line) send(line);
      gameState.computerSide = WHITE;
      timeState.moveStartMs = testClockMs;
      testing::internal::CaptureStdout();
      if (ponderHit) {
        // A ponder search plans nothing; the hit turns it into the timed search of the move.
        timeState.pondering = 1;
        rootState.iterationDepth = 2;
        abortCode.store(ABORT_PONDERHIT);
        checkTimeAndInputNormal();
      } else {
        timeState.maxDepth = 2;   // the clock stands still: the depth ends the search
        runSearchNormal();
      }
      testing::internal::GetCapturedStdout();
      EXPECT_EQ(timeState.pondering, 0);
      EXPECT_EQ(timeState.clocks[WHITE], c.ownClock);
      EXPECT_GT(timeState.moveTime, 0);
      EXPECT_LE(timeState.moveTime, c.ownClock);
      EXPECT_GT(timeState.targetTime, 0);
      EXPECT_LE(timeState.targetTime, timeState.moveTime);
    }
  }
  timeState.pondering = 0;
  abortCode.store(ABORT_NONE);
  gameState.computerSide = SIDE_NONE;
  timeState.baseTime = timeState.moveTime = timeState.increment = timeState.movesPerControl = timeState.clocks[WHITE] =
      timeState.clocks[BLACK] = 0;
}

TEST_F(Driver, RootWithoutMovesLeavesAnEmptyLine) {
  search("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 4);   // stalemate
  EXPECT_EQ(rootBlock.pvLength[0], 0);
  EXPECT_EQ(scoreHistory[0], 0);
  search("7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", 4);    // checkmate
  EXPECT_EQ(rootBlock.pvLength[0], 0);
  EXPECT_EQ(scoreHistory[0], -MATE_SCORE);
}

TEST_F(Driver, TwoSearchesAfterANewGameAgree) {
  const char* fen = "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10";
  search(fen, 6);
  const uint64_t nodes = searchNodes;
  const std::string move = bestMoveText();
  search(fen, 6);
  EXPECT_EQ(searchNodes, nodes);
  EXPECT_EQ(bestMoveText(), move);
}

}  // namespace
