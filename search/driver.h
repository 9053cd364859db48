#pragma once
// The normal search's driver: iterative deepening with aspiration windows
// over the root move loop, the stop rules, and the score history.

// Searches rootBlock under the current limits; leaves the best move and the
// expected reply in rootBlock's PV row 0 and the score in scoreHistory[0].
void runSearchNormal();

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
