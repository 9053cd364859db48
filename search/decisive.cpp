// The decisive search's driver: start-up, iterations of 2, 4, 6, ... half
// plies over the whole window, the stop rules, and the two endings.
#include "search/decisive.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "board/bitboard.h"
#include "board/captures.h"
#include "board/evasions.h"
#include "board/makemove.h"
#include "board/movelist.h"
#include "eval/evaluate.h"
#include "frontend/input.h"
#include "frontend/settings.h"
#include "frontend/uci.h"
#include "search/decisive_nodes.h"
#include "search/decisive_output.h"
#include "search/decisive_tt.h"
#include "search/driver.h"
#include "search/movepick_decisive.h"
#include "search/root.h"
#include "search/smp.h"
#include "search/tt.h"
#include "tablebases/probe.h"

DecisiveState decisiveState;
std::atomic<int> selDepthDecisive{0};
std::atomic<uint32_t> tbHitsDecisive{0};

namespace {

constexpr int TB_DRAW_ROOT = -2;
constexpr int SCORE_DROP = -50;                // a drop this large keeps searching
constexpr int32_t POLL_RESIZE_AFTER_MS = 100;
constexpr uint32_t ROOT_HASH_SCORE = 0x7fffffff;
constexpr uint32_t ROOT_CAPTURE_SCORE = 0x7ffffeff;   // + 16 x captured type - mover type
constexpr uint32_t TT_MOVE_BITS = 0xffff | uint32_t(DECISIVE_TT_MOVE_FLAGS) << 16;

bool stopped() { return rootBlock.stopFlag.load(std::memory_order_relaxed) != 0; }

// The root list: captures by their generator scores followed by the quiet
// moves in history order, or the ordered evasions.
void buildRootList() {
  SearchBlock& b = rootBlock;
  b.listStart[0] = 0;
  if (isInCheck(b)) {
    generateEvasions(b, ALL_SQUARES);
    orderMovesDecisive(b, 0);
    return;
  }
  generateCaptures(b, b.occupiedBy[b.otherSide], 1, analyzing.load(std::memory_order_relaxed));
  sortMoveListDecisive(b);
  b.listStart[0] = b.listStart[1];
  generateQuietMoves(b);
  orderMovesDecisive(b, 0);
  b.listStart[0] = 0;
}

// The table's move to the front; the first iteration tries the captures next.
void scoreRootList() {
  SearchBlock& b = rootBlock;
  const uint32_t start = b.listStart[0], end = b.listStart[1];
  uint32_t first = start;
  if (const DecisiveTtEntry* entry = findTtEntryDecisive(b)) {
    const Move stored = decisiveTtMove(readTtEntryDecisive(*entry));
    for (uint32_t i = start; stored && i < end; i++) {
      if ((b.moveStack[i].move & TT_MOVE_BITS) != stored) continue;
      const MoveEntry hash = b.moveStack[i];
      for (uint32_t j = i; j > start; j--) b.moveStack[j] = b.moveStack[j - 1];
      b.moveStack[start] = {hash.move, ROOT_HASH_SCORE};
      first = start + 1;
      break;
    }
  }
  for (uint32_t i = first; i < end; i++) {
    MoveEntry& entry = b.moveStack[i];
    const Move m = entry.move;
    if (m & MOVE_CAPTURE) {
      const int captured = (m & MOVE_EN_PASSANT) ? PAWN : typeOfWord(b.board[moveTo(m)]);
      entry.score = ROOT_CAPTURE_SCORE + uint32_t(16 * captured - typeOfWord(b.board[moveFrom(m)]));
    } else {
      entry.score = 0;
    }
  }
}

// The search's start-up, before the first iteration and before any other thread searches.
void prepareSearch() {
  SearchBlock& b = rootBlock;
  DecisiveState& d = decisiveState;
  RootState& root = d.root;
  SearchBudget& budget = d.budget;

  RootState fresh;
  fresh.lastSearchBalance = root.lastSearchBalance;
  fresh.lastSearchPly = root.lastSearchPly;
  root = fresh;
  searching = 1;
  root.iterationDepth = ONE_PLY;
  d.startDepth = handoverDepth + ONE_PLY;
  d.minSplitDepth = (maxThreads / 2) * ONE_PLY + 2 * ONE_PLY;
  // Clears the root's stop flag and wakes the workers for this search.
  startSearchThreads(searchSplitPointDecisive, checkTimeAndInputDecisive);
  abortCode.store(ABORT_NONE, std::memory_order_relaxed);

  // A handed-over analysis goes on counting from the normal search's nodes.
  d.searchNodes = handoverDepth > 0 ? searchNodes : 1;
  tbHitsDecisive.store(0, std::memory_order_relaxed);
  for (int i = 0; i < DECISIVE_MARGIN_COLUMNS; i++) d.margins[i] = std::max(DECISIVE_MARGIN_BASE[i] - pruningLevel, 0);
  b.ply = 0;
  std::memset(b.killers, 0, sizeof b.killers);
  resetHistoryDecisive();
  advanceDecisiveAge();
  attachDecisiveTable();

  int tableScore;
  const bool drawnTableRoot =
      b.menCount <= egtbMaxPieces && b.castleRights == 0 && probeTablebase(b, &tableScore) && tableScore == 0;
  root.tbProbeLimit = drawnTableRoot ? TB_DRAW_ROOT : egtbMaxPieces;
  root.tbMinDepth = std::clamp(minEgtbDepth, 2, 100);
  updateLagAverageDecisive();

  budget.searchStartMs = timeState.moveStartMs;
  budget.elapsedOffset = 0;
  if (timeState.moveTime && !timeState.pondering) allocateTimeDecisive();

  // A handed-over analysis goes on from the normal search's last iteration:
  // its root line stands as the last completed iteration's until this search
  // completes one, so that a stop before then (the table is cleared at the
  // hand-over) still answers with its move.
  std::memset(d.savedPv, 0, sizeof d.savedPv);
  if (handoverDepth > 0) std::copy_n(b.pv[0], std::clamp(b.pvLength[0], 0, DECISIVE_SAVED_PV_SIZE - 1), d.savedPv);
  for (int i = 0; i < PV_ROWS; i++) b.pvLength[i] = 0;
  b.pv[0][0] = 0;
  noteRecapture(root, budget.ponderSearchBalance, budget.ponderSearchPly);
  if (multiPV > 1)
    for (MultiPvLine& line : multiPvLinesDecisive) line.depth = -1;

  clearHashIfSideChanged();
  root.rootEval = evaluate(b, -MATE_SCORE, MATE_SCORE);
  buildRootList();
  scoreRootList();
  setRootMoveFilter(searchMovesText);

  d.drawScore[b.sideToMove] = -drawContemptScore;
  d.drawScore[b.otherSide] = drawContemptScore;
  root.rootFailHigh = 0;
  root.rootStable = 1;
  budget.pollNodeMask = 0xffff;
  budget.tbPollInterval = 10;
  d.lastIterationScore = scoreHistory[0];
  root.bestScore = -MATE_SCORE;
  const int lag = std::min(budget.lagAverage, 20);
  root.lowClock = timeState.baseTime != 0 && timeState.movesPerControl == 0 && timeState.increment == 0 &&
                  timeState.clocks[b.sideToMove] < (lag * 5 + 25) * 8;
  if (timeState.moveTime && budget.targetTime < 100 && root.tbProbeLimit > 4) root.tbProbeLimit = 4;
}

// The stop rules after a finished iteration; true to stop.
bool iterationSaysStop(int depth, int score, int drop) {
  SearchBlock& b = rootBlock;
  DecisiveState& d = decisiveState;
  RootState& root = d.root;
  if (!hasTimeControl() || analyzing.load(std::memory_order_relaxed) || multiPV > 1) return false;
  const bool pondering = timeState.pondering != 0;
  const int used = msSince(timeState.moveStartMs) / 10 + d.budget.elapsedOffset;
  const int64_t target = d.budget.targetTime;
  auto fraction = [&](int k) { return int64_t(k) * target / 8; };

  root.rootStable = root.rootStable && !root.rootFailHigh;
  if (drop <= SCORE_DROP) {
    root.rootStable = 0;
  } else if (!pondering) {
    if (used > target || (used > fraction(7) && !root.rootFailHigh) ||
        (used > fraction(6) && !root.rootFailHigh && !root.rootFailHighPrev) || (used > fraction(4) && root.rootStable))
      return true;
  }
  if (depth >= 3 * ONE_PLY && std::abs(score) > MATE_BOUND) return true;
  if (root.rootLegalCount == 1 && depth >= 3 * ONE_PLY && !pondering) return true;
  if (root.recaptureSquare >= 0) {
    if (b.pvLength[0] == 0 || moveTo(b.pv[0][0]) != root.recaptureSquare) {
      root.recaptureSquare = -1;
    } else if (!pondering && depth >= 6 * ONE_PLY && (!(engineFlags & FLAG_PONDER) || b.pvLength[0] > 1)) {
      return true;
    }
  }
  if (root.lowClock && depth >= 1 && !pondering) {
    if (root.tbProbeLimit == TB_DRAW_ROOT) return true;
    const int64_t own = timeState.clocks[b.sideToMove], opponent = timeState.clocks[b.otherSide];
    const int lag = std::min(d.budget.lagAverage, 10);
    if (own < opponent && depth >= 6 * ONE_PLY && (score >= scoreHistory[0] - 25 || own < lag * 50)) return true;
  }
  return false;
}

void finishSearch() {
  searching = 0;
  rootBlock.nodeCount = decisiveState.searchNodes & 0x7fffffff;
}

// A stop while an iteration runs: the interrupted iteration's result when one
// of its root moves finished, else the last completed iteration's. A stopped
// ponder search (a ponder miss) keeps its line too, so that the interface
// still gets its best move, but not its score: that belongs to a position the
// game may not reach, and the history keeps what it held before.
void abortEnding(int depth) {
  SearchBlock& b = rootBlock;
  DecisiveState& d = decisiveState;
  while (b.ply > 0) unmakeMove(b);
  stopSearchThreads();
  const bool iterationHasMove = d.root.bestScore > -MATE_SCORE;
  if (!iterationHasMove) b.pvLength[0] = copyMoveList(b.pv[0], d.savedPv, DECISIVE_SAVED_PV_SIZE);
  if (timeState.pondering) {
    scoreHistory[0] = d.root.ponderStartScore;
  } else if (!iterationHasMove) {
    scoreHistory[0] = d.lastIterationScore;
  } else {
    scoreHistory[0] = d.root.bestScore;
    if (abortCode.load(std::memory_order_relaxed) == ABORT_MOVE_NOW && depth < 5 * ONE_PLY)
      printPvLineDecisive(depth, d.root.bestScore);
  }
  finishSearch();
}

// A ponder search or an analysis that has finished waits for its end here.
// True when the wait ended by an abort.
bool waitForSearchEnd() {
  while (timeState.pondering || analyzing.load(std::memory_order_relaxed)) {
    if (pendingCommand == CMD_QUIT) return false;
    pollInput(1);
    if (checkTimeAndInputDecisive()) return true;
  }
  return false;
}

}  // namespace

