// Passed-pawn bonuses, the pawn race and the queen-check line tests.
#include <gtest/gtest.h>

#include "board/bitboard.h"
#include "board/fen.h"
#include "eval/evaluate.h"
#include "eval/passers.h"
#include "eval/pawns.h"

namespace {

class PassedPawns : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    initBitboards();
    initRayTables();
  }

  // Sets the position up with its attack maps, as the evaluation has them
  // when it scores passed pawns.
  static PawnHashEntry setPosition(const char* fen) {
    EXPECT_EQ(setPositionFromFen(fen), 1) << fen;
    computeAttackMaps(rootBlock);
    PawnHashEntry entry = {};
    evaluatePawnStructure(rootBlock, entry);
    return entry;
  }

  static void score(const PawnHashEntry& entry, int32_t scores[2]) {
    scores[0] = scores[1] = 0;
    evaluatePassedPawns(rootBlock, entry, scores);
  }
};

TEST_F(PassedPawns, WorkedPositions) {
  struct Case {
    const char* fen;
    int mg, eg;
  };
  const Case cases[] = {
      // e6 against a king on a8, black to move: outside the square, it queens.
      {"k7/8/4P3/8/8/8/8/7K b - - 0 1", 5800, 2546 + 6232 - 4692 + 51200},
      // With the king on b8 it is caught: bonuses only.
      {"1k6/8/4P3/8/8/8/8/7K b - - 0 1", 5800, 2546 + 4674 - 4692},
      // e2 needs 5 moves (double step), a5 needs 4: with white to move
      // neither queens first; black tests its queening and gains nothing.
      {"6K1/8/8/p7/8/8/4P3/7k w - - 0 1", -978, 292 - (672 + 1572 - 924)},
      // g6 and h6 against a rook, king far: the pair decides.
      {"k7/8/6PP/8/8/8/1r6/2K5 w - - 0 1", 11600,
       (2546 + 314 + 1576 + 1202 + 10906 - 4692 + 19200) + (2546 + 314 + 1576 + 1202 + 9348 - 4692)},
      // The same against a bishop, pawns side by side.
      {"k7/8/6PP/8/8/8/8/2K1b3 w - - 0 1", 11600,
       (2546 + 314 + 1576 + 1202 + 10906 - 4692 + 6400) + (2546 + 314 + 1576 + 1202 + 9348 - 4692)},
      // g6 and h7 against a bishop.
      {"k7/7P/6P1/8/8/8/8/2K1b3 w - - 0 1", 9642 + 5800,
       (4040 + 524 + 2622 + 2000 + 18130 - 9100 + 960) + (2546 + 314 + 1576 + 1202 + 9348 - 4692)},
      // h5 with its own king on h8: the black king on f8 holds it.
      {"5k1K/8/8/7P/8/8/8/8 w - - 0 1", 2900, 1418 + 1556 - 780},
      // From e8 the black king is too slow with white to move ...
      {"4k2K/8/8/7P/8/8/8/8 w - - 0 1", 2900, 1418 + 2334 - 780 + 51200},
      // ... and in time with black to move.
      {"4k2K/8/8/7P/8/8/8/8 b - - 0 1", 2900, 1418 + 2334 - 780},
      // a4 and h4: the king stops each but not both.
      {"8/8/8/3k4/P6P/8/8/4K3 w - - 0 1", 1956, 672 + 258 + 672 + 520 + 51200},
      // d4 and e4: a connected pair the king alone cannot hold.
      {"8/8/4k3/8/3PP3/1K6/8/8 w - - 0 1", 1956, 672 - 2 + 672 - 134 + 51200},
      // ... unless the other side has two stoppable passers too.
      {"8/8/4k3/pp6/3PP3/1K6/8/8 w - - 0 1", 0, (672 - 2 + 672 - 134) - (672 - 134 + 672 - 266)},
      // Both queen on the same move; the first queen, on h8, controls a1.
      {"4K3/8/8/7P/p7/8/8/3k4 w - - 0 1", 0, 51200},
      {"4K3/8/8/7P/p7/8/8/3k4 b - - 0 1", 0, -51200},
      // The new queen on h8 checks the king on b2, which is next to a1.
      {"4K3/8/8/7P/p7/8/1k6/8 w - - 0 1", 0, (1418 + 4668 - 1170) - (1418 + 3890 - 390) + 3200},
      // h5 queens first, but black's slow a3 passer queens in time unless
      // the black king is out of reach of h5.
      {"8/8/8/7P/1K2k3/p7/8/8 w - - 0 1", 2900 - 5800, (1418 + 2334 - 2340) - (2546 + 3116 - 3128)},
      {"8/8/8/7P/1K6/p3k3/8/8 w - - 0 1", 2900 - 5800, (1418 + 2334 - 2340) - (2546 + 3116 - 3128) + 51200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    int32_t scores[2];
    score(setPosition(c.fen), scores);
    EXPECT_EQ(scores[0], c.mg);
    EXPECT_EQ(scores[1], c.eg);
  }
}

TEST_F(PassedPawns, AddsToTheRunningScores) {
  int32_t scores[2] = {1000, -2000};
  evaluatePassedPawns(rootBlock, setPosition("k7/8/4P3/8/8/8/8/7K b - - 0 1"), scores);
  EXPECT_EQ(scores[0], 1000 + 5800);
  EXPECT_EQ(scores[1], -2000 + 2546 + 6232 - 4692 + 51200);
}

// The safe-path bonus: every square ahead attacked by the pawn's side or not
// by the enemy; it counts only from the 6th rank on.
TEST_F(PassedPawns, SafePathFollowsTheAttackMaps) {
  struct Case {
    const char* fen;
    Bitboard whiteAttacks, blackAttacks;
    int egChange;   // against empty attack maps
  };
  const Bitboard e6 = squareBit[44], e7 = squareBit[52], e8 = squareBit[60];
  const Case cases[] = {
      {"7k/8/4P3/8/8/8/8/n6K w - - 0 1", 0, e7, -1202},
      {"7k/8/4P3/8/8/8/8/n6K w - - 0 1", e8, e8, 0},
      {"7k/8/4P3/8/8/8/8/n6K w - - 0 1", e7, e7 | e8, -1202},
      {"7k/8/8/4P3/8/8/8/n6K w - - 0 1", 0, e6 | e7 | e8, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    const PawnHashEntry entry = setPosition(c.fen);
    int32_t free[2], guarded[2];
    rootBlock.attackMaps[0][WHITE] = rootBlock.attackMaps[0][BLACK] = 0;
    score(entry, free);
    rootBlock.attackMaps[0][WHITE] = c.whiteAttacks;
    rootBlock.attackMaps[0][BLACK] = c.blackAttacks;
    score(entry, guarded);
    EXPECT_EQ(guarded[1] - free[1], c.egChange);
    EXPECT_EQ(guarded[0], free[0]);
  }
}

TEST_F(PassedPawns, QueenCheckLines) {
  struct Case {
    const char* fen;
    bool whiteKing;   // which test: the white king against a black queen, or the reverse
    int square, rank;
    int expected;
  };
  const int e1 = 4, e8 = 60;
  const Case cases[] = {
      {"4k3/8/8/8/8/4K3/4p3/8 w - - 0 1", true, e1, 1, 1},   // the pawn on e2 leaves the file open
      {"4k3/8/8/8/8/4K3/4p3/8 w - - 0 1", true, e1, 2, 0},   // a man on e2 that stays blocks
      {"4k3/8/8/K7/8/8/8/8 w - - 0 1", true, e1, 1, 1},      // open diagonal a5-e1
      {"4k3/8/8/K7/8/2N5/8/8 w - - 0 1", true, e1, 1, 0},    // knight on c3 in the way
      {"4k3/8/8/8/8/8/4K3/8 w - - 0 1", true, e1, 1, 0},     // next to the queen: it can be taken
      {"4k3/8/8/8/2K5/8/8/8 w - - 0 1", true, e1, 1, 0},     // no line
      {"4k3/8/8/8/8/8/8/K5N1 w - - 0 1", true, e1, 1, 0},    // a man beyond the square counts
      {"8/4P3/4k3/8/8/8/8/4K3 w - - 0 1", false, e8, 6, 1},  // black king behind the promoting pawn
      {"8/8/8/8/8/8/8/k3K3 w - - 0 1", false, e8, 6, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    setPosition(c.fen);
    const int result = c.whiteKing ? testWhiteKingLine(rootBlock, c.square, c.rank)
                                   : testBlackKingLine(rootBlock, c.square, c.rank);
    EXPECT_EQ(result, c.expected);
  }
}

}  // namespace
