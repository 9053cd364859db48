// The game loop and think: the engine's moves, typed moves and the commands
// the protocol handlers leave for the game.
#include "frontend/game.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/fen.h"
#include "board/makemove.h"
#include "board/movelist.h"
#include "board/movetest.h"
#include "board/movetext.h"
#include "book/book.h"
#include "frontend/clock.h"
#include "frontend/deferred.h"
#include "frontend/input.h"
#include "frontend/newgame.h"
#include "frontend/result.h"
#include "frontend/settings.h"
#include "frontend/xboard.h"
#include "search/decisive.h"
#include "search/driver.h"
#include "search/search.h"
#include "search/timecontrol.h"
#include "search/tt.h"

GameState gameState;

namespace {

constexpr int DECIDED_SCORE = 750;          // both last searches at least this far apart: switch searches
constexpr int DECISIVE_CLOCK_MINIMUM = 500; // centiseconds the clock must hold for the switch
constexpr int DECISIVE_KEEP_SCORE = 400;     // the handheld core leaves the decisive search below it
constexpr int RESIGN_SCORE = -800;
constexpr int RESIGN_AFTER = 3;             // consecutive hopeless moves
constexpr int RESIGN_OPPONENT_TIME = 500;   // never resign while the opponent has less a move
constexpr int LEARN_AFTER_MOVES = 5;        // searched moves after leaving the book
constexpr int LEARN_SCORE = 200;
constexpr int ANALYSIS_MAX_DEPTH = 60;

constexpr int GAME_RECORD_LIMIT = MAX_HISTORY - MAX_PLY - 2;   // plies the game may hold, with room for a search
// Plies a shortened game keeps at most: repetitions further back would fall
// under the fifty-move rule anyway.
constexpr int KEPT_PLIES_LIMIT = 128;

// Plies a game may hold: every made move needs a history record with room
// for a search behind it, and a place among the plies the front end names.
bool hasRoomForMove() {
  return rootBlock.gamePly < GAME_RECORD_LIMIT && gameState.droppedPlies + rootBlock.gamePly < MOVE_TEXT_SLOTS - 1;
}

// Drops the oldest plies of the game record, keeping those that repetition
// detection looks at (since the last irreversible move) and at least the last
// two. An even number is dropped, so that the ply count keeps its parity.
void dropOldPlies() {
  SearchBlock& b = rootBlock;
  int keep = std::min({b.fiftyCounter, b.gamePly, KEPT_PLIES_LIMIT});
  keep = std::max(keep, std::min(b.gamePly, 2));
  const int dropped = (b.gamePly - keep) & ~1;
  if (dropped <= 0) return;
  keep = b.gamePly - dropped;
  for (int i = 0; i < dropped; i++) gameState.droppedMoves[gameState.droppedPlies + i] = b.gameHistory[i].move;
  std::memmove(b.gameHistory, b.gameHistory + dropped, sizeof b.gameHistory[0] * size_t(keep));
  std::memmove(b.checkState, b.checkState + dropped, sizeof b.checkState[0] * size_t(keep + 1));
  b.gamePly = keep;
  gameState.droppedPlies += dropped;
  gameState.lastBookPly = 0;   // the record no longer reaches back to the book moves: nothing to learn
}

// Whether one more move fits the game. A UCI game, which the interface may
// make as long as it likes, drops its oldest plies when the record is full;
// an xboard game then ends.
bool makeRoomForMove() {
  if ((engineFlags & FLAG_UCI) && rootBlock.gamePly >= GAME_RECORD_LIMIT) dropOldPlies();
  return hasRoomForMove();
}

void printLine(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

// The root principal variation's move at index, or 0.
Move rootPvMove(int index) { return rootBlock.pvLength[0] > index ? rootBlock.pv[0][index] : 0; }

// Stores move's SAN in the current ply's text slot, makes it, and marks a check.
// Returns what makeMove returned.
int playAndRecord(Move move) {
  const int slot = rootBlock.gamePly;
  copyGameText(gameState.gameMoveText[slot], GAME_MOVE_TEXT_SIZE, moveToSan(rootBlock, move));
  if (!makeMove(rootBlock, move, -MATE_SCORE, MATE_SCORE)) return 0;
  rootBlock.ply = 0;
  if (isInCheck(rootBlock)) {
    size_t length = std::strlen(gameState.gameMoveText[slot]);
    if (length + 1 < GAME_MOVE_TEXT_SIZE) std::strcpy(gameState.gameMoveText[slot] + length, "+");
  }
  return 1;
}

void afterMove() {
  gameState.lastPly = rootBlock.gamePly - 1;
  checkGameResult();
}

void announceBestMove(Move move) {
  std::printf("bestmove %s\n", move ? moveToText(rootBlock, move) : "0000");
  std::fflush(stdout);
}

// The resign rule of xboard games under a time control.
bool shouldResign() {
  if (!(engineFlags & FLAG_RESIGN) || timeState.movesPerControl <= 0) return false;
  gameState.resignCount = scoreHistory[0] < RESIGN_SCORE ? gameState.resignCount + 1 : 0;
  if (gameState.resignCount < RESIGN_AFTER) return false;
  const int movesLeft = timeState.movesPerControl - (rootBlock.gamePly / 2) % timeState.movesPerControl;
  return movesLeft > 0 &&
         timeState.clocks[rootBlock.sideToMove] / movesLeft + timeState.increment > RESIGN_OPPONENT_TIME;
}

// Subtracts the thinking time from the engine's clock and adds what the time
// control gives. Reckoned in 64 bits and held to the int range: the clock and
// the control are whatever the interface reported.
void chargeClock() {
  const int side = gameState.computerSide;
  if (side != WHITE && side != BLACK) return;
  int64_t clock = int64_t(timeState.clocks[side]) - int32_t(readClockMs() - timeState.moveStartMs) / 10;
  if (timeState.movesPerControl > 0 &&
      ((side + rootBlock.gamePly) / 2 + rootBlock.sideToMove) % timeState.movesPerControl == 0)
    clock += timeState.baseTime;
  if (timeState.increment > 0) clock += timeState.increment;
  timeState.clocks[side] = int(std::clamp<int64_t>(clock, -INT_MAX, INT_MAX));
  debugLog("CLOCK-> %ld\n", long(timeState.clocks[side]));
}

// Book move for the position, kept only when it is legal and repeats nothing.
Move probeBookMove() {
  if (!gameState.bookProbeCountdown || timeState.pondering || analyzing.load(std::memory_order_relaxed)) return 0;
  Move move = 0;
  probeBook(rootBlock.sideToMove == WHITE ? 2 : 3, &move, 0);
  if (!move) probeBook(0, &move, 0);
  if (!move) probeBook(1, &move, 0);
  if (move && makeMove(rootBlock, move, -MATE_SCORE, MATE_SCORE)) {
    const bool repeats = countRepetitions(rootBlock) != 0;
    unmakeMove(rootBlock);
    if (repeats) move = 0;
  }
  rootBlock.ply = 0;
  return move;
}

// Plays the chosen move on the game board and announces it. Returns 0 when
// there was no move to play (nothing is charged then).
int playEngineMove(Move move) {
  if (!move) {
    printLine("ERROR (no legal moves): think\n");
    gameState.computerSide = SIDE_NONE;
    gameState.gameOver = 1;
    if (engineFlags & FLAG_UCI) {
      announceBestMove(0);
      debugLog("SENT MOVE-> %s\n", rootBlock.gamePly > 0 ? gameState.gameMoveText[rootBlock.gamePly - 1] : "");
      afterMove();
    }
    return 0;
  }
  char bestText[GAME_MOVE_TEXT_SIZE];
  copyGameText(bestText, GAME_MOVE_TEXT_SIZE, moveToText(rootBlock, move));
  const bool played = makeRoomForMove() && playAndRecord(move);
  if (!played) {
    printLine("ERROR (unexpected illegal move error): think\n");
    gameState.gameOver = 1;
  }
  const char* san = gameState.gameMoveText[played ? rootBlock.gamePly - 1 : rootBlock.gamePly];
  if (engineFlags & FLAG_UCI) {
    // A UCI interface waits for its bestmove whatever happened. The reply's
    // text belongs to the position after the move, which is on the board now.
    const Move reply = played ? rootPvMove(1) : 0;
    std::printf("bestmove %s", bestText);
    if ((engineFlags & FLAG_PONDER) && std::abs(scoreHistory[0]) < MATE_BOUND && reply)
      std::printf(" ponder %s", moveToText(rootBlock, reply));
    std::printf("\n");
    std::fflush(stdout);
    debugLog("SENT MOVE-> %s\n", san);
  } else if (played && shouldResign()) {
    printLine("resign\n");
    gameState.gameOver = 1;
  } else if (!gameState.gameOver) {
    std::printf("move %s\n", san);
    std::fflush(stdout);
    debugLog("SENT MOVE-> %s\n", san);
  }
  afterMove();
  return 1;
}

// Book learning, once per game, at the first decided search some moves after the book.
void learnFromSearch() {
  const int searchedMoves = (rootBlock.gamePly - gameState.lastBookPly - 1) / 2;
  if (searchedMoves >= LEARN_AFTER_MOVES && (engineFlags & FLAG_LEARN) && gameState.lastBookPly > 0 &&
      std::abs(scoreHistory[0]) >= LEARN_SCORE) {
    learnBook(scoreHistory[0]);
    gameState.lastBookPly = 0;
  }
}

// Plays the move the user typed (xboard), when it is legal.
void playTypedMove() {
  rootBlock.ply = 0;
  generateMoveList(rootBlock, analyzing.load(std::memory_order_relaxed));
  Move move = 0;
  for (uint32_t i = rootBlock.listStart[0]; i < rootBlock.listStart[1]; i++) {
    const Move m = rootBlock.moveStack[i].move;
    if (moveFrom(m) != gameState.userMoveFrom || moveTo(m) != gameState.userMoveTo) continue;
    if (m & MOVE_PROMOTION) {
      const char p = gameState.userMovePromotion;
      const int type = (p == 'b' || p == 'B') ? BISHOP : (p == 'n' || p == 'N') ? KNIGHT
                     : (p == 'r' || p == 'R') ? ROOK : QUEEN;
      move = (m & ~Move(7 << 16)) | Move(type) << 16;
    } else {
      move = m;
    }
    break;
  }
  if (move && makeRoomForMove() && validateMove(rootBlock, move) && playAndRecord(move)) {
    if (!gameState.forceMode) gameState.computerSide = rootBlock.sideToMove;
    afterMove();
  } else {
    std::printf("Illegal move: %s\n", userMoveText);
    std::fflush(stdout);
    debugLog("Illegal Move-> %d %d (%lu)\n", gameState.userMoveFrom, gameState.userMoveTo,
             (unsigned long)readClockMs());
  }
  gameState.userMoveFrom = gameState.userMoveTo = -1;
  gameState.userMovePromotion = 0;
}

// Whether the stored game is the start of the commanded one: same FEN, and
// every played move's coordinate text equals the slot's (first four
// characters exactly, a promotion letter in either case). Coordinate text
// needs no position, so the dropped plies of a long game count too.
bool continuesStoredGame(const char* fen) {
  const int played = gameState.droppedPlies + rootBlock.gamePly;
  if (played == 0 || std::strcmp(fen, gameState.startFen) != 0) return false;
  for (int i = 0; i < played; i++) {
    const Move move =
        i < gameState.droppedPlies ? gameState.droppedMoves[i] : rootBlock.gameHistory[i - gameState.droppedPlies].move;
    const char* text = moveToText(rootBlock, move);
    const char* slot = gameState.gameMoveText[i];
    if (std::strncmp(text, slot, 4) != 0) return false;
    if (text[4] && std::tolower(text[4]) != std::tolower(slot[4])) return false;
  }
  return true;
}

// Sets up the commanded position. A FEN that is refused leaves the game
// exactly as it was, and the moves that came with it are not played.
void setPositionCommand() {
  if (gameState.commandText[0] != 'M') {
    if (gameState.commandText[0] && !isFenUsable(gameState.commandText)) return;
    startNewGame(!(engineFlags & FLAG_PRESERVE_HASH));
    copyGameText(gameState.startFen, COMMAND_TEXT_SIZE, gameState.commandText);
    if (gameState.startFen[0]) setPositionFromFen(gameState.startFen);
    gameState.computerSide = SIDE_NONE;
    return;
  }
  const char* fen = gameState.commandText[1] == ' ' ? gameState.commandText + 2 : "";
  if (fen[0] && !isFenUsable(fen)) return;
  int slot = 0;
  if (continuesStoredGame(fen)) {
    slot = gameState.droppedPlies + rootBlock.gamePly;
  } else {
    startNewGame(!(engineFlags & FLAG_PRESERVE_HASH));
    copyGameText(gameState.startFen, COMMAND_TEXT_SIZE, fen);
    if (fen[0]) setPositionFromFen(fen);
  }
  for (; slot < MOVE_TEXT_SLOTS && gameState.gameMoveText[slot][0]; slot++) {
    Move move;
    if (!makeRoomForMove() || !parseMoveText(rootBlock, move, gameState.gameMoveText[slot]) || !playAndRecord(move)) {
      std::printf("Illegal move: %s\n", gameState.gameMoveText[slot]);
      std::fflush(stdout);
      break;
    }
  }
  afterMove();
  gameState.computerSide = SIDE_NONE;
}

void carryOutCommand() {
  switch (pendingCommand) {
    case CMD_NEW_GAME:
      startNewGame(1);
      gameState.forceMode = 0;
      break;
    case CMD_UNDO:
      if (rootBlock.gamePly == 0) break;
      gameState.gameOver = 0;
      gameState.computerSide = SIDE_NONE;
      if (rootBlock.gamePly < gameState.lastPly) gameState.bookProbeCountdown = 3;
      scoreHistory[0] = MATE_SCORE;
      unmakeMove(rootBlock);
      if (gameState.commandText[0] == '2' && rootBlock.gamePly > 0) unmakeMove(rootBlock);
      rootBlock.ply = 0;
      break;
    case CMD_GO:
      if (gameState.computerSide == WHITE || gameState.computerSide == BLACK) {
        int32_t saved = timeState.clocks[gameState.computerSide];
        timeState.clocks[gameState.computerSide] = timeState.clocks[rootBlock.sideToMove];
        timeState.clocks[rootBlock.sideToMove] = saved;
      }
      gameState.forceMode = 0;
      gameState.computerSide = rootBlock.sideToMove;
      break;
    case CMD_FORCE:
      gameState.computerSide = SIDE_NONE;
      scoreHistory[0] = MATE_SCORE;
      gameState.forceMode ^= 1;
      break;
    case CMD_SET_POSITION:
      setPositionCommand();
      break;
    case CMD_ANALYZE:
      gameState.savedMoveTime = timeState.moveTime;
      analyzing.store(1, std::memory_order_relaxed);
      timeState.moveTime = 0;
      gameState.savedMaxDepth = timeState.maxDepth;
      timeState.maxDepth = ANALYSIS_MAX_DEPTH;
      break;
    default:
      break;
  }
}

}  // namespace

void runSearch() {
  // The console engine keeps the decisive search until the next game; the
  // handheld core hands a game that is no longer decided back.
#ifdef VESK_HANDHELD
  const bool mayLeave = true;
#else
  const bool mayLeave = false;
#endif
  if (gameState.decisiveMode && !(mayLeave && leaveDecisiveModeIfUndecided())) {
    runSearchDecisive();
    return;
  }
  if (decisiveSearchIsDue()) {
    gameState.decisiveMode = 1;
    clearHashTables();   // the two searches keep different entries in the same memory
    runSearchDecisive();
    return;
  }
  runSearchNormal();
  if (handoverDepth > 0) {
    gameState.decisiveMode = 1;
    clearHashTables();
    runSearchDecisive();
  }
}

bool decisiveSearchIsDue() {
  // The console engine stays with the normal search while the last score is a
  // mate score; the handheld core switches however large the last score is.
#ifdef VESK_HANDHELD
  const int latestLimit = INT_MAX;
#else
  const int latestLimit = MATE_BOUND;
#endif
  const int latest = std::abs(scoreHistory[0]), previous = std::abs(scoreHistory[1]);
  const bool decided = latest >= DECIDED_SCORE && latest < latestLimit && previous >= DECIDED_SCORE;
  return decided && (timeState.moveTime == 0 || timeState.clocks[rootBlock.sideToMove] > DECISIVE_CLOCK_MINIMUM);
}

bool leaveDecisiveModeIfUndecided() {
  const bool shortClock = timeState.moveTime != 0 && timeState.clocks[rootBlock.sideToMove] <= DECISIVE_CLOCK_MINIMUM;
  if (!gameState.decisiveMode || std::abs(scoreHistory[0]) >= DECISIVE_KEEP_SCORE || shortClock) return false;
  gameState.decisiveMode = 0;
  clearHashTables();   // the normal search cannot read the decisive entries
  // Both slots empty, as after a new game: with the second slot still decided
  // the entry rule would switch back at once and clear the table again.
  scoreHistory[0] = MATE_SCORE;
  scoreHistory[1] = 0;
  return true;
}

void resetGameStateForNewGame() {
  static constexpr GameState fresh{};
  gameState.computerSide = fresh.computerSide;
  gameState.gameOver = fresh.gameOver;
  gameState.decisiveMode = fresh.decisiveMode;
  gameState.bookProbeCountdown = fresh.bookProbeCountdown;
  gameState.lastBookPly = fresh.lastBookPly;
  gameState.lastPly = fresh.lastPly;
  gameState.resignCount = fresh.resignCount;
  gameState.startFen[0] = '\0';
  gameState.droppedPlies = fresh.droppedPlies;
  gameState.userMoveFrom = fresh.userMoveFrom;
  gameState.userMoveTo = fresh.userMoveTo;
}

void copyGameText(char* to, int capacity, const char* text) {
  int i = 0;
  for (; i < capacity - 1 && text[i]; i++) to[i] = text[i];
  to[i] = '\0';
}

void think() {
  Move move = probeBookMove();
  for (;;) {
    timeState.moveStartMs = readClockMs();
    handoverDepth = 0;
    if (move) {
      gameState.bookProbeCountdown = 3;
      abortCode.store(ABORT_NONE, std::memory_order_relaxed);
      gameState.lastBookPly = rootBlock.gamePly;
      rootBlock.pvLength[0] = 0;
    } else {
      runSearch();
      if (timeState.pondering) {
        // Stopped without a ponder hit: the expected reply leaves the board.
        // A UCI "go ponder" may come on a position without moves: nothing to take back.
        timeState.pondering = 0;
        if (rootBlock.gamePly > 0) unmakeMove(rootBlock);
        rootBlock.ply = 0;
        if (engineFlags & FLAG_UCI) announceBestMove(rootPvMove(0));
        return;
      }
      move = rootPvMove(0);
      if (gameState.bookProbeCountdown) gameState.bookProbeCountdown--;
      learnFromSearch();
      if (abortCode.load(std::memory_order_relaxed) == ABORT_STOP) {
        if (engineFlags & FLAG_UCI) announceBestMove(move);
        gameState.computerSide = SIDE_NONE;
        return;
      }
    }
    if (!playEngineMove(move)) return;
    chargeClock();

    // xboard: think on the expected reply while the opponent thinks.
    const Move reply = rootPvMove(1);
    if ((engineFlags & FLAG_UCI) || !(engineFlags & FLAG_PONDER) || gameState.gameOver || pendingCommand != CMD_NONE ||
        std::abs(scoreHistory[0]) >= MATE_BOUND || !reply || !hasRoomForMove())
      return;
    gameState.ponderMove = reply;
    if (!playAndRecord(reply)) return;
    timeState.pondering = 1;
    move = 0;
  }
}

void runGameLoop() {
  for (;;) {
    pendingCommand = CMD_NONE;
    gameState.commandText[0] = '\0';
    if (rootBlock.gamePly > MAX_GAME_PLY && !gameState.gameOver) {
      printLine("ERROR (maximum number of moves reached): main\n");
      gameState.gameOver = 1;
    }
    if (analyzing.load(std::memory_order_relaxed)) gameState.computerSide = rootBlock.sideToMove;
    if (!gameState.gameOver && gameState.computerSide == rootBlock.sideToMove) think();

    // Lines held back during the search arrived before whatever command ended it.
    const int pending = pendingCommand;
    runDeferredLines();
    if (pending != CMD_NONE) pendingCommand = pending;

    while (pendingCommand == CMD_NONE && gameState.userMoveFrom < 0) pollInput(1);
    if (pendingCommand == CMD_QUIT) return;
    if (gameState.userMoveFrom >= 0 && gameState.userMoveTo >= 0) playTypedMove();
    carryOutCommand();
  }
}
