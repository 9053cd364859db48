// Per-phase margins, draw scores and repetition counts of the normal search.
#include <gtest/gtest.h>

#include <vector>

#include "board/fen.h"
#include "board/makemove.h"
#include "search/search.h"
#include "tests/move_helpers.h"

namespace {

// The margins setPhaseMargins leaves: the two the pruning level scales, and
// the others.
struct Margins {
  std::vector<int> pruning;
  std::vector<int> other;
};

Margins marginsAt(int phase, int pruningLevel) {
  setPhaseMargins(phase, pruningLevel);
  Margins m;
  for (int row = 0; row < 2; row++)
    for (int column = 0; column < 10; column++) {
      m.pruning.push_back(futilityMargin[row][column]);
      m.pruning.push_back(historySelectMargin[row][column]);
    }
  m.other = {tempoMargin, deltaMarginPawn, deltaMarginMinor, deltaMarginRook, evasionMargin};
  for (int margin : checkMargin) m.other.push_back(margin);
  return m;
}

std::vector<int> all(const Margins& m) {
  std::vector<int> values = m.pruning;
  values.insert(values.end(), m.other.begin(), m.other.end());
  return values;
}

// Every margin runs steadily from its value with bare kings and pawns to its
// value with a full board: never back, never beyond either end. Phases out
// of range count as the nearest end.
TEST(PhaseMargins, RunSteadilyFromBareBoardToFullBoard) {
  const std::vector<int> bare = all(marginsAt(0, 0)), full = all(marginsAt(MAX_PHASE, 0));
  std::vector<int> previous = bare;
  for (int phase = 1; phase <= MAX_PHASE; phase++) {
    const std::vector<int> now = all(marginsAt(phase, 0));
    for (size_t k = 0; k < now.size(); k++) {
      if (bare[k] <= full[k]) {
        EXPECT_GE(now[k], previous[k]) << "margin " << k << " at phase " << phase;
        EXPECT_LE(now[k], full[k]) << "margin " << k << " at phase " << phase;
      } else {
        EXPECT_LE(now[k], previous[k]) << "margin " << k << " at phase " << phase;
        EXPECT_GE(now[k], full[k]) << "margin " << k << " at phase " << phase;
      }
    }
    previous = now;
  }
  EXPECT_EQ(all(marginsAt(-3, 0)), bare);
  EXPECT_EQ(all(marginsAt(MAX_PHASE + 8, 0)), full);
}

// Between the ends the whole interpolated value is truncated, not the step
// alone; one value stands off the straight line.
TEST(PhaseMargins, TruncateTheWholeInterpolatedValue) {
  struct Case {
    int phase;
    const int* margin;
    int expected;
  };
  const Case cases[] = {
      {1, &futilityMargin[0][3], 179},   // 181 - 45/24, not 181 - trunc(45/24)
      {12, &checkMargin[4], 589},        // halfway from 701 to 478
      {3, &deltaMarginRook, 918},
      {2, &deltaMarginRook, 930},        // the line would give 931
  };
  for (const Case& c : cases) {
    setPhaseMargins(c.phase, 0);
    EXPECT_EQ(*c.margin, c.expected) << "phase " << c.phase;
  }
}

TEST(PhaseMargins, GameStageFollowsThePhase) {
  const int stages[][2] = {{0, 0}, {5, 0}, {6, 1}, {11, 1}, {12, 2}, {17, 2}, {18, 3}, {MAX_PHASE, 3}};
  for (const auto& [phase, stage] : stages) {
    setPhaseMargins(phase, 0);
    EXPECT_EQ(gameStage, stage) << "phase " << phase;
  }
}

// The pruning level scales only the futility and history-select margins:
// 100 removes them, -100 doubles them; levels beyond the announced range
// count as its ends.
TEST(PhaseMargins, PruningLevelScalesOnlyThePruningMargins) {
  struct Case {
    int level;
    int factor;   // of the unscaled margins
  };
  const Case cases[] = {{100, 0}, {-100, 2}, {400, 0}, {-5000000, 11}};
  for (int phase : {0, 13, MAX_PHASE}) {
    const Margins plain = marginsAt(phase, 0);
    for (const Case& c : cases) {
      const Margins scaled = marginsAt(phase, c.level);
      for (size_t k = 0; k < plain.pruning.size(); k++)
        EXPECT_EQ(scaled.pruning[k], plain.pruning[k] * c.factor) << "level " << c.level << ", margin " << k;
      EXPECT_EQ(scaled.other, plain.other) << "level " << c.level;
    }
  }
}

TEST(DrawScores, ContemptFavoursTheOpponentsDraws) {
  setDrawScores(BLACK, 30);
  EXPECT_EQ(drawScore[BLACK], -30);
  EXPECT_EQ(drawScore[WHITE], 30);
  setDrawScores(WHITE, 1000);
  EXPECT_EQ(drawScore[WHITE], -100);
}

TEST(Repetitions, CountsWithinTheFiftyMoveWindow) {
  SearchBlock& b = setUpFen("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
  const char* shuffle[] = {"a1a2", "e8d8", "a2a1", "d8e8", "a1a2", "e8d8", "a2a1", "d8e8"};
  int counts[] = {0, 0, 0, 1, 1, 1, 1, 2};
  for (int i = 0; i < 8; i++) {
    ASSERT_EQ(makeMove(b, listedMove(b, shuffle[i]), -MATE_SCORE, MATE_SCORE), 1);
    EXPECT_EQ(countRepetitions(b), counts[i]) << i;
  }
  // A pawn move or capture starts a new window.
  b.fiftyCounter = 3;
  EXPECT_EQ(countRepetitions(b), 0);
}

}  // namespace
