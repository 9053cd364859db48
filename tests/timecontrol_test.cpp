// Time budgets, the lag average, the poll intervals and the time-and-input
// check of the normal search: when it reads input, when it stops the search,
// and what a ponder hit does.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "frontend/clock.h"
#include "frontend/init.h"
#include "frontend/input.h"
#include "frontend/settings.h"
#include "search/output.h"
#include "search/search.h"
#include "search/timecontrol.h"
#include "search/tt.h"
#include "tests/engine_start.h"
#include "tests/move_helpers.h"

namespace {

const char* const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const char* const BLACK_TO_MOVE = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1";

// Fresh time and root records, at rest: an untimed search of the start
// position in the eighth half-ply iteration, the first root move searched.
class TimeControl : public ::testing::Test {
 protected:
  void SetUp() override {
    setUpFen(START);
    timeState = TimeState{};
    timeState.moveStartMs = timeState.searchStartMs = readClockMs();
    rootState = RootState{};
    rootState.iterationDepth = 8;
    rootState.rootMoveNumber = 1;
    scoreHistory[0] = 0;
    rootBlock.pvLength[0] = 0;
    abortCode.store(ABORT_NONE);
    analyzing.store(0);
    rootBlock.stopFlag.store(0);
    maxThreads = 1;
  }
  // The budget of white, to move, under the control; black's clock at 60 s.
  static void allocateFor(int moves, int base, int inc, int lag, int own) {
    timeState.movesPerControl = moves;
    timeState.baseTime = base;
    timeState.increment = inc;
    timeState.lagAverage = lag;
    timeState.clocks[WHITE] = own;
    timeState.clocks[BLACK] = 6000;
    timeState.moveTime = 1;   // the handlers' mark of a timed move
    allocateTimeNormal();
  }
  void TearDown() override {
    engineFlags = FLAG_XBOARD | FLAG_POST;
    abortCode.store(ABORT_NONE);
    rootBlock.stopFlag.store(1);
    analyzing.store(0);
    timeState.pondering = 0;
  }
};

struct BudgetCase {
  const char* name;
  uint32_t protocol;   // FLAG_UCI or FLAG_XBOARD
  const char* fen;
  int gamePly;
  int moves, base, inc, lag, own, opponent, lastScore;
  int target, hardLimit, reserve;
};

TEST_F(TimeControl, BudgetsFollowTheClocks) {
  const BudgetCase cases[] = {
      // Sudden death: usable 5900, 147 planned, cut to 5900 / 6000 of it.
      {"sudden death", FLAG_UCI, START, 0, 0, 6000, 0, 20, 6000, 6000, 0, 144, 576, 200},
      // A worse score lets the opponent's extra time count for less.
      {"losing score", FLAG_UCI, START, 0, 0, 6000, 0, 20, 6000, 6000, -100, 147, 588, 200},
      // With an increment the hard limit may use all of the usable time.
      {"increment", FLAG_UCI, START, 0, 0, 6000, 300, 20, 6000, 12000, 0, 447, 1788, 200},
      {"fifty centiseconds", FLAG_UCI, START, 0, 0, 6000, 0, 20, 50, 6000, 0, 5, 10, 200},
      // 40 to go: a reserve of 20 per move, 727 planned, not reduced.
      {"forty to go", FLAG_UCI, START, 0, 40, 30000, 0, 20, 30000, 30000, 0, 727, 2908, 800},
      // Far behind the opponent: 127 is below half of 750, so it is halved.
      {"behind on the clock", FLAG_UCI, START, 0, 40, 30000, 0, 20, 6000, 30000, 0, 63, 252, 800},
      // The last move of the control takes what is left, without the increment.
      {"one to go", FLAG_UCI, START, 0, 1, 30000, 500, 20, 30000, 30000, 0, 29880, 29880, 20},
      // The lag of 40 moves would eat the clock: move at once, with a share
      // of what the lag leaves: (1000 - 800 - 5) / 40.
      {"lag eats the clock", FLAG_UCI, START, 0, 40, 30000, 0, 20, 1000, 30000, 0, 4, 4, 800},
      // xboard counts the engine's own moves: 10 played, 30 to go.
      {"xboard white", FLAG_XBOARD, START, 20, 40, 30000, 0, 20, 30000, 30000, 0, 976, 3904, 600},
      {"xboard black", FLAG_XBOARD, BLACK_TO_MOVE, 21, 40, 30000, 0, 20, 30000, 30000, 0, 976, 3904, 600},
      // White on an odd ply (a game set up with black to move): 11 played.
      {"xboard white, odd ply", FLAG_XBOARD, START, 21, 40, 30000, 0, 20, 30000, 30000, 0, 1011, 4044, 580},
  };
  for (const BudgetCase& c : cases) {
    SCOPED_TRACE(c.name);
    setUpFen(c.fen);
    rootBlock.gamePly = c.gamePly;
    engineFlags = c.protocol | FLAG_POST;
    timeState.movesPerControl = c.moves;
    timeState.baseTime = c.base;
    timeState.increment = c.inc;
    timeState.lagAverage = c.lag;
    const int side = rootBlock.sideToMove;
    timeState.clocks[side] = c.own;
    timeState.clocks[side ^ 1] = c.opponent;
    scoreHistory[0] = c.lastScore;
    timeState.moveTime = c.base;   // the handlers' mark of a timed move
    allocateTimeNormal();
    EXPECT_EQ(timeState.targetTime, c.target);
    EXPECT_EQ(timeState.moveTime, c.hardLimit);
    EXPECT_EQ(timeState.timeReserve, c.reserve);
  }
}

TEST_F(TimeControl, FixedOrNoTimePerMoveIsTakenAsItIs) {
  for (int fixed : {0, 300}) {
    timeState.moveTime = fixed;
    allocateTimeNormal();
    EXPECT_EQ(timeState.targetTime, fixed);
    EXPECT_EQ(timeState.moveTime, fixed);
  }
}

TEST_F(TimeControl, SpentClockGetsSmallPositiveBudget) {
  struct Case {
    int moves, base, lag, own;
  };
  const Case cases[] = {
      {0, 6000, 20, 0}, {0, 6000, 20, -500}, {0, 6000, 20, -2000000000},
      {40, 30000, 20, 0}, {40, 30000, 20, -700}, {40, 30000, 0, -700},
      // Less base time than moves: an average of 0 per move must not turn
      // into the untimed hard limit 0.
      {2, 1, 0, 1},
  };
  engineFlags = FLAG_UCI | FLAG_POST;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.moves << " moves, clock " << c.own << ", lag " << c.lag);
    allocateFor(c.moves, c.base, 0, c.lag, c.own);
    EXPECT_GE(timeState.targetTime, 1);
    EXPECT_GE(timeState.moveTime, 1);
    EXPECT_LE(timeState.targetTime, 20);
    EXPECT_LE(timeState.moveTime, 20);
  }
}

