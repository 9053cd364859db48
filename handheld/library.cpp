// The exported functions of the handheld library: initialisation and release
// of the engine with memory from the host, positions, the search with its
// book move, and the requests the host makes during a search.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/bitboard.h"
#include "board/fen.h"
#include "board/makemove.h"
#include "board/movetext.h"
#include "book/book.h"
#include "eval/material.h"
#include "eval/pawns.h"
#include "frontend/clock.h"
#include "frontend/game.h"
#include "frontend/newgame.h"
#include "frontend/settings.h"
#include "handheld/engine_api.h"
#include "handheld/engine_state.h"
#include "handheld/host.h"
#include "handheld/options.h"
#include "handheld/requests.h"
#include "platform/clock.h"
#include "platform/table_memory.h"
#include "search/decisive.h"
#include "search/driver.h"
#include "search/root.h"
#include "search/search.h"
#include "search/timecontrol.h"
#include "search/tt.h"

static_assert(sizeof(PawnHashEntry) == 40, "the host hands over 8192 entries in 0x50000 bytes");

int engineReady = 0;

namespace {

constexpr const char* START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
constexpr int DEPTH_LIMIT = 60;
constexpr int GAME_PLY_LIMIT = MAX_HISTORY - MAX_PLY - 2;   // plies a position may hold, with room for a search
constexpr int MOVE_TOKEN_SIZE = 6;           // four or five characters and the terminator

// The limits in force before a ponder or infinite search, given back after it.
int savedMoveTime = 0;
int savedMaxDepth = 0;

// Gives every table back to the host: the transposition table, the pawn
// hash table, then matInfo.
void releaseEngineMemory() {
  freeHashTables();
  freeMatInfo();
}

// The new game of the handheld library: the hash tables are always cleared.
void newGameReset() {
  analyzing.store(0);
  startNewGame(1);
}

int initApp() {
  allocHashTables();
  buildMatInfo();
  if (!transTable || !pawnHashTables[0] || !matInfo) {
    std::printf("ERROR (not enough memory): initApp\n");
    std::fflush(stdout);
    return 0;
  }
  initBitboards();
  initRayTables();
  newGameReset();
  timeState.maxDepth = DEPTH_LIMIT;
  timeState.movesPerControl = 0;
  timeState.baseTime = 500;
  timeState.increment = 0;
  timeState.moveTime = 500;
  multiPV = 1;
  seedBookRandomFromKey(uint32_t(monotonicMs()));
  return 1;
}

// Plays the coordinate moves of text (blank-separated, either case) on the
// position; the first token that is malformed, unknown or illegal ends the
// list, and the moves before it stay played.
void applyMoveList(const char* text) {
  const char* p = text;
  for (;;) {
    while (*p == ' ') p++;
    if (!*p) break;
    char token[MOVE_TOKEN_SIZE] = {};
    int length = 0;
    while (length < MOVE_TOKEN_SIZE - 1 && p[length] && p[length] != ' ') {
      const char c = p[length];
      token[length++] = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    }
    if (length < 4 || (p[length] && p[length] != ' ')) break;
    p += length;
    rootBlock.ply = 0;
    Move move = 0;
    if (rootBlock.gamePly >= GAME_PLY_LIMIT || !parseMoveText(rootBlock, move, token) ||
        !makeMove(rootBlock, move, -MATE_SCORE, MATE_SCORE))
      break;
  }
  rootBlock.ply = 0;
}

// A book move for the position, unless it would repeat an earlier position; 0 for none.
Move probeBookMove() {
  Move move = 0;
  probeBook(rootBlock.sideToMove == WHITE ? 2 : 3, &move, 0);
  if (!move) probeBook(0, &move, 0);
  if (!move) probeBook(1, &move, 0);
  if (move) {
    if (makeMove(rootBlock, move, -MATE_SCORE, MATE_SCORE)) {
      const bool repeats = countRepetitions(rootBlock) != 0;
      unmakeMove(rootBlock);
      if (repeats) move = 0;
    } else {
      move = 0;
    }
  }
  rootBlock.ply = 0;
  return move;
}

// Step 1 of GoA: a time control sets both clocks and the move's time.
void applyTimeControl(const GoParams& p, int side) {
  if (!p.movestogo && !p.wtime && !p.winc && !p.btime && !p.binc) return;
  timeState.clocks[WHITE] = std::max(p.wtime / 10, 1);
  timeState.clocks[BLACK] = std::max(p.btime / 10, 1);
  timeState.maxDepth = DEPTH_LIMIT;
  timeState.baseTime = timeState.clocks[side];
  timeState.movesPerControl = p.movestogo;
  timeState.increment = (side == WHITE ? p.winc : p.binc) / 10;
  timeState.moveTime = timedMoveMark();
  timeState.lagEstimate = 20;
}

void untimed(int depth) {
  timeState.maxDepth = std::clamp(depth, 1, DEPTH_LIMIT);
  timeState.clocks[WHITE] = timeState.clocks[BLACK] = 0;
  timeState.baseTime = timeState.increment = timeState.movesPerControl = timeState.moveTime = 0;
}

// What GoA gives back once a search that ran until StopEngine has ended.
enum class Restore {
  NOTHING,
  PONDER_LIMITS,   // a ponder search: the move time and depth limit it replaced
  DEPTH_LIMIT,     // an infinite search: the depth limit
};

// Step 2: the limits, by precedence.
Restore applyLimits(const GoParams& p, int side) {
  if (p.depth) {
    untimed(p.depth);
  } else if (p.mate) {
    untimed(p.mate > DEPTH_LIMIT ? DEPTH_LIMIT : 2 * p.mate - 1);
  } else if (p.movetime) {
    timeState.baseTime = timeState.increment = timeState.movesPerControl = 0;
    timeState.maxDepth = DEPTH_LIMIT;
    timeState.moveTime = timeState.clocks[WHITE] = timeState.clocks[BLACK] = std::max(p.movetime / 10, 1);
  } else if (p.ponder) {
    // Untimed, as an analysis: it waits at its end for StopEngine, and a long
    // one may hand a decided position over to the decisive search.
    savedMoveTime = timeState.moveTime;
    savedMaxDepth = timeState.maxDepth;
    timeState.moveTime = 0;
    timeState.maxDepth = DEPTH_LIMIT;
    gameState.computerSide = side;
    analyzing.store(1);
    return Restore::PONDER_LIMITS;
  } else if (p.infinite) {
    // Searched as the console program ponders: no time limit, a wait at its
    // end for StopEngine, never a hand-over to the decisive search, and a
    // stop keeps the line found. It may go as deep as any search: the depth
    // limit of an earlier call (a depth-6 search, say) would end it there.
    // That limit is in force again afterwards.
    timeState.pondering = 1;
    savedMaxDepth = timeState.maxDepth;
    timeState.maxDepth = DEPTH_LIMIT;
    return Restore::DEPTH_LIMIT;
  }
  return Restore::NOTHING;
}

// Step 8: the move and, when the line holds one and the score is no mate,
// the expected reply. Nothing when there is no move.
void reportResult() {
  if (rootBlock.pvLength[0] < 1 || !rootBlock.pv[0][0]) return;
  const Move move = rootBlock.pv[0][0];
  char moveText[COORDINATE_TEXT_SIZE];
  std::snprintf(moveText, sizeof moveText, "%s", moveToText(rootBlock, move));
  char replyText[COORDINATE_TEXT_SIZE] = "";
  if (rootBlock.pvLength[0] >= 2 && std::abs(scoreHistory[0]) < MATE_BOUND &&
      makeMove(rootBlock, move, -MATE_SCORE, MATE_SCORE)) {
    std::snprintf(replyText, sizeof replyText, "%s", moveToText(rootBlock, rootBlock.pv[0][1]));
    unmakeMove(rootBlock);
    rootBlock.ply = 0;
  }
  reportBestMove(moveText, replyText[0] ? replyText : nullptr);
}

}  // namespace

