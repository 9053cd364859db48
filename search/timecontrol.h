#pragma once
// Time allocation and the polling of clock and input during a search. Game
// clocks and budgets are in centiseconds, the engine clock in milliseconds.
// Only the main thread computes budgets and runs the time check.
#include <cstdint>

// The clocks, limits and budget of the normal search, on the main thread. A
// fresh record is the engine before any protocol has set a time control.
struct TimeState {
  // Per game: the clocks, which the protocol handlers report and the game loop charges.
  int clocks[2] = {0, 0};         // remaining time of white and black
  int lagEstimate = 20;           // per-move communication lag, measured by the handlers

  // The limits, set by the protocol handlers and the game loop; they outlive games.
  int baseTime = 0;               // time per control, 0 = none
  int increment = 0;              // added per move
  int movesPerControl = 0;        // 0 = the whole game
  // Hard limit of the move, 0 = untimed; a handler's non-zero value marks a
  // timed move, and the budget replaces it.
  int moveTime = 0;
  int maxDepth = 60;              // depth limit in plies

  // Per move: set by the game loop and the handlers.
  uint32_t moveStartMs = 0;       // engine clock when thinking on the move began
  int pondering = 0;              // 1 while a ponder search runs

  // Per search: the budget, set at the search start and again by a ponder hit.
  int targetTime = 0;             // planned time of the move
  int timeReserve = 0;            // what must remain on the engine's clock
  int elapsedOffset = 0;          // added to the measured thinking time: 0 at a search start, set by a ponder hit
  uint32_t searchStartMs = 0;     // moveStartMs when the search started

  // Carried from search to search.
  int lagAverage = 0;             // running average of lagEstimate, over lagSum / lagCount
  int lagSum = 0;
  int lagCount = 0;
  uint32_t pollNodeMask = 0xffff; // a main-thread node polls when (its block's nodeCount & pollNodeMask) == 0
  int tbPollInterval = 10;        // and at every tbPollInterval-th tablebase probe
  int ponderSearchBalance = 0;    // easy-recapture reference of a ponder search; a ponder hit makes it current
  int ponderSearchPly = 0;
};
extern TimeState timeState;

// The decisive search's own budget and polling, the twins of the fields of
// timeState: it plans with other rules and keeps its own lag average and poll
// intervals. Main thread only; the decisive search state holds the instance.
struct SearchBudget {
  // Per search: set at the search start and again by a ponder hit.
  int targetTime = 0;
  int timeReserve = 0;
  int elapsedOffset = 0;
  uint32_t searchStartMs = 0;
  uint32_t pollNodeMask = 0xffff;
  int tbPollInterval = 10;

  // Carried from search to search.
  int lagAverage = 0;
  int lagSum = 0;
  int lagCount = 0;
  int ponderSearchBalance = 0;    // easy-recapture reference of a ponder search
  int ponderSearchPly = 0;
};

// Restarts both clocks from baseTime and the lag estimate from its default,
// and ends pondering. Runs at every new game (startNewGame).
void resetTimeStateForNewGame();

// The clock the search measures its time with: the engine clock (readClockMs)
// unless another was handed in. Tests hand in a clock they move themselves,
// so that no result depends on the speed of the machine; nullptr gives the
// engine clock back.
using SearchClock = uint32_t (*)();
void setSearchClock(SearchClock clock);
uint32_t searchClockMs();

// Milliseconds of the search clock since startMs, never below 0. The 32-bit
// clock is differenced as a signed count, so neither its wrap nor a start
// ahead of the clock turns into a huge time.
int32_t msSince(uint32_t startMs);

// Whether a time control is set (base time, moves per control or an
// increment), as opposed to a fixed time per move or an untimed search.
bool hasTimeControl();
// The moveTime a protocol handler writes once it has set a time control: a
// mark, never 0 (a 0 would make the move untimed), from which the search
// computes its real budget. 0 when no time control is set.
int timedMoveMark();

// Adds lagEstimate (when positive) to the running lag average; every 16
// searches the sum restarts from the average. Called at each search start;
// each search family keeps its own average.
void updateLagAverage();
void updateLagAverageDecisive();

// Sets targetTime, moveTime (the hard limit) and timeReserve from the clocks
// for the side to move at rootBlock's root. Without a time control,
// targetTime is simply moveTime.
void allocateTimeNormal();
// The same for the decisive search, into its own budget: it keeps more off
// the clock and lets the hard limit reach six planned times instead of four.
void allocateTimeDecisive();

// The poll intervals of the first search of a game.
void resetPollIntervals();
// Resizes pollNodeMask and tbPollInterval to the measured node and hit rates,
// so that the main thread polls about every 25 to 100 ms of its own nodes.
// elapsedMs is the time since the search start; nothing changes unless it is
// above 100.
void updatePollIntervals(int32_t elapsedMs);
// The same over the decisive search's counters and budget.
void updatePollIntervalsDecisive(int32_t elapsedMs);

// Whether the time check takes input lines; it does unless told otherwise.
// The benchmark turns it off for its searches, so that they run to their
// depth limits: what arrives meanwhile waits in the input buffer, in order,
// until the benchmark has ended. Main thread only.
void setSearchTakesInput(bool takes);

// The periodic check of the searching main thread, from the first iteration
// on. It dispatches every complete input line waiting, in order, while
// abortCode is 0 (unless the search takes no input), turns a ponder hit into
// a timed search or a stop, notices the end of the hard limit (and, from the
// seventh half-ply iteration on, a clock below its reserve), and turns any
// abort into stop flags on rootBlock and every split block below it. Returns
// 1 when it has stopped the search, 0 when the search goes on. A finished
// search waiting at its end (stop flags already set) leaves its wait on 1:
// pondering still set then means the ponder search was stopped; 0 with
// pondering cleared means a ponder hit that continues.
int checkTimeAndInputNormal();
// The same check over the decisive search's state: its iteration, budget,
// fail highs and reprinted line; its ponder hit weighs the best score of the
// running iteration, or the last iteration's while none has one yet.
int checkTimeAndInputDecisive();
