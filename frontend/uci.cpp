// The UCI protocol.
#include "frontend/uci.h"

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/position.h"
#include "book/book.h"
#include "eval/material.h"
#include "frontend/analysis.h"
#include "frontend/deferred.h"
#include "frontend/game.h"
#include "frontend/settings.h"
#include "frontend/startup.h"
#include "frontend/words.h"
#include "search/search.h"
#include "search/smp.h"
#include "search/timecontrol.h"
#include "search/tt.h"
#include "tablebases/probe.h"

char searchMovesText[SEARCH_MOVES_TEXT_SIZE];

static const char* const SEPARATORS = " \t";

constexpr int OPTION_NAME_SIZE = 256;   // a longer joined option name matches no option
constexpr int MULTI_PV_LIMIT = 5;
constexpr int DEPTH_LIMIT = 60;         // plies
constexpr int LAG_LIMIT = 200;          // centiseconds
// A position line holds the whole game from its start position; texts beyond
// the slots are dropped (no input line is long enough to hold that many).
constexpr int POSITION_MOVE_LIMIT = MOVE_TEXT_SLOTS - 1;
// The FEN of a position line, cut so that "M " and the FEN fit commandText
// whether or not moves follow: the game loop compares it with startFen.
constexpr int POSITION_FEN_LIMIT = COMMAND_TEXT_SIZE - 3;

// Stand-ins for effects whose code does not exist yet. Each is replaced by the
// call its comment names.
// Frees the tablebase cache and loads the tables of egtbPath anew (none when
// the path is empty).
static void restartTablebases() {
  releaseTablebases();
  initTablebases();
}

static void lowerCase(char* text) {
  for (; *text; text++)
    *text = char(std::tolower(static_cast<unsigned char>(*text)));
}

// The leading decimal number of a word (0 when it begins with none), held to the int range.
static int numberValue(const char* word) {
  long long number = std::strtoll(word, nullptr, 10);
  return int(number < INT_MIN ? INT_MIN : number > INT_MAX ? INT_MAX : number);
}

static int clampValue(int value, int lowest, int highest) {
  return value < lowest ? lowest : value > highest ? highest : value;
}

static const char* checkText(uint32_t flag) { return (engineFlags & flag) ? "true" : "false"; }

// --- "uci" ---

static void printIdentification() {
  std::printf("id name %s\nid author Tobrin\n", engineName);
  std::printf("option name Hash type spin default %d min 1 max 1024\n", int((uint64_t(transMask) + 4) / 131072));
  std::printf("option name NalimovPath type string default %s\n", egtbPath);
  std::printf("option name NalimovCache type spin default %d min 1 max 128\n", egtbPath[0] ? egtbCacheMB : 1);
  std::printf("option name MaxThreads type spin default %d min 1 max %d\n", maxThreads, MAX_THREADS);
  std::printf("option name MultiPV type spin default 1 min 1 max %d\n", MULTI_PV_LIMIT);
  std::printf("option name UCI_Opponent type string\n");
#ifndef VESK_NO_CHESS960
  std::printf("option name UCI_Chess960 type check default false\n");
#endif
  std::printf("option name Ponder type check default %s\n", checkText(FLAG_PONDER));
  std::printf("option name CanResign type check default %s\n", checkText(FLAG_RESIGN));
  std::printf("option name OwnBook type check default true\n");
  std::printf("option name EnableBookLearning type check default %s\n", checkText(FLAG_LEARN));
  std::printf("option name BookPath type string default %s\n", bookPath);
  std::printf("option name PreserveHash type check default %s\n", checkText(FLAG_PRESERVE_HASH));
  std::printf("option name Clear Hash type button\n");
  std::printf("option name SaveAnalysisFile type string default %s\n", analysisFilePath);
  std::printf("option name SaveAnalysisMinDepth type spin default %d min 0 max 32\n", analysisMinDepth);
  std::printf("option name Delete Analysis File type button\n");
  std::printf("option name PruningLevel type spin default %d min -1000 max 100\n", pruningLevel);
  std::printf("option name DrawContemptScore type spin default %d min -100 max 100\n", drawContemptScore);
  std::printf("option name MinEgtbDepth type spin default %d min 2 max 100\n", minEgtbDepth);
  std::printf("option name MaterialImportance type spin default %d min -100 max 100\n", materialImportance);
  std::printf("option name Minor_vs_Pawns_Score type spin default %d min -100 max 100\n", minorVsPawnsScore);
  std::printf("option name Rook_vs_Pawns_Score type spin default %d min -100 max 100\n", rookVsPawnsScore);
  std::printf("option name Rook_vs_Minor_Score type spin default %d min -30 max 30\n", rookVsMinorScore);
  std::printf("option name TwoMinors_vs_Rook_Score type spin default %d min -100 max 100\n", twoMinorsVsRookScore);
  std::printf("option name ThreeMinors_vs_Queen_Score type spin default %d min -100 max 100\n",
              threeMinorsVsQueenScore);
  std::printf("option name TwoRooks_vs_Queen_Score type spin default %d min -60 max 60\n", twoRooksVsQueenScore);
  std::printf("uciok\n");
  std::fflush(stdout);
}