// Whatever the control, the plan never uses more than the clock holds less
// the interface's lag: an increment larger than the clock, a clock below the
// usable-time floor, the last moves of a short repeating control.
TEST_F(TimeControl, PlanStaysInsideTheClock) {
  struct Case {
    int moves, base, inc, lag, own;
  };
  const Case cases[] = {
      {0, 0, 500, 1, 500},   {0, 0, 500, 20, 30},  {0, 100, 1, 1, 30},   {0, 6000, 0, 2, 25},
      {0, 6000, 0, 0, 8},    {0, 6000, 200, 30, 60}, {40, 200, 0, 2, 12},  {40, 200, 0, 1, 3},
      {40, 200, 0, 2, 40},   {40, 30000, 0, 20, 110}, {40, 200, 100, 2, 60}, {1, 200, 0, 3, 15},
  };
  engineFlags = FLAG_UCI | FLAG_POST;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.moves << " moves, base " << c.base << ", increment " << c.inc << ", lag "
                                    << c.lag << ", clock " << c.own);
    allocateFor(c.moves, c.base, c.inc, c.lag, c.own);
    EXPECT_GE(timeState.targetTime, 1);
    EXPECT_LE(timeState.targetTime, timeState.moveTime);
    EXPECT_TRUE(timeState.moveTime + c.lag < c.own || timeState.moveTime == 1) << timeState.moveTime;
  }
}

// Forty moves in two seconds, as xboard's "level 40 0:02 0" sets it: even
// when every move uses its whole hard limit and the interface adds its lag,
// the clock lasts to the end of the control.
TEST_F(TimeControl, ShortRepeatingControlLastsToItsEnd) {
  engineFlags = FLAG_XBOARD | FLAG_POST;
  timeState.movesPerControl = 40;
  timeState.baseTime = 200;
  for (int lag : {0, 1, 2, 3}) {
    SCOPED_TRACE(testing::Message() << "lag " << lag);
    timeState.lagAverage = lag;
    int clock = timeState.baseTime;
    for (int move = 0; move < timeState.movesPerControl; move++) {
      rootBlock.gamePly = 2 * move;   // white's moves
      timeState.clocks[WHITE] = clock;
      timeState.clocks[BLACK] = timeState.baseTime;
      timeState.moveTime = 1;
      allocateTimeNormal();
      clock -= timeState.moveTime + lag;
      ASSERT_GT(clock, 0) << "move " << move + 1;
    }
  }
}

