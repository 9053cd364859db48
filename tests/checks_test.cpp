// Checking-move generators, the exchange test on a checking piece's square,
// the pin test of an enemy recapturer, and the gain-quiet generator: worked
// positions with their exact lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/bitboard.h"
#include "board/checks.h"
#include "board/fen.h"
#include "eval/evaluate.h"
#include "frontend/settings.h"
#include "tests/engine_tables.h"

namespace {

int sq(const char* name) { return makeSquare(name[0] - 'a', name[1] - '1'); }

std::string coordinates(Move move) {
  return {char('a' + fileOf(moveFrom(move))), char('1' + rankOf(moveFrom(move))), char('a' + fileOf(moveTo(move))),
          char('1' + rankOf(moveTo(move)))};
}

std::vector<std::string> listTexts(const SearchBlock& block) {
  std::vector<std::string> texts;
  for (uint32_t i = block.listStart[block.ply]; i < block.listStart[block.ply + 1]; i++)
    texts.push_back(coordinates(block.moveStack[i].move));
  return texts;
}

using Texts = std::vector<std::string>;

class CheckGeneratorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initEngineTables(); }
  // Moves made by other tests leave gains behind; these tests start from none.
  void SetUp() override {
    engineFlags = FLAG_XBOARD | FLAG_POST;
    clearGainTables();
  }
  void TearDown() override { clearGainTables(); }
  static void setUp(const char* fen) {
    ASSERT_EQ(setPositionFromFen(fen), 1) << fen;
    computeAttackMaps(rootBlock);
  }
  static Texts checks(Bitboard targets, Move deferred1 = 0, Move deferred2 = 0) {
    generateChecks(rootBlock, targets, deferred1, deferred2);
    return listTexts(rootBlock);
  }
  static Texts forcingChecks(Bitboard targets) {
    generateForcingChecks(rootBlock, targets, rootBlock.attackMaps[0][rootBlock.sideToMove]);
    return listTexts(rootBlock);
  }
};

TEST_F(CheckGeneratorTest, DiscoveredChecksByABlockerAndItsDirectChecksTwice) {
  // Bishop b2 behind the knight d4 against the king on g7: every knight move
  // uncovers check, none of the bishop's own; d4-f5 and d4-e6 check directly too.
  setUp("8/6k1/8/8/3N4/8/1B6/K7 w - - 0 1");
  EXPECT_EQ(checks(0),
            (Texts{"d4f5", "d4e6", "d4c2", "d4e2", "d4b3", "d4f3", "d4b5", "d4f5", "d4c6", "d4e6"}));
  // The same for black, mirrored.
  setUp("k7/1b6/8/3n4/8/8/6K1/8 b - - 0 1");
  EXPECT_EQ(checks(0),
            (Texts{"d5e3", "d5f4", "d5c3", "d5e3", "d5b4", "d5f4", "d5b6", "d5f6", "d5c7", "d5e7"}));
}

TEST_F(CheckGeneratorTest, QueenChecksOfTheTwoGenerators) {
  // Queen d4 behind the knight e5 against the king on f6. generateChecks takes
  // the discovered checks instead of the queen's diagonal checks, and its
  // orthogonal checks from the rook pass; the forcing twin lists all the
  // queen's checks first (d4-f2 among them) and needs a threat for knight checks.
  setUp("8/8/5k2/4N3/3Q4/8/8/7K w - - 0 1");
  EXPECT_EQ(checks(0), (Texts{"e5g4", "e5d7", "e5d3", "e5f3", "e5c4", "e5g4", "e5c6", "e5g6", "e5d7", "e5f7", "d4f4",
                              "d4d6"}));
  EXPECT_EQ(forcingChecks(0), (Texts{"d4f2", "d4f4", "d4h4", "d4b6", "d4d6", "d4d8", "e5d3", "e5f3", "e5c4", "e5g4",
                                     "e5c6", "e5g6", "e5d7", "e5f7"}));
}

TEST_F(CheckGeneratorTest, BlockerThatAlsoChecksDirectly) {
  // Rook f1 behind the knight f5 against the king on f7. The knight checks
  // directly from d6 (threatening the rook c8) and h6: generateChecks lists
  // both twice, the forcing twin lists d6 once and h6 only as a discovered check.
  setUp("2r5/5k2/8/5N2/8/8/8/K4R2 w - - 0 1");
  EXPECT_EQ(checks(0), (Texts{"f5d6", "f5h6", "f5e3", "f5g3", "f5d4", "f5h4", "f5d6", "f5h6", "f5e7", "f5g7"}));
  EXPECT_EQ(forcingChecks(0), (Texts{"f5d6", "f5e3", "f5g3", "f5d4", "f5h4", "f5h6", "f5e7", "f5g7"}));
}