// --- "setoption" ---

// Check options: a value beginning with t or T sets the flag, any other clears it.
struct CheckOption {
  const char* name;
  uint32_t flag;
};

static const CheckOption checkOptions[] = {
    {"ponder", FLAG_PONDER},
#ifndef VESK_NO_CHESS960
    {"uci_chess960", FLAG_CHESS960},
#endif
    {"preservehash", FLAG_PRESERVE_HASH},
    {"enablebooklearning", FLAG_LEARN},
    {"canresign", FLAG_RESIGN},
};

// Numbers taken as they come, unclamped.
static const NumberOption numberOptions[] = {
    {"minegtbdepth", &minEgtbDepth},
    {"drawcontemptscore", &drawContemptScore},
    {"pruninglevel", &pruningLevel},
    {"saveanalysismindepth", &analysisMinDepth},
};

// Options that free, re-create or clear tables a running search reads.
static bool changesTables(const char* name) {
  static const char* const names[] = {"hash", "clearhash", "nalimovpath", "nalimovcache", "maxthreads"};
  for (const char* tableOption : names)
    if (!std::strcmp(name, tableOption))
      return true;
  for (const NumberOption& option : materialOptions)
    if (!std::strcmp(name, option.name))
      return true;
  return false;
}

// The engine cannot go on without a table it evaluates or searches with.
static void reportNoMemory(const char* option) {
  std::printf("ERROR (not enough memory): setoption %s\n", option);
  std::fflush(stdout);
}

// A path longer than a setting holds is refused whole rather than cut to another.
static void reportTooLong(const char* option) {
  std::printf("ERROR (value too long): setoption %s\n", option);
  std::fflush(stdout);
}

