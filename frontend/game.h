#pragma once
// The game: the game loop that lets the engine move (think), plays typed
// moves and carries out the commands the protocol handlers leave in
// pendingCommand. Everything that changes the game position happens here, on
// the main thread; the handlers only set the state below.
#include <cstdint>

#include "board/position.h"

constexpr int SIDE_NONE = 6;
constexpr int MAX_GAME_PLY = 735;          // a longer xboard game ends with an error
constexpr int COMMAND_TEXT_SIZE = 128;     // commandText and startFen, terminator included
constexpr int GAME_MOVE_TEXT_SIZE = 8;          // one gameMoveText slot, terminator included
// Plies of a game that the front end can name: more than a UCI position line
// of the longest input line can hold.
constexpr int MOVE_TEXT_SLOTS = 1024;

// Game state, written by the handlers and the game loop (main thread).
extern int computerSide;          // side the engine plays, or SIDE_NONE
extern int forceMode;             // xboard force mode: moves are only recorded
extern int gameOver;
extern int decisiveMode;          // the decisive search plays the rest of the game
extern int bookProbeCountdown;    // the book is consulted while non-zero
extern int lastBookPly;           // game ply of the last book move, 0 = none / learned
extern int lastPly;               // last ply of the stored game
extern int resignCount;           // consecutive moves scored below -800
extern Move ponderMove;           // the reply an xboard ponder search assumes
extern int userMoveFrom;          // squares of a typed xboard move, -1 = none
extern int userMoveTo;
extern char userMovePromotion;    // its fifth character, 0 = none
extern char commandText[COMMAND_TEXT_SIZE];   // a FEN, "M " and a FEN, or "2"
extern char startFen[COMMAND_TEXT_SIZE];      // FEN the game started from, empty = start position
extern char gameMoveText[MOVE_TEXT_SLOTS][GAME_MOVE_TEXT_SIZE];   // per game ply: SAN (UCI: coordinates first)
// A UCI game longer than the game record drops its oldest plies from
// rootBlock, keeping those since the last irreversible move: droppedPlies
// counts them and droppedMoves holds them, so that the next position line
// can still be matched against the whole game. Cleared by every new game.
extern int droppedPlies;
extern Move droppedMoves[MOVE_TEXT_SLOTS];
extern int savedMoveTime;         // moveTime and maxDepth before analysis began
extern int savedMaxDepth;

// Runs turns until pendingCommand is CMD_QUIT.
void runGameLoop();
// Plays one engine move (book or search), announces it and charges the clock.
void think();
// Copies text into a game-text buffer of the given capacity, cutting it.
void copyGameText(char* to, int capacity, const char* text);
