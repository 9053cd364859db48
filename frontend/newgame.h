#pragma once
// The new-game reset.

// Starts a new game from the start position; clearHash = 1 also clears the hash tables.
void startNewGame(int clearHash);
