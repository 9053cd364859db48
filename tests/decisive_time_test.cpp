// The decisive search's time budget: the normal search's plan with more kept
// off the clock (300 centiseconds instead of 100) and a hard limit of up to
// six planned times instead of four, from its own lag average.
#include <gtest/gtest.h>

#include "frontend/settings.h"
#include "search/decisive.h"
#include "search/search.h"
#include "search/timecontrol.h"
#include "tests/move_helpers.h"

namespace {

TEST(DecisiveTime, BudgetKeepsMoreInHandAndMayRunFurther) {
  struct Case {
    const char* name;
    int moves, base, own, opponent;
    int target, hardLimit, reserve;
  };
  const Case cases[] = {
      // usable 5700, 142 planned, cut to 5700 / 6000 of it: 134; 6 x 134.
      {"sudden death", 0, 6000, 6000, 6000, 134, 804, 200},
      // 40 to go: a reserve of 20 per move, (29700 - 800) / 40 = 722 planned.
      {"forty to go", 40, 30000, 30000, 30000, 722, 4332, 800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setUpFen("4k3/8/8/8/8/8/3QK3/8 w - - 0 1");
    rootBlock.gamePly = 0;
    engineFlags = FLAG_UCI;
    timeState.movesPerControl = c.moves;
    timeState.baseTime = c.base;
    timeState.increment = 0;
    timeState.clocks[WHITE] = c.own;
    timeState.clocks[BLACK] = c.opponent;
    timeState.lagAverage = 0;              // the normal search's average is not the decisive one
    decisiveState.budget.lagAverage = 20;
    scoreHistory[0] = 0;
    timeState.moveTime = c.base;
    allocateTimeDecisive();
    EXPECT_EQ(decisiveState.budget.targetTime, c.target);
    EXPECT_EQ(timeState.moveTime, c.hardLimit);
    EXPECT_EQ(decisiveState.budget.timeReserve, c.reserve);
  }
  engineFlags = FLAG_XBOARD | FLAG_POST;
  timeState = TimeState{};
  decisiveState.budget = SearchBudget{};
}

}  // namespace