TEST_F(TimeControl, LagAverageRestartsEverySixteenSearches) {
  timeState.lagEstimate = 0;   // no estimate: nothing counted
  updateLagAverage();
  EXPECT_EQ(timeState.lagCount, 0);
  timeState.lagEstimate = 10;
  updateLagAverage();
  timeState.lagEstimate = 21;
  updateLagAverage();
  EXPECT_EQ(timeState.lagAverage, 15);   // 31 / 2
  EXPECT_EQ(timeState.lagCount, 2);
  for (int i = 0; i < 14; i++) updateLagAverage();
  // 10 + 15 x 21 = 325 over 16 searches: the sum restarts as the average.
  EXPECT_EQ(timeState.lagAverage, 20);
  EXPECT_EQ(timeState.lagSum, 20);
  EXPECT_EQ(timeState.lagCount, 1);
  timeState.lagEstimate = 40;
  updateLagAverage();
  EXPECT_EQ(timeState.lagAverage, 30);
}

TEST_F(TimeControl, PollIntervalsFollowTheRates) {
  struct Case {
    const char* name;
    uint64_t nodes;
    int threads, moves, fixedTime;
    uint32_t hits;
    int32_t elapsedMs;
    uint32_t mask;
    int interval;
  };
  const Case cases[] = {
      {"moves per control", 1000000, 1, 40, 3000, 50, 1000, 65535, 10},
      {"untimed", 1000000, 1, 0, 0, 50, 1000, 16383, 3},
      {"fast moves", 1000000, 1, 0, 150, 50, 1000, 32767, 5},
      {"slow moves", 1000000, 1, 0, 500, 50, 1000, 65535, 10},
      {"four threads", 1000000, 4, 40, 3000, 50, 1000, 16383, 10},
      {"exactly a mask", 655350, 1, 40, 3000, 0, 1000, 65535, 1},
      {"just below it", 655340, 1, 40, 3000, 0, 1000, 32767, 1},
      {"crawling", 10, 1, 40, 3000, 0, 1000, 7, 1},
      {"beyond 32 bits", 1000000000000000ULL, 1, 40, 3000, 4000000000u, 101, 0xffffffffu, 2147483647},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    searchNodes = c.nodes;
    maxThreads = c.threads;
    timeState.movesPerControl = c.moves;
    timeState.moveTime = c.fixedTime;
    tbHits.store(c.hits);
    updatePollIntervals(c.elapsedMs);
    EXPECT_EQ(timeState.pollNodeMask, c.mask);
    EXPECT_EQ(timeState.tbPollInterval, c.interval);
  }
  // Not yet 100 ms: too early to measure, the intervals stay.
  searchNodes = 10;
  updatePollIntervals(100);
  EXPECT_EQ(timeState.pollNodeMask, 0xffffffffu);
  resetPollIntervals();
  EXPECT_EQ(timeState.pollNodeMask, 0xffffu);
  EXPECT_EQ(timeState.tbPollInterval, 10);
  tbHits.store(0);
  searchNodes = 0;
}

struct CheckCase {
  const char* name;
  int depth;
  int abort;
  int ponder;
  int fixedTime, base, ownClock, reserve;
  int32_t startedMsAgo;   // negative: the start lies ahead of the engine clock
  int finished;           // the search has ended and waits (stop flags set)
  int result, abortAfter, stopAfter;
};

