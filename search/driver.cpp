// The normal search's driver: start-up, iterative deepening with aspiration
// windows, the stop rules, and the ending of a search.
#include "search/driver.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "board/bitboard.h"
#include "board/captures.h"
#include "board/evasions.h"
#include "board/makemove.h"
#include "board/movelist.h"
#include "board/movetest.h"
#include "eval/evaluate.h"
#include "frontend/analysis.h"
#include "frontend/game.h"
#include "frontend/input.h"
#include "frontend/settings.h"
#include "frontend/uci.h"
#include "search/output.h"
#include "search/root.h"
#include "search/search.h"
#include "search/smp.h"
#include "search/timecontrol.h"
#include "search/tt.h"
#include "tablebases/probe.h"

namespace {

constexpr int ASPIRATION_MAX_SCORE = 500;       // beyond it the full window is searched
constexpr int ASPIRATION_DELTA = 8;
constexpr int ASPIRATION_DELTA_MULTI_PV = 32;
constexpr int SCORE_DROP = -50;                 // a drop this large keeps searching
constexpr int EASY_RECAPTURE_BALANCE = 200;
constexpr int HANDOVER_DEPTH = 8 * ONE_PLY;
constexpr int32_t HANDOVER_WITHIN_MS = 1000;
constexpr int HANDOVER_MIN_SCORE = 500;
constexpr int32_t ANALYSIS_SAVE_AFTER_MS = 10000;
constexpr int32_t POLL_RESIZE_AFTER_MS = 100;
constexpr int BISHOP_PROMOTIONS_FROM_DEPTH = 7 * ONE_PLY;

int nonPawnBalance(const SearchBlock& b) { return b.nonPawnMaterial[b.sideToMove] - b.nonPawnMaterial[b.otherSide]; }

// Centiseconds spent on the move so far.
int usedTime() { return msSince(timeState.moveStartMs) / 10 + timeState.elapsedOffset; }

// The fractions of the planned time after which a search with this much
// uncertainty does not start (or finish) another iteration.
bool timeFractionsSayStop(int used) {
  const int64_t target = timeState.targetTime;
  auto fraction = [&](int k) { return int(k * target / 8); };
  return used > fraction(7) || (used > fraction(6) && !rootState.rootFailHigh) ||
         (used > fraction(5) && !rootState.rootFailHigh && !rootState.rootFailHighPrev) ||
         (used > fraction(3) && rootState.rootStable);
}

bool timeRulesApply() { return hasTimeControl() && !analyzing.load(std::memory_order_relaxed) && multiPV <= 1; }

// Appends what generate lists to the root list (each generator opens its own list).
template <typename Generate>
void appendToRootList(Generate generate) {
  SearchBlock& b = rootBlock;
  const uint32_t start = b.listStart[0], end = b.listStart[1];
  b.listStart[0] = end;
  generate(b);
  b.listStart[0] = start;
}

void buildRootList() {
  SearchBlock& b = rootBlock;
  if (isInCheck(b)) {
    generateEvasions(b, ALL_SQUARES);
  } else {
    generateCaptures(b, b.occupiedBy[b.otherSide], 1, analyzing.load(std::memory_order_relaxed));
    appendToRootList(generateQuietMoves);
  }
}

// The move of the last entry of the root's bucket that matches its key.
Move rootHashMove() {
  SearchBlock& b = rootBlock;
  const TtEntry* bucket = ttBucket(b.hashKey);
  Move hashMove = 0;
  for (int i = 0; i < TT_BUCKET_SIZE; i++) {
    const TtWords words = readTtEntry(bucket[i]);
    if (!ttMatches(words, b.hashKey) || !ttEntryMove(words.word0)) continue;
    hashMove = expandMove(b, ttEntryMove(words.word0));
  }
  return hashMove;
}

// The hash move first, then captures by victim and attacker, the rest in list order.
void orderRootList() {
  SearchBlock& b = rootBlock;
  const Move hashMove = rootHashMove();
  for (uint32_t i = b.listStart[0]; i < b.listStart[1]; i++) {
    MoveEntry& entry = b.moveStack[i];
    const Move m = entry.move;
    if (hashMove && m == hashMove) {
      entry.score = 0x7fffffff;
    } else if ((m & MOVE_CAPTURE) && !(m & MOVE_EN_PASSANT)) {
      const int victim = typeOfWord(b.board[moveTo(m)]), attacker = typeOfWord(b.board[moveFrom(m)]);
      entry.score = uint32_t(16 * victim - attacker) + 0x7fffff0f;
    } else {
      entry.score = 0;
    }
  }
  sortMoves(b);
}

void startHelpers() { startSearchThreads(searchSplitPointNormal, checkTimeAndInputNormal); }

// Stops the workers and waits until none is still looking for work.
void stopHelpers() { stopSearchThreads(); }

void shiftScoreHistory() {
  for (int i = SCORE_HISTORY_SIZE - 1; i > 0; i--) scoreHistory[i] = scoreHistory[i - 1];
  scoreHistory[0] = rootState.bestScore;
}

void finishSearch() {
  searching = 0;
  rootBlock.nodeCount = searchNodes & 0x7fffffff;
}

// A stop while searching, or the hand-over of an analysis.
void abortExit(int depthInProgress) {
  SearchBlock& b = rootBlock;
  while (b.ply > 0) unmakeMove(b);
  stopHelpers();
  if (timeState.pondering) {
    // The line stays: an interface that stops a ponder search (a ponder
    // miss) still gets its best move. The score belongs to a position the
    // game may not reach: the history keeps what it held before.
    scoreHistory[0] = rootState.ponderStartScore;
  } else {
    // Stopped before the first root move was searched: the engine still
    // plays, and the first move of the ordered list is the likeliest.
    if (b.pvLength[0] == 0 && handoverDepth == 0) {
      b.pv[0][0] = firstRootMove();
      b.pvLength[0] = b.pv[0][0] ? 1 : 0;
    }
    shiftScoreHistory();
    if (abortCode.load(std::memory_order_relaxed) == ABORT_MOVE_NOW && !pvLinePrinted)
      printPvLineNormal(depthInProgress, rootState.bestScore);
  }
  finishSearch();
}

// A ponder search or an analysis that has finished waits for its end here.
// Returns 1 when the wait ended by an abort (the abort exit follows).
int waitForSearchEnd() {
  while (timeState.pondering || analyzing.load(std::memory_order_relaxed)) {
    if (pendingCommand == CMD_QUIT) return 0;
    pollInput(1);
    if (checkTimeAndInputNormal()) return 1;
  }
  return 0;
}

// The search's start-up, before the first iteration and before any other thread searches.
void prepareSearch() {
  SearchBlock& b = rootBlock;
  const bool firstSearch = scoreHistory[0] == MATE_SCORE;
  resetRootStateForSearch();
  searching = 1;
  rootState.iterationDepth = ONE_PLY;
  minSplitDepth = (maxThreads / 2) * ONE_PLY + 2 * ONE_PLY;
  startHelpers();
  abortCode.store(ABORT_NONE, std::memory_order_relaxed);

  searchNodes = 1;
  tbHits.store(0, std::memory_order_relaxed);
  b.ply = 0;
  std::memset(b.killers, 0, sizeof b.killers);
  if (firstSearch) clearGainTables();

  setPhaseMargins(searchPhase(b), pruningLevel);
  advanceTtAge();

  int tableScore;
  const bool drawnTableRoot =
      b.menCount <= egtbMaxPieces && b.castleRights == 0 && probeTablebase(b, &tableScore) && tableScore == 0;
  rootState.tbProbeLimit = drawnTableRoot ? -2 : egtbMaxPieces;

  rootState.tbMinDepth = std::clamp(minEgtbDepth, 2, 100);   // the option's announced range, whatever the file said
  updateLagAverage();
  timeState.searchStartMs = timeState.moveStartMs;
  timeState.elapsedOffset = 0;
  if (timeState.moveTime && !timeState.pondering) allocateTimeNormal();

  b.pvLength[0] = 0;
  b.pv[0][0] = 0;
  noteRecapture(rootState, timeState.ponderSearchBalance, timeState.ponderSearchPly);
  if (multiPV > 1)
    for (MultiPvLine& line : multiPvLines) line.depth = -1;

  clearHashIfSideChanged();
  rootState.rootEval = evaluate(b, -MATE_SCORE, MATE_SCORE);
  b.listStart[0] = 0;
  buildRootList();
  if (analyzing.load(std::memory_order_relaxed)) loadAnalysis();
  orderRootList();
  setRootMoveFilter(searchMovesText);
  setDrawScores(b.sideToMove, drawContemptScore);
  updateTtWindow(scoreHistory, timeState.moveTime);

  rootState.bestScore = firstSearch ? 0 : scoreHistory[0];
  if (firstSearch) resetPollIntervals();

  const int lag = timeState.lagAverage < 20 ? timeState.lagAverage : 20;
  rootState.lowClock = timeState.baseTime && timeState.movesPerControl == 0 && timeState.increment == 0 &&
                       timeState.clocks[b.sideToMove] < (lag * 5 + 25) * 8;
  if (timeState.moveTime && timeState.targetTime < 100 && rootState.tbProbeLimit > 4) rootState.tbProbeLimit = 4;
}

// The stop rules after a finished iteration; returns 1 to stop.
bool iterationSaysStop(int depth, int score, int previous) {
  SearchBlock& b = rootBlock;
  // A clock that cannot cover its reserve makes the time check stop the search
  // once three plies are done, but it looks only every few thousand nodes:
  // with a tiny increment the engine would spend more than it gains on every
  // move. Stop as soon as they are done.
  if (depth >= 3 * ONE_PLY && !timeState.pondering && timeState.moveTime && hasTimeControl() &&
      int64_t(timeState.clocks[b.sideToMove]) - msSince(timeState.moveStartMs) / 10 < timeState.timeReserve)
    return true;
  if (!timeRulesApply()) return false;
  if (rootState.rootFailHigh) rootState.rootStable = 0;
  if (score - previous <= SCORE_DROP) {
    rootState.rootStable = 0;
  } else if (!timeState.pondering && timeFractionsSayStop(usedTime())) {
    return true;
  }
  if (depth >= 3 * ONE_PLY && std::abs(score) > MATE_BOUND) return true;
  if (rootState.rootLegalCount == 1 && depth >= 3 * ONE_PLY && !timeState.pondering) return true;
  if (rootState.recaptureSquare >= 0) {
    if (b.pvLength[0] > 0 && moveTo(b.pv[0][0]) == rootState.recaptureSquare) {
      if (!timeState.pondering && depth >= 6 * ONE_PLY && (!(engineFlags & FLAG_PONDER) || b.pvLength[0] >= 2))
        return true;
    } else {
      rootState.recaptureSquare = -1;
    }
  }
  if (rootState.lowClock && depth > 0 && !timeState.pondering) {
    if (rootState.tbProbeLimit == -2) return true;
    // 64 bits: the clocks are whatever the interface reported.
    const int64_t own = timeState.clocks[b.sideToMove], opponent = timeState.clocks[b.otherSide];
    const int lag = timeState.lagAverage < 10 ? timeState.lagAverage : 10;
    if (own < opponent + 50 && depth >= 6 * ONE_PLY && (score >= scoreHistory[0] - 25 || own < (lag + 2) * 50))
      return true;
  }
  return false;
}

}  // namespace

