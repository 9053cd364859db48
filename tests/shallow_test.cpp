// Shallow zero-window nodes of the normal search: the early exits in their
// order, the fifty-move rule with a mate on the hundredth ply, the null move
// into quiescence, the repetition shortcut, the pruned fail low, the table
// stores around the score window, and stops.
#include <initializer_list>

#include "search/nodes.h"
#include "tests/quiesce_fixture.h"

namespace {

// White to move with a rook up; black has nothing to take and no check.
const char* ROOK_UP = "6k1/5ppp/8/8/8/8/5PPP/3R2K1 b - - 0 1";   // then g8h8
// Black to move after a knight's check; the only evasion is Kg8.
const char* KNIGHT_CHECK = "7k/6pp/8/4N3/8/8/8/6K1 w - - 0 1";     // then e5f7
// The white queen can take a loose rook; nothing else is to be taken or checked.
const char* LOOSE_ROOK = "7k/5ppp/8/3r4/8/8/5PPP/3Q2K1 b - - 0 1";   // then h8g8
// The same with a queen and more behind: the capture leaves white well below 0.
const char* LOOSE_ROOK_BEHIND = "1n5k/q4ppp/r7/3r4/8/8/5PPP/3Q2K1 b - - 0 1";   // then h8g8
// Black, a rook up, in check by a knight; the only evasion is Kg8.
const char* KNIGHT_CHECK_AHEAD = "7k/6pp/8/4N3/8/8/1r6/6K1 w - - 0 1";   // then e5f7
// The white queen can take the knight on d5, which a pawn defends; nothing else.
const char* DEFENDED_KNIGHT = "6k1/6pp/4p3/3n4/8/8/8/3Q2K1 b - - 0 1";   // then g8h8

class ShallowNodes : public NodeSearchTest {};

TEST_F(ShallowNodes, EarlyExitsInTheirOrder) {
  constexpr int depth = 4, beta = 0;
  struct Case {
    const char* name;
    bool repeated;
    int eval;
    int expected;        // INT32_MIN: any score
    bool countsNode;
    bool searchesBelow;
  };
  const int reverseFutility = beta + 16 * depth + 75;
  const Case cases[] = {
      // Far below beta the node gives up before the repetition test, uncounted.
      {"hopeless", true, beta - 1201, beta - 101, false, false},
      {"repetition", true, beta - 1200, 0, false, false},
      {"reverse futility", false, reverseFutility, reverseFutility + 9, true, false},
      {"null move", false, reverseFutility - 1, INT32_MIN, true, true},
  };
  for (const Case& c : cases) {
    SearchBlock& b = c.repeated ? reach(ROOK_UP, {"g8h8", "d1d2", "h8g8", "d2d1", "g8h8"}) : reach(ROOK_UP, {"g8h8"});
    ASSERT_EQ(countRepetitions(b) > 0, c.repeated);
    staticEvalOf(b) = c.eval;
    const uint64_t nodes = b.nodeCount;
    const int score = searchZeroWindowShallowNormal(b, beta, depth);
    if (c.expected != INT32_MIN) {
      EXPECT_EQ(score, c.expected) << c.name;
    }
    EXPECT_EQ(b.nodeCount - nodes >= 1, c.countsNode) << c.name;
    EXPECT_EQ(b.nodeCount - nodes > 1, c.searchesBelow) << c.name;
    clearHashTables();
  }
}

TEST_F(ShallowNodes, MateOnTheHundredthQuietPlyStillCounts) {
  struct Case {
    const char* fen;
    int fifty;      // before the rook's check
    int expected;   // after it, at ply 1
  };
  const Case cases[] = {
      {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 99, 1 - MATE_SCORE},   // mate on the hundredth ply
      {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 100, 0},               // on the hundred-and-first
      {"6k1/5pp1/8/8/8/8/8/R5K1 w - - 0 1", 99, 0},                // a check with h7 free
  };
  for (const Case& c : cases) {
    SearchBlock& b = reach(c.fen, {"a1a8"}, c.fifty);
    ASSERT_TRUE(isInCheck(b));
    EXPECT_EQ(searchZeroWindowShallowInCheckNormal(b, 0, 2), c.expected) << c.fen << " " << c.fifty;
  }
  // The node not in check scores the hundredth ply as a draw.
  SearchBlock& b = reach("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", {"a1a2"}, 99);
  ASSERT_EQ(b.fiftyCounter, 100);
  EXPECT_EQ(searchZeroWindowShallowNormal(b, staticEvalOf(b), 2), 0);
  EXPECT_EQ(filledEntries(), 0u);
}

TEST_F(ShallowNodes, PlyLimitAndStopEndTheNodeWithoutStore) {
  const struct {
    const char* name;
    const char* fen;
    const char* move;
    NodeSearch search;
  } cases[] = {
      {"not in check", ROOK_UP, "g8h8", [](SearchBlock& b) { return searchZeroWindowShallowNormal(b, 10, 4); }},
      {"in check", KNIGHT_CHECK, "e5f7", [](SearchBlock& b) { return searchZeroWindowShallowInCheckNormal(b, 10, 4); }},
  };
  for (const auto& c : cases) {
    SearchBlock& b = reach(c.fen, {c.move});
    staticEvalOf(b) = 0;   // not far below beta
    b.ply = MAX_PLY;
    EXPECT_EQ(c.search(b), 0) << c.name;
    b.ply = 1;
    b.stopFlag.store(1);
    const uint64_t nodes = b.nodeCount;
    EXPECT_EQ(c.search(b), 0) << c.name;
    EXPECT_EQ(b.nodeCount, nodes) << c.name;
    b.stopFlag.store(0);
    EXPECT_EQ(filledEntries(), 0u) << c.name;
  }
}

// A stop while the node's only child is searched (held at its table probe
// by an entry lock until the flag is set): 0 and no entry for the node.
TEST_F(ShallowNodes, StopDuringChildSearchLeavesNoEntry) {
#ifdef VESK_HANDHELD
  GTEST_SKIP() << "the handheld build searches on one thread and takes no entry locks to hold the child with";
#endif
  const struct {
    const char* name;
    const char* fen;
    const char* move;
    const char* child;   // the node's one move searched (0: the null move)
    NodeSearch search;
  } cases[] = {
      // Well below beta only captures and checks: the queen takes the rook.
      {"capture", LOOSE_ROOK, "h8g8", "d1d5",
       [](SearchBlock& b) { return searchZeroWindowShallowNormal(b, staticEvalOf(b) + 300, 2); }},
      {"null move", ROOK_UP, "g8h8", nullptr,
       [](SearchBlock& b) { return searchZeroWindowShallowNormal(b, staticEvalOf(b) - 10, 4); }},
      {"evasion", KNIGHT_CHECK, "e5f7", "h8g8",
       [](SearchBlock& b) { return searchZeroWindowShallowInCheckNormal(b, staticEvalOf(b), 2); }},
  };
  for (const auto& c : cases) {
    SearchBlock& b = reach(c.fen, {c.move});
    expectStopInChildLeavesNoEntry(b, c.child ? listedMove(b, c.child) : 0, c.search, c.name);
  }
}

TEST_F(ShallowNodes, NullMoveFailHighStoresTheHashMove) {
  SearchBlock& b = reach(ROOK_UP, {"g8h8"});
  const int eval = staticEvalOf(b), beta = eval - 10, depth = 4;
  // An entry that settles nothing but names the rook's move.
  storeTtLowerNormal(b, depth, listedMove(b, "d1d8"), ttScoreBias + std::min(beta - 100, ttWindowHigh - 1));
  // Black has nothing to do after the null move: its stand pat, -eval, is the result.
  EXPECT_EQ(searchZeroWindowShallowNormal(b, beta, depth), eval);
  TtWords entry{};
  ASSERT_TRUE(findEntry(b.hashKey, entry));
  EXPECT_EQ(entry.word0 & TT_EXACT, TT_LOWER_BOUND);
  EXPECT_EQ(ttEntryMove(entry.word0), squaresOf("d1d8"));
  EXPECT_EQ(ttEntryDepth(entry.word0), depth);
  EXPECT_EQ(ttEntryScore(entry.word0), std::min(eval, ttWindowHigh));
}

TEST_F(ShallowNodes, QuietMoveUndoingTheLastMoveIsSkippedFromBetaMinusSeven) {
  // The white king went g2-h1 and can only go back.
  const char* fen = "k7/8/8/8/7p/5n1P/6K1/8 w - - 0 1";
  for (int beta : {-7, -8}) {
    SearchBlock& b = reach(fen, {"g2h1", "a8b8"});
    staticEvalOf(b) = -20;   // the main sequence, best starting below -8
    const uint64_t nodes = b.nodeCount;
    const int score = searchZeroWindowShallowNormal(b, beta, 4);
    if (beta == -7) {
      EXPECT_EQ(score, -8);
      EXPECT_EQ(b.nodeCount, nodes + 1);
    } else {
      EXPECT_GT(b.nodeCount, nodes + 1);
    }
    clearHashTables();
  }
}

TEST_F(ShallowNodes, PrunedFailLowIsBetaMinusOneOutsideTheMiddlegame) {
  // Far below beta only captures of pieces and checks are tried; the queen's
  // capture of the defended knight loses and is pruned.
  constexpr int depth = 4;
  for (int stage : {1, 3}) {
    SearchBlock& b = reach(DEFENDED_KNIGHT, {"g8h8"});
    setWindowAround(600);
    const int eval = staticEvalOf(b), beta = eval + 8 * depth + 160;
    gameStage = stage;
    const int expected = stage < 2 ? beta - 1 : eval + 8 * depth + 150;
    EXPECT_EQ(searchZeroWindowShallowNormal(b, beta, depth), expected) << stage;
    TtWords entry{};
    if (expected <= ttWindowHigh) {
      ASSERT_TRUE(findEntry(b.hashKey, entry));
      EXPECT_EQ(entry.word0 & TT_EXACT, TT_UPPER_BOUND);
      EXPECT_FALSE(entry.word1 & TT_PV_GRADE);
      EXPECT_EQ(ttEntryScore(entry.word0), expected);
      EXPECT_EQ(ttEntryDepth(entry.word0), depth);
    }
    clearHashTables();
  }
}

TEST_F(ShallowNodes, StoresFollowTheScoreWindow) {
  // Fail highs by the queen's capture of a loose rook set the node's line and
  // are stored unless they lie below the window; the in-check node's fail
  // lows (one evasion) unless they lie above it.
  for (int centre : {600, 0, -600}) {
    for (const char* fen : {LOOSE_ROOK, LOOSE_ROOK_BEHIND}) {
      SearchBlock& b = reach(fen, {"h8g8"});
      setWindowAround(centre);
      const int beta = staticEvalOf(b) + 20;
      const int score = searchZeroWindowShallowNormal(b, beta, 2);
      ASSERT_GE(score, beta) << fen;
      EXPECT_EQ(b.pv[b.ply][b.ply], listedMove(b, "d1d5"));
      EXPECT_EQ(b.pvLength[b.ply], b.ply + 1);
      TtWords entry{};
      const bool stored = findEntry(b.hashKey, entry);
      EXPECT_EQ(stored, score >= ttWindowLow) << centre << " " << score;
      if (stored) {
        EXPECT_EQ(entry.word0 & TT_EXACT, TT_LOWER_BOUND);
        EXPECT_EQ(ttEntryMove(entry.word0), squaresOf("d1d5"));
        EXPECT_EQ(ttEntryDepth(entry.word0), 2);
      }
      clearHashTables();
    }
    for (const char* fen : {KNIGHT_CHECK, KNIGHT_CHECK_AHEAD}) {
      SearchBlock& b = reach(fen, {"e5f7"});
      setWindowAround(centre);
      const int beta = staticEvalOf(b) + 400;
      const int score = searchZeroWindowShallowInCheckNormal(b, beta, 0);
      ASSERT_LT(score, beta) << fen;
      TtWords entry{};
      const bool stored = findEntry(b.hashKey, entry);
      EXPECT_EQ(stored, score <= ttWindowHigh) << centre << " " << score;
      if (stored) {
        EXPECT_EQ(entry.word0 & TT_EXACT, TT_UPPER_BOUND);
        EXPECT_FALSE(entry.word1 & TT_PV_GRADE);
        EXPECT_EQ(ttEntryDepth(entry.word0), 1);   // depth 0 is stored as 1
      }
      clearHashTables();
    }
  }
}

}  // namespace