void runSearchDecisive() {
  SearchBlock& b = rootBlock;
  DecisiveState& d = decisiveState;
  RootState& root = d.root;
  prepareSearch();

  int score = d.lastIterationScore;
  // The first iteration always runs; the limit is compared in plies.
  for (root.iterationDepth = ONE_PLY;
       root.iterationDepth / ONE_PLY <= timeState.maxDepth || root.iterationDepth == ONE_PLY;
       root.iterationDepth += ONE_PLY) {
    const int depth = root.iterationDepth;
    selDepthDecisive.store(depth, std::memory_order_relaxed);
    root.rootFailHighPrev = root.rootFailHigh;
    root.rootTerminal = 0;
    root.bestScore = -MATE_SCORE;
    root.rootFailHigh = 0;
    root.tbProbeCount = 0;

    const int result = searchRootDecisive(depth);
    if (stopped()) {
      abortEnding(depth);
      return;
    }
    score = result;
    if (root.rootTerminal) break;

    const int32_t elapsed = msSince(d.budget.searchStartMs);
    if (elapsed > POLL_RESIZE_AFTER_MS) updatePollIntervalsDecisive(elapsed);
    const int length = std::min(b.pvLength[0], PV_ROW_LENGTH - 1);
    b.pv[0][length] = 0;
    copyMoveList(d.savedPv, b.pv[0], DECISIVE_SAVED_PV_SIZE);
    const int drop = score - d.lastIterationScore;
    d.lastIterationScore = score;
    if (depth <= 9 && multiPV <= 1) printPvLineDecisive(depth, score);
    if (iterationSaysStop(depth, score, drop)) break;
  }

  // Normal ending.
  stopSearchThreads();
  if (waitForSearchEnd()) {
    abortEnding(root.iterationDepth);
    return;
  }
  scoreHistory[0] = score;
  finishSearch();
}