void noteRecapture(RootState& root, int& ponderSearchBalance, int& ponderSearchPly) {
  SearchBlock& b = rootBlock;
  const int balance = nonPawnBalance(b);
  root.recaptureSquare = -1;
  if (b.gamePly == root.lastSearchPly + 2 && b.gamePly > 0 && root.lastSearchBalance > balance + EASY_RECAPTURE_BALANCE) {
    const int square = moveTo(b.gameHistory[b.gamePly - 1].move);
    if (countAttackers(b, square, b.sideToMove) == 1) root.recaptureSquare = square;
  }
  if (timeState.pondering) {
    ponderSearchBalance = balance;
    ponderSearchPly = b.gamePly;
    root.ponderStartScore = scoreHistory[0];
  } else {
    root.lastSearchBalance = balance;
    root.lastSearchPly = b.gamePly;
  }
}

AspirationWindow firstAspirationWindow(int depth, int previous, int best) {
  // Iterations up to six plies, and decided positions, search the full window.
  if (depth <= 6 * ONE_PLY || std::abs(best) > ASPIRATION_MAX_SCORE) return {-MATE_SCORE, MATE_SCORE, 0};
  if (multiPV <= 1) return {previous - ASPIRATION_DELTA, previous + ASPIRATION_DELTA, ASPIRATION_DELTA};
  // Several lines: around the range of the lines found so far.
  int high = -MATE_SCORE, low = MATE_SCORE;
  for (int k = 0; k < multiPV && k < MULTI_PV_LINES; k++) {
    if (multiPvLines[k].depth < 0) continue;
    high = std::max(high, multiPvLines[k].score);
    low = std::min(low, multiPvLines[k].score);
  }
  if (high < low) low = high = previous;
  const int delta = ASPIRATION_DELTA_MULTI_PV;
  return {low - delta < -MATE_BOUND ? -MATE_SCORE : low - delta, high + delta > MATE_BOUND ? MATE_SCORE : high + delta,
          delta};
}

