// A mate score of the decisive search is a proof. The zero-window node drops
// late quiet moves unsearched (move-count futility); when every move it did
// search is mated, a dropped move may still escape, so the node must not
// return or store the mate. These tests catch the node, and a worker at its
// split point, claiming such a mate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "board/makemove.h"
#include "board/movetest.h"
#include "eval/evaluate.h"
#include "search/decisive.h"
#include "search/decisive_nodes.h"
#include "search/decisive_tt.h"
#include "search/history.h"
#include "search/movepick_decisive.h"
#include "search/smp.h"
#include "tests/decisive_node_helpers.h"

namespace {

// Black to move after Nf3-e5, far ahead in material (rook and bishop against
// the knight) but boxed in: king h8, rook g8, bishop f8, pawns g7 and h7.
// White threatens the smothered Nf7#, and no White move but that one mates.
// The bishop's moves and the a- and b-pawns' allow it; h6, h5, g6 and g5 make
// a flight square for the king.
const char* SMOTHERED = "5brk/pp4pp/8/8/8/5N2/8/3K4 w - - 0 1";
const char* SMOTHERED_MOVE = "f3e5";
const char* ALLOW_MATE[] = {"f8e7", "f8d6", "f8c5", "f8b4", "f8a3", "b7b6", "b7b5"};
const char* LATE_QUIETS[] = {"h7h6", "h7h5", "g7g6", "g7g5", "a7a6", "a7a5"};
const char* ESCAPE = "h7h6";
constexpr int DEPTH = 4;   // half plies: the children are zero-window nodes of depth 2
constexpr int STATIC_CUT_MARGIN = 80;   // a child of depth 2 this far above its beta stands on its static score

// The decisive search's per-search state around the position: its table
// over the cleared memory, no tablebases, no splitting, no contempt; the
// history orders the seven moves that allow the mate first, and White's
// first killer one ply down is the mate, as a sibling that found it leaves it.
class DecisiveFutilityMate : public NodeSearchTest {
 protected:
  static SearchBlock& reachNode() {
    SearchBlock& b = reachDecisive(SMOTHERED, {SMOTHERED_MOVE});
    for (const char* text : ALLOW_MATE) {
      const Move m = listedMove(b, text);
      historyTable[0][moveTo(m)][b.board[moveFrom(m)]].store(DECISIVE_HISTORY_START + 1000);
    }
    b.killers[b.ply + 1][0] = squaresOf("e5f7");
    evaluate(b, -MATE_SCORE, MATE_SCORE);   // the node's attack maps again
    b.nodeCount = 0;
    return b;
  }

  // The static score, from the node's side, of the position after the move.
  static int childStatic(SearchBlock& b, const char* text) {
    const Move m = listedMove(b, text);
    EXPECT_EQ(makeMove(b, m, -MATE_SCORE, MATE_SCORE), 1) << text;
    const int score = -b.gameHistory[b.gamePly - 1].evalAfter;
    unmakeMove(b);
    evaluate(b, -MATE_SCORE, MATE_SCORE);
    return score;
  }

  // The lowest beta at which futility drops every late quiet move once seven
  // moves were counted: each child stands below beta by more than the margin.
  static int droppingBeta(SearchBlock& b) {
    int highest = -MATE_SCORE;
    for (const char* text : LATE_QUIETS) highest = std::max(highest, childStatic(b, text));
    return highest + DECISIVE_FUTILITY_MARGIN[DEPTH / 2] + 1;
  }

