#pragma once
// The search for decided positions. Until it exists, a decided game is
// played on by the normal search.

// One search of rootBlock under the current time control; leaves the best move
// and reply in the root principal variation and the score in scoreHistory[0].
void runSearchDecisive();