void widenAfterFailLow(AspirationWindow& window) {
  window.alpha -= window.delta;
  window.delta += window.delta / 2;
}

void widenAfterFailHigh(AspirationWindow& window) {
  window.beta += window.delta;
  window.delta += window.delta / 2;
}

void runSearchNormal() {
  SearchBlock& b = rootBlock;
  prepareSearch();

  bool bishopPromotionsAdded = analyzing.load(std::memory_order_relaxed) != 0;
  int previous = rootState.bestScore;
  int completedDepth = 0;
  int score = rootState.bestScore;
  // The first iteration always runs, so that a depth limit below one ply
  // still leaves a move to play. The limit is compared in plies: doubling a
  // limit from the interface could overflow.
  for (rootState.iterationDepth = ONE_PLY;
       rootState.iterationDepth / ONE_PLY <= timeState.maxDepth || rootState.iterationDepth == ONE_PLY;
       rootState.iterationDepth += ONE_PLY) {
    const int depth = rootState.iterationDepth;
    selDepth.store(depth, std::memory_order_relaxed);
    rootState.rootTerminal = 0;
    rootState.rootFailHighPrev = rootState.rootFailHigh;
    rootState.rootFailHigh = 0;
    rootState.tbProbeCount = 0;

    // Deep in a lost or drawn position, the bishop promotions may be the only way on.
    if (depth >= BISHOP_PROMOTIONS_FROM_DEPTH && !bishopPromotionsAdded &&
        (rootState.bestScore == 0 || rootState.bestScore < -MATE_BOUND) && !isInCheck(b)) {
      appendToRootList(generateBishopPromotions);
      bishopPromotionsAdded = true;
    }

    AspirationWindow window = firstAspirationWindow(depth, previous, rootState.bestScore);
    const bool aspiration = window.delta != 0;
    for (;;) {
      score = searchRootNormal(window.alpha, window.beta, depth);
      if (b.stopFlag.load(std::memory_order_relaxed)) {
        abortExit(depth);
        return;
      }
      if (!aspiration) break;
      if (analyzing.load(std::memory_order_relaxed) && msSince(timeState.moveStartMs) > ANALYSIS_SAVE_AFTER_MS)
        saveAnalysis();
      if (timeRulesApply()) {
        if (rootState.rootFailHigh) rootState.rootStable = 0;
        if (score > -MATE_BOUND && (score <= window.alpha || score - previous <= SCORE_DROP)) {
          rootState.rootStable = 0;
        } else if (!timeState.pondering && timeFractionsSayStop(usedTime())) {
          break;   // no further re-search: the rules below end the search
        }
      }
      if (score <= window.alpha) {
        widenAfterFailLow(window);
      } else if (score >= window.beta) {
        if (multiPV <= 1) printFailHighLineNormal();
        widenAfterFailHigh(window);
      } else {
        break;
      }
    }
    completedDepth = depth;

    // Hand a long analysis of a decided position over to the decisive search
    // (unless that search is already the one running).
    if (analyzing.load(std::memory_order_relaxed) && !gameState.decisiveMode && depth >= HANDOVER_DEPTH &&
        msSince(timeState.moveStartMs) < HANDOVER_WITHIN_MS && std::abs(score) >= HANDOVER_MIN_SCORE &&
        std::abs(score) < MATE_BOUND) {
      handoverDepth = depth;
      b.stopFlag.store(1, std::memory_order_relaxed);
      abortExit(depth);
      return;
    }
    // A root without moves scores its own result, mate or draw, not the previous search's.
    if (rootState.rootTerminal && b.pvLength[0] == 0) rootState.bestScore = score;
    if (rootState.rootTerminal || score <= -MATE_SCORE) break;
    const int32_t elapsed = msSince(timeState.searchStartMs);
    if (elapsed > POLL_RESIZE_AFTER_MS) updatePollIntervals(elapsed);
    if (multiPV <= 1 && depth < 5 * ONE_PLY) printPvLineNormal(depth, score);
    if (iterationSaysStop(depth, score, previous)) break;
    previous = score;
  }

  // Normal end.
  if (!pvLinePrinted) printPvLineNormal(completedDepth, rootState.bestScore);
  stopHelpers();
  if (waitForSearchEnd()) {
    abortExit(completedDepth);
    return;
  }
  shiftScoreHistory();
  finishSearch();
}
