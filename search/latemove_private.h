#pragma once
// The late-move reductions that the zero-window nodes of both searches share
// (half plies): a late quiet move is searched a ply shallower first, three
// plies in an expected cut node; there from the first move on, elsewhere once
// LATE_REDUCTION_FROM_MOVE moves were counted. A node in check reduces an
// evasion after the second by a ply. Only the zero-window node files and
// their split-point searches include this.
#include "board/types.h"

namespace latemoves {

constexpr int LATE_REDUCTION = ONE_PLY;
constexpr int CUT_NODE_REDUCTION = 3 * ONE_PLY;
constexpr int LATE_REDUCTION_FROM_MOVE = 3;
constexpr int EVASION_REDUCTION = ONE_PLY;
constexpr int EVASION_REDUCTION_FROM_MOVE = 2;

// The count of moves from which quiet moves are reduced by the given base.
inline int lateReductionFromMove(int lateReduction) {
  return lateReduction == CUT_NODE_REDUCTION ? 0 : LATE_REDUCTION_FROM_MOVE;
}

}  // namespace latemoves