// Carries out one option; value is null when the line has none, cursor the words after it.
static void applyOption(const char* name, const char* value, char* cursor) {
  for (const CheckOption& option : checkOptions)
    if (!std::strcmp(name, option.name)) {
      if (value) {
        if (value[0] == 't' || value[0] == 'T')
          engineFlags |= option.flag;
        else
          engineFlags &= ~option.flag;
      }
      return;
    }
  for (const NumberOption& option : numberOptions)
    if (!std::strcmp(name, option.name)) {
      if (value)
        *option.setting = numberValue(value);
      return;
    }
  for (const NumberOption& option : materialOptions)
    if (!std::strcmp(name, option.name)) {
      if (!value || numberValue(value) == *option.setting)
        return;
      *option.setting = numberValue(value);
      clearHashTables();
      if (!rebuildMatInfo()) {
        reportNoMemory(name);
        std::exit(1);
      }
      return;
    }

  if (!std::strcmp(name, "hash")) {
    // On refused memory the old table stays, with its contents and size.
    if (!value)
      return;
    if (resizeHashTable(hashMaskForMegabytes(numberValue(value))))
      clearHashTables();
    else
      reportNoMemory("Hash");
  } else if (!std::strcmp(name, "clearhash")) {
    clearHashTables();
  } else if (!std::strcmp(name, "nalimovpath")) {
    if (!value || equalIgnoringCase(value, egtbPath))
      return;
    if (!setTextSetting(egtbPath, value)) {
      reportTooLong(name);
      return;
    }
    restartTablebases();
  } else if (!std::strcmp(name, "nalimovcache")) {
    if (!value || numberValue(value) == egtbCacheMB)
      return;
    egtbCacheMB = clampValue(numberValue(value), 32, 128);
    if (egtbPath[0])
      restartTablebases();
  } else if (!std::strcmp(name, "ownbook")) {
    if (!value)
      return;
    if (value[0] == 't' || value[0] == 'T') {
      gameState.bookProbeCountdown = 3;
      openBook();
    } else {
      closeBook();
    }
  } else if (!std::strcmp(name, "multipv")) {
    if (value)
      multiPV = clampValue(numberValue(value), 1, MULTI_PV_LIMIT);
  } else if (!std::strcmp(name, "maxthreads")) {
    if (!value)
      return;
    maxThreads = clampValue(numberValue(value), 1, MAX_THREADS);
    startHelperThreads();
  } else if (!std::strcmp(name, "uci_opponent")) {
    // The value is the title, the rating, then "computer" or "human" and the name.
    if (!value)
      return;
    takeWord(cursor, SEPARATORS);
    const char* kind = takeWord(cursor, SEPARATORS);
    if (kind && (kind[0] == 'c' || kind[0] == 'C'))
      engineFlags |= FLAG_COMPUTER_OPPONENT;
    else
      engineFlags &= ~FLAG_COMPUTER_OPPONENT;
  } else if (!std::strcmp(name, "bookpath")) {
    // The new name is used the next time the book is opened.
    if (!setTextSetting(bookPath, value && value[0] ? value : "VeskBook.bin"))
      reportTooLong(name);
  } else if (!std::strcmp(name, "saveanalysisfile")) {
    if (!setTextSetting(analysisFilePath, value ? value : ""))
      reportTooLong(name);
  } else if (!std::strcmp(name, "deleteanalysisfile")) {
    deleteAnalysisFile();
  }
}

// "setoption name <words> [value <word> ...]": the name words are lower-cased
// and joined without blanks ("Clear Hash" is clearhash); the value is one word.
static void setOption(char* cursor) {
  takeWord(cursor, SEPARATORS);   // "name", unchecked
  char name[OPTION_NAME_SIZE] = "";
  size_t length = 0;
  bool nameTooLong = false;
  const char* value = nullptr;
  bool firstWord = true;
  for (char* word = takeWord(cursor, SEPARATORS); word; word = takeWord(cursor, SEPARATORS)) {
    lowerCase(word);
    if (!firstWord && !std::strcmp(word, "value")) {
      value = takeWord(cursor, SEPARATORS);
      break;
    }
    firstWord = false;
    const size_t wordLength = std::strlen(word);
    if (length + wordLength >= OPTION_NAME_SIZE) {
      nameTooLong = true;
      continue;
    }
    std::memcpy(name + length, word, wordLength + 1);
    length += wordLength;
  }
  if (nameTooLong)
    return;
  if (searching && changesTables(name)) {
    deferCurrentLine();
    return;
  }
  applyOption(name, value, cursor);
}

// --- "position" ---

// A move text of a position line: 4 or 5 characters, or castling written with
// O or 0 (at most 7 characters).
static bool isMoveText(const char* word) {
  const size_t length = std::strlen(word);
  if (length == 4 || length == 5)
    return true;
  return length <= 7 && (!std::strncmp(word, "0-0", 3) || !std::strncmp(word, "O-O", 3));
}

