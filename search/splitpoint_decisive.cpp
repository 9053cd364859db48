// The split-point search of the decisive search: each thread at a split
// point continues the move loop of the node that split, in its own copy of
// the node's block. The moves come one at a time from the splitting block
// (its picker, or its prepared evasion list) under that block's lock, so that
// no move is searched twice; the count of moves searched and the next-evasion
// index are the splitting block's, shared by all. Every step a move goes
// through is its node's own, from the node files' shared helpers. A worker
// stores nothing in the table, updates no killers and no history, never
// settles the node from the table, and keeps its alpha to itself: only the
// merge raises the node's.
#include <cstdint>

#include "board/makemove.h"
#include "search/decisive_nodecommon.h"
#include "search/decisive_pvnode_private.h"
#include "search/decisive_zerowindow_private.h"
#include "search/movepick_decisive.h"
#include "search/nodecommon.h"
#include "search/smp.h"
#include "search/splitpoint_private.h"

using namespace decisive;
using namespace splitpoints;

namespace {

constexpr int FULL_WINDOW = decisivepv::FULL_WINDOW;

// Kind 0: the PV node. Its first move is behind it, so every move a worker
// takes is a later one: a zero window first, the full window when it beats alpha.
int searchSplitPv(SearchBlock& w) {
  SearchBlock& parent = *w.parentBlock;
  const int depth = w.splitDepth, beta = w.splitBeta, eval = w.splitEval;
  const int parentEval = w.splitPv.parentEval;
  const Move previous = w.splitPv.previousMove;
  WorkerResult r{w.splitAlpha, w.splitBestScore};

  for (;;) {
    Move m;
    {
      ParentLock hold(parent);
      m = pickNextMoveDecisive(parent);
    }
    if (!m) return finishWorker(w, r);
    if (!makeMove(w, m, -FULL_WINDOW, FULL_WINDOW)) continue;
    const int nd = decisivepv::childDepth(w, m, depth, false, previous, parentEval, eval);
    const int s = decisivepv::searchLaterMove(w, r.alpha, beta, nd, eval);
    unmakeMove(w);
    if (isStopRequested(w)) return 0;

    if (failsHighInWindow(w, m, s, r.alpha, beta, r.best, r.bestMove)) return cutOffWorker(w, m, r.best);
  }
}

// Kind 1: the zero-window node not in check. The move, the futility test
// after it and the count of moves run under the parent's lock, so that the
// shared count is exact.
int searchSplitZeroWindow(SearchBlock& w) {
  using namespace decisivezw;
  SearchBlock& parent = *w.parentBlock;
  const DecisiveZeroWindowSplitWords words = w.splitDecisiveZeroWindow;
  const int ply = w.ply, depth = w.splitDepth, beta = w.splitBeta, eval = w.splitEval;
  // The node gives up internal iterative deepening after its first move.
  const uint32_t flags = w.splitFlags & ~DNODE_IID;
  WorkerResult r{beta - 1, w.splitBestScore};

  for (;;) {
    Move m;
    int c = 0, childEval = 0;
    uint32_t stage = 0;
    {
      ParentLock hold(parent);
      DecisiveZeroWindowSplitWords& shared = parent.splitDecisiveZeroWindow;
      while ((m = pickNextMoveDecisive(parent)) != 0) {
        if (!makeMove(w, m, -FULL_WINDOW, FULL_WINDOW)) continue;
        c = shared.movesSearched;
        stage = parent.picker[ply].stage;
        if (!isInCheck(w)) {
          // makeMove evaluated the child with the full window: its static score.
          childEval = nodeStaticEval(w);
          if (prunesByFutility(c, stage, words.futilityMargin, childEval, beta)) {
            unmakeMove(w);
            shared.droppedMark = SPLIT_PRUNED;
            continue;
          }
        }
        shared.movesSearched = c + 1;
        break;
      }
    }
    if (!m) return finishWorker(w, r);

    const int s = isInCheck(w) ? searchCheckingMove(w, beta, depth, flags)
                               : searchQuietChild(w, beta, depth, c, stage,
                                                  LateMove{eval, childEval, words.reductionBase}, flags);
    unmakeMove(w);
    if (isStopRequested(w)) return 0;
    if (failsHighWith(w, m, s, beta, r.best, r.bestMove)) return cutOffWorker(w, m, r.best);
  }
}

// Kind 2: the zero-window node in check, on its prepared evasion list.
int searchSplitZeroWindowInCheck(SearchBlock& w) {
  SearchBlock& parent = *w.parentBlock;
  const int depth = w.splitDepth, beta = w.splitBeta;
  const uint32_t flags = w.splitFlags & ~DNODE_IID;
  WorkerResult r{beta - 1, w.splitBestScore};

  for (;;) {
    Move m = 0;
    int c = 0;
    {
      ParentLock hold(parent);
      for (Move e; (e = nextEvasion(parent)) != 0;) {
        if (!makeMove(w, e, -FULL_WINDOW, FULL_WINDOW)) continue;
        c = parent.splitEvasions.movesSearched++;
        m = e;
        break;
      }
    }
    if (!m) return finishWorker(w, r);

    // The single-evasion extension belongs to a node's only move, which it
    // searched before it split.
    const int s = decisivezw::searchEvasion(w, beta, depth, c, false, flags);
    unmakeMove(w);
    if (isStopRequested(w)) return 0;
    if (failsHighWith(w, m, s, beta, r.best, r.bestMove)) return cutOffWorker(w, m, r.best);
  }
}

}  // namespace

int searchSplitPointDecisive(SearchBlock& splitBlock) {
  switch (splitBlock.splitKind) {
    case DSPLIT_KIND_PV:
      return searchSplitPv(splitBlock);
    case DSPLIT_KIND_ZERO_WINDOW:
      return searchSplitZeroWindow(splitBlock);
    default:
      return searchSplitZeroWindowInCheck(splitBlock);
  }
}