TEST_F(TimeControl, CheckStopsOnAbortsAndOnTime) {
  const CheckCase cases[] = {
      {"nothing pending", 8, ABORT_NONE, 0, 0, 0, 0, 0, 0, 0, 0, ABORT_NONE, 0},
      {"stop", 8, ABORT_STOP, 0, 0, 0, 0, 0, 0, 0, 1, ABORT_STOP, 1},
      {"move now", 8, ABORT_MOVE_NOW, 0, 0, 0, 0, 0, 0, 0, 1, ABORT_MOVE_NOW, 1},
      // The hard limit counts from the first iteration on; a clock below its
      // reserve only once three plies are searched.
      {"stop in the first iterations", 2, ABORT_STOP, 0, 0, 0, 0, 0, 0, 0, 1, ABORT_STOP, 1},
      {"time up in the first iterations", 2, ABORT_NONE, 0, 50, 0, 0, 0, 2000, 0, 1, ABORT_MOVE_NOW, 1},
      {"clock below reserve in the first iterations", 6, ABORT_NONE, 0, 5000, 6000, 150, 200, 100, 0, 0, ABORT_NONE, 0},
      {"within the hard limit", 8, ABORT_NONE, 0, 500, 0, 0, 0, 0, 0, 0, ABORT_NONE, 0},
      {"hard limit passed", 8, ABORT_NONE, 0, 50, 0, 0, 0, 2000, 0, 1, ABORT_MOVE_NOW, 1},
      {"ponder search ignores time", 8, ABORT_NONE, 1, 50, 0, 0, 0, 2000, 0, 0, ABORT_NONE, 0},
      // A clock that has fallen below its reserve stops the search, also
      // when it is spent or negative (no wrap into a huge clock).
      {"clock below reserve", 8, ABORT_NONE, 0, 5000, 6000, 150, 200, 100, 0, 1, ABORT_MOVE_NOW, 1},
      {"clock spent", 8, ABORT_NONE, 0, 5000, 6000, 0, 200, 100, 0, 1, ABORT_MOVE_NOW, 1},
      {"clock negative", 8, ABORT_NONE, 0, 5000, 6000, -300, 200, 100, 0, 1, ABORT_MOVE_NOW, 1},
      {"clock above reserve", 8, ABORT_NONE, 0, 5000, 6000, 6000, 200, 100, 0, 0, ABORT_NONE, 0},
      // A start ahead of the clock is no time spent, not four billion ms.
      {"start ahead of the clock", 8, ABORT_NONE, 0, 500, 6000, 6000, 200, -100000, 0, 0, ABORT_NONE, 0},
      // The end-of-search wait of an analysis or ponder search leaves on any
      // abort; without one it waits on.
      {"analysis waits on", 8, ABORT_NONE, 0, 0, 0, 0, 0, 0, 1, 0, ABORT_NONE, 1},
      {"analysis stopped while waiting", 2, ABORT_STOP, 0, 0, 0, 0, 0, 0, 1, 1, ABORT_STOP, 1},
      {"ponder search stopped while waiting", 8, ABORT_STOP, 1, 500, 6000, 6000, 200, 0, 1, 1, ABORT_STOP, 1},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    rootState.iterationDepth = c.depth;
    abortCode.store(c.abort);
    timeState.pondering = c.ponder;
    analyzing.store(c.finished && !c.ponder);
    timeState.moveTime = c.fixedTime;
    timeState.baseTime = c.base;
    timeState.clocks[WHITE] = c.ownClock;
    timeState.timeReserve = c.reserve;
    timeState.moveStartMs = readClockMs() - uint32_t(c.startedMsAgo);
    rootBlock.stopFlag.store(c.finished);
    EXPECT_EQ(checkTimeAndInputNormal(), c.result);
    EXPECT_EQ(abortCode.load(), c.abortAfter);
    EXPECT_EQ(rootBlock.stopFlag.load(), c.stopAfter);
    EXPECT_EQ(timeState.pondering, c.ponder);   // only a ponder hit ends pondering
  }
}

struct PonderHitCase {
  const char* name;
  int recapture;            // 1: the best move goes to the recapture square
  int pvMoves;
  int moveNumber;
  int ponderedMs;           // time since the ponder search began
  int score;
  int failHigh;
  int goesOn;
};

TEST_F(TimeControl, PonderHitContinuesOrPlaysAtOnce) {
  const PonderHitCase cases[] = {
      {"recapture found on the first move", 1, 2, 1, 0, 30, 0, 0},
      {"recapture, later root move", 1, 2, 2, 0, 30, 0, 1},
      {"recapture, one-move PV", 1, 1, 1, 0, 30, 0, 1},
      {"short ponder", 0, 2, 1, 0, 30, 0, 1},
      // Pondered longer than the new target: the pondering counts as thinking.
      {"long ponder", 0, 2, 1, 3000, 30, 0, 0},
      {"long ponder, fail high", 0, 2, 1, 3000, 30, 1, 1},
      // An unclear score does not count the pondering time.
      {"long ponder, big score", 0, 2, 1, 3000, 300, 0, 1},
  };
  const Move best = makeMoveWord(squareFromText("d1"), squareFromText("d8"));
  const Move reply = makeMoveWord(squareFromText("e8"), squareFromText("d8"));
  for (const PonderHitCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    engineFlags = FLAG_UCI;   // no FLAG_POST: the reprinted PV line stays silent
    timeState.pondering = 1;
    abortCode.store(ABORT_PONDERHIT);
    timeState.clocks[WHITE] = timeState.clocks[BLACK] = timeState.baseTime = timeState.moveTime = 6000;
    scoreHistory[0] = 20;
    rootState.bestScore = c.score;
    rootState.rootFailHigh = c.failHigh;
    timeState.searchStartMs = readClockMs() - uint32_t(c.ponderedMs);
    rootState.recaptureSquare = c.recapture ? squareFromText("d8") : -1;
    rootBlock.pv[0][0] = best;
    rootBlock.pv[0][1] = reply;
    rootBlock.pvLength[0] = c.pvMoves;
    rootState.rootMoveNumber = c.moveNumber;
    timeState.ponderSearchBalance = 300;
    timeState.ponderSearchPly = 41;

    EXPECT_EQ(checkTimeAndInputNormal(), c.goesOn ? 0 : 1);
    EXPECT_EQ(timeState.pondering, 0);
    EXPECT_EQ(abortCode.load(), c.goesOn ? ABORT_NONE : ABORT_MOVE_NOW);
    EXPECT_EQ(rootBlock.stopFlag.load(), c.goesOn ? 0 : 1);
    EXPECT_EQ(rootState.lastSearchBalance, 300);
    EXPECT_EQ(rootState.lastSearchPly, 41);
    // The ponder search became the timed search of the move: 6000 / 6000 sudden death.
    EXPECT_EQ(timeState.targetTime, 144);
    EXPECT_EQ(timeState.moveTime, 576);
    EXPECT_EQ(timeState.elapsedOffset >= 300, c.ponderedMs == 3000 && c.score == 30);
  }
}

