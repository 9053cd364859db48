// The xboard protocol.
#include "frontend/xboard.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/fen.h"
#include "board/movetext.h"
#include "board/position.h"
#include "book/book.h"
#include "frontend/game.h"
#include "frontend/settings.h"
#include "frontend/startup.h"
#include "frontend/words.h"
#include "search/decisive_output.h"
#include "search/output.h"
#include "search/search.h"
#include "search/timecontrol.h"

// Written by the move words (main thread).
char userMoveText[USER_MOVE_TEXT_SIZE];

static const char* const SEPARATORS = " \t";
constexpr int DEPTH_LIMIT = 60;   // maxDepth of a search that only the clock limits

// The engine thinks on its own move: a search runs that is neither a ponder
// nor an analysis search. Typed moves and "go" are ignored then.
static bool searchesOwnMove() { return searching && !timeState.pondering && !analyzing; }

// Times and counts are held to -INT_MAX..INT_MAX: the range is symmetric, so
// no quotient of two of them overflows.
static int clampToInt(long long value) {
  return int(std::clamp<long long>(value, -INT_MAX, INT_MAX));
}
// The leading decimal number of a word; 0 when it begins with none.
static int readNumber(const char* word) { return clampToInt(std::strtoll(word, nullptr, 10)); }

static void stopSearch() { abortCode = ABORT_STOP; }

// --- Move words ---

static bool isFileLetter(char c) { return c >= 'a' && c <= 'h'; }
static bool isRankDigit(char c) { return c >= '1' && c <= '8'; }
static int squareOf(const char* text) { return (text[0] - 'a') + 8 * (text[1] - '1'); }

// Squares and an optional fifth character: "e2e4", "e7e8q". Every character
// is checked before it is read, so a short word is never read past its end.
static bool isMoveWord(const char* word) {
  const size_t length = std::strlen(word);
  return (length == 4 || length == 5) && isFileLetter(word[0]) && isRankDigit(word[1]) &&
         isFileLetter(word[2]) && isRankDigit(word[3]);
}

// The typed move is the one the ponder search assumed (a promotion must name its piece).
static bool isPonderHit() {
  if (!timeState.pondering || gameState.userMoveFrom != moveFrom(gameState.ponderMove) ||
      gameState.userMoveTo != moveTo(gameState.ponderMove))
    return false;
  if (!(gameState.ponderMove & MOVE_PROMOTION))
    return true;
  return std::toupper(static_cast<unsigned char>(gameState.userMovePromotion)) ==
         pieceLetters[movePromotion(gameState.ponderMove)];
}

// A move typed by the user or the interface; also every word that is no
// command, which names no squares and only stops a ponder or analysis search.
static void takeTypedMove(const char* word) {
  if (searchesOwnMove())
    return;
  if (isMoveWord(word)) {
    gameState.userMoveFrom = squareOf(word);
    gameState.userMoveTo = squareOf(word + 2);
    gameState.userMovePromotion = word[4];
    std::strcpy(userMoveText, word);
  } else {
    gameState.userMoveFrom = gameState.userMoveTo = -1;
    gameState.userMovePromotion = 0;
  }
  stopSearch();
  if (isPonderHit()) {
    // The move is already on the board: the ponder search goes on as the engine's own.
    gameState.userMoveFrom = gameState.userMoveTo = -1;
    gameState.lastPly++;
    abortCode = ABORT_PONDERHIT;
  }
}

// --- Commands ---

static void announceFeatures(char*) {
  std::printf("feature ping=1 setboard=1 san=0 time=1 draw=0\n");
  std::printf("feature sigint=0 sigterm=0 reuse=1 analyze=1\n");
  std::printf("feature myname=\"%s\" name=1\n", engineName);
  std::printf("feature playother=1 colors=0\n");
  std::printf("feature variants=\"normal\"\n");
  std::printf("feature done=1\n");
  std::fflush(stdout);
}

static void startAnalysis(char*) {
  pendingCommand = CMD_ANALYZE;
  stopSearch();
}

// ".": the status line of a running analysis, from the search that runs it.
// The line comes from the search that runs the analysis.
static void showAnalysisStatus(char*) {
  if (!analyzing) return;
  if (gameState.decisiveMode)
    printStat01Decisive();
  else
    printStat01Normal();
}

