// A mate score of the decisive search is a proof: every defence was searched
// and none holds longer. These tests catch a score that claims a shorter
// mate than exists, from a table bound read as the node's score. The true
// distances are Gaviota's (checked against its tables).
#include <gtest/gtest.h>

#include <initializer_list>

#include "board/fen.h"
#include "frontend/game.h"
#include "frontend/init.h"
#include "frontend/newgame.h"
#include "frontend/settings.h"
#include "frontend/uci.h"
#include "search/decisive.h"
#include "search/decisive_nodes.h"
#include "search/decisive_tt.h"
#include "search/movepick_decisive.h"
#include "search/search.h"
#include "search/timecontrol.h"
#include "search/tt.h"
#include "tablebases/registry.h"
#include "tests/decisive_node_helpers.h"

namespace {

// The score of a mate in n moves for the side to move.
constexpr int mateIn(int n) { return MATE_SCORE + 1 - 2 * n; }

// --- One node ---

class DecisiveMateProofNodes : public NodeSearchTest {};

// White mates in 4 (Kf5, Rg7 against Kh3). A zero-window quiescence asked
// for a mate in 1 fails low with a mate in 2, the most the mate distance
// leaves its checks, and stores that as its upper bound. The bound settles a later
// quiescence whose window lies above it, but not one whose window holds it:
// that one searches as it would without the entry, and never announces the
// mate in 2.
TEST_F(DecisiveMateProofNodes, QuiescenceTakesAnUpperBoundOnlyBelowItsWindow) {
  struct Case {
    int alpha, beta;
    bool settled;   // by the table's bound alone
  };
  const Case cases[] = {
      {-MATE_SCORE, MATE_SCORE, false},
      {500, mateIn(1), false},          // the window of a PV node's first child
      {mateIn(2) - 1, mateIn(2), false},
      {mateIn(2), mateIn(2) + 1, true},
      {mateIn(1) - 1, mateIn(1), true},
  };
  // The position after the zero-window quiescence, with its entry or, for
  // reference, with an empty table (the gain statistics it left stay).
  auto afterFailLow = [](bool keepEntry) -> SearchBlock& {
    SearchBlock& b = reachDecisive("8/6R1/8/5K2/7k/8/8/8 b - - 0 1", {"h4h3"});
    EXPECT_EQ(quiesceDecisive(b, mateIn(1) - 1, mateIn(1), DQS_PV_CHECK_PLIES), mateIn(2));
    if (!keepEntry) clearHashTables();
    b.nodeCount = 0;
    return b;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "window (" << c.alpha << ", " << c.beta << ")");
    const int reference = quiesceDecisive(afterFailLow(false), c.alpha, c.beta, DQS_PV_CHECK_PLIES);
    SearchBlock& b = afterFailLow(true);
    const int score = quiesceDecisive(b, c.alpha, c.beta, DQS_PV_CHECK_PLIES);
    if (c.settled) {
      EXPECT_EQ(score, mateIn(2));
      EXPECT_EQ(b.nodeCount, 1u);
    } else {
      EXPECT_EQ(score, reference);
      if (score > c.alpha) {
        EXPECT_LE(score, mateIn(4)) << "a mate shorter than Gaviota's";
      }
    }
  }
}

// Every other upper bound below beta settles a full-window quiescence, as it
// settles a zero window: a mated bound (marked "mated within n": taken as the
// score it can only make a mate longer) and a bound that is no mate. Each
// bound is stored by hand into the entry of the position after Kh3, White to
// move; a node that does not take it scores as it does with an empty table.
TEST_F(DecisiveMateProofNodes, QuiescenceTakesOtherUpperBoundsInsideItsWindow) {
  struct Case {
    const char* what;
    int bound;     // the upper bound stored at quiescence depth
    int alpha, beta;
    bool settled;
  };
  const Case cases[] = {
      {"mated within 6 plies, full window", -mateIn(3), -MATE_SCORE, MATE_SCORE, true},
      {"no mate, full window", 120, -MATE_SCORE, MATE_SCORE, true},
      {"no mate, a narrow window around it", 120, 100, 500, true},
      {"no mate, at beta", 120, 100, 120, false},
      {"mates within 4 plies, full window", mateIn(2), -MATE_SCORE, MATE_SCORE, false},
  };
  auto atKh3 = []() -> SearchBlock& {
    SearchBlock& b = reachDecisive("8/6R1/8/5K2/7k/8/8/8 b - - 0 1", {"h4h3"});
    clearHashTables();
    return b;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int reference = quiesceDecisive(atKh3(), c.alpha, c.beta, DQS_PV_CHECK_PLIES);
    ASSERT_NE(reference, c.bound);
    SearchBlock& b = atKh3();
    storeTtUpperDecisive(b, ONE_PLY, decisiveScoreToTt(c.bound, b.ply));
    EXPECT_EQ(quiesceDecisive(b, c.alpha, c.beta, DQS_PV_CHECK_PLIES), c.settled ? c.bound : reference);
  }
}

// --- The whole search ---

uint32_t testClockMs = 0;
uint32_t readTestClock() { return testClockMs; }

// A decisive search of a set-up position as the game loop starts it, on an
// empty 8 MB table of the program's first age, with empty gain statistics
// (the lazy evaluation reads them), one thread, no tablebases, default
// settings and a clock that stands still.
class DecisiveMateProofSearch : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    initEngineTables();
    if (engineTablesExist()) {
      ASSERT_EQ(resizeHashTable(hashMaskForMegabytes(8)), 1);
    } else {
      transMask = hashMaskForMegabytes(8);
      ASSERT_EQ(initApp(), 1);
    }
  }
  void SetUp() override {
    testClockMs = 1000;
    setSearchClock(readTestClock);
    releaseTablebases();
    maxThreads = 1;
    multiPV = 1;
    pruningLevel = 0;
    drawContemptScore = 0;
    timeState.pondering = 0;
    analyzing.store(0);
    handoverDepth = 0;
  }
  void TearDown() override { setSearchClock(nullptr); }

  // One untimed decisive search of fen to depth plies; its score.
  static int searchScore(const char* fen, int depth) {
    engineFlags = FLAG_XBOARD;
    startNewGame(1);
    EXPECT_EQ(setPositionFromFen(fen), 1);
    searchMovesText[0] = '\0';
    gameState.decisiveMode = 1;
    clearHashTables();
    clearGainTables();
    decisiveAge = 0;
    timeState.baseTime = timeState.moveTime = timeState.increment = timeState.movesPerControl = 0;
    timeState.maxDepth = depth;
    runSearchDecisive();
    return scoreHistory[0];
  }
};

// Gaviota's mate in 9 (stockfish finds a mate in 10). Deep in Black's best
// defence a zero-window quiescence leaves an upper bound, a mate in 2, that
// a full-window quiescence of the same position must not take as its score:
// taken, it makes the search announce a mate in 8 in which Black does not
// defend best.
TEST_F(DecisiveMateProofSearch, AnnouncesNoMateShorterThanExists) {
  struct Case {
    const char* fen;
    int depth;    // plies
    int mateIn;   // Gaviota's
  };
  const Case cases[] = {
      {"8/2R5/8/8/2K5/7k/8/8 w - - 0 1", 20, 9},
      {"8/2R5/8/8/2K5/7k/8/8 w - - 0 1", 30, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fen << " to " << c.depth << " plies");
    EXPECT_EQ(searchScore(c.fen, c.depth), mateIn(c.mateIn));
    EXPECT_GE(rootBlock.pvLength[0], 1);
  }
}

}  // namespace
