#pragma once
// What the deep zero-window nodes share with the split-point search that
// continues their move loops on other threads (split kinds 2 and 3): the
// filters a move must pass, the search of a move once it is made, and the
// look into the table after every move. Only search/zerowindow.cpp and
// search/splitpoint_normal.cpp include this.
#include <cstdint>

#include "board/position.h"
#include "search/latemove_private.h"

namespace zwnodes {

using namespace latemoves;

constexpr int DEEP_EVAL_WINDOW = 150;       // children are evaluated in full within beta -/+ this, lazily outside
// Late quiet moves, once this many moves were counted: pruned when their
// best recorded gain (up to the gain depth), or the child's own static score,
// cannot reach beta by the margins and the late-move base.
constexpr int LATE_MOVE_COUNT = 6;
constexpr int LATE_GAIN_MAX_DEPTH = 8 * ONE_PLY;
constexpr int LATE_GAIN_MARGIN = 40;
constexpr int LATE_CHILD_MARGIN = 10;
// Up to this depth a quiet move that loses material by exchange is skipped.
constexpr int EXCHANGE_FILTER_MAX_DEPTH = 6 * ONE_PLY;
// Late quiet moves are reduced (latemove_private.h) by a half ply more once
// this many moves were counted.
constexpr int EXTRA_REDUCTION_FROM_MOVE = 12;
// Depth from which the node looks into the table again after every move.
constexpr int SECOND_LOOK_DEPTH = 6 * ONE_PLY;

// The reduction of a quiet move once n moves were counted.
inline int lateMoveReduction(int lateReduction, int n) {
  return lateReduction + (n >= EXTRA_REDUCTION_FROM_MOVE ? 1 : 0);
}

// Filters of the node not in check before a move is made (the first two for
// late quiet moves only): the move's best recorded gain cannot lift the node
// to beta; a quiet move that loses material by exchange near the horizon.
bool prunesLateQuietByGain(const SearchBlock& b, Move m, int depth, int lateBase, int eval, int n, int beta);
bool failsExchangeFilter(const SearchBlock& b, Move m, int depth, Move hashMove);
// ... and after it is made: the child's own static score cannot reach beta.
bool prunesLateQuietChild(const SearchBlock& b, int lateBase, int n, int beta);
// The filter of the node in check: a quiet evasion of a man other than the
// king that loses material, below the filter depth.
bool failsEvasionFilter(const SearchBlock& b, Move m, int depth, Move hashMove);

// The search of the move just made in the node not in check, with its
// extensions (singular ext, passed pawn pext): a child in check at least
// half a ply deeper; a late quiet move (reduce) first at the reduced depth,
// searched again in full only when that reaches beta. The node's view.
int searchZeroWindowMove(SearchBlock& b, int beta, int depth, int ext, int pext, bool reduce, int reduction,
                         uint32_t childFlags);
// The search of the evasion just made in the node in check, the n-th counted,
// with extension e.
int searchEvasionMove(SearchBlock& b, int beta, int depth, int n, int e, uint32_t nodeFlags);

// The look into the table after a move: true with the score of an entry of
// at least the node's depth under key that settles it by the node's cut rules.
bool secondLookCuts(uint64_t key, int beta, int depth, uint32_t nodeFlags, int& score);

}  // namespace zwnodes