// "position startpos|fen <FEN> [moves <move>...]": stores the FEN in
// commandText ("M " before it when moves follow) and the move texts in
// gameMoveText, ended by an empty slot. The game loop sets the position up
// and plays the moves up to the first one it cannot play.
static void setPosition(char* cursor) {
  const char* form = takeWord(cursor, SEPARATORS);
  if (!form)
    return;
  const char* fen = "";
  if (form[0] == 'f' || form[0] == 'F') {
    // The FEN runs up to the "m" of "moves"; no FEN field holds that letter.
    cursor += std::strspn(cursor, SEPARATORS);
    fen = cursor;
    char* end = cursor + std::strcspn(cursor, "mM");
    cursor = end;
    if (*end) {
      *end = '\0';
      cursor = end + 1;
    }
  }
  takeWord(cursor, SEPARATORS);   // "moves" (after a FEN only its rest "oves"), unchecked

  int count = 0;
  for (char* word; count < POSITION_MOVE_LIMIT && (word = takeWord(cursor, SEPARATORS));) {
    copyGameText(gameState.gameMoveText[count++], GAME_MOVE_TEXT_SIZE, word);
    // A word that is no move text ends the list. It stays as the last entry,
    // so that the replay stops there and reports it as an illegal move
    // instead of dropping it unseen.
    if (!isMoveText(word))
      break;
  }
  gameState.gameMoveText[count][0] = '\0';

  std::snprintf(gameState.commandText, COMMAND_TEXT_SIZE, count > 0 ? "M %.*s" : "%.*s", POSITION_FEN_LIMIT, fen);
  for (size_t end = std::strlen(gameState.commandText);
       end > 0 && std::strchr(SEPARATORS, gameState.commandText[end - 1]); end--)
    gameState.commandText[end - 1] = '\0';
  pendingCommand = CMD_SET_POSITION;
  abortCode = ABORT_STOP;
}

// --- "go" ---

// Lag estimate from the time the interface charged the side to move beyond
// the engine's own accounting (charged, centiseconds; 64 bits, as the clocks
// before and after are whatever the interfaces reported).
static void updateLagEstimate(int64_t charged) {
  if (charged < 0 || (timeState.increment != 0 && charged >= timeState.increment))
    return;
  int64_t lag = charged + 1;
  if ((engineFlags & FLAG_PONDER) && !timeState.pondering && std::abs(scoreHistory[0]) < MATE_BOUND)
    lag = timeState.lagEstimate + charged;
  if (lag < 1 || (timeState.increment > 0 && lag > timeState.increment))
    timeState.lagEstimate = 1;
  else
    timeState.lagEstimate = int(lag < LAG_LIMIT ? lag : LAG_LIMIT);
  if (timeState.movesPerControl != 0 && timeState.lagEstimate > timeState.baseTime / timeState.movesPerControl) {
    const int perMove = timeState.baseTime / timeState.movesPerControl - 20;
    timeState.lagEstimate = perMove > 20 ? perMove : 20;
  }
}

// Clock words in milliseconds: the clocks become centiseconds (at least 1).
// word is the first of them; the rest come from cursor.
static void readTimeWords(char* word, char* cursor) {
  if (std::strcmp(word, "movestogo") && std::strcmp(word + 1, "time") && std::strcmp(word + 1, "inc"))
    return;
  const int side = rootBlock.sideToMove;
  const int previousClock = timeState.clocks[side];
  int increments[2] = {0, 0};
  timeState.movesPerControl = 0;
  for (; word; word = takeWord(cursor, SEPARATORS)) {
    lowerCase(word);
    if (!std::strcmp(word, "ponder")) {
      timeState.pondering = 1;
      continue;
    }
    const bool white = !std::strcmp(word, "wtime") || !std::strcmp(word, "winc");
    const bool black = !std::strcmp(word, "btime") || !std::strcmp(word, "binc");
    const bool movesToGo = !std::strcmp(word, "movestogo");
    if (!white && !black && !movesToGo)
      continue;
    const char* number = takeWord(cursor, SEPARATORS);
    if (!number)
      break;
    const int value = numberValue(number);
    if (movesToGo)
      timeState.movesPerControl = value;
    else if (word[1] == 't')
      timeState.clocks[black] = value / 10 > 1 ? value / 10 : 1;
    else
      increments[black] = value;
  }
  timeState.baseTime = timeState.clocks[side];
  timeState.increment = increments[side] / 10;
  timeState.maxDepth = DEPTH_LIMIT;
  // A non-zero move time only marks the move as timed; the search computes its budget.
  timeState.moveTime = timedMoveMark();
  updateLagEstimate(int64_t(previousClock) - timeState.clocks[side]);
}

