#pragma once
// The normal search's driver: iterative deepening with aspiration windows
// over the root move loop, the stop rules, and the score history.
#include "search/search.h"

// Searches rootBlock under the current limits; leaves the best move and the
// expected reply in rootBlock's PV row 0 and the score in scoreHistory[0].
void runSearchNormal();

// Easy recapture, for both searches at their start: root.recaptureSquare is
// the square where the opponent has just taken back material the engine won
// two plies ago (its own search then), else -1. Records the root's non-pawn
// balance and ply as root's last search, or while pondering in the ponder
// copies, with the score the ponder search starts from.
void noteRecapture(RootState& root, int& ponderSearchBalance, int& ponderSearchPly);

// The root window of an iteration (depth in half plies) and its widening
// after a fail low or high; delta 0 marks the full window.
struct AspirationWindow {
  int alpha;
  int beta;
  int delta;
};
AspirationWindow firstAspirationWindow(int depth, int previous, int best);
void widenAfterFailLow(AspirationWindow& window);
void widenAfterFailHigh(AspirationWindow& window);