TEST_F(TimeControl, PonderHitReprintsTheLastLine) {
  engineFlags = FLAG_XBOARD | FLAG_POST;
  rootBlock.pv[0][0] = makeMoveWord(squareFromText("e2"), squareFromText("e4"));
  rootBlock.pvLength[0] = 1;
  testing::internal::CaptureStdout();
  printPvLineNormal(2, 10);
  const std::string built = testing::internal::GetCapturedStdout();
  timeState.pondering = 1;
  abortCode.store(ABORT_PONDERHIT);
  testing::internal::CaptureStdout();
  checkTimeAndInputNormal();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), built);
  EXPECT_EQ(timeState.pondering, 0);
}

// Standard input is a redirected file: lines arrive only through the check.
// Each check takes every complete line waiting, in order, until one of them
// asks the search to stop; the lines after it wait for the search's end.
// startInput reads the redirected file afresh, also on a second run.
TEST_F(TimeControl, CheckDispatchesTheWaitingLinesUpToAStop) {
  startEngineWithTable(8);   // the handlers answer only an engine that has its tables
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::fputs("isready\ndebug on\nstop\nisready\n", file);
  std::fflush(file);
  std::rewind(file);
  const int savedInput = dup(STDIN_FILENO);
  ASSERT_GE(savedInput, 0);
  ASSERT_EQ(dup2(fileno(file), STDIN_FILENO), STDIN_FILENO);
  startInput();
  engineFlags = FLAG_UCI | FLAG_DEBUG | FLAG_FILE_INPUT;

  // What one check printed; the debug log names every line it dispatched.
  auto check = [] {
    testing::internal::CaptureStdout();
    checkTimeAndInputNormal();
    return testing::internal::GetCapturedStdout();
  };

  abortCode.store(ABORT_STOP);   // a pending abort: no line is taken
  EXPECT_EQ(check(), "");
  EXPECT_EQ(rootBlock.stopFlag.load(), 1);

  abortCode.store(ABORT_NONE);
  rootBlock.stopFlag.store(0);
  std::string printed = check();
  const size_t ready = printed.find(") < isready\nreadyok\n");
  const size_t debug = printed.find(") < debug on\n");
  const size_t stop = printed.find(") < stop\n");
  EXPECT_EQ(printed[0], '(') << printed;
  EXPECT_NE(ready, std::string::npos) << printed;
  EXPECT_TRUE(ready < debug && debug != std::string::npos && debug < stop && stop != std::string::npos) << printed;
  EXPECT_EQ(printed.find("isready", stop), std::string::npos) << printed;
  EXPECT_EQ(abortCode.load(), ABORT_STOP);
  EXPECT_EQ(rootBlock.stopFlag.load(), 1);

  // The next search takes the line that waited behind the stop.
  abortCode.store(ABORT_NONE);
  rootBlock.stopFlag.store(0);
  printed = check();
  EXPECT_NE(printed.find(") < isready\nreadyok\n"), std::string::npos) << printed;

  // Input used up: nothing more to dispatch, and the search goes on.
  EXPECT_EQ(check(), "");
  EXPECT_EQ(rootBlock.stopFlag.load(), 0);

  dup2(savedInput, STDIN_FILENO);
  close(savedInput);
  std::fclose(file);
}

}  // namespace
