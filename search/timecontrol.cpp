// Time allocation and in-search polling.
#include "search/timecontrol.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "board/position.h"
#include "frontend/clock.h"
#include "frontend/dispatch.h"
#include "frontend/input.h"
#include "frontend/settings.h"
#include "search/decisive.h"
#include "search/decisive_output.h"
#include "search/output.h"
#include "search/search.h"
#include "search/smp.h"

TimeState timeState;

// The engine clock, or the one a test handed in.
static SearchClock searchClock = readClockMs;
// Off only while the benchmark searches.
static bool searchTakesInput = true;

namespace {

constexpr int MIN_USABLE_TIME = 20;        // what a short clock may still use for a move, when it holds it
constexpr int CLOCK_LAG_MARGIN = 5;        // kept on the clock beyond the interface's measured lag
constexpr int MIN_TARGET_TIME = 5;
constexpr int SUDDEN_DEATH_RESERVE = 200;
constexpr int SUDDEN_DEATH_MOVES = 40;     // a sudden-death game is planned as this many moves
constexpr int LAG_AVERAGE_WINDOW = 16;
constexpr int FIRST_RESERVE_DEPTH = 7;     // the reserve stops no search before three plies are done
constexpr int32_t POLL_RECOMPUTE_MS = 100;
constexpr uint32_t MIN_POLL_NODE_MASK = 7;

// The root of the running search: the main thread searches on rootBlock
// itself, and every move or null move made since the root flips the side.
int rootSide() { return rootBlock.sideToMove ^ (rootBlock.ply & 1); }
int rootGamePly() { return rootBlock.gamePly - rootBlock.ply; }

int32_t csSince(uint32_t startMs) { return msSince(startMs) / 10; }

// Moves left to the time control. UCI says how many ("movestogo"); in xboard
// the engine counts its own moves of the game.
int64_t movesToControl() {
  const int64_t m = timeState.movesPerControl;
  if (engineFlags & FLAG_UCI) return m;
  const int64_t ply = rootGamePly();
  const int64_t played = (rootSide() == WHITE && (ply & 1)) ? (ply + 1) / 2 : ply / 2;
  return m - played % m;
}

// The budget of a timed move: the hard limit never beyond what the clock
// holds, the plan never beyond the hard limit. A budget of 0 would read as an
// untimed move, so a timed move keeps at least 1.
void setBudget(int& targetTime, int64_t target, int64_t hardLimit, int64_t holds) {
  hardLimit = std::min(hardLimit, holds);
  target = std::min(target, hardLimit);
  targetTime = int(std::clamp<int64_t>(target, 1, std::numeric_limits<int32_t>::max()));
  timeState.moveTime = int(std::clamp<int64_t>(hardLimit, 1, std::numeric_limits<int32_t>::max()));
}

// How a search family plans its move: what it keeps off the engine's clock
// before anything is planned, and how many planned times the hard limit may
// reach. The decisive search keeps more in hand and may run further over its
// plan: the mate it is about to prove is worth the time.
struct BudgetRule {
  int clockSafety;
  int hardLimitFactor;
};
constexpr BudgetRule NORMAL_BUDGET = {100, 4};
constexpr BudgetRule DECISIVE_BUDGET = {300, 6};

// Sets targetTime, moveTime and timeReserve of one family from the clocks.
void allocateTime(BudgetRule rule, int lagAverage, int& targetTime, int& timeReserve) {
  // Step 1: a fixed time per move, or untimed.
  if (!hasTimeControl()) {
    targetTime = timeState.moveTime;
    return;
  }
  // Products below are taken in 64 bits: the clocks come from the interface.
  const int side = rootSide();
  const int64_t own = timeState.clocks[side];
  const int64_t opponent = timeState.clocks[side ^ 1];
  // What this move may use at the most: the clock less the interface's lag
  // and a little for the time check, which looks only every few thousand nodes.
  const int64_t holds = own - lagAverage - CLOCK_LAG_MARGIN;
  int64_t usable = own - rule.clockSafety;
  if (usable < MIN_USABLE_TIME) usable = std::min<int64_t>(MIN_USABLE_TIME, holds);
  int64_t target;

  if (timeState.movesPerControl > 0) {
    const int64_t movesLeft = movesToControl();
    const int64_t reserve = int64_t(lagAverage) * movesLeft;
    timeReserve = int(std::min<int64_t>(reserve, std::numeric_limits<int32_t>::max()));
    // The lag of the remaining moves would eat the clock: move almost at
    // once, each move with an even share at most of what the lag leaves.
    if (reserve > usable - MIN_TARGET_TIME * movesLeft) {
      const int64_t share = std::min<int64_t>((own - reserve - CLOCK_LAG_MARGIN) / movesLeft, MIN_TARGET_TIME);
      setBudget(targetTime, share, share, holds);
      return;
    }
    usable -= reserve;
    const int64_t perMove = timeState.baseTime / timeState.movesPerControl;
    target = std::min(usable / movesLeft, 2 * perMove);
    // The last move of the control may use all that is left; the increment
    // arrives only after it.
    if (movesLeft == 1) {
      setBudget(targetTime, target, usable, holds);
      return;
    }
    target += timeState.increment;
    // Ahead on the clock and short of the average: think less still.
    if (movesLeft >= 2 && opponent > usable && timeState.increment <= 100) {
      if (target < perMove / 2)
        target /= 2;
      else if (target < 3 * perMove / 4)
        target = 3 * target / 4;
    }
  } else {
    timeReserve = SUDDEN_DEATH_RESERVE;
    target = std::max<int64_t>(usable / SUDDEN_DEATH_MOVES + timeState.increment, MIN_TARGET_TIME);
    if (timeState.increment == 0) {
      // With less time than the opponent, plan in proportion; a worse score
      // (k above 8) makes that cut rarer, so the engine thinks longer. A
      // clock with nothing usable left has no proportion to take.
      int64_t k = 8;
      if (scoreHistory[0] < -20) k = 8 - scoreHistory[0] / 20;
      if (usable > 0 && opponent > k * usable / 8) {
        const float share = float(usable) / float(opponent) * float(target);
        target = std::max<int64_t>(int64_t(std::trunc(share)), MIN_TARGET_TIME);
      }
    }
  }

  int64_t hardLimit = std::min(usable / 3 + target, rule.hardLimitFactor * target);
  const int64_t cap = timeState.increment <= 0 ? usable / 2 : usable;
  if (hardLimit > cap) hardLimit = cap;
  setBudget(targetTime, target, hardLimit, holds);
}

void updateLagAverage(int& sum, int& count, int& average) {
  if (timeState.lagEstimate <= 0) return;
  sum += timeState.lagEstimate;
  count++;
  average = sum / count;
  if (count == LAG_AVERAGE_WINDOW) {
    sum = average;
    count = 1;
  }
}

// The poll intervals of one family from its node and hit counts.
void updatePollIntervals(int32_t elapsedMs, uint64_t nodes, uint32_t hits, uint32_t& pollNodeMask,
                         int& tbPollInterval) {
  if (elapsedMs <= POLL_RECOMPUTE_MS) return;
  // Faster time controls poll more often: every 25, 50 or 100 ms of nodes.
  double factor = 100.0;
  uint64_t multiplier = 200;
  if (timeState.movesPerControl <= 0) {
    if (timeState.moveTime < 100) {
      factor = 25.0;
      multiplier = 75;
    } else if (timeState.moveTime < 200) {
      factor = 50.0;
      multiplier = 100;
    }
  }
  const double rate = std::trunc(double(nodes) * factor / std::max(maxThreads, 1) / elapsedMs);
  uint32_t mask = MIN_POLL_NODE_MASK;
  while (mask < std::numeric_limits<uint32_t>::max() && double(uint64_t(mask) * 2 + 1) <= rate)
    mask = mask * 2 + 1;
  pollNodeMask = mask;
  const uint64_t interval = uint64_t(hits) * multiplier / uint64_t(elapsedMs);
  tbPollInterval = int(std::clamp<uint64_t>(interval, 1, std::numeric_limits<int32_t>::max()));
}

// What the time check reads and writes of one search family: its root
// bookkeeping, its budget, and how its ponder hit weighs and reprints.
struct SearchFamily {
  RootState& root;
  int& targetTime;
  int& timeReserve;
  int& elapsedOffset;
  uint32_t searchStartMs;
  int ponderSearchBalance;     // the easy-recapture reference of the ponder search
  int ponderSearchPly;
  int ponderHitScore;          // the root score a ponder hit weighs
  void (*allocateTime)();
  void (*reprintPvLine)();
};

SearchFamily normalFamily() {
  return {rootState,
          timeState.targetTime,
          timeState.timeReserve,
          timeState.elapsedOffset,
          timeState.searchStartMs,
          timeState.ponderSearchBalance,
          timeState.ponderSearchPly,
          rootState.bestScore,
          allocateTimeNormal,
          [] { printPvLineNormal(0, 0); }};
}

SearchFamily decisiveFamily() {
  DecisiveState& d = decisiveState;
  SearchBudget& budget = d.budget;
  // Before a root move of the iteration has its score, the last iteration's counts.
  const int score = d.root.bestScore > -MATE_SCORE ? d.root.bestScore : d.lastIterationScore;
  return {d.root,
          budget.targetTime,
          budget.timeReserve,
          budget.elapsedOffset,
          budget.searchStartMs,
          budget.ponderSearchBalance,
          budget.ponderSearchPly,
          score,
          allocateTimeDecisive,
          [] { printPvLineDecisive(0, 0); }};
}

// Every complete line waiting, in order, until one of them asks the search to
// stop: a "stop" behind a queue of lines is seen at once. Lines after the
// stop wait until the search has ended.
void dispatchWaitingLines() {
  while (abortCode.load() == ABORT_NONE) {
    char* line = getInputLine();
    if (!line) return;
    debugLog("(%lu) < %s\n", (unsigned long)readClockMs(), line);
    dispatchCommand(line);
  }
}

// A ponder hit: the ponder search becomes the timed search of the engine's own
// move. Returns 1 when it goes on, 0 when it must stop and play at once.
int takePonderHit(const SearchFamily& f) {
  f.reprintPvLine();
  timeState.moveStartMs = searchClockMs();
  if (timeState.moveTime != 0) {
    f.allocateTime();
    // A quiet, unchanged score: the time spent pondering counts as thinking time.
    const int score = f.ponderHitScore;
    if (score >= -99 && score <= 199 && score > scoreHistory[0] - 15) f.elapsedOffset = csSince(f.searchStartMs);
  }
  timeState.pondering = 0;
  RootState& root = f.root;
  root.lastSearchBalance = f.ponderSearchBalance;
  root.lastSearchPly = f.ponderSearchPly;
  if (moveTo(rootBlock.pv[0][0]) != root.recaptureSquare &&
      (f.elapsedOffset <= f.targetTime || root.rootFailHigh || root.rootFailHighPrev))
    return 1;
  if (rootBlock.pvLength[0] < 2 || root.rootMoveNumber != 1) return 1;
  return 0;
}

// The periodic check of either search family.
int checkTimeAndInput(const SearchFamily& f) {
  // Hard limit, looked at in every iteration: a first iteration can take
  // millions of nodes. A ponder search never stops on time. A clock that has
  // sunk below its reserve stops the search, but only once three plies are
  // searched: below the reserve the engine plays every move, and an unsearched
  // move would lose the game faster than the clock. The hard limit itself
  // never exceeds what the clock holds.
  int32_t used = 0, limit = 0;
  if (timeState.moveTime != 0 && !timeState.pondering) {
    const int32_t spent = csSince(timeState.moveStartMs);
    used = spent + f.elapsedOffset;
    limit = timeState.moveTime;
    if (f.root.iterationDepth >= FIRST_RESERVE_DEPTH && hasTimeControl() &&
        int64_t(timeState.clocks[rootSide()]) - spent < f.timeReserve)
      limit = 0;
  }

  // A ponder hit that goes on takes the lines that waited behind it too.
  for (;;) {
    if (searchTakesInput) dispatchWaitingLines();
    if (abortCode.load() != ABORT_PONDERHIT) break;
    if (!takePonderHit(f)) {
      abortCode.store(ABORT_MOVE_NOW);
      break;
    }
    abortCode.store(ABORT_NONE);
  }
  if (abortCode.load() == ABORT_NONE) {
    if (used <= limit) return 0;
    abortCode.store(ABORT_MOVE_NOW);
  }

  // Every thread of the search stops through the stop flags of the root block
  // and of the split blocks below it. A search that has already finished and
  // waits at its end has them set already; the result tells its wait to end.
  stopSplitTree(rootBlock);
  return 1;
}

}  // namespace

