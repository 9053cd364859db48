// Deep zero-window nodes of the normal search: the passed-pawn test of the
// extensions, draws and stalemate, the table's cut rules by node type and the
// key of a node that excludes a move, the stores around the score window, the
// null-move stages, the singular test's early fail low, and the stop flag.
#include <gtest/gtest.h>

#include <initializer_list>

#include "board/makemove.h"
#include "eval/evaluate.h"
#include "search/nodes.h"
#include "search/search.h"
#include "search/smp.h"
#include "search/tt.h"
#include "tests/move_helpers.h"
#include "tests/node_search_helpers.h"

namespace {

using ZeroWindowNodes = NodeSearchTest;

constexpr uint32_t CUT_NODE = NODE_CUT | NODE_ALLOW_NULL;   // flags of a PV node's zero-window child
constexpr uint32_t ALL_NODE = NODE_ALLOW_NULL;              // its grandchild's
constexpr uint32_t SINGULAR_NODE = NODE_SINGULAR_TEST | NODE_ALLOW_NULL;

// The key of the position searched without the excluded move.
uint64_t excludedKey(const SearchBlock& b, Move excluded) {
  return b.hashKey ^ zobristPiece[b.otherSide][KING][moveFrom(excluded)] ^
         zobristPiece[b.otherSide][KING][moveTo(excluded)];
}

// --- The passed-pawn test of the extensions. ---

struct PassedPawnCase {
  const char* fen;
  const char* square;
  int side;
  int expected;
  const char* why;
};

TEST(PassedPawnPush, BlockersAttackersAndDefenders) {
  const PassedPawnCase cases[] = {
      {"4k3/8/4P3/8/8/8/8/4K3 w - - 0 1", "e6", WHITE, 1, "nothing in the way"},
      {"4k3/4p3/4P3/8/8/8/8/4K3 w - - 0 1", "e6", WHITE, 0, "an enemy pawn ahead on the file"},
      {"4k3/3p4/8/4P3/8/8/8/4K3 w - - 0 1", "e5", WHITE, 0, "an enemy pawn two ranks ahead on a neighbouring file"},
      {"4k3/5p2/4P3/3P4/8/8/8/4K3 w - - 0 1", "e6", WHITE, 1, "one attacker where two could stand, defended"},
      {"4k3/5p2/4P3/8/8/8/8/4K3 w - - 0 1", "e6", WHITE, 0, "attacked and not defended"},
      {"4k3/3p1p2/4P3/3P4/8/8/8/4K3 w - - 0 1", "e6", WHITE, 0, "attacked twice, defended once"},
      {"4k3/3p1p2/4P3/3P1P2/8/8/8/4K3 w - - 0 1", "e6", WHITE, 1, "attacked twice, defended twice"},
      {"4k3/1p6/P7/1P6/8/8/8/4K3 w - - 0 1", "a6", WHITE, 1, "edge file: its one attacker square, defended"},
      {"4k3/8/8/8/4p3/3P4/8/4K3 b - - 0 1", "e4", BLACK, 0, "black: attacked and not defended"},
      {"4k3/8/8/5p2/4p3/3P4/8/4K3 b - - 0 1", "e4", BLACK, 1, "black: attacked once, defended"},
      {"4k3/8/8/8/4p3/8/3P4/4K3 b - - 0 1", "e4", BLACK, 0, "black: an enemy pawn two ranks ahead beside it"},
  };
  for (const PassedPawnCase& c : cases) {
    const SearchBlock& b = setUpFen(c.fen);
    EXPECT_EQ(isPassedPawnPush(b, squareFromText(c.square), c.side), c.expected) << c.why;
  }
}

// --- Draws, mates and stalemate. ---

TEST_F(ZeroWindowNodes, RepetitionAndFiftyMoveDrawsScoreZeroWithoutContempt) {
  // The knights went out and back: the position repeats that of four plies before.
  SearchBlock& b = reachPosition("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                                 {"g1f3", "b8c6", "f3g1", "c6b8"}, false, 40);
  ASSERT_NE(drawScore[b.sideToMove], 0);
  EXPECT_EQ(searchZeroWindowNormal(b, 50, 12, 0, CUT_NODE, 2), 0);
  EXPECT_EQ(searchZeroWindowNormal(b, -50, 12, 0, CUT_NODE, 2), 0);

  SearchBlock& fifty = reachPosition("4k3/8/8/8/8/8/8/R3K3 w - - 0 1", {"a1a2"});
  fifty.fiftyCounter = 100;
  EXPECT_EQ(searchZeroWindowNormal(fifty, -50, 12, 0, CUT_NODE, 2), 0);
  EXPECT_EQ(filledEntries(), 0u);
}

TEST_F(ZeroWindowNodes, MateOnTheHundredthPlyStillCountsInTheInCheckNode) {
  struct Case {
    int fiftyCounter;
    int expected;
  };
  for (Case c : {Case{100, -MATE_SCORE}, Case{101, 0}}) {
    SearchBlock& b = reachPosition("7k/6pp/8/8/8/8/8/3R2K1 w - - 0 1", {"d1d8"});   // back-rank mate
    ASSERT_TRUE(isInCheck(b));
    b.fiftyCounter = c.fiftyCounter;
    EXPECT_EQ(searchZeroWindowInCheckNormal(b, 0, 12, 0, CUT_NODE, 2), c.expected) << c.fiftyCounter;
  }
}

TEST_F(ZeroWindowNodes, MatedSideScoresItsPlyAndStoresAnUpperBoundAtTheWindowEdge) {
  SearchBlock& b = reachPosition("7k/6pp/8/8/8/8/8/3R2K1 w - - 0 1", {"d1d8"}, true);
  EXPECT_EQ(searchZeroWindowInCheckNormal(b, 0, 12, 0, CUT_NODE, 2), 1 - MATE_SCORE);
  TtWords w{};
  ASSERT_TRUE(findEntry(b.hashKey, w));
  EXPECT_EQ(w.word0 & TT_EXACT, TT_UPPER_BOUND);
  EXPECT_EQ(ttEntryScore(w.word0), ttWindowLow);
  EXPECT_EQ(ttEntryDepth(w.word0), 12);
  EXPECT_NE(w.word1 & TT_NODE_MARK, 0u) << "an upper bound of a node of type 8 is marked";
}

TEST_F(ZeroWindowNodes, StalemateScoresZeroUnlessTheNodeOnlyTriesCapturesAndChecks) {
  // Black is stalemated, far behind.
  SearchBlock& b = reachPosition("7k/8/7K/8/8/8/8/6Q1 w - - 0 1", {"g1g6"});
  const int eval = staticEvalOf(b);
  EXPECT_EQ(searchZeroWindowNormal(b, eval - 1000, 12, 0, CUT_NODE, 2), 0);
  EXPECT_EQ(filledEntries(), 0u) << "a stalemate is not stored";

  // Hopelessly below beta the node limits itself to captures and checks,
  // finds none and cannot tell a stalemate from a lost position.
  EXPECT_EQ(searchZeroWindowNormal(b, eval + 1000, 12, 0, CUT_NODE, 2), NO_SCORE);
  TtWords w{};
  ASSERT_TRUE(findEntry(b.hashKey, w));
  EXPECT_EQ(w.word0 & TT_EXACT, TT_UPPER_BOUND);
  EXPECT_EQ(ttEntryScore(w.word0), ttWindowLow);
}

// The per-ply rows end at ply 62: a node there returns at once, whatever
// the selective depth reached so far.
TEST_F(ZeroWindowNodes, NodeAtTheLastPlyReturnsZero) {
  struct Case {
    const char* fen;
    const char* lastMove;
    bool inCheck;
  };
  const Case cases[] = {
      {"6k1/6pp/8/8/8/8/8/3R2K1 b - - 0 1", "g8h8", false},
      {"7k/6pp/8/8/8/8/8/3R2K1 w - - 0 1", "d1d8", true},
  };
  for (const Case& c : cases) {
    SearchBlock& b = reachPosition(c.fen, {c.lastMove});
    b.ply = MAX_PLY;
    selDepth.store(2 * MAX_PLY);
    EXPECT_EQ(c.inCheck ? searchZeroWindowInCheckNormal(b, 100, 12, 0, CUT_NODE, 2)
                        : searchZeroWindowNormal(b, 100, 12, 0, CUT_NODE, 2),
              0);
    EXPECT_EQ(b.nodeCount, 1u);
    EXPECT_EQ(filledEntries(), 0u);
  }
}

// --- The table. ---

struct CutCase {
  const char* what;
  bool lower;          // lower bound at score 300 (beta 100), else upper bound at -300 (beta -100)
  int mark;
  bool withMove;
  uint32_t flags;
  bool cuts;
};

TEST_F(ZeroWindowNodes, StoredBoundsCutByNodeType) {
  const CutCase cases[] = {
      {"unmarked lower bound", true, 0, true, ALL_NODE, true},
      {"marked lower bound, node type 0", true, 1, true, ALL_NODE, true},
      {"marked lower bound, node type 8", true, 1, true, CUT_NODE, false},
      {"marked lower bound, singularity test", true, 1, true, SINGULAR_NODE, false},
      {"lower bound without a move, null move allowed", true, 0, false, CUT_NODE, true},
      {"lower bound without a move, no null move", true, 0, false, NODE_CUT, false},
      {"unmarked upper bound", false, 0, true, ALL_NODE, true},
      {"marked upper bound, node type 8", false, 1, true, CUT_NODE, true},
      {"marked upper bound, node type 0", false, 1, true, ALL_NODE, false},
  };
  for (const CutCase& c : cases) {
    SearchBlock& b = reachPosition("rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 0 1", {"b8c6"});
    const Move move = c.withMove ? listedMove(b, "f1b5") : 0;
    evaluate(b, -MATE_SCORE, MATE_SCORE);
    if (c.lower) storeTtLowerKeyedNormal(b, b.hashKey, 40, move, ttScoreBias + 300, c.mark);
    else storeTtUpperKeyedNormal(b, b.hashKey, 40, move, ttScoreBias - 300, c.mark);
    const int beta = c.lower ? 100 : -100;
    const int score = searchZeroWindowNormal(b, beta, 10, 0, c.flags, 2);
    if (c.cuts) {
      EXPECT_EQ(score, c.lower ? 300 : -300) << c.what;
      EXPECT_EQ(b.nodeCount, 1u) << c.what;
    } else {
      EXPECT_GT(b.nodeCount, 1u) << c.what;
    }
  }
}

TEST_F(ZeroWindowNodes, ExcludingAMoveProbesAndStoresUnderItsOwnKey) {
  SearchBlock& b = reachPosition("rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 0 1", {"b8c6"});
  const Move excluded = listedMove(b, "f1b5");
  evaluate(b, -MATE_SCORE, MATE_SCORE);
  // An entry of the full position that would cut every node...
  storeTtLowerNormal(b, 40, excluded, ttScoreBias + 300);
  searchZeroWindowNormal(b, 100, 10, excluded, SINGULAR_NODE, 2);
  EXPECT_GT(b.nodeCount, 1u) << "...does not answer the node without the excluded move";
  TtWords w{};
  ASSERT_TRUE(findEntry(excludedKey(b, excluded), w));
  EXPECT_EQ(ttEntryDepth(w.word0), 10);
  ASSERT_TRUE(findEntry(b.hashKey, w));
  EXPECT_EQ(ttEntryDepth(w.word0), 40) << "the full position's entry is untouched";
}

// Scores outside the window [-500, 500] are kept only as bounds that still
// hold at its edge. (No null move here: a null-move cutoff would store a
// bound of its own.)
TEST_F(ZeroWindowNodes, StoresKeepOnlyBoundsTheWindowCanHold) {
  struct Case {
    const char* what;
    const char* fen;
    const char* lastMove;
    int beta;
    uint32_t flags;
    uint32_t bound;     // 0: nothing stored
    int score;
    bool marked;
    const char* move;   // the stored move, nullptr for none
  };
  const char* backRankMate = "6k1/6pp/8/8/8/8/8/3R2K1 b - - 0 1";   // white mates with d1d8
  const char* loneKing = "4k3/q7/8/8/8/8/8/4K3 b - - 0 1";          // white's king against a queen
  const Case cases[] = {
      {"mate: fail high above the window", backRankMate, "g8h8", 1000, 0, TT_LOWER_BOUND, 500, true, "d1d8"},
      {"mate, node of type 8", backRankMate, "g8h8", 1000, NODE_CUT, TT_LOWER_BOUND, 500, false, "d1d8"},
      {"mate below beta: fail low above the window", backRankMate, "g8h8", MATE_SCORE, 0, 0, 0, false, nullptr},
      {"lost: fail low below the window", loneKing, "a7a8", 0, NODE_CUT, TT_UPPER_BOUND, -500, true, nullptr},
      {"lost, node of type 0", loneKing, "a7a8", 0, 0, TT_UPPER_BOUND, -500, false, nullptr},
      {"lost above beta: fail high below the window", loneKing, "a7a8", -20000, 0, 0, 0, false, nullptr},
  };
  for (const Case& c : cases) {
    SearchBlock& b = reachPosition(c.fen, {c.lastMove});
    const int score = searchZeroWindowNormal(b, c.beta, 10, 0, c.flags, 2);
    TtWords w{};
    ASSERT_EQ(findEntry(b.hashKey, w), c.bound != 0) << c.what << ", score " << score;
    if (!c.bound) continue;
    EXPECT_EQ(score >= c.beta, c.bound == TT_LOWER_BOUND) << c.what;
    EXPECT_EQ(w.word0 & TT_EXACT, c.bound) << c.what;
    EXPECT_EQ(ttEntryScore(w.word0), c.score) << c.what;
    EXPECT_EQ((w.word1 & TT_NODE_MARK) != 0, c.marked) << c.what;
    EXPECT_EQ(w.word1 & TT_PV_GRADE, 0u) << c.what;
    EXPECT_EQ(ttEntryMove(w.word0), c.move ? listedMove(b, c.move) & 0xfff : 0) << c.what;
  }
}

// --- Null move. ---

TEST_F(ZeroWindowNodes, NullMoveCutoffStoresABoundWithoutMoveExceptInPawnEndings) {
  struct Case {
    const char* fen;
    const char* lastMove;
    bool nullMove;
  };
  const Case cases[] = {
      {"4k3/8/8/8/8/8/3Q4/4K3 b - - 0 1", "e8f8", true},         // queen up: the null move holds
      {"4k3/8/8/8/8/3P4/3P4/4K3 b - - 0 1", "e8f8", false},      // king and pawns never pass
  };
  for (const Case& c : cases) {
    SearchBlock& b = reachPosition(c.fen, {c.lastMove});
    const int beta = staticEvalOf(b) - 50;
    EXPECT_GE(searchZeroWindowNormal(b, beta, 10, 0, ALL_NODE, 2), beta) << c.fen;
    TtWords w{};
    ASSERT_TRUE(findEntry(b.hashKey, w)) << c.fen;
    EXPECT_EQ(w.word0 & TT_EXACT, TT_LOWER_BOUND) << c.fen;
    EXPECT_EQ(ttEntryMove(w.word0) == 0, c.nullMove) << c.fen;
  }
}

// At 18 half plies the node first searches itself 12 half plies shallower;
// the move that search found becomes the hash move, and a null-move cutoff
// with a hash move stores nothing. One half ply less, the cutoff is stored.
TEST_F(ZeroWindowNodes, DeepNullMoveIsVerifiedByAReducedSearchOfTheNode) {
  for (int depth : {17, 18}) {
    SearchBlock& b = reachPosition("4k3/8/8/8/8/8/3Q4/4K3 b - - 0 1", {"e8f8"});
    const int beta = staticEvalOf(b) - 50;
    EXPECT_GE(searchZeroWindowNormal(b, beta, depth, 0, ALL_NODE, 2), beta);
    TtWords w{};
    ASSERT_TRUE(findEntry(b.hashKey, w));
    if (depth == 17) {
      EXPECT_EQ(ttEntryDepth(w.word0), 17);
      EXPECT_EQ(ttEntryMove(w.word0), 0u);
    } else {
      EXPECT_EQ(ttEntryDepth(w.word0), 6) << "only the reduced search stored";
      EXPECT_NE(ttEntryMove(w.word0), 0u);
    }
  }
}

// When the null move runs into a threat, the search of the position after it
// shows which stage ran: the quick test at depth - 14 (from 12 half plies on,
// and failing there ends the null move), else the real test at depth - 8 (a
// shallow node of at least depth 2, or the quiescence's depth 1).
TEST_F(ZeroWindowNodes, NullMoveStagesByDepth) {
  struct Case {
    int depth;
    int nullChildDepth;
  };
  for (Case c : {Case{8, 1}, Case{9, 2}, Case{10, 2}, Case{11, 3}, Case{12, 1}, Case{16, 2}, Case{17, 3}}) {
    // White is a queen up, but black threatens mate on e1.
    SearchBlock& b = reachPosition("4r1k1/5ppp/8/8/Q7/8/5PPP/6K1 b - - 0 1", {"g8h8"});
    const int beta = staticEvalOf(b) - 100;
    ASSERT_GE(staticEvalOf(b), beta);
    searchZeroWindowNormal(b, beta, c.depth, 0, ALL_NODE, 2);
    TtWords w{};
    ASSERT_TRUE(findEntry(b.hashKey ^ zobristSide, w)) << c.depth;
    EXPECT_EQ(ttEntryDepth(w.word0), c.nullChildDepth) << c.depth;
  }
}

// --- Singular extension. ---

// Black must retake the queen: every other move loses. A node reached by a
// move reduced by more than one ply near the root then fails low at once, so
// that its parent searches that move again at full depth.
TEST_F(ZeroWindowNodes, SingularHashMoveAfterADeepReductionFailsLowAtOnce) {
  struct Case {
    int plies;
    int parentReduction;
    bool failsLowAtOnce;
  };
  for (Case c : {Case{4, 4, true}, Case{4, 2, false}, Case{6, 4, false}}) {
    std::initializer_list<const char*> fourPlies = {"g8h8", "g1h1", "h8g8", "d1d5"};
    std::initializer_list<const char*> sixPlies = {"g8h8", "g1h1", "h8g8", "h1g1", "g8h8", "d1d5"};
    SearchBlock& b = reachPosition("6k1/5ppp/4p3/3n4/8/8/5PPP/3Q2K1 b - - 0 1",
                                   c.plies == 4 ? fourPlies : sixPlies, true);
    ASSERT_EQ(b.ply, c.plies);
    const Move retake = listedMove(b, "e6d5");
    evaluate(b, -MATE_SCORE, MATE_SCORE);
    storeTtLowerNormal(b, 2, retake, ttScoreBias);   // the hash move, too shallow to cut
    const int beta = 0;
    const int score = searchZeroWindowNormal(b, beta, 18, 0, CUT_NODE, c.parentReduction);
    EXPECT_NE(b.checkState[b.gamePly] & SINGULAR_MARK, 0u);
    if (c.failsLowAtOnce) {
      EXPECT_EQ(score, beta - 1);
    } else {
      EXPECT_GE(score, beta);
    }
  }
}

// --- Split points. ---

// The words a node hands to split points (the split itself is left to
// trySplit): the late-move margin doubles with every half ply, but is kept
// to a value that fits its 32-bit word; the excluded move and the key the
// node probed with travel to the workers, and the pruned mark starts clear.
TEST_F(ZeroWindowNodes, SplitWordsCarryTheCappedMarginAndTheExcludedMove) {
  struct Case {
    int depth;
    const char* excluded;
    int reduction;
    int margin;
  };
  const Case cases[] = {
      {16, nullptr, 6, 2 << 10},
      {16, "e8d8", 2, 4 << 10},
      {40, nullptr, 6, 1 << 20},
      {60, "e8d8", 2, 1 << 20},
  };
  const int savedSplitDepth = minSplitDepth;
  for (const Case& c : cases) {
    SearchBlock& b = reachPosition("4k3/8/8/8/8/8/8/4K2R w - - 0 1", {"h1h2"});
    const Move excluded = c.excluded ? listedMove(b, c.excluded) : 0;
    ASSERT_EQ(excluded != 0, c.excluded != nullptr);
    evaluate(b, -MATE_SCORE, MATE_SCORE);
    helpersLooking.store(1);
    minSplitDepth = c.depth;
    searchZeroWindowNormal(b, 1, c.depth, excluded, NODE_CUT, 2);
    helpersLooking.store(0);
    EXPECT_EQ(b.splitKind, SPLIT_KIND_ZERO_WINDOW) << c.depth;
    EXPECT_EQ(b.splitDepth, c.depth);
    EXPECT_EQ(b.splitBeta, 1);
    const ZeroWindowSplitWords& words = b.splitZeroWindow;
    EXPECT_EQ(words.lateReduction, c.reduction) << c.depth;
    EXPECT_EQ(words.lateMoveBase, c.margin) << c.depth;
    EXPECT_EQ(words.excludedMove, excluded) << c.depth;
    EXPECT_EQ(words.prunedMark, 0) << c.depth;
    EXPECT_EQ(words.probeKey, excluded ? excludedKey(b, excluded) : b.hashKey);
  }
  minSplitDepth = savedSplitDepth;
}

// --- Stop. ---

TEST_F(ZeroWindowNodes, StoppedBlockReturnsZeroAndStoresNothing) {
  struct Case {
    const char* fen;
    const char* lastMove;
    bool inCheck;
  };
  const Case cases[] = {
      {"6k1/6pp/8/8/8/8/8/3R2K1 b - - 0 1", "g8h8", false},   // a mate in one to find
      {"7k/6pp/8/8/8/8/8/3R2K1 w - - 0 1", "d1d8", true},     // mated
  };
  for (const Case& c : cases) {
    SearchBlock& b = reachPosition(c.fen, {c.lastMove});
    b.stopFlag.store(1);
    EXPECT_EQ(c.inCheck ? searchZeroWindowInCheckNormal(b, 0, 12, 0, CUT_NODE, 2)
                        : searchZeroWindowNormal(b, 100, 12, 0, CUT_NODE, 2),
              0);
    EXPECT_EQ(b.nodeCount, 0u);
    EXPECT_EQ(filledEntries(), 0u);
  }
}

}  // namespace
