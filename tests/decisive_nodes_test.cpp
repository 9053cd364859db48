// The node and quiescence searches of the decisive search, one position at a
// time: draws on entry and the mate on the hundredth ply, the static cut, a
// mate bound from the table at any depth, and the null move's material rule.
#include <gtest/gtest.h>

#include <initializer_list>

#include "board/makemove.h"
#include "eval/evaluate.h"
#include "search/decisive.h"
#include "search/decisive_nodes.h"
#include "search/decisive_tt.h"
#include "search/movepick_decisive.h"
#include "search/smp.h"
#include "tests/decisive_node_helpers.h"

namespace {

class DecisiveNodes : public NodeSearchTest {};

constexpr uint32_t PV_CHILD = DNODE_PV_CHILD;

// Each node repeats the position four plies before it: the PV node scores the
// contempt of its side to move, every other node 0.
TEST_F(DecisiveNodes, RepetitionScoresContemptOnlyInThePvNode) {
  struct Case {
    std::initializer_list<const char*> moves;
    int pvScore;   // contempt 40: -40 for the root's side, 40 for its opponent
  };
  const Case cases[] = {
      {{"g1f3", "b8c6", "f3g1", "c6b8"}, -40},
      {{"g1f3", "b8c6", "f3g1", "c6b8", "g1f3"}, 40},
  };
  for (const Case& c : cases) {
    SearchBlock& b = reachDecisive("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", c.moves, true, 40);
    b.fiftyCounter = 8;   // the count of a game that started from the set-up position
    EXPECT_EQ(searchPvDecisive(b, -100, 100, 12, 0), c.pvScore);
    EXPECT_EQ(searchZeroWindowDecisive(b, 50, 12, PV_CHILD), 0);
    EXPECT_EQ(searchZeroWindowDecisive(b, -50, 12, PV_CHILD), 0);
    EXPECT_EQ(quiesceDecisive(b, -100, 100, 0), 0);
    EXPECT_EQ(b.nodeCount, 4u) << "a node that finds a repetition counts itself";
  }
}

// A checkmate given on the hundredth ply still counts in the nodes that look
// for it; beyond, and without a mate, the position is a draw.
TEST_F(DecisiveNodes, FiftyMoveRuleYieldsToAMateOnTheHundredthPly) {
  struct Case {
    const char* fen;
    const char* move;
    int fiftyCounter;
    int pv;            // contempt 25 against the side to move
    int zeroWindow;    // the in-check zero-window node
    int quiescence;    // the in-check quiescence
  };
  const Case cases[] = {
      {"7k/6pp/8/8/8/8/8/3R2K1 w - - 0 1", "d1d8", 100, -MATE_SCORE, -MATE_SCORE, -MATE_SCORE},
      {"7k/6pp/8/8/8/8/8/3R2K1 w - - 0 1", "d1d8", 101, -25, 0, 0},
      {"7k/7p/8/8/8/8/8/3R2K1 w - - 0 1", "d1d8", 100, -25, 0, 0},   // the king escapes to g7
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fiftyCounter);
    SearchBlock& b = reachDecisive(c.fen, {c.move}, false, 25);
    ASSERT_TRUE(isInCheck(b));
    b.fiftyCounter = c.fiftyCounter;
    EXPECT_EQ(searchPvDecisive(b, -100, 100, 8, 0), c.pv);
    EXPECT_EQ(searchZeroWindowInCheckDecisive(b, 0, 12, PV_CHILD), c.zeroWindow);
    EXPECT_EQ(quiesceInCheckDecisive(b, -100, 100, 0), c.quiescence);
  }
}

// Near the horizon a static score 80 above beta ends the zero-window node
// before any move; one point less, or a node a ply deeper, searches.
TEST_F(DecisiveNodes, StaticCutAtDepthsTwoAndThree) {
  struct Case {
    int depth;
    int marginAboveBeta;
    bool cut;
  };
  const Case cases[] = {{2, 80, true}, {3, 80, true}, {3, 200, true}, {2, 79, false}, {4, 80, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "depth " << c.depth << ", eval - beta " << c.marginAboveBeta);
    SearchBlock& b = reachDecisive("4k3/8/8/8/8/8/3QK3/8 b - - 0 1", {"e8f7"});
    const int eval = evaluate(b, -MATE_SCORE, MATE_SCORE);
    const int score = searchZeroWindowDecisive(b, eval - c.marginAboveBeta, c.depth, PV_CHILD);
    if (c.cut) {
      EXPECT_EQ(score, eval);
      EXPECT_EQ(b.nodeCount, 1u);
    } else {
      EXPECT_GT(b.nodeCount, 1u);
    }
  }
}

// A mate bound in the table answers a zero-window node of any depth; a bound
// of the same depth that is no mate answers only nodes as shallow as itself.
TEST_F(DecisiveNodes, MateBoundCutsAtAnyDepth) {
  struct Case {
    int score;
    int depth;
    bool cut;
  };
  const Case cases[] = {
      {MATE_SCORE - 9, 2, true}, {MATE_SCORE - 9, 40, true}, {MATE_SCORE - 9, 100, true},
      {600, 2, true},            {600, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "bound " << c.score << " at depth 2, node depth " << c.depth);
    SearchBlock& b = reachDecisive("4k3/8/8/8/8/8/3QK3/8 b - - 0 1", {"e8f7"});
    ASSERT_EQ(b.ply, 0);
    storeTtLowerDecisive(b, 2, decisiveScoreToTt(c.score, b.ply));
    const int score = searchZeroWindowDecisive(b, 500, c.depth, PV_CHILD);
    if (c.cut) {
      EXPECT_EQ(score, c.score);
      EXPECT_EQ(b.nodeCount, 1u);
    } else {
      EXPECT_GT(b.nodeCount, 1u);
    }
  }
}

// The null move needs two minor pieces, a rook or a queen of the side to
// move: with less, a node far above beta still searches its moves.
TEST_F(DecisiveNodes, NullMoveOnlyWithEnoughMaterial) {
  struct Case {
    const char* fen;
    const char* move;
    bool nullMove;
  };
  const Case cases[] = {
      {"4k3/8/8/8/8/8/3RK3/8 b - - 0 1", "e8f7", true},
      {"4k3/8/8/8/8/8/2NBK3/8 b - - 0 1", "e8f7", true},
      {"4k3/8/8/8/8/P7/3NK3/8 b - - 0 1", "e8f7", false},
      {"4k3/8/8/8/8/8/PPP1K3/8 b - - 0 1", "e8f7", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    SearchBlock& b = reachDecisive(c.fen, {c.move});
    // Far below the score, beyond the static and margin cuts: a null move
    // that fails high stores a lower bound without a move.
    const int eval = evaluate(b, -MATE_SCORE, MATE_SCORE);
    searchZeroWindowDecisive(b, eval - 100, 12, PV_CHILD);
    const DecisiveTtEntry* entry = findTtEntryDecisive(b);
    ASSERT_NE(entry, nullptr);
    const DecisiveTtFields f = readTtEntryDecisive(*entry);
    EXPECT_EQ(f.moveLow == 0, c.nullMove);
  }
}

}  // namespace
