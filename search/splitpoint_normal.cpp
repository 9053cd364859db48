// The split-point search of the normal search: each thread at a split point
// continues the move loop of the node that split, in its own copy of the
// node's block. The moves come one at a time from the splitting block (its
// picker, or its prepared evasion list) under that block's lock, so that no
// move is searched twice; the count of moves, the next-evasion index and the
// mark of moves pruned unsearched are the splitting block's, shared by all.
// Every step a move goes through is its node's own, from the node files'
// shared helpers; a worker stores nothing in the table and updates no killers,
// and alpha stays its own: only the merge raises the node's.
#include <algorithm>
#include <cstdint>

#include "board/makemove.h"
#include "search/deepnodes_private.h"
#include "search/movepick.h"
#include "search/nodecommon.h"
#include "search/nodes.h"
#include "search/pvnode_private.h"
#include "search/search.h"
#include "search/shallow_private.h"
#include "search/smp.h"
#include "search/splitpoint_private.h"
#include "search/zerowindow_private.h"

using deepnodes::hasSameSquares;
using deepnodes::isCaptureOrPromotion;
using namespace splitpoints;

namespace {

// Kinds 0 and 1: the full-window PV node and the PV-scout.
int searchSplitPv(SearchBlock& w, bool scout) {
  SearchBlock& parent = *w.parentBlock;
  const int ply = w.ply, depth = w.splitDepth, beta = w.splitBeta;
  WorkerResult r{w.splitAlpha, w.splitBestScore};
  pvnodes::PvNode node{.depth = depth,
                       .parentEval = w.splitPv.parentEval,
                       .eval = w.splitEval,
                       .previous = w.splitPv.previousMove,
                       .inCheck = isInCheck(w),
                       .hashMove = 0,
                       .second = 0,
                       .extension = 0};
  const int childScoutFlag = w.splitFlags == 0 ? 1 : 0;
  const auto scoutSettles = [beta](TtWords e) { return pvnodes::scoutEntrySettles(e, beta); };

  for (;;) {
    Move m;
    uint32_t historySelect;
    {
      ParentLock hold(parent);
      m = pickNextMoveNormal(parent);
      node.hashMove = parent.picker[ply].hashMove;
      historySelect = parent.picker[ply].historySelect;
    }
    if (!m) return finishWorker(w, r);
    if ((scout ? beta >= 1 : r.alpha >= 0) && undoesOwnLastMove(w, m)) {
      r.best = std::max(r.best, 0);
      continue;
    }
    if (!makeMove(w, m, -pvnodes::FULL_WINDOW, pvnodes::FULL_WINDOW)) continue;
    const int c = pvnodes::extendedDepth(w, m, node);
    const bool isHashMove = m == node.hashMove;
    const int s = scout ? pvnodes::searchPvScoutMove(w, node, isHashMove, beta, c, childScoutFlag)
                        : pvnodes::searchPvMove(w, node, isHashMove, r.alpha, beta, c, int(w.splitFlags));
    unmakeMove(w);
    if (isStopRequested(w)) return 0;

    // The node settled meanwhile: the worker settles the whole split point.
    if (TtWords e; depth >= pvnodes::SECOND_LOOK_DEPTH &&
                   (scout ? pvnodes::findSettlingEntry(w, depth, scoutSettles, e)
                          : pvnodes::findSettlingEntry(w, depth, pvnodes::exactEntrySettles, e))) {
      if (!scout) {
        const Move stored = ttEntryMove(e.word0);
        if (stored) deepnodes::setPvRowSingle(w, expandMove(w, stored));
        else w.pvLength[ply] = ply;
      }
      return settleSplitNode(w, ttEntryScore(e.word0), !scout);
    }

    if (scout) {
      if (failsHighWith(w, m, s, beta, r.best, r.bestMove)) return cutOffWorker(w, m, r.best);
      if (!isCaptureOrPromotion(m)) penaliseHistory(w, m, historySelect, depth);
      continue;
    }
    if (s <= r.alpha && !isCaptureOrPromotion(m)) penaliseHistory(w, m, historySelect, depth);
    if (failsHighInWindow(w, m, s, r.alpha, beta, r.best, r.bestMove)) return cutOffWorker(w, m, r.best);
  }
}

// Kind 2: the deep zero-window node not in check. The filters, the move and
// the futility test after it run under the parent's lock, so that the shared
// count of moves is exact.
int searchSplitZeroWindow(SearchBlock& w) {
  using namespace zwnodes;
  SearchBlock& parent = *w.parentBlock;
  const ZeroWindowSplitWords words = w.splitZeroWindow;
  const int ply = w.ply, depth = w.splitDepth, beta = w.splitBeta, eval = w.splitEval;
  const uint32_t childFlags = (w.splitFlags ^ NODE_CUT) | NODE_ALLOW_NULL;
  const int reduceFrom = lateReductionFromMove(words.lateReduction);
  WorkerResult r{beta - 1, w.splitBestScore};

  for (;;) {
    Move m;
    int n = 0;
    uint32_t stage = 0;
    {
      ParentLock hold(parent);
      ZeroWindowSplitWords& shared = parent.splitZeroWindow;
      const Move hashMove = parent.picker[ply].hashMove;
      while ((m = pickNextMoveNormal(parent)) != 0) {
        if (words.excludedMove && hasSameSquares(m, words.excludedMove)) {
          shared.prunedMark = SPLIT_PRUNED;
          continue;
        }
        if (beta > 0 && undoesOwnLastMove(w, m)) {
          shared.movesSearched++;
          r.best = std::max(r.best, 0);
          continue;
        }
        n = shared.movesSearched;
        stage = parent.picker[ply].stage;
        const bool lateQuiet = n >= LATE_MOVE_COUNT && stage == PICK_QUIETS;
        if ((lateQuiet && prunesLateQuietByGain(w, m, depth, words.lateMoveBase, eval, n, beta)) ||
            failsExchangeFilter(w, m, depth, hashMove)) {
          shared.prunedMark = SPLIT_PRUNED;
          continue;
        }
        if (!makeMove(w, m, beta - DEEP_EVAL_WINDOW, beta + DEEP_EVAL_WINDOW)) continue;
        if (lateQuiet && !isInCheck(w) && prunesLateQuietChild(w, words.lateMoveBase, n, beta)) {
          shared.prunedMark = SPLIT_PRUNED;
          unmakeMove(w);
          continue;
        }
        shared.movesSearched = n + 1;
        break;
      }
    }
    if (!m) return finishWorker(w, r);

    const int pext = deepnodes::isAdvancedPassedPush(w, m) ? 1 : 0;
    const bool reduce = !words.excludedMove && stage == PICK_QUIETS && n >= reduceFrom;
    const int s =
        searchZeroWindowMove(w, beta, depth, 0, pext, reduce, lateMoveReduction(words.lateReduction, n), childFlags);
    unmakeMove(w);
    if (isStopRequested(w)) return 0;

    if (int settled; depth >= SECOND_LOOK_DEPTH && secondLookCuts(words.probeKey, beta, depth, w.splitFlags, settled))
      return settleSplitNode(w, settled, false);
    if (failsHighWith(w, m, s, beta, r.best, r.bestMove)) return cutOffWorker(w, m, r.best);
    if (!isCaptureOrPromotion(m)) penaliseHistory(w, m, words.historySelect, depth);
  }
}

// Kind 3: the deep zero-window node in check, on its prepared evasion list.
// An evasion its filter skips marks the split point (in the excluded-move
// word of the splitting block), so that the node claims no mate it has not seen.
int searchSplitZeroWindowInCheck(SearchBlock& w) {
  using namespace zwnodes;
  SearchBlock& parent = *w.parentBlock;
  const Move excludedMove = w.splitEvasions.excludedMove;
  const int depth = w.splitDepth, beta = w.splitBeta;
  WorkerResult r{beta - 1, w.splitBestScore};

  for (;;) {
    Move m = 0;
    int n = 0;
    {
      ParentLock hold(parent);
      EvasionSplitWords& shared = parent.splitEvasions;
      for (Move e; (e = nextEvasion(parent)) != 0;) {
        if (excludedMove && hasSameSquares(e, excludedMove)) {
          shared.movesSearched++;
          continue;
        }
        if (beta > 0 && undoesOwnLastMove(w, e)) {
          shared.movesSearched++;
          r.best = std::max(r.best, 0);
          continue;
        }
        if (failsEvasionFilter(w, e, depth, 0)) {
          shared.movesSearched++;
          shared.excludedMove = SPLIT_SKIPPED_EVASION;
          continue;
        }
        if (!makeMove(w, e, beta - DEEP_EVAL_WINDOW, beta + DEEP_EVAL_WINDOW)) continue;
        n = shared.movesSearched++;
        m = e;
        break;
      }
    }
    if (!m) return finishWorker(w, r);

    const int s = searchEvasionMove(w, beta, depth, n, 0, w.splitFlags);
    unmakeMove(w);
    if (isStopRequested(w)) return 0;
    if (failsHighWith(w, m, s, beta, r.best, r.bestMove)) return cutOffWorker(w, m, r.best);
  }
}

// Kind 4: the shallow zero-window node not in check.
int searchSplitShallow(SearchBlock& w) {
  using namespace shallownodes;
  SearchBlock& parent = *w.parentBlock;
  const int ply = w.ply, depth = w.splitDepth, beta = w.splitBeta, eval = w.splitEval;
  const uint32_t historySelect = w.splitShallow.historySelect;
  WorkerResult r{beta - 1, w.splitBestScore};

  for (;;) {
    Move m;
    {
      ParentLock hold(parent);
      ShallowSplitWords& shared = parent.splitShallow;
      const Move hashMove = parent.picker[ply].hashMove;
      while ((m = pickNextMoveNormal(parent)) != 0) {
        if (beta >= REVERSAL_BETA_LIMIT && undoesOwnLastMove(w, m)) {
          r.best = std::max(r.best, REVERSAL_SCORE);
          continue;
        }
        const int moves = shared.movesSearched;
        const uint32_t stage = parent.picker[ply].stage;
        if ((moves >= LATE_MOVE_COUNT && stage == PICK_QUIETS &&
             prunesLateQuietByGain(w, m, depth, eval, moves, beta)) ||
            failsExchangeFilters(w, m, depth, eval, beta, hashMove)) {
          shared.prunedMark = SPLIT_PRUNED;
          continue;
        }
        if (!makeMove(w, m, beta - SHALLOW_EVAL_WINDOW, beta + SHALLOW_EVAL_WINDOW)) continue;
        // A checking move of the gain sequence, which comes after the checks,
        // is taken back unsearched; at a split it marks the node as pruned.
        if (isInCheck(w) && stage == PICK_GAIN_QUIETS) {
          shared.prunedMark = SPLIT_PRUNED;
          unmakeMove(w);
          continue;
        }
        if (!isInCheck(w) && prunesLateChild(w, depth, moves, beta)) {
          shared.prunedMark = SPLIT_PRUNED;
          unmakeMove(w);
          continue;
        }
        shared.movesSearched = moves + 1;
        break;
      }
    }
    if (!m) return finishWorker(w, r);

    const int s = isInCheck(w) ? -searchZeroWindowShallowInCheckNormal(w, 1 - beta, depth - 1)
                               : searchShallowMove(w, beta, depth);
    unmakeMove(w);
    if (isStopRequested(w)) return 0;
    if (failsHighWith(w, m, s, beta, r.best, r.bestMove)) return cutOffWorker(w, m, r.best);
    if (isQuiet(m)) penaliseHistory(w, m, historySelect, depth);
  }
}

// Kind 5: the shallow zero-window node in check, on its prepared evasion
// list; skipped evasions mark the split point as in kind 3.
int searchSplitShallowInCheck(SearchBlock& w) {
  using namespace shallownodes;
  SearchBlock& parent = *w.parentBlock;
  const int depth = w.splitDepth, beta = w.splitBeta;
  WorkerResult r{beta - 1, w.splitBestScore};

  for (;;) {
    Move m = 0;
    {
      ParentLock hold(parent);
      for (Move e; (e = nextEvasion(parent)) != 0;) {
        if (beta >= REVERSAL_BETA_LIMIT && undoesOwnLastMove(w, e)) {
          r.best = std::max(r.best, REVERSAL_SCORE);
          continue;
        }
        if (failsEvasionFilter(w, e, 0)) {
          parent.splitEvasions.excludedMove = SPLIT_SKIPPED_EVASION;
          continue;
        }
        if (!makeMove(w, e, beta - SHALLOW_EVAL_WINDOW, beta + SHALLOW_EVAL_WINDOW)) continue;
        m = e;
        break;
      }
    }
    if (!m) return finishWorker(w, r);

    const int s = searchShallowEvasion(w, beta, depth);
    unmakeMove(w);
    if (isStopRequested(w)) return 0;
    if (failsHighWith(w, m, s, beta, r.best, r.bestMove)) return cutOffWorker(w, m, r.best);
  }
}

}  // namespace

int searchSplitPointNormal(SearchBlock& splitBlock) {
  switch (splitBlock.splitKind) {
    case SPLIT_KIND_PV:
      return searchSplitPv(splitBlock, false);
    case SPLIT_KIND_PV_SCOUT:
      return searchSplitPv(splitBlock, true);
    case SPLIT_KIND_ZERO_WINDOW:
      return searchSplitZeroWindow(splitBlock);
    case SPLIT_KIND_ZERO_WINDOW_IN_CHECK:
      return searchSplitZeroWindowInCheck(splitBlock);
    case SPLIT_KIND_SHALLOW:
      return searchSplitShallow(splitBlock);
    default:
      return searchSplitShallowInCheck(splitBlock);
  }
}