  // What the search needs to see the mate after the seven moves, and to come
  // to the late ones at all: the node stands below beta but within its margin
  // cut, and the mate's children search their moves.
  static void expectMateIsSeenBeforeTheLateMoves(SearchBlock& b, int beta) {
    const int eval = evaluate(b, -MATE_SCORE, MATE_SCORE);
    EXPECT_LT(eval, beta) << "no null move";
    EXPECT_GE(eval + DECISIVE_MARGIN_BASE[DEPTH / 2], beta) << "no margin cut";
    for (const char* text : ALLOW_MATE) EXPECT_GT(childStatic(b, text), beta - 1 - STATIC_CUT_MARGIN) << text;
  }
};

// Whether White mates in one move after Black plays escape.
bool whiteMatesInOneAfter(SearchBlock& b, const char* escape) {
  EXPECT_EQ(makeMove(b, listedMove(b, escape), -MATE_SCORE, MATE_SCORE), 1);
  evaluate(b, -MATE_SCORE, MATE_SCORE);
  generatePseudoLegalMoves(b, 1);
  bool mates = false;
  for (const Move m : plyMoves(b)) {
    if (!makeMove(b, m, -MATE_SCORE, MATE_SCORE)) continue;
    mates = mates || isCheckmate(b);
    unmakeMove(b);
  }
  unmakeMove(b);
  return mates;
}

// The seven moves searched first are all mated in one; h6 and the other late
// quiet moves are dropped by futility. The node fails low, but h6 escapes:
// it claims no mate, neither as its score nor in the table.
TEST_F(DecisiveFutilityMate, NodeThatDroppedAnEscapeClaimsNoMate) {
  SearchBlock& b = reachNode();
  const int beta = droppingBeta(b);
  expectMateIsSeenBeforeTheLateMoves(b, beta);
  EXPECT_FALSE(whiteMatesInOneAfter(b, ESCAPE));

  reachNode();
  const int score = searchZeroWindowDecisive(b, beta, DEPTH, DNODE_PV_CHILD);
  EXPECT_EQ(score, beta - 1) << "a fail low, not a mate";

  const DecisiveTtEntry* entry = findTtEntryDecisive(b);
  ASSERT_NE(entry, nullptr);
  const DecisiveTtFields f = readTtEntryDecisive(*entry);
  EXPECT_EQ(f.upperDepth & DECISIVE_TT_MATE, 0) << "no mate bound stored";
  EXPECT_GT(decisiveScoreFromTt(f.upperScore, b.ply), -MATE_BOUND);
}

// A worker at the node's split point, handed h6 as a quiet move after the
// node counted some moves: after seven the move is dropped and the node is
// marked, so that its master claims no mate; after six it is searched and
// counted, and the mark stays clear.
TEST_F(DecisiveFutilityMate, SplitWorkerMarksADroppedMove) {
  struct Case {
    int counted;
    bool dropped;
  } cases[] = {{7, true}, {6, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.counted);
    SearchBlock& parent = reachNode();
    const int beta = droppingBeta(parent);
    const Move m = listedMove(parent, ESCAPE);
    ASSERT_NE(m, 0u);
    pickOnly(parent, m, DPICK_QUIETS);

    const int mated = 2 - MATE_SCORE;
    parent.splitKind = DSPLIT_KIND_ZERO_WINDOW;
    parent.splitDepth = DEPTH;
    parent.splitAlpha = beta - 1;
    parent.splitBeta = beta;
    parent.splitFlags = DNODE_PV_CHILD & ~DNODE_IID;
    parent.splitBestScore = mated;
    parent.splitEval = evaluate(parent, -MATE_SCORE, MATE_SCORE);
    parent.splitDecisiveZeroWindow = {.movesSearched = c.counted,
                                      .futilityMargin = DECISIVE_FUTILITY_MARGIN[DEPTH / 2],
                                      .reductionBase = 2,
                                      .droppedMark = 0};

    SearchBlock& worker = copyForWorker(parent);
    const int result = searchSplitPointDecisive(worker);
    EXPECT_EQ(parent.splitDecisiveZeroWindow.droppedMark, c.dropped ? SPLIT_PRUNED : 0);
    EXPECT_EQ(parent.splitDecisiveZeroWindow.movesSearched, c.counted + (c.dropped ? 0 : 1));
    if (c.dropped) {
      EXPECT_EQ(result, mated);
    } else {
      EXPECT_GT(result, mated) << "h6 searched escapes the mate";
    }
    EXPECT_EQ(worker.gamePly, parent.gamePly);   // every move taken back
  }
}

}  // namespace
