// The master's side of a split point. With split-point searches of the
// tests' own, which return set results: what the merge takes from each copy,
// and a pool of split blocks used up by nested splits. With the engine's own
// split-point search: a split whose moves are all handed out already, and a
// split node that a worker finds settled in the table.
#include <gtest/gtest.h>

#include <atomic>

#include "frontend/settings.h"
#include "search/movepick.h"
#include "search/search.h"
#include "search/smp.h"
#include "search/tt.h"
#include "tests/node_search_helpers.h"

namespace {

constexpr int THREADS = 4;

class SplitMaster : public NodeSearchTest {
 protected:
  static void SetUpTestSuite() {
    NodeSearchTest::SetUpTestSuite();
    maxThreads = THREADS;
    ASSERT_GE(startHelperThreads(), THREADS);
  }
  static void TearDownTestSuite() {
    maxThreads = 1;
    NodeSearchTest::TearDownTestSuite();
  }

  // Splits b, the root block, in a search shared by the given threads whose
  // copies run search; trySplit's answer.
  static int splitWith(SearchBlock& b, int threads, SplitSearchFn search) {
    maxThreads = threads;
    startSearchThreads(search, nullptr);
    const int split = trySplit(b);
    stopSearchThreads();
    b.stopFlag.store(0);
    return split;
  }

