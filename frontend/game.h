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

// The game state of the front end, on the main thread: the handlers write it,
// the game loop acts on it. A fresh record is the engine before its first game.
struct GameState {
  // Per game: reset by every new game (droppedMoves is read only below droppedPlies).
  int computerSide = SIDE_NONE;   // side the engine plays, or SIDE_NONE
  int gameOver = 0;
  int decisiveMode = 0;           // the decisive search plays the rest of the game
  int bookProbeCountdown = 3;     // the book is consulted while non-zero
  int lastBookPly = 0;            // game ply of the last book move, 0 = none / learned
  int lastPly = -1;               // last ply of the stored game
  int resignCount = 0;            // consecutive moves scored below -800
  char startFen[COMMAND_TEXT_SIZE] = {};   // FEN the game started from, empty = start position
  // A UCI game longer than the game record drops its oldest plies from
  // rootBlock, keeping those since the last irreversible move: droppedPlies
  // counts them and droppedMoves holds them, so that the next position line
  // can still be matched against the whole game.
  int droppedPlies = 0;
  Move droppedMoves[MOVE_TEXT_SLOTS] = {};

  // Per command: what the handlers leave for the game loop's next turn. A new
  // game drops a typed move that is still pending.
  int userMoveFrom = -1;          // squares of a typed xboard move, -1 = none
  int userMoveTo = -1;
  char userMovePromotion = 0;     // its fifth character, 0 = none
  char commandText[COMMAND_TEXT_SIZE] = {};   // a FEN, "M " and a FEN, or "2"
  // Per game ply: SAN. A UCI position line leaves its coordinate moves here
  // first, for the new game it may start to replay.
  char gameMoveText[MOVE_TEXT_SLOTS][GAME_MOVE_TEXT_SIZE] = {};

  // Across games: the xboard modes and what the end of an analysis restores.
  int forceMode = 0;              // xboard force mode: moves are only recorded
  Move ponderMove = 0;            // the reply an xboard ponder search assumes
  int savedMoveTime = 0;          // moveTime and maxDepth before analysis began
  int savedMaxDepth = 0;
};
extern GameState gameState;

// Clears the per-game fields and drops a pending typed move. Runs at every
// new game (startNewGame: new, setboard, a UCI position that starts afresh).
void resetGameStateForNewGame();

// Runs turns until pendingCommand is CMD_QUIT.
void runGameLoop();
// Plays one engine move (book or search), announces it and charges the clock.
void think();
// The choice between the two searches. The last two search scores say the
// game is decided, and the clock allows the switch to the decisive search.
bool decisiveSearchIsDue();
// The decisive mode's exit (the handheld core's rule; the console engine keeps
// the mode until the next game): when the last score no longer says the game
// is decided and the clock is not short, the mode ends, the table is cleared
// and both score slots the entry rule reads are emptied, so that the exit
// sticks. True when the mode ended.
bool leaveDecisiveModeIfUndecided();
// Copies text into a game-text buffer of the given capacity, cutting it.
void copyGameText(char* to, int capacity, const char* text);
