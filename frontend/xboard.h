#pragma once
// The xboard protocol. The handler never changes the game itself: it sets
// pendingCommand, abortCode, the typed move (userMoveFrom, userMoveTo,
// userMovePromotion in frontend/game.h), flags, clocks and time controls, and
// answers "ping", "hint", "." and "bk". The game loop and the search act on
// what it leaves.

constexpr int USER_MOVE_TEXT_SIZE = 6;   // "e7e8q" and the terminator

// The word of the last well-formed typed move, for the game loop's
// "Illegal move: %s" when the squares name no legal move (main thread).
extern char userMoveText[USER_MOVE_TEXT_SIZE];

// Handles one xboard command line: command is its lower-cased first word,
// arguments the rest of the line (words separated by blanks or tabs, cut in
// place). Any word that is no command is taken as a move in coordinate text.
// Runs on the main thread, also from inside a search (its time check).
void handleXboard(char* command, char* arguments);