void setSearchClock(SearchClock clock) { searchClock = clock ? clock : readClockMs; }

void setSearchTakesInput(bool takes) { searchTakesInput = takes; }

uint32_t searchClockMs() { return searchClock(); }

int32_t msSince(uint32_t startMs) { return std::max<int32_t>(int32_t(searchClockMs() - startMs), 0); }

bool hasTimeControl() { return timeState.movesPerControl != 0 || timeState.baseTime != 0 || timeState.increment != 0; }

int timedMoveMark() {
  if (!hasTimeControl()) return 0;
  // Twice the time per move of the control, or the base time.
  const int64_t mark =
      timeState.movesPerControl > 0 ? int64_t(timeState.baseTime / timeState.movesPerControl) * 2 : timeState.baseTime;
  return int(std::clamp<int64_t>(mark, 1, std::numeric_limits<int32_t>::max()));
}

void updateLagAverage() { updateLagAverage(timeState.lagSum, timeState.lagCount, timeState.lagAverage); }

void updateLagAverageDecisive() {
  SearchBudget& budget = decisiveState.budget;
  updateLagAverage(budget.lagSum, budget.lagCount, budget.lagAverage);
}

void allocateTimeNormal() {
  allocateTime(NORMAL_BUDGET, timeState.lagAverage, timeState.targetTime, timeState.timeReserve);
}