  // The split fields of a node of the given kind: depth 12 (deep enough that
  // workers look into the table after each move), the window (19, 20), best
  // score -100 and no kind-specific word set.
  static void storeSplitFields(SearchBlock& b, int kind) {
    b.splitKind = kind;
    b.splitDepth = 6 * ONE_PLY;
    b.splitAlpha = 19;
    b.splitBeta = 20;
    b.splitFlags = NODE_ALLOW_NULL;
    b.splitBestMove = 0;
    b.splitBestScore = -100;
    b.splitEval = 0;
    b.splitZeroWindow = ZeroWindowSplitWords{};
  }
};

// --- The merge, with copies that return set results ---

struct CopyResult {
  int score;
  bool stopped;   // the copy was stopped while it searched
};
CopyResult copyResults[THREADS];

Move moveOfThread(int t) { return Move(100 + t); }

// Thread t's copy: 1000 << t nodes, its own move as best move, PV row and
// first killer one ply down, and the set result.
int searchWithSetResult(SearchBlock& w) {
  const int t = w.ownerThread, ply = w.ply;
  w.nodeCount = 1000u << t;
  w.splitBestMove = moveOfThread(t);
  w.pv[ply][ply] = moveOfThread(t);
  w.pvLength[ply] = ply + 1;
  w.killers[ply + 1][0] = moveOfThread(t);
  if (copyResults[t].stopped) w.stopFlag.store(1);
  return copyResults[t].score;
}

// The node's best score is 20 and its alpha 30 before the split. The merge
// takes a copy's score only above the best so far, its move, line and
// killers only above alpha, and never a stopped copy's result; it adds every
// copy's nodes. Which copy ends first does not matter.
TEST_F(SplitMaster, MergeTakesBetterScoresAndEveryNodeCount) {
  constexpr Move BEFORE = 7;
  struct Case {
    const char* name;
    CopyResult results[THREADS];
    int best, alpha;
    Move move;
  } cases[] = {
      {"the best copy raises alpha", {{50, false}, {10, false}, {25, false}, {99, true}}, 50, 50, moveOfThread(0)},
      {"a score between best and alpha", {{25, false}, {10, false}, {15, false}, {99, true}}, 25, 30, BEFORE},
      {"no copy beats the best", {{10, false}, {-5, false}, {20, false}, {99, true}}, 20, 30, BEFORE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::copy(std::begin(c.results), std::end(c.results), copyResults);
    SearchBlock& b = reachPosition("4k3/8/8/8/8/8/4P3/4K3 b - - 0 1", {"e8d8"});
    const int ply = b.ply;
    b.splitBestScore = 20;
    b.splitAlpha = 30;
    b.splitBestMove = BEFORE;
    b.pv[ply][ply] = BEFORE;
    b.pvLength[ply] = ply + 1;
    b.killers[ply + 1][0] = BEFORE;
    b.nodeCount = 5;

    ASSERT_EQ(splitWith(b, THREADS, searchWithSetResult), 1);
    EXPECT_EQ(b.splitBestScore, c.best);
    EXPECT_EQ(b.splitAlpha, c.alpha);
    EXPECT_EQ(b.splitBestMove, c.move);
    EXPECT_EQ(b.pv[ply][ply], c.move);
    EXPECT_EQ(b.killers[ply + 1][0], c.move);
    EXPECT_EQ(b.nodeCount, 5u + 1000 + 2000 + 4000 + 8000);
    EXPECT_EQ(b.activeHelpers.load(), 0);
  }
}

// --- A pool of split blocks used up ---

std::atomic<int> nestedCopies{0};
std::atomic<int> refusedAtCopy{0};

// Thread 0 splits again in every copy it gets, once the other thread's copy
// of the split above has been merged (so that it is idle); the other
// thread's copies end at once. Thread 0 holds one block per level, so the
// splits go on until the pool is used up.
int splitInEveryCopy(SearchBlock& w) {
  if (w.ownerThread != 0) return -MATE_SCORE;
  while (w.parentBlock->activeHelpers.load() > 1) {
  }
  const int copies = ++nestedCopies;
  if (!trySplit(w)) refusedAtCopy = copies;
  return -MATE_SCORE;
}

// With two threads the pool holds 32 blocks: nested splits take them all,
// the next split is refused, and once they are merged the pool is whole
// again.
TEST_F(SplitMaster, SplitsStopWhenThePoolIsUsedUp) {
  constexpr int POOL = 2 * SPLIT_BLOCKS_PER_THREAD;
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    SearchBlock& b = reachPosition("4k3/8/8/8/8/8/4P3/4K3 b - - 0 1", {"e8d8"});
    nestedCopies = 0;
    refusedAtCopy = 0;
    ASSERT_EQ(splitWith(b, 2, splitInEveryCopy), 1);
    EXPECT_EQ(nestedCopies.load(), POOL);
    EXPECT_EQ(refusedAtCopy.load(), POOL);
  }
}

// --- The engine's split-point search ---

// A node whose moves were all handed out before the split: every copy, of
// every kind, finds no move, searches no node and changes nothing.
TEST_F(SplitMaster, SplitWithNoMoveLeftChangesNothing) {
  const int kinds[] = {SPLIT_KIND_PV,         SPLIT_KIND_PV_SCOUT, SPLIT_KIND_ZERO_WINDOW, SPLIT_KIND_ZERO_WINDOW_IN_CHECK,
                       SPLIT_KIND_SHALLOW, SPLIT_KIND_SHALLOW_IN_CHECK};
  for (const int kind : kinds) {
    SCOPED_TRACE(kind);
    SearchBlock& b = reachPosition("4k3/8/8/8/8/8/4P3/4K3 b - - 0 1", {"e8d8"});
    const int ply = b.ply;
    storeSplitFields(b, kind);
    b.listStart[ply + 1] = b.listStart[ply];
    b.picker[ply] = PickerState{};
    b.picker[ply].stage = PICK_QUIETS;
    b.picker[ply].cursor = b.listStart[ply];
    if (kind == SPLIT_KIND_ZERO_WINDOW_IN_CHECK || kind == SPLIT_KIND_SHALLOW_IN_CHECK)
      b.splitEvasions = EvasionSplitWords{.nextEvasion = b.listStart[ply], .movesSearched = 0, .excludedMove = 0};

    ASSERT_EQ(splitWith(b, THREADS, searchSplitPointNormal), 1);
    EXPECT_EQ(b.splitBestScore, -100);
    EXPECT_EQ(b.nodeCount, 0u);
    EXPECT_EQ(b.splitFlags & SPLIT_CUTOFF, 0u);
  }
}

// A worker that finds the split node settled in the table after its move
// (stored there before the split, as another thread or a transposition
// would have) settles the whole split point: SPLIT_CUTOFF and the entry's
// score in the node, the entry's move as the PV node's line. The one move,
// a pawn move, cannot lead back to the node's position.
TEST_F(SplitMaster, WorkerSettlesTheNodeFromTheTable) {
  constexpr int SCORE = 40;
  struct Case {
    int kind;
    void (*store)(const SearchBlock&, int, Move, int);
  } cases[] = {
      {SPLIT_KIND_PV, storeTtExactNormal},
      {SPLIT_KIND_PV_SCOUT, storeTtLowerPvNormal},
      {SPLIT_KIND_ZERO_WINDOW, storeTtLowerNormal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    SearchBlock& b = reachPosition("4k3/8/8/8/8/8/4P3/4K3 b - - 0 1", {"e8d8"});
    const int ply = b.ply;
    const Move push = listedMove(b, "e2e4");
    ASSERT_NE(push, 0u);
    storeSplitFields(b, c.kind);
    b.splitZeroWindow.probeKey = b.hashKey;
    b.listStart[ply + 1] = b.listStart[ply] + 1;
    b.moveStack[b.listStart[ply]] = {push, 0};
    b.picker[ply] = PickerState{};
    b.picker[ply].stage = PICK_QUIETS;
    b.picker[ply].cursor = b.listStart[ply];
    b.pvLength[ply] = ply;
    c.store(b, b.splitDepth, push, ttScoreBias + SCORE);

    ASSERT_EQ(splitWith(b, THREADS, searchSplitPointNormal), 1);
    EXPECT_NE(b.splitFlags & SPLIT_CUTOFF, 0u);
    EXPECT_EQ(b.splitBestScore, SCORE);
    if (c.kind == SPLIT_KIND_PV) {
      EXPECT_EQ(b.pvLength[ply], ply + 1);
      EXPECT_EQ(b.pv[ply][ply], push);
    }
  }
}

}  // namespace
