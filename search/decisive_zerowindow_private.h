#pragma once
// What the decisive search's zero-window nodes share with their split-point
// search: the late-move rules and the reduced search of a late move.
#include <cstdint>

#include "search/decisive_nodecommon.h"
#include "search/latemove_private.h"
#include "search/movepick_decisive.h"

namespace decisivezw {

using namespace decisive;
using namespace latemoves;

// Late moves: futility once more than FUTILITY_AFTER_MOVES moves were
// counted; reductions (latemove_private.h) from this depth of the third and
// fourth killers and the quiet moves, by a half ply more from the
// LMR_EXTRA_FROM_MOVE-th move on when the move lost ground. These differ
// from the normal node's: its futility starts a move earlier (from six moves
// counted), its extra half ply only from twelve and whatever the move did.
constexpr int FUTILITY_AFTER_MOVES = 6;
constexpr int LMR_MIN_DEPTH = 3 * ONE_PLY;
constexpr int LMR_EXTRA_FROM_MOVE = 8;
constexpr int LMR_EXTRA_MARGIN = 10;
// The in-check node: from this depth, an evasion after the second that gives
// no check is reduced (latemove_private.h).
constexpr int EVASION_REDUCTION_DEPTH = 2 * ONE_PLY;

// Is the move a late one the node may reduce: the third or fourth killer, or a quiet move.
inline bool isReducible(uint32_t stage) {
  return stage == DPICK_KILLER_3 || stage == DPICK_GEN_QUIETS || stage == DPICK_QUIETS;
}

// The child of a reducible late move: reduced first, at full depth again
// when the reduced search fails high. Score from the node's view.
inline int searchReduced(SearchBlock& b, int beta, int nd, int r, uint32_t flags) {
  const int reduced = nd - r;
  const int s = reduced / ONE_PLY >= 1 ? -searchZeroWindowDecisive(b, 1 - beta, reduced, flags ^ DNODE_CHILD_TOGGLE)
                                       : -quiesceDecisive(b, -beta, 1 - beta, 0);
  if (s < beta || isStopRequested(b)) return s;
  return -searchZeroWindowDecisive(b, 1 - beta, nd, ~flags & DNODE_CUT);
}

// The child of a move that gives check: a half ply deeper than the others.
inline int searchCheckingMove(SearchBlock& b, int beta, int depth, uint32_t flags) {
  return -searchZeroWindowInCheckDecisive(b, 1 - beta, depth - 1, flags ^ DNODE_CHILD_TOGGLE);
}

// Futility of a late quiet move whose child's static score, even with the
// node's margin, stays below beta: the move is dropped unsearched and uncounted.
inline bool prunesByFutility(int movesSearched, uint32_t stage, int futility, int childEval, int beta) {
  return movesSearched > FUTILITY_AFTER_MOVES && stage == DPICK_QUIETS && futility - childEval < beta;
}

// What decides a late move's reduction: the static scores of the node and
// of the child, and the node's reduction base.
struct LateMove {
  int eval;
  int childEval;
  int reductionBase;
};

// The child of a move that gives no check, the movesSearched-th of the node
// taken at the picker's stage: reduced when it is a late one. Score from the
// node's view.
inline int searchQuietChild(SearchBlock& b, int beta, int depth, int movesSearched, uint32_t stage,
                            const LateMove& late, uint32_t flags) {
  const int nd = depth - ONE_PLY;
  if (depth >= LMR_MIN_DEPTH && isReducible(stage) && movesSearched >= lateReductionFromMove(late.reductionBase)) {
    const bool lostGround =
        movesSearched >= LMR_EXTRA_FROM_MOVE && -(late.childEval + late.eval) < LMR_EXTRA_MARGIN;
    return searchReduced(b, beta, nd, late.reductionBase + (lostGround ? 1 : 0), flags);
  }
  return nd / ONE_PLY < 1 ? -quiesceDecisive(b, -beta, 1 - beta, 0)
                          : -searchZeroWindowDecisive(b, 1 - beta, nd, flags ^ DNODE_CHILD_TOGGLE);
}

// The child of the movesSearched-th evasion of an in-check node: a half ply
// deeper when it gives check or is the single evasion; from the third on, one
// that gives no check is reduced by a ply first. Score from the node's view.
inline int searchEvasion(SearchBlock& b, int beta, int depth, int movesSearched, bool single, uint32_t flags) {
  const bool childInCheck = isInCheck(b);
  int nd = depth - ONE_PLY + (childInCheck || single ? 1 : 0);
  const bool reduced = depth >= EVASION_REDUCTION_DEPTH && movesSearched >= EVASION_REDUCTION_FROM_MOVE && !childInCheck;
  if (reduced) nd -= EVASION_REDUCTION;
  int s = nd / ONE_PLY < 1 ? -quiesceChild(b, -beta, 1 - beta, 0)
                           : -searchZeroWindowChild(b, 1 - beta, nd, flags ^ DNODE_CHILD_TOGGLE);
  if (reduced && s >= beta && !isStopRequested(b))
    s = -searchZeroWindowDecisive(b, 1 - beta, nd + EVASION_REDUCTION, ~flags & DNODE_CUT);
  return s;
}

}  // namespace decisivezw
