#pragma once
// The normal search's driver: iterative deepening with aspiration windows
// over the root move loop, the stop rules, and the score history.

// Searches rootBlock under the current limits; leaves the best move and the
// expected reply in rootBlock's PV row 0 and the score in scoreHistory[0].
void runSearchNormal();
