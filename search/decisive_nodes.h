#pragma once
// The node searches of the decisive search: a PV node, a zero-window node and
// its in-check twin, a quiescence search and its in-check twin. Depths are in
// half plies; a child with depth / 2 >= 1 is searched as a node, below that
// in quiescence. All are fail-soft and return a score for the side to move;
// every one returns 0 at once when its block's stopFlag is set after a poll
// or a child search, stores nothing then, and its caller never uses that 0.
//
// Draws: the PV node scores them with the contempt of the side to move
// (decisiveState.drawScore), every other node as 0.
#include <cstdint>

#include "board/position.h"

// Node flags of the zero-window nodes (their own meaning, not the normal
// search's). DNODE_CUT is set on every second level below a PV move: there
// the margin cut gives up sooner, late moves are reduced from the start, and
// an in-check node extends a single evasion. DNODE_IID allows internal
// iterative deepening; a node drops it after its first move. A zero-window
// node hands its children its flags with both bits toggled.
constexpr uint32_t DNODE_CUT = 0x4;
constexpr uint32_t DNODE_IID = 0x8;
constexpr uint32_t DNODE_CHILD_TOGGLE = DNODE_CUT | DNODE_IID;
constexpr uint32_t DNODE_PV_CHILD = DNODE_CUT | DNODE_IID;   // what the root and the PV node give their scouts

// Which node split (splitKind of a decisive split point).
constexpr int DSPLIT_KIND_PV = 0;                    // searchPvDecisive: splitPv
constexpr int DSPLIT_KIND_ZERO_WINDOW = 1;           // searchZeroWindowDecisive: splitDecisiveZeroWindow
constexpr int DSPLIT_KIND_ZERO_WINDOW_IN_CHECK = 2;  // searchZeroWindowInCheckDecisive: splitEvasions

// Quiet checks a node grants the quiescence it enters: the PV node and the
// root for a full window, and for the zero-window test of a later move.
constexpr int DQS_PV_CHECK_PLIES = 6;
constexpr int DQS_SCOUT_CHECK_PLIES = 4;

// Move-count futility of the zero-window node, by depth / 2: a late quiet
// move whose child stands this much short of beta is not searched. Not
// scaled by the pruning level.
constexpr int DECISIVE_FUTILITY_MARGIN[8] = {0, 0, 10, 40, 70, 100, 15000, 15000};
constexpr int DECISIVE_FUTILITY_DEPTH = 8 * ONE_PLY;   // from here the margin is the last column's
// Margin cut of the zero-window node, by depth / 2, before the pruning level
// is taken off (decisiveState.margins holds the values in use).
constexpr int DECISIVE_MARGIN_BASE[8] = {45, 45, 95, 145, 195, 245, 15000, 15000};

// Full window; parentEval is the static score of the parent node (the root
// passes its own).
int searchPvDecisive(SearchBlock& block, int alpha, int beta, int depth, int parentEval);
// Zero window (beta - 1, beta), the side to move not in check.
int searchZeroWindowDecisive(SearchBlock& block, int beta, int depth, uint32_t flags);
// Zero window, the side to move in check.
int searchZeroWindowInCheckDecisive(SearchBlock& block, int beta, int depth, uint32_t flags);
// Quiescence over captures and, while checkPlies >= 0, quiet checks; the
// side to move not in check. Also called with full windows.
int quiesceDecisive(SearchBlock& block, int alpha, int beta, int checkPlies);
// Quiescence of a side in check: every evasion. Neither probes nor stores the table.
int quiesceInCheckDecisive(SearchBlock& block, int alpha, int beta, int checkPlies);
