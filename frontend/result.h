#pragma once
// The end of the game: mate, stalemate, repetition, the fifty-move rule and
// insufficient material, announced with the result lines interfaces expect.

// Looks at the game position (rootBlock) after a move was played and prints at
// most one result line. Mate, stalemate, a third occurrence and the fifty-move
// rule set gameOver; insufficient material is only announced. Main thread, no
// search running.
void checkGameResult();
