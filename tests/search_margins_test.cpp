// Per-phase margins, draw scores and repetition counts of the normal search.
#include <gtest/gtest.h>

#include "board/fen.h"
#include "board/makemove.h"
#include "search/search.h"
#include "tests/move_helpers.h"

namespace {

TEST(PhaseMargins, EndsAndInterpolation) {
  setPhaseMargins(0, 0);
  EXPECT_EQ(futilityMargin[0][3], 181);
  EXPECT_EQ(futilityMargin[1][8], 648);
  EXPECT_EQ(checkMargin[4], 701);
  EXPECT_EQ(tempoMargin, 0);
  EXPECT_EQ(gameStage, 0);
  setPhaseMargins(24, 0);
  EXPECT_EQ(futilityMargin[0][3], 136);
  EXPECT_EQ(historySelectMargin[1][5], 281);
  EXPECT_EQ(tempoMargin, 9);
  EXPECT_EQ(gameStage, 3);
  // The whole value is truncated: 181 - 45/24 is 179, not 180.
  setPhaseMargins(1, 0);
  EXPECT_EQ(futilityMargin[0][3], 179);
  setPhaseMargins(2, 0);
  EXPECT_EQ(deltaMarginRook, 930);
  setPhaseMargins(3, 0);
  EXPECT_EQ(deltaMarginRook, 918);
  setPhaseMargins(12, 0);
  EXPECT_EQ(gameStage, 2);
}

TEST(PhaseMargins, PruningLevelScalesOnlyThePruningMargins) {
  setPhaseMargins(24, 100);
  for (int column = 0; column < 10; column++) {
    EXPECT_EQ(futilityMargin[0][column], 0);
    EXPECT_EQ(historySelectMargin[1][column], 0);
  }
  EXPECT_EQ(deltaMarginPawn, 140);
  setPhaseMargins(24, -100);
  EXPECT_EQ(futilityMargin[0][3], 272);
  EXPECT_EQ(historySelectMargin[0][9], 32000);
  // Beyond the announced range the level is clamped, so margins stay sane.
  setPhaseMargins(24, -5000000);
  EXPECT_EQ(futilityMargin[0][3], 136 * 11);
  setPhaseMargins(24, 400);
  EXPECT_EQ(futilityMargin[0][3], 0);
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
