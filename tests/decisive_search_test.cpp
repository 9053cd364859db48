// The decisive search run in-process on the game position: exact mate
// distances from won endgames and decided middlegames, its stop rules, its
// endings and the lines it prints.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>
#include <string>

#include "board/fen.h"
#include "board/makemove.h"
#include "board/movetest.h"
#include "board/movetext.h"
#include "eval/evaluate.h"
#include "frontend/game.h"
#include "frontend/init.h"
#include "frontend/newgame.h"
#include "frontend/settings.h"
#include "frontend/uci.h"
#include "search/decisive.h"
#include "search/search.h"
#include "search/timecontrol.h"
#include "search/tt.h"
#include "tests/decisive_search_fixture.h"
#include "tests/line_match.h"

namespace {

using DecisiveSearch = DecisiveSearchFixture;

// Shortest mates: the endgames as Gaviota's tables count them, the
// middlegames as stockfish finds them.
struct MateCase {
  const char* name;
  const char* fen;
  int depth;      // plies searched
  int mateIn;     // moves; negative: the side to move is mated
};

const MateCase MATES[] = {
    {"KRK mate in 1", "k7/8/1K6/8/8/8/8/7R w - - 0 1", 6, 1},
    {"KRK mate in 2", "7k/8/5K2/8/8/8/8/1R6 w - - 0 1", 8, 2},
    {"KRK mate in 2 with a quiet rook move", "2k5/8/1K6/8/8/8/8/3R4 w - - 0 1", 8, 2},
    {"KQK mated in 2", "k7/8/2K5/8/8/8/8/3Q4 b - - 0 1", 8, -2},
    {"KPK mate in 7", "8/2P5/1K6/8/8/8/8/k7 w - - 0 1", 16, 7},
    {"KPK mate in 8", "8/8/1KP5/8/8/8/8/k7 w - - 0 1", 18, 8},
    {"KQK mate in 9", "8/8/8/3k4/8/8/8/KQ6 w - - 0 1", 26, 9},
    {"KRK mate in 3", "8/8/8/8/3K4/8/7R/1k6 w - - 0 1", 10, 3},
    {"KRK mate in 10", "8/8/2k5/4K3/8/8/8/7R w - - 0 1", 30, 10},
    {"smothered mate in 2", "r6k/6pp/7N/8/2Q5/8/5PPP/6K1 w - - 0 1", 8, 2},
    {"back-rank mate in 2", "2r1r1k1/5ppp/8/8/Q7/8/5PPP/4R1K1 w - - 0 1", 8, 2},
};

TEST_F(DecisiveSearch, FindsTheShortestMate) {
  for (const MateCase& c : MATES) {
    SCOPED_TRACE(c.name);
    search(c.fen, c.depth);
    EXPECT_EQ(scoreHistory[0], c.mateIn > 0 ? mateIn(c.mateIn) : -(MATE_SCORE + 2 * c.mateIn));
    EXPECT_GE(rootBlock.pvLength[0], 1);
    EXPECT_EQ(searching, 0);
  }
}

// A timed game search whose clock stands still: only the depth rules can end it.
int timedSearchEndsAtDepth(const char* fen) {
  newDecisiveGameAt(fen);
  timeState.baseTime = 100000;
  timeState.clocks[WHITE] = timeState.clocks[BLACK] = 100000;
  timeState.increment = timeState.movesPerControl = 0;
  timeState.moveTime = 100000;
  timeState.maxDepth = 30;
  timeState.moveStartMs = testClockMs;
  runSearchDecisive();
  return decisiveState.root.iterationDepth;
}

// The lines one decisive search prints, at fen to depth plies with flags.
std::vector<std::string> printedLines(const char* fen, int depth, unsigned flags) {
  newDecisiveGameAt(fen, flags);
  timeState.baseTime = timeState.moveTime = timeState.increment = timeState.movesPerControl = 0;
  timeState.maxDepth = depth;
  timeState.moveStartMs = testClockMs;
  testing::internal::CaptureStdout();
  runSearchDecisive();
  std::istringstream text(testing::internal::GetCapturedStdout());
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

// Iterations of 2, 4, 6 half plies show depths 1, 2, 3; the score of a mate
// is "mate N" in UCI and the raw score on xboard's thinking lines.
TEST_F(DecisiveSearch, PrintsHalfTheIterationDepth) {
  const char* fen = "k7/8/1K6/8/8/8/8/7R w - - 0 1";
  const std::vector<std::string> uci = printedLines(fen, 2, FLAG_UCI | FLAG_POST);
  ASSERT_EQ(uci.size(), 4u);
  EXPECT_EQ(uci[0], "info depth 1 seldepth 1");
  EXPECT_TRUE(matchesWithNumbers(uci[1], "info score mate 1 depth 1 seldepth # time 0 nodes # nps # tbhits 0 pv h1h8"))
      << uci[1];
  EXPECT_EQ(uci[2], "info depth 2 seldepth 2");
  EXPECT_TRUE(matchesWithNumbers(uci[3], "info score mate 1 depth 2 seldepth # time 0 nodes # nps # tbhits 0 pv h1h8"))
      << uci[3];

  const std::vector<std::string> xboard = printedLines(fen, 1, FLAG_XBOARD | FLAG_POST);
  ASSERT_EQ(xboard.size(), 1u);
  EXPECT_TRUE(matchesWithNumbers(xboard[0], " 1 29999      0 #   Rh8+")) << xboard[0];
}

// A search handed over at 16 half plies iterates from 2 again, silently up to
// 16, counts on from the normal search's nodes, and prints from 18 on.
TEST_F(DecisiveSearch, HandedOverSearchPrintsFromTwoHalfPliesBeyond) {
  handoverDepth = 16;
  searchNodes = 1000000;
  const std::vector<std::string> lines = printedLines("8/8/1KP5/8/8/8/8/k7 w - - 0 1", 10, FLAG_UCI | FLAG_POST);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "info depth 9 seldepth 9");
  for (const std::string& line : lines) {
    const size_t depth = line.find(" depth ");
    ASSERT_NE(depth, std::string::npos) << line;
    EXPECT_GE(std::atoi(line.c_str() + depth + 7), 9) << line;
    const size_t nodes = line.find(" nodes ");
    if (nodes != std::string::npos) {
      EXPECT_GT(std::atoll(line.c_str() + nodes + 7), 1000000) << line;
    }
  }
}

// A timed search stops once six half plies are done when the root has a
// single legal move or a mate is found, and not earlier.
TEST_F(DecisiveSearch, SingleMoveAndFoundMateStopATimedSearchAtSixHalfPlies) {
  EXPECT_EQ(timedSearchEndsAtDepth("k7/8/1K6/8/8/8/8/7R b - - 0 1"), 6) << "Kb8 is the only move";
  EXPECT_EQ(timedSearchEndsAtDepth("k7/8/1K6/8/8/8/8/7R w - - 0 1"), 6) << "Rh8 mates";
  EXPECT_EQ(scoreHistory[0], mateIn(1));
  // Untimed, the same search goes on to its depth limit.
  search("k7/8/1K6/8/8/8/8/7R w - - 0 1", 5);
  EXPECT_EQ(decisiveState.root.iterationDepth, 12);
}

// The exit from decisive mode: below 400 with a clock that allows it, the
// mode ends, and the entry rule, which still saw a decided second slot, does
// not switch back at once.
TEST_F(DecisiveSearch, ModeLeftWhenNoLongerDecidedStaysLeft) {
  struct Case {
    int latest;
    int moveTime;
    int clock;
    bool leaves;
  };
  const Case cases[] = {
      {120, 0, 0, true}, {-399, 0, 0, true}, {400, 0, 0, false}, {-2000, 0, 0, false},
      {120, 300, 501, true}, {120, 300, 500, false},   // a short clock keeps the decisive search
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.latest);
    newDecisiveGameAt("4k3/8/8/8/8/8/3QK3/8 w - - 0 1");
    scoreHistory[0] = c.latest;
    scoreHistory[1] = 900;
    timeState.moveTime = c.moveTime;
    timeState.clocks[WHITE] = c.clock;
    EXPECT_EQ(leaveDecisiveModeIfUndecided(), c.leaves);
    EXPECT_EQ(gameState.decisiveMode, c.leaves ? 0 : 1);
    if (c.leaves) {
      // Neither slot says decided any more: no entry rule can fire on them.
      EXPECT_EQ(scoreHistory[0], MATE_SCORE) << "no score yet";
      EXPECT_LT(std::abs(scoreHistory[1]), 750);
      EXPECT_FALSE(decisiveSearchIsDue());
    }
  }
  timeState.moveTime = 0;
}

}  // namespace
