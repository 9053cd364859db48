#pragma once
// The UCI protocol: answers "uci" and "isready" at once, changes settings, and
// leaves everything that touches the game to the game loop (pendingCommand,
// commandText and gameMoveText) and to a running search (abortCode).

constexpr int SEARCH_MOVES_TEXT_SIZE = 2048;   // capacity of searchMovesText, terminator included

// The moves after "go infinite searchmoves", lower-cased; emptied by every
// "go" and every new game. When it is not empty the root search plays only
// the moves whose coordinate text occurs in it. Written by the UCI handler and
// the new-game reset, read by the root search (main thread).
extern char searchMovesText[SEARCH_MOVES_TEXT_SIZE];

// Handles one UCI command line: command is its lower-cased first word,
// arguments the rest of the line (words separated by blanks or tabs, cut in place).
void handleUci(char* command, char* arguments);