TEST_F(CheckGeneratorTest, EnemyBlockerIsCapturedOnlyWhenInTargets) {
  setUp("3k4/8/8/3b4/8/8/7K/3R4 w - - 0 1");
  EXPECT_EQ(checks(0), Texts{});
  EXPECT_EQ(checks(squareBit[sq("d5")]), Texts{"d1d5"});
  EXPECT_EQ(forcingChecks(0), Texts{});
}

TEST_F(CheckGeneratorTest, PawnChecks) {
  struct Case {
    const char* fen;
    Bitboard targets;
    Texts checks;
    Texts forcing;
  } cases[] = {
      // e4-e5 attacks f6; the forcing twin wants a free-less king or a piece on d6.
      {"8/8/5k2/8/3PP3/8/8/K7 w - - 0 1", 0, {"e4e5"}, {}},
      {"8/8/3n1k2/8/3PP3/8/8/K7 w - - 0 1", 0, {"e4e5"}, {"e4e5"}},
      // Without the defender on d4 the king takes the pawn: not listed.
      {"8/8/5k2/8/4P3/8/8/K7 w - - 0 1", 0, {}, {}},
      // Black, mirrored.
      {"k7/8/8/3pp3/8/5K2/8/8 b - - 0 1", 0, {"e5e4"}, {}},
      // A double push onto the checking square, for either generator.
      {"8/8/8/5k2/8/3P4/4P3/K7 w - - 0 1", 0, {"e2e4"}, {"e2e4"}},
      // A capture that checks only with its victim in targets; never in the forcing twin.
      {"8/8/5k2/4n3/3P4/8/8/K7 w - - 0 1", 0, {}, {}},
      {"8/8/5k2/4n3/3P4/8/8/K7 w - - 0 1", squareBit[36], {"d4e5"}, {}},
  };
  for (const Case& c : cases) {
    setUp(c.fen);
    EXPECT_EQ(checks(c.targets), c.checks) << c.fen;
    EXPECT_EQ(forcingChecks(c.targets), c.forcing) << c.fen;
  }
}

TEST_F(CheckGeneratorTest, DeferredCapturesComeBackOnlyAsDiscoveredChecks) {
  const Move deferred = makeMoveWord(sq("d4"), sq("e6"), MOVE_CAPTURE);
  // The knight is the only man between the bishop and the king.
  setUp("8/6k1/4p3/8/3N4/8/1B6/K7 w - - 0 1");
  EXPECT_EQ(checks(0, deferred, 0), (Texts{"d4e6", "d4c2", "d4e2", "d4b3", "d4f3", "d4b5", "d4f5", "d4c6"}));
  EXPECT_EQ(rootBlock.moveStack[rootBlock.listStart[0]].move, deferred);
  EXPECT_EQ(checks(0, 0, deferred)[0], "d4e6");
  // A second man on the line: nothing is uncovered and the capture stays out.
  setUp("8/6k1/4p3/4P3/3N4/8/1B6/K7 w - - 0 1");
  EXPECT_EQ(checks(0, deferred, 0), Texts{});
}

