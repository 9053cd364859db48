// The game clocks as the protocol commands set them and as the game charges
// them after the engine's move: reports far outside any real clock must not
// overflow, and the engine keeps its own clock when it moves out of force mode.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

#include "board/fen.h"
#include "frontend/game.h"
#include "frontend/init.h"
#include "frontend/newgame.h"
#include "frontend/settings.h"
#include "frontend/uci.h"
#include "frontend/words.h"
#include "frontend/xboard.h"
#include "search/search.h"
#include "search/timecontrol.h"
#include "tests/engine_start.h"

namespace {

class Clocks : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { startEngineWithTable(8); }
  void SetUp() override {
    startNewGame(1);
    engineFlags = FLAG_XBOARD;
    multiPV = 1;
    gameState.forceMode = 0;
    gameState.bookProbeCountdown = 0;   // the engine searches its move
    abortCode.store(ABORT_NONE);
    pendingCommand = CMD_NONE;
    // A ponder search or an analysis would wait for input at its end.
    timeState.pondering = 0;
    analyzing.store(0);
  }
  void TearDown() override {
    gameState = GameState{};
    timeState = TimeState{};
  }

  // Hands one line to the current protocol's handler, as the dispatcher does.
  static void send(const char* line) {
    static char buffer[256];
    std::snprintf(buffer, sizeof buffer, "%s", line);
    char* rest = buffer;
    char* word = takeWord(rest, " ");
    if (engineFlags & FLAG_UCI)
      handleUci(word, rest);
    else
      handleXboard(word, rest);
  }
};

// The clock the engine plays on once it has moved: increments, base times and
// reports at the edge of the int range saturate instead of wrapping.
TEST_F(Clocks, ChargingTheEngineMoveSaturates) {
  struct Case {
    const char* name;
    const char* lines[2];
    int expected;
  } cases[] = {
      {"huge increment", {"level 0 1 99999999"}, INT_MAX},
      {"huge base time every move", {"level 1 99999999 0"}, INT_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    for (const char* line : c.lines)
      if (line) send(line);
    gameState.computerSide = WHITE;
    timeState.maxDepth = 1;
    testing::internal::CaptureStdout();
    think();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("move "), std::string::npos) << printed;
    EXPECT_EQ(timeState.clocks[WHITE], c.expected);
  }
}

// A UCI clock far below the last one (the game's clock was set far negative
// by another protocol) is no lag of the interface.
TEST_F(Clocks, LagFromExtremeClockReportsDoesNotWrap) {
  engineFlags = FLAG_UCI;
  timeState.clocks[WHITE] = -INT_MAX;
  timeState.lagEstimate = 20;
  send("go wtime 2147483647 btime 1000");
  EXPECT_EQ(timeState.clocks[WHITE], INT_MAX / 10);
  EXPECT_EQ(timeState.lagEstimate, 20);
  pendingCommand = CMD_NONE;
}

// In force mode the engine moves only when "go" comes, and then plays the side
// to move: the "time" and "otim" that come before "go" are that side's clock
// and the other's. Outside force mode (after "new") the engine is taken to
// play the side that does not move.
TEST_F(Clocks, ForcedEngineTakesTheClockOfTheSideToMove) {
  struct Case {
    int force;
    int white, black;
  } cases[] = {{1, 30, 1900}, {0, 1900, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "force " << c.force);
    SetUp();
    gameState.forceMode = c.force;
    gameState.computerSide = SIDE_NONE;
    send("time 30");
    send("otim 1900");
    EXPECT_EQ(timeState.clocks[WHITE], c.white);
    EXPECT_EQ(timeState.clocks[BLACK], c.black);
  }
}

}  // namespace