// "bk [N]": the moves of book section N (0 without a number). The listing
// reads and updates the book file, so it waits until no search runs.
static void showBookMoves(char* arguments) {
  if (searching)
    return;
  const char* word = takeWord(arguments, SEPARATORS);
  const int section = word ? readNumber(word) : 0;
  if (section >= 0 && section <= 3) {
    Move move = 0;
    probeBook(section, &move, 1);
  }
}

static void markComputerOpponent(char*) { engineFlags |= FLAG_COMPUTER_OPPONENT; }

static void ignoreLine(char*) {}

static void endAnalysis(char*) {
  if (analyzing) {
    timeState.moveTime = gameState.savedMoveTime;
    timeState.maxDepth = gameState.savedMaxDepth;
  }
  analyzing = 0;
  stopSearch();
}

static void enterForceMode(char*) {
  if (gameState.forceMode)
    return;
  pendingCommand = CMD_FORCE;
  stopSearch();
}

static void goPlay(char*) {
  if (searchesOwnMove())
    return;
  pendingCommand = CMD_GO;
  stopSearch();
}

static void ponderOn(char*) { engineFlags |= FLAG_PONDER; }

static void ponderOff(char*) {
  engineFlags &= ~FLAG_PONDER;
  if (timeState.pondering)
    stopSearch();
}

// The move the engine expects from its opponent, or the first move of a running analysis.
static void showHint(char*) {
  Move move = 0;
  if (timeState.pondering)
    move = gameState.ponderMove;
  else if (analyzing && rootBlock.pvLength[0] > 0)
    move = rootBlock.pv[0][0];
  if (!move)
    return;
  std::printf("Hint: %s\n", moveToText(rootBlock, move));
  std::fflush(stdout);
}

// "level MPS BASE INC": moves per control (0: the whole game), the base time
// in minutes or minutes:seconds, the increment in seconds.
static void setLevel(char* arguments) {
  char* moves = takeWord(arguments, SEPARATORS);
  char* base = moves ? takeWord(arguments, SEPARATORS) : nullptr;
  char* gain = base ? takeWord(arguments, SEPARATORS) : nullptr;
  if (!gain) {
    std::printf("ERROR (wrong number of parameters): level <nmoves> <min> <inc>\n");
    std::fflush(stdout);
    return;
  }
  timeState.movesPerControl = readNumber(moves);
  long long centiseconds = readNumber(base) * 6000LL;
  if (const char* colon = std::strchr(base, ':'))
    centiseconds += readNumber(colon + 1) * 100LL;
  timeState.baseTime = clampToInt(centiseconds);
  timeState.increment = clampToInt(readNumber(gain) * 100LL);
  timeState.maxDepth = DEPTH_LIMIT;
  // A non-zero moveTime marks a timed game (also one with only an
  // increment); the search computes its own budget.
  timeState.moveTime = timedMoveMark();
  timeState.clocks[WHITE] = timeState.clocks[BLACK] = timeState.baseTime;
  stopSearch();
}

static void newGame(char*) {
  pendingCommand = CMD_NEW_GAME;
  stopSearch();
}

// Answered at once and without stopping the search: a stop would throw away
// the ponder work or leave the engine without a move to play.
static void answerPing(char* arguments) {
  const char* number = takeWord(arguments, SEPARATORS);
  std::printf("pong %s\n", number ? number : "");
  std::fflush(stdout);
}

static void playOther(char*) {
  gameState.forceMode = 0;
  gameState.computerSide = rootBlock.sideToMove ^ 1;
  stopSearch();
}

static void postOn(char*) { engineFlags |= FLAG_POST; }
static void postOff(char*) { engineFlags &= ~FLAG_POST; }

static void quit(char*) {
  pendingCommand = CMD_QUIT;
  analyzing = 0;
  stopSearch();
}

static void takeBackTwo(char*) {
  std::strcpy(gameState.commandText, "2");
  pendingCommand = CMD_UNDO;
  stopSearch();
}

static void takeBackOne(char*) {
  gameState.commandText[0] = '\0';   // one ply, whatever an earlier line left here
  pendingCommand = CMD_UNDO;
  stopSearch();
}

static void endGame(char*) {
  gameState.gameOver = 1;
  stopSearch();
}

// "setboard FEN": placement, side, castling and en passant, each cut to its
// longest valid length (the move counters are dropped), so the text always
// fits commandText.
static void setBoard(char* arguments) {
  const char* fields[4] = {};
  for (const char*& field : fields)
    field = takeWord(arguments, SEPARATORS);
  if (!fields[0])
    return;
  for (const char*& field : fields)
    if (!field)
      field = "";
  std::snprintf(gameState.commandText, COMMAND_TEXT_SIZE, "%.80s %.1s %.4s %.2s", fields[0], fields[1], fields[2],
                fields[3]);
  pendingCommand = CMD_SET_POSITION;
  stopSearch();
}