TEST_F(CheckGeneratorTest, SafeDestinations) {
  struct Case {
    const char* fen;
    const char* move;
    int safe;
  } cases[] = {
      // The pawn e7 is pinned on the e-file and cannot take on d6.
      {"4k3/4p3/8/1N6/8/8/8/4R2K w - - 0 1", "b5d6", 1},
      {"4k3/4p3/8/1N6/8/8/8/7K w - - 0 1", "b5d6", 0},
      // Attacked by a rook, defended by a pawn: the exchange is even.
      {"3r3k/8/8/8/8/R7/2P5/K7 w - - 0 1", "a3d3", 1},
      // Attacked by a knight: lost, unless the knight is pinned.
      {"7k/8/8/4n3/8/R7/2P5/K7 w - - 0 1", "a3d3", 0},
      {"7k/8/8/4n3/8/R7/1BP5/K7 w - - 0 1", "a3d3", 1},
      // Attacked by the enemy king alone and undefended.
      {"7k/R7/8/8/8/8/8/K7 w - - 0 1", "a7g7", 0},
      // The rook behind the mover joins once it has left; a second enemy rook
      // behind the first outweighs it.
      {"3r3k/8/8/8/8/8/3R4/3R3K w - - 0 1", "d2d5", 1},
      {"3r3k/3r4/8/8/8/8/3R4/3R3K w - - 0 1", "d2d5", 0},
      // A square the enemy does not attack.
      {"7k/8/8/8/8/R7/8/K7 w - - 0 1", "a3d3", 1},
      // The rook is lost on d4 even though it took more than its worth.
      {"3r3k/8/8/8/3q4/8/8/3R3K w - - 0 1", "d1d4", 0},
      // Only the enemy king guards the bishop, and the rook behind retakes.
      {"8/8/8/4k3/3b4/8/3R4/3R3K w - - 0 1", "d2d4", 1},
      {"8/8/8/4k3/3b4/8/3R4/7K w - - 0 1", "d2d4", 0},
  };
  for (const Case& c : cases) {
    setUp(c.fen);
    Move move = makeMoveWord(sq(c.move), sq(c.move + 2));
    if (rootBlock.board[moveTo(move)] != EMPTY) move |= MOVE_CAPTURE;
    EXPECT_EQ(isSafeDestination(rootBlock, move), c.safe) << c.fen << " " << c.move;
  }
}

TEST_F(CheckGeneratorTest, AttackerPinnedToItsKing) {
  struct Case {
    const char* fen;
    const char* attacker;
    const char* move;
    int pinned;
  } cases[] = {
      {"4k3/4p3/8/1N6/8/8/8/4R2K w - - 0 1", "e7", "b5d6", 1},
      // Capturing along the pin line is allowed.
      {"4k3/4p3/8/2N5/8/8/8/4R2K w - - 0 1", "e7", "c5e6", 0},
      // The pinning rook is the piece that moves.
      {"4k3/4p3/8/8/8/8/8/4R2K w - - 0 1", "e7", "e1d1", 0},
      // A bishop pins along a diagonal, a rook does not.
      {"7k/8/8/4n3/8/8/1B6/K7 w - - 0 1", "e5", "a1b1", 1},
      {"7k/8/8/4n3/8/8/1R6/K7 w - - 0 1", "e5", "a1b1", 0},
      // Another man between the attacker and its king.
      {"4k3/4n3/4p3/8/8/8/8/4R2K w - - 0 1", "e6", "e1d1", 0},
      // The side to move in check: no pin counts.
      {"4k3/4p3/8/8/8/6n1/8/4R2K w - - 0 1", "e7", "h1g1", 0},
  };
  for (const Case& c : cases) {
    setUp(c.fen);
    EXPECT_EQ(isAttackerPinned(rootBlock, sq(c.attacker), sq(c.move), sq(c.move + 2)), c.pinned) << c.fen;
  }
}

TEST_F(CheckGeneratorTest, GainQuietsByThreshold) {
  // Knight e3 to d5 and g4 checks f6 directly and is never listed; the pawn
  // push e4-e5 checks too but is a pawn move.
  setUp("8/8/5k2/8/4P3/4N3/8/K7 w - - 0 1");
  generateGainQuiets(rootBlock, 0);
  EXPECT_EQ(listTexts(rootBlock),
            (Texts{"e4e5", "e3d1", "e3f1", "e3c2", "e3g2", "e3c4", "e3f5", "a1b1", "a1a2", "a1b2"}));
  generateGainQuiets(rootBlock, 1);
  EXPECT_EQ(listTexts(rootBlock), Texts{});
  const uint32_t pawn = pieceWord(WHITE, PAWN), knight = pieceWord(WHITE, KNIGHT);
  maxGainTable[pawn][sq("e4") | sq("e5") << 6].store(20);
  maxGainTable[knight][sq("e3") | sq("g4") << 6].store(100);
  maxGainTable[knight][sq("e3") | sq("c4") << 6].store(30);
  generateGainQuiets(rootBlock, 10);
  EXPECT_EQ(listTexts(rootBlock), (Texts{"e4e5", "e3c4"}));
  generateGainQuiets(rootBlock, 25);
  EXPECT_EQ(listTexts(rootBlock), (Texts{"e3c4"}));
  // Negative thresholds compare signed.
  maxGainTable[knight][sq("e3") | sq("d1") << 6].store(-50);
  generateGainQuiets(rootBlock, -40);
  EXPECT_EQ(listTexts(rootBlock).size(), 9u);
}

}  // namespace