void allocateTimeDecisive() {
  SearchBudget& budget = decisiveState.budget;
  allocateTime(DECISIVE_BUDGET, budget.lagAverage, budget.targetTime, budget.timeReserve);
}

void resetTimeStateForNewGame() {
  const TimeState fresh;
  timeState.clocks[WHITE] = timeState.clocks[BLACK] = timeState.baseTime;
  timeState.lagEstimate = fresh.lagEstimate;
  timeState.pondering = fresh.pondering;
}

void resetPollIntervals() {
  const TimeState fresh;
  timeState.pollNodeMask = fresh.pollNodeMask;
  timeState.tbPollInterval = fresh.tbPollInterval;
}

void updatePollIntervals(int32_t elapsedMs) {
  updatePollIntervals(elapsedMs, searchNodes, tbHits.load(std::memory_order_relaxed), timeState.pollNodeMask,
                      timeState.tbPollInterval);
}

void updatePollIntervalsDecisive(int32_t elapsedMs) {
  SearchBudget& budget = decisiveState.budget;
  updatePollIntervals(elapsedMs, decisiveState.searchNodes, tbHitsDecisive.load(std::memory_order_relaxed),
                      budget.pollNodeMask, budget.tbPollInterval);
}

int checkTimeAndInputNormal() { return checkTimeAndInput(normalFamily()); }

int checkTimeAndInputDecisive() { return checkTimeAndInput(decisiveFamily()); }