// "sd D": an untimed search of at most D plies.
static void setDepth(char* arguments) {
  const char* word = takeWord(arguments, SEPARATORS);
  if (!word)
    return;
  const int16_t depth = int16_t(readNumber(word));
  timeState.maxDepth = std::min<int>(depth, DEPTH_LIMIT);
  timeState.increment = timeState.baseTime = timeState.movesPerControl = timeState.moveTime = 0;
  timeState.clocks[WHITE] = timeState.clocks[BLACK] = 0;
}

// "st T": a fixed time of T seconds per move.
static void setMoveTime(char* arguments) {
  const char* word = takeWord(arguments, SEPARATORS);
  if (!word)
    return;
  timeState.increment = timeState.baseTime = timeState.movesPerControl = 0;
  timeState.maxDepth = DEPTH_LIMIT;
  timeState.moveTime = std::max(clampToInt(readNumber(word) * 100LL), 1);
  timeState.clocks[WHITE] = timeState.clocks[BLACK] = timeState.moveTime;
}

static bool playsASide() { return gameState.computerSide == WHITE || gameState.computerSide == BLACK; }

// The side whose clock "time" sets while the engine plays none. In force mode
// only "go" makes the engine move, and it then plays the side to move;
// otherwise it is taken to play the side that does not move now (as after
// "new", when the opponent's move comes next).
static int unplayedEngineSide() { return gameState.forceMode ? rootBlock.sideToMove : rootBlock.sideToMove ^ 1; }

// "time T": the engine's clock in centiseconds. The difference to the
// engine's own count is the lag of the interface.
static void setOwnClock(char* arguments) {
  const char* word = takeWord(arguments, SEPARATORS);
  if (!word)
    return;
  const int reported = readNumber(word);
  if (!playsASide()) {
    timeState.clocks[unplayedEngineSide()] = reported;
    return;
  }
  const long long lag = static_cast<long long>(timeState.clocks[gameState.computerSide]) - reported + 1;
  timeState.lagEstimate = lag > 0 ? int(std::min(lag, 200LL)) : 1;
  if (timeState.movesPerControl != 0 && timeState.lagEstimate > timeState.baseTime / timeState.movesPerControl)
    timeState.lagEstimate = std::max(timeState.baseTime / timeState.movesPerControl - 20, 20);
  timeState.clocks[gameState.computerSide] = reported;
}

// "otim T": the opponent's clock in centiseconds.
static void setOpponentClock(char* arguments) {
  const char* word = takeWord(arguments, SEPARATORS);
  if (!word)
    return;
  timeState.clocks[(playsASide() ? gameState.computerSide : unplayedEngineSide()) ^ 1] = readNumber(word);
}

// "?": move now with the best move found; outside the engine's own search a move word.
static void moveNow(char*) {
  if (searchesOwnMove())
    abortCode = ABORT_MOVE_NOW;
  else
    takeTypedMove("?");
}

struct XboardCommand {
  const char* word;
  void (*run)(char* arguments);
};

static const XboardCommand COMMANDS[] = {
    {"xboard", announceFeatures},
    {"analyze", startAnalysis},
    {".", showAnalysisStatus},
    {"bk", showBookMoves},
    {"computer", markComputerOpponent},
    {"draw", ignoreLine},
    {"exit", endAnalysis},
    {"force", enterForceMode},
    {"go", goPlay},
    {"hard", ponderOn},
    {"hint", showHint},
    {"easy", ponderOff},
    {"level", setLevel},
    {"new", newGame},
    {"ping", answerPing},
    {"playother", playOther},
    {"post", postOn},
    {"nopost", postOff},
    {"quit", quit},
    {"remove", takeBackTwo},
    {"result", endGame},
    {"setboard", setBoard},
    {"sd", setDepth},
    {"st", setMoveTime},
    {"time", setOwnClock},
    {"otim", setOpponentClock},
    {"undo", takeBackOne},
    {"?", moveNow},
    {"name", ignoreLine},
    {"protover", ignoreLine},
};

void handleXboard(char* command, char* arguments) {
  for (const XboardCommand& entry : COMMANDS)
    if (std::strcmp(command, entry.word) == 0) {
      entry.run(arguments);
      return;
    }
  takeTypedMove(command);
}
