#pragma once
// What the shallow zero-window nodes share with the split-point search that
// continues their move loops on other threads (split kinds 4 and 5): the
// filters a move must pass and the search of a move once it is made. Only
// search/shallow.cpp and search/splitpoint_normal.cpp include this.
#include "board/position.h"

namespace shallownodes {

constexpr int SHALLOW_EVAL_WINDOW = 50;        // children are evaluated in full within beta -/+ this, lazily outside
constexpr int REVERSAL_BETA_LIMIT = -7;        // a reversal is skipped while beta >= -7 ...
constexpr int REVERSAL_SCORE = -8;             // ... and the node scores at least -8
constexpr int LATE_MOVE_COUNT = 5;             // moves searched before the late-move futility

inline bool isQuiet(Move m) { return !(m & (MOVE_CAPTURE | MOVE_PROMOTION)); }

// Filters of the node not in check before a move is made: a late quiet move
// whose best recorded gain cannot reach beta (the caller tests that it is
// late and quiet); a quiet move that loses the man, or near the horizon a
// capture that loses material, unless it uncovers a check.
bool prunesLateQuietByGain(const SearchBlock& b, Move m, int depth, int eval, int moves, int beta);
bool failsExchangeFilters(const SearchBlock& b, Move m, int depth, int eval, int beta, Move hashMove);
// ... and after it is made: a late move whose child's own static score cannot reach beta.
bool prunesLateChild(const SearchBlock& b, int depth, int moves, int beta);
// The filter of the node in check: a quiet evasion of a man other than the
// king that loses material (the node does not search it).
bool failsEvasionFilter(const SearchBlock& b, Move m, Move hashMove);

// The search of the move just made by the node not in check, whose child is
// not in check; the node's view.
int searchShallowMove(SearchBlock& b, int beta, int depth);
// The search of the evasion just made by the node in check.
int searchShallowEvasion(SearchBlock& b, int beta, int depth);

}  // namespace shallownodes
