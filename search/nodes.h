#pragma once
// The node searches of the normal search. A node picks its child's function
// by the child's remaining depth (half plies) and check state: the quiescence
// searches below SHALLOW_NODE_MIN_DEPTH, the shallow zero-window nodes below
// DEEP_NODE_MIN_DEPTH, the deep zero-window nodes from there on. All are
// fail-soft, and every one returns 0 at once when its block's stopFlag is set
// (callers never use a score after a stop).
#include <cstdint>

#include "board/position.h"

constexpr int SHALLOW_NODE_MIN_DEPTH = ONE_PLY;      // half plies; less: quiescence
constexpr int DEEP_NODE_MIN_DEPTH = 5 * ONE_PLY;     // half plies; from here the deep nodes
constexpr int QS_CHECK_PLIES = 4;                   // plies of quiet checks a node grants the quiescence it enters

// Principal-variation nodes: full window, exact results and PV rows.
int searchPvNormal(SearchBlock& block, int alpha, int beta, int depth, int parentEval, int pvFlags);
// Zero window (beta - 1, beta) of PV quality: re-checks a PV node's move that failed high.
int searchPvScoutNormal(SearchBlock& block, int beta, int depth, int parentEval, int scoutFlag);

// Deep zero-window nodes (from DEEP_NODE_MIN_DEPTH on).
int searchZeroWindowNormal(SearchBlock& block, int beta, int depth, Move excludedMove, uint32_t nodeFlags,
                           int parentReduction);
int searchZeroWindowInCheckNormal(SearchBlock& block, int beta, int depth, Move excludedMove,
                                  uint32_t nodeFlags, int parentReduction);
// After a pawn of side moved to square: 1 when it is passed (no enemy pawn
// ahead on its file or the neighbouring ones within reach) and its square is
// not lost to the enemy pawns that attack it, so the push deserves an extension.
int isPassedPawnPush(const SearchBlock& block, int square, int side);

// Shallow zero-window nodes, below DEEP_NODE_MIN_DEPTH (in check down to 0).
int searchZeroWindowShallowNormal(SearchBlock& block, int beta, int depth);
int searchZeroWindowShallowInCheckNormal(SearchBlock& block, int beta, int depth);

// Quiescence searches.
int quiescePvNormal(SearchBlock& block, int alpha, int beta, int checkPlies);
int quiescePvInCheckNormal(SearchBlock& block, int alpha, int beta, int checkPlies);
int quiesceZeroWindowNormal(SearchBlock& block, int beta, int checkPlies);
int quiesceZeroWindowInCheckNormal(SearchBlock& block, int beta, int checkPlies, uint64_t afterCheck);