extern "C" {

void SetEngineStateA(HostInterface* host) {
  hostInterface = host;
  setTableMemorySource(hostAllocate, hostRelease);
}

int32_t IsReady() {
  engineReady = 0;
  searching = 0;
  analyzing.store(0);
  engineFlags = FLAG_UCI;
  readConfig();
  setTableMemorySource(hostAllocate, hostRelease);
  releaseEngineMemory();
  // A failure keeps the tables obtained until the next release.
  if (!initApp()) return 0;
  openBook();
  engineReady = 1;
  return 1;
}

void NewGame() {
  if (engineReady) newGameReset();
}

void SetPositionA(const char* fen, const char* moves) {
  if (!engineReady || !fen || !setPositionFromFen(fen)) return;
  if (moves) applyMoveList(moves);
}

void SetStartPositionA(const char* moves) { SetPositionA(START_FEN, moves); }

void GoA(const GoParams* params) {
  // A stop or ponder hit of an earlier search is not one of this search.
  stopRequested.store(0);
  ponderHitRequested.store(0);
  if (!engineReady || !params) return;
  const GoParams p = *params;
  const int side = rootBlock.sideToMove;

  applyTimeControl(p, side);
  const Restore restore = applyLimits(p, side);
  abortCode.store(stopRequested.load() ? ABORT_STOP : ABORT_NONE);
  handoverDepth = 0;
  timeState.moveStartMs = readClockMs();

  Move bookMove = 0;
  if (gameState.bookProbeCountdown && !timeState.pondering && !analyzing.load()) bookMove = probeBookMove();
  if (bookMove) {
    rootBlock.pv[0][0] = bookMove;
    rootBlock.pvLength[0] = 1;
    gameState.bookProbeCountdown = 3;
  } else {
    reportSearchStarting();
    runSearch();
    // A search stopped before it finished a root move may leave no line (a
    // stopped ponder or infinite search keeps the line it has), and the host
    // takes a missing move for a position without one: the first move of
    // the ordered root list stands in.
    if (rootBlock.pvLength[0] < 1) {
      rootBlock.pv[0][0] = firstRootMove();
      rootBlock.pvLength[0] = rootBlock.pv[0][0] ? 1 : 0;
    }
    timeState.pondering = 0;
    if (gameState.bookProbeCountdown) gameState.bookProbeCountdown--;
  }
  rootBlock.ply = 0;

  if (restore == Restore::PONDER_LIMITS) {
    timeState.moveTime = savedMoveTime;
    timeState.maxDepth = savedMaxDepth;
    analyzing.store(0);
    gameState.computerSide = SIDE_NONE;
  } else if (restore == Restore::DEPTH_LIMIT) {
    timeState.maxDepth = savedMaxDepth;
  }
  if (stopRequested.load()) gameState.computerSide = SIDE_NONE;
  reportResult();
}

void StopEngine() {
  // The searching thread gives back the ponder search's limits once it has
  // ended: only atomic words are written here.
  stopRequested.store(1);
  analyzing.store(0);
  abortCode.store(ABORT_STOP);
}

void PonderHit() {
  ponderHitRequested.store(1);
  abortCode.store(ABORT_PONDERHIT);
}

void QuitEngine() {
  engineReady = 0;
  closeBook();
  releaseEngineMemory();
}

void GetEngineDataW(char16_t* name, void*, char16_t* author) {
  static constexpr char16_t ENGINE_NAME[] = u"Vesk 4.2";
  static constexpr char16_t AUTHOR_NAME[] = u"Tobrin";
  if (name) std::copy(std::begin(ENGINE_NAME), std::end(ENGINE_NAME), name);
  if (author) std::copy(std::begin(AUTHOR_NAME), std::end(AUTHOR_NAME), author);
}

}  // extern "C"
