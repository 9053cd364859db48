// The split-point search of the normal search, run on one thread against a
// hand-made split point: a worker takes the node's moves from the splitting
// block and reports through the block's shared words.
#include <cstring>

#include "search/search.h"
#include "search/smp.h"
#include "search/movepick.h"
#include "tests/node_search_helpers.h"

namespace {

// After e8d8, white (king e1, rook a1) to move against the bare king on d8:
// a1a8 is a quiet check, a1b1 a quiet move.
const char* ROOK_AND_KINGS = "4k3/8/8/8/8/8/8/R3K3 b - - 0 1";

class SplitPointSearch : public NodeSearchTest {};

// A shallow node's worker in the gain sequence: a quiet move reaching the
// worker there after the checks were handed out and giving check is taken
// back unsearched and marks the node as pruned; a quiet move that gives no
// check is searched and counted.
TEST_F(SplitPointSearch, ShallowWorkerMarksACheckOfTheGainSequenceAsPruned) {
  struct Case {
    const char* move;
    bool check;
  } cases[] = {{"a1a8", true}, {"a1b1", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.move);
    SearchBlock& parent = reachPosition(ROOK_AND_KINGS, {"e8d8"});
    const Move m = listedMove(parent, c.move);
    ASSERT_NE(m, 0u);
    pickOnly(parent, m, PICK_GAIN_QUIETS);   // the checks before it are done

    constexpr int depth = 2, beta = 20;
    parent.splitKind = SPLIT_KIND_SHALLOW;
    parent.splitDepth = depth;
    parent.splitAlpha = beta - 1;
    parent.splitBeta = beta;
    parent.splitFlags = 0;
    parent.splitBestScore = -100;
    parent.splitEval = 0;
    parent.splitShallow = {.movesSearched = 0, .historySelect = 0, .prunedMark = 0};

    SearchBlock& worker = copyForWorker(parent);
    const int result = searchSplitPointNormal(worker);
    EXPECT_EQ(parent.splitShallow.prunedMark, c.check ? SPLIT_PRUNED : 0);
    EXPECT_EQ(parent.splitShallow.movesSearched, c.check ? 0 : 1);
    if (c.check) {
      EXPECT_EQ(result, -100);
    }
    EXPECT_EQ(worker.gamePly, parent.gamePly);   // every move taken back
  }
}

}  // namespace