// "go" with its words. The engine plays the side to move; while a search runs it is ignored.
static void startThinking(char* cursor) {
  if (searching)
    return;
  gameState.gameOver = 0;
  gameState.computerSide = SIDE_NONE;
  searchMovesText[0] = '\0';
  pendingCommand = CMD_GO;

  char* word = takeWord(cursor, SEPARATORS);
  if (!word)
    return;
  lowerCase(word);
  if (!std::strcmp(word, "ponder") || !std::strcmp(word, "infinite")) {
    const bool infinite = word[0] == 'i';
    if (infinite)
      pendingCommand = CMD_ANALYZE;
    else
      timeState.pondering = 1;
    word = takeWord(cursor, SEPARATORS);
    if (!word)
      return;
    lowerCase(word);
    if (infinite && !std::strcmp(word, "searchmoves")) {
      copyGameText(searchMovesText, SEARCH_MOVES_TEXT_SIZE, cursor);
      lowerCase(searchMovesText);
      return;
    }
  } else if (!std::strcmp(word, "movetime")) {
    const char* number = takeWord(cursor, SEPARATORS);
    if (!number)
      return;
    const int centiseconds = numberValue(number) / 10;
    timeState.increment = timeState.baseTime = timeState.movesPerControl = 0;
    timeState.maxDepth = DEPTH_LIMIT;
    timeState.moveTime = timeState.clocks[WHITE] = timeState.clocks[BLACK] = centiseconds > 1 ? centiseconds : 1;
    return;
  } else if (!std::strcmp(word, "depth")) {
    const char* number = takeWord(cursor, SEPARATORS);
    if (!number)
      return;
    const int depth = int16_t(numberValue(number));
    timeState.maxDepth = depth < DEPTH_LIMIT ? depth : DEPTH_LIMIT;
    timeState.increment = timeState.baseTime = timeState.movesPerControl = timeState.moveTime =
        timeState.clocks[WHITE] = timeState.clocks[BLACK] = 0;
    return;
  } else if (!std::strcmp(word, "nodes") || !std::strcmp(word, "mate") || !std::strcmp(word, "searchmoves")) {
    std::printf("Command not supported!\n");
    std::fflush(stdout);
    return;
  }
  readTimeWords(word, cursor);
}

// --- The commands ---

void handleUci(char* command, char* arguments) {
  char* cursor = arguments;
  if (!std::strcmp(command, "uci")) {
    printIdentification();
  } else if (!std::strcmp(command, "setoption")) {
    setOption(cursor);
  } else if (!std::strcmp(command, "isready")) {
    std::printf("readyok\n");
    std::fflush(stdout);
  } else if (!std::strcmp(command, "debug")) {
    char* word = takeWord(cursor, SEPARATORS);
    if (!word)
      return;
    if (equalIgnoringCase(word, "on"))
      engineFlags |= FLAG_DEBUG;
    else
      engineFlags &= ~FLAG_DEBUG;
  } else if (!std::strcmp(command, "ucinewgame")) {
    pendingCommand = CMD_NEW_GAME;
    abortCode = ABORT_STOP;
  } else if (!std::strcmp(command, "position")) {
    setPosition(cursor);
  } else if (!std::strcmp(command, "go")) {
    startThinking(cursor);
  } else if (!std::strcmp(command, "stop")) {
    if (analyzing) {
      analyzing = 0;
      timeState.moveTime = gameState.savedMoveTime;
      timeState.maxDepth = gameState.savedMaxDepth;
    }
    gameState.computerSide = SIDE_NONE;
    abortCode = ABORT_STOP;
  } else if (!std::strcmp(command, "ponderhit")) {
    abortCode = ABORT_PONDERHIT;
  } else if (!std::strcmp(command, "quit")) {
    pendingCommand = CMD_QUIT;
    analyzing = 0;
    abortCode = ABORT_STOP;
  }
}
