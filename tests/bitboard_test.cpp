// Square, ray and attack tables: worked values, and every sliding lookup and
// attack count checked against a plain walk over the board.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>

#include "board/bitboard.h"

namespace {

// Turns a name such as "e4" into a square from the file letter and the rank digit, so "e4" gives
// makeSquare(4, 3); by the scan cases below, a1 is 0, h1 is 7, a2 is 8 and e5 is 36.
int sq(const char* name) { return makeSquare(name[0] - 'a', name[1] - '1'); }

// Sets one bit per named square; an empty list gives 0, and a name given twice sets its bit once.
Bitboard squares(std::initializer_list<const char*> names) {
  Bitboard set = 0;
  for (const char* name : names) set |= Bitboard(1) << sq(name);
  return set;
}

// One man to place on a test board, as the colour and type handed to pieceWord.
struct Man {
  const char* square;
  int colour;
  int type;
};

// One block for the whole file: it is too large for the stack.
SearchBlock& emptyBlock() {
  // Allocated on the first call and kept until the program ends, so every SearchBlock reference in
  // this file names this same object.
  static std::unique_ptr<SearchBlock> block(new SearchBlock());
  // Only the first POSITION_COPY_BYTES are cleared, so the occupancy goes back to zero and bytes
  // past that prefix keep what earlier tests left there.
  std::memset(static_cast<void*>(block.get()), 0, POSITION_COPY_BYTES);
  // Each board word is set to EMPTY after the clear, so empty squares read EMPTY whatever value
  // that constant has.
  for (uint32_t& word : block->board) word = EMPTY;
  return *block;
}

SearchBlock& blockWith(std::initializer_list<Man> men) {
  // The block is reset here, so a board from an earlier call no longer holds its men once this
  // runs.
  SearchBlock& block = emptyBlock();
  for (const Man& man : men) block.board[sq(man.square)] = pieceWord(man.colour, man.type);
  // Needed after the board writes so the occupancy sets match the board; a later man on the same
  // square replaces an earlier one.
  rebuildOccupancy(block);
  return block;
}

// (file change, rank change) of each direction, written out independently of the tables.
const int STEP[8][2] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}, {-1, 1}, {1, -1}, {1, 1}, {-1, -1}};

// Squares a slider on s reaches in direction d over occupied, the blocker included.
Bitboard walkRay(int s, int d, Bitboard occupied) {
  Bitboard reached = 0;
  // The walk starts one step away, so s itself is never in the result.
  int file = fileOf(s) + STEP[d][0], rank = rankOf(s) + STEP[d][1];
  for (; file >= 0 && file < 8 && rank >= 0 && rank < 8; file += STEP[d][0], rank += STEP[d][1]) {
    reached |= Bitboard(1) << makeSquare(file, rank);
    // The occupied square is added before the break, so a blocker of either colour is included.
    // From a1 going east with d1 occupied, this gives b1, c1 and d1.
    if (occupied >> makeSquare(file, rank) & 1) break;
  }
  return reached;
}

// Nearest man from s in direction d, NO_SQUARE when none.
int walkToBlocker(int s, int d, Bitboard occupied) {
  // A walked ray holds at most one occupied square, its last, so this AND leaves a single bit and
  // ctz gives its index.
  Bitboard blocker = walkRay(s, d, occupied) & occupied;
  return blocker ? __builtin_ctzll(blocker) : NO_SQUARE;
}

class Bitboards : public ::testing::Test {
 protected:
  // The attack and ray tables are global and are built once, before any test of the suite reads
  // them.
  static void SetUpTestSuite() {
    initBitboards();
    initRayTables();
  }
};

TEST_F(Bitboards, RotatedOrdersLayOutLinesAsContiguousRuns) {
  struct Case {
    const char* square;
    int fileBit, a1h8Bit, h1a8Bit;
  };
  // The file order puts each file in a run of eight, starting with the h file: h1 is 0, h2 is 1,
  // g1 is 8, so d4 is (7 - 3) * 8 + 3 = 35. The a1-h8 order starts at h1, then g1 and h2, and ends
  // with a8 at 63. The h1-a8 order runs from a1 at 0 to h8 at 63.
  const Case cases[] = {
      {"a1", 56, 28, 0}, {"h1", 0, 0, 35}, {"a8", 63, 63, 28}, {"h8", 7, 35, 63},
      {"g1", 8, 1, 27},  {"h2", 1, 2, 42}, {"b8", 55, 62, 36}, {"d4", 35, 31, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.square);
    EXPECT_EQ(rotMapFile[sq(c.square)], c.fileBit);
    EXPECT_EQ(rotMapA1H8[sq(c.square)], c.a1h8Bit);
    EXPECT_EQ(rotMapH1A8[sq(c.square)], c.h1a8Bit);
  }
  Bitboard fileBits = 0, a1h8Bits = 0, h1a8Bits = 0;
  for (int s = 0; s < 64; s++) {
    fileBits |= rotBitFile[s];
    a1h8Bits |= rotBitA1H8[s];
    h1a8Bits |= rotBitH1A8[s];
    // Unmapping each rotated index must lead back to the square it came from.
    EXPECT_EQ(rotUnmapA1H8[rotMapA1H8[s]], s);
    EXPECT_EQ(rotUnmapH1A8[rotMapH1A8[s]], s);
  }
  // The union over all squares must cover every bit, so no rotated index is left unused.
  EXPECT_EQ(fileBits, ~Bitboard(0));
  EXPECT_EQ(a1h8Bits, ~Bitboard(0));
  EXPECT_EQ(h1a8Bits, ~Bitboard(0));
}

TEST_F(Bitboards, SlidingLookupsStopAtTheFirstBlocker) {
  SearchBlock& empty = blockWith({});
  // On an empty board the rank lookup runs to the edge.
  EXPECT_EQ(rankAttacksFrom(empty, sq("a1")), squares({"b1", "c1", "d1", "e1", "f1", "g1", "h1"}));

  SearchBlock& d1 = blockWith({{"d1", BLACK, KNIGHT}});
  EXPECT_EQ(rankAttacksFrom(d1, sq("a1")), squares({"b1", "c1", "d1"}));

  SearchBlock& diagonal = blockWith({{"d4", WHITE, BISHOP}, {"b2", WHITE, PAWN}, {"f6", BLACK, PAWN}});
  // The bishop's own pawn on b2 counts like the enemy pawn on f6: attack sets include the first
  // blocker whatever its colour.
  EXPECT_EQ(diagA1H8AttacksFrom(diagonal, sq("d4")), squares({"c3", "b2", "e5", "f6"}));
}

// The index of a short diagonal carries bits of its neighbours. The corners are
// diagonals of one square: h1 and a8 in the a1-h8 order, a1 and h8 in the h1-a8
// order; a8 and h8 come last in their orders, where the shift of 64 must wrap.
TEST_F(Bitboards, OneSquareDiagonalsAttackNothingWhateverTheOccupancy) {
  // A fixed seed makes any failure repeat.
  std::mt19937_64 random(7);
  for (int i = 0; i < 200; i++) {
    SearchBlock& block = emptyBlock();
    // The first pass uses a full board, so neighbouring diagonals are fully set; the later passes
    // use random boards.
    Bitboard occupied = i == 0 ? ~Bitboard(0) : random();
    for (int s = 0; s < 64; s++)
      if (occupied >> s & 1) block.board[s] = pieceWord(WHITE, PAWN);
    rebuildOccupancy(block);
    EXPECT_EQ(diagA1H8AttacksFrom(block, sq("h1")), 0u);
    EXPECT_EQ(diagA1H8AttacksFrom(block, sq("a8")), 0u);
    EXPECT_EQ(diagH1A8AttacksFrom(block, sq("a1")), 0u);
    EXPECT_EQ(diagH1A8AttacksFrom(block, sq("h8")), 0u);
  }
}

TEST_F(Bitboards, LookupsAndScansAgreeWithAWalkOnRandomOccupancies) {
  std::mt19937_64 random(20240611);
  for (int i = 0; i < 4000; i++) {
    // Densities from one in eight squares to seven in eight.
    Bitboard a = random(), b = random(), c = random();
    // With i % 5 choosing the mix, each of the five densities gets 800 of the 4000 boards.
    const Bitboard mixes[] = {a & b & c, a & b, a, a | b, a | b | c};
    Bitboard occupied = mixes[i % 5];

    SearchBlock& block = emptyBlock();
    for (int s = 0; s < 64; s++)
      if (occupied >> s & 1) block.board[s] = pieceWord(WHITE, PAWN);
    rebuildOccupancy(block);
    // Checking occupancy first keeps a rebuild fault from showing up as a lookup fault.
    ASSERT_EQ(block.occupied, occupied);

    for (int s = 0; s < 64; s++) {
      Bitboard ray[8];
      // Each direction is walked on its own, then the pairs are joined to match each line lookup.
      for (int d = 0; d < 8; d++) ray[d] = walkRay(s, d, occupied);
      ASSERT_EQ(rankAttacksFrom(block, s), ray[EAST] | ray[WEST]) << "square " << s;
      ASSERT_EQ(fileAttacksFrom(block, s), ray[NORTH] | ray[SOUTH]) << "square " << s;
      ASSERT_EQ(diagA1H8AttacksFrom(block, s), ray[NORTH_EAST] | ray[SOUTH_WEST]) << "square " << s;
      ASSERT_EQ(diagH1A8AttacksFrom(block, s), ray[NORTH_WEST] | ray[SOUTH_EAST]) << "square " << s;

      for (int d = 0; d < 8; d++) {
        int nearest = walkToBlocker(s, d, occupied);
        // A walk over an empty board gives the whole ray to the edge, so this keeps every man on
        // it, blocked or not.
        Bitboard men = walkRay(s, d, 0) & occupied;
        // The highest-indexed man on the ray: the farthest man on rays that climb in index (north,
        // east, both north diagonals) and the nearest man on the others.
        int highest = men ? 63 - __builtin_clzll(men) : NO_SQUARE;
        ASSERT_EQ(firstBlocker(block, s, d), nearest) << "square " << s << " direction " << d;
        ASSERT_EQ(firstBlockerAlongRay(block, s, d), nearest);
        ASSERT_EQ(scanRay(block, s, d, 0), nearest);
        // A nonzero last argument asks scanRay for the highest-indexed man rather than the nearest
        // one.
        ASSERT_EQ(scanRay(block, s, d, 1), highest) << "square " << s << " direction " << d;
      }
    }
  }
}

TEST_F(Bitboards, ScanRayFindsNearestOrHighestMan) {
  SearchBlock& block = blockWith({{"e4", WHITE, PAWN}, {"e7", BLACK, PAWN}});
  struct Case {
    const char* from;
    int d, highest, expected;
  };
  const Case cases[] = {
      {"e1", NORTH, 0, sq("e4")}, {"e1", NORTH, 1, sq("e7")},   // even ray: highest is the farthest
      {"e8", SOUTH, 0, sq("e7")}, {"e8", SOUTH, 1, sq("e7")},   // odd ray: highest is the nearest
      {"e7", NORTH, 0, NO_SQUARE}, {"e7", NORTH, 1, NO_SQUARE}, {"a1", NORTH_EAST, 0, NO_SQUARE},
  };
  // From e7 going north, e8 is empty, so both modes give NO_SQUARE; a1 going north-east meets no
  // man at all.
  for (const Case& c : cases)
    EXPECT_EQ(scanRay(block, sq(c.from), c.d, c.highest), c.expected) << c.from << " " << c.d << " " << c.highest;
}

TEST_F(Bitboards, DirectionBetweenSquaresOnALine) {
  struct Case {
    const char *from, *to;
    int expected;
  };
  const Case cases[] = {
      {"e1", "e8", NORTH},      {"e8", "e1", SOUTH},      {"a4", "h4", EAST},       {"e4", "a4", WEST},
      {"h1", "a8", NORTH_WEST}, {"a8", "h1", SOUTH_EAST}, {"a1", "h8", NORTH_EAST}, {"h8", "a1", SOUTH_WEST},
      {"a1", "b3", -1},         {"e4", "e4", -1},         {"h2", "a3", -1},
  };
  // An entry is -1 for two squares that share no rank, file or diagonal, and for a square with
  // itself; h2 and a3 are one file-step apart over seven files, so no line joins them.
  for (const Case& c : cases) EXPECT_EQ(directionBetween[sq(c.from)][sq(c.to)], c.expected) << c.from << c.to;
}

TEST_F(Bitboards, StepsNeverWrapAcrossTheEdge) {
  struct Case {
    const char* from;
    int d;
    int expected;
  };
  const Case steps[] = {
      {"h4", EAST, NO_SQUARE}, {"a4", NORTH_WEST, NO_SQUARE}, {"h8", NORTH_EAST, NO_SQUARE},
      {"a4", NORTH, sq("a5")}, {"e4", SOUTH_WEST, sq("d3")},  {"a1", SOUTH, NO_SQUARE},
  };
  // A step that would leave the board, or cross from the h file to the a file, gives NO_SQUARE
  // rather than a square on the far edge.
  for (const Case& c : steps) EXPECT_EQ(stepSquare(sq(c.from), c.d), c.expected) << c.from << " " << c.d;

  // Knight steps by index: 0 is +15, 2 is +6, 6 is +10.
  const Case knightSteps[] = {
      {"g1", 6, NO_SQUARE}, {"a2", 2, NO_SQUARE}, {"b1", 0, sq("a3")}, {"h1", 2, sq("f2")},
  };
  for (const Case& c : knightSteps) EXPECT_EQ(knightStep(sq(c.from), c.d), c.expected) << c.from << " " << c.d;

  const int g1Targets[] = {sq("f3"), sq("e2"), sq("h3"), -1};
  // A square's knight targets are listed with -1 after the last one, here after the three squares
  // in reach from g1.
  for (int i = 0; i < 4; i++) EXPECT_EQ(knightTargets[sq("g1")][i], g1Targets[i]);
  EXPECT_EQ(knightAttacks[sq("g1")], squares({"f3", "e2", "h3"}));
}

TEST_F(Bitboards, KingAndPawnAttackSets) {
  EXPECT_EQ(kingAttacks[sq("a1")], squares({"b1", "a2", "b2"}));
  EXPECT_EQ(kingAttacks[sq("h8")], squares({"g8", "g7", "h7"}));
  // A central king reaches all eight neighbours; the corner cases above reach three.
  EXPECT_EQ(popCount(kingAttacks[sq("e4")]), 8);

  struct Case {
    int colour;
    const char* target;
    Bitboard expected;
  };
  const Case cases[] = {
      {WHITE, "e4", squares({"d3", "f3"})}, {WHITE, "a3", squares({"b2"})}, {WHITE, "e2", 0},
      {BLACK, "e5", squares({"d6", "f6"})}, {BLACK, "h6", squares({"g7"})}, {BLACK, "e7", 0},
  };
  // An entry holds the squares from which a pawn of that colour attacks the target: one rank
  // behind it, on each side file. White has none for e2, since a white pawn never stands on the
  // first rank, and black has none for e7.
  for (const Case& c : cases) EXPECT_EQ(pawnAttackers[c.colour][sq(c.target)], c.expected) << c.target;
}

TEST_F(Bitboards, KingRayInfoPacksSquareDirectionAndDistance) {
  struct Case {
    const char *king, *from;
    int anyDirection, diagonalOnly;
  };
  const Case cases[] = {
      {"e1", "e4", sq("e2") << 8 | SOUTH << 4 | 3, -1},
      {"g1", "a7", sq("f2") << 8 | SOUTH_EAST << 4 | 6, sq("f2") << 8 | SOUTH_EAST << 4 | 6},
      {"e1", "d1", sq("d2") << 8 | NORTH << 4 | 1, sq("e2") << 8 | NORTH_EAST << 4 | 1},
      {"e4", "e4", sq("e5") << 8 | NORTH << 4, sq("d5") << 8 | NORTH_WEST << 4},
      {"a1", "c8", -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.king) + " " + c.from);
    EXPECT_EQ(kingRayInfo[sq(c.king)][sq(c.from)], c.anyDirection);
    // The entries from index 64 on cover diagonals only, so a file line such as e1 with e4 gives
    // -1 there.
    EXPECT_EQ(kingRayInfo[sq(c.king)][64 + sq(c.from)], c.diagonalOnly);
  }
}

TEST_F(Bitboards, BitScansOfAnEmptySetGiveNoSquare) {
  struct Case {
    Bitboard set;
    int lowest, highest;
  };
  // An empty set scans to 64 both ways; a2 and e5 give 8 and 36.
  const Case cases[] = {{0, 64, 64}, {1, 0, 0}, {Bitboard(1) << 63, 63, 63}, {squares({"a2", "e5"}), 8, 36}};
  for (const Case& c : cases) {
    EXPECT_EQ(bitScanForward(c.set), c.lowest);
    EXPECT_EQ(bitScanReverse(c.set), c.highest);
  }
  // Each byte table is checked against a plain loop over the eight bits; byte 0 expects -1, -1 and
  // a count of 0.
  for (int byte = 0; byte < 256; byte++) {
    int lowest = -1, highest = -1, count = 0;
    for (int bit = 0; bit < 8; bit++)
      if (byte >> bit & 1) {
        if (lowest < 0) lowest = bit;
        highest = bit;
        count++;
      }
    EXPECT_EQ(byteLowBit[byte], lowest) << byte;
    EXPECT_EQ(byteHighBit[byte], highest) << byte;
    EXPECT_EQ(bytePopCount[byte], count) << byte;
  }
}

TEST_F(Bitboards, AttackersBehindABlockerDoNotCount) {
  SearchBlock& block = blockWith({{"e1", WHITE, QUEEN}, {"e2", WHITE, ROOK}, {"a8", BLACK, KING}});
  // The rook on e2 reaches e6, but the queen behind it is blocked by the rook, so the count is 1
  // and nothing x-rays through.
  EXPECT_EQ(countAttackers(block, sq("e6"), WHITE), 1);
  EXPECT_EQ(isSquareAttacked(block, sq("e6"), WHITE), 1);
  EXPECT_EQ(isSquareAttacked(block, sq("e6"), BLACK), 0);
  // The black king on a8 touches b7.
  EXPECT_EQ(countAttackers(block, sq("b7"), BLACK), 1);
}

// Does the man of the given colour and type on from attack target on this board?
bool walkAttacks(int colour, int type, int from, int target, Bitboard occupied) {
  // The difference in files and ranks, going from the man to the target.
  int files = fileOf(target) - fileOf(from), ranks = rankOf(target) - rankOf(from);
  switch (type) {
    // A pawn takes one rank forward, up for white and down for black, on a side file.
    case PAWN: return std::abs(files) == 1 && ranks == (colour == WHITE ? 1 : -1);
    // The product is 2 only for the moves (1, 2) and (2, 1); a zero in either difference makes it
    // 0.
    case KNIGHT: return std::abs(files * ranks) == 2;
    case KING: return std::max(std::abs(files), std::abs(ranks)) == 1;
    default:
      // A bishop tries directions 4 to 7, a rook 0 to 3, and the queen, or any other type, all
      // eight. The target is found if a walk over this occupancy reaches it, so a man on the
      // target counts as reached.
      for (int d = (type == BISHOP ? 4 : 0); d < (type == ROOK ? 4 : 8); d++)
        if (walkRay(from, d, occupied) >> target & 1) return true;
      return false;
  }
}

TEST_F(Bitboards, AttackCountsAgreeWithAWalkOnRandomPositions) {
  std::mt19937_64 random(99);
  for (int i = 0; i < 1500; i++) {
    SearchBlock& block = emptyBlock();
    // Between 2 and 25 placements; a repeated square overwrites, so a board may hold fewer men.
    int men = 2 + int(random() % 24);
    for (int n = 0; n < men; n++) {
      int s = int(random() % 64), type = int(random() % 6);
      // Such a placement is skipped, so the position has one man less.
      if (type == PAWN && (rankOf(s) == 0 || rankOf(s) == 7)) continue;   // pawns never stand there
      block.board[s] = pieceWord(int(random() % 2), type);
    }
    rebuildOccupancy(block);

    for (int target = 0; target < 64; target++)
      for (int c = 0; c < 2; c++) {
        int expected = 0;
        // The expected count is found by asking every man of colour c, through the plain walk,
        // whether it hits the target.
        for (int from = 0; from < 64; from++) {
          uint32_t word = block.board[from];
          if (word != EMPTY && colourOfWord(word) == c &&
              walkAttacks(c, typeOfWord(word), from, target, block.occupied))
            expected++;
        }
        ASSERT_EQ(countAttackers(block, target, c), expected) << "position " << i << " square " << target;
        // isSquareAttacked must give 1 or 0 exactly when the count is nonzero or zero.
        ASSERT_EQ(isSquareAttacked(block, target, c), expected > 0 ? 1 : 0);
      }
  }
}

TEST_F(Bitboards, ManBetweenKingAndSlider) {
  struct Case {
    const char* name;
    std::initializer_list<Man> men;
    const char* square;
    int towardsKing, kingColour, expected;
  };
  // The result is 1 only when the man on the square is the sole man between the king of kingColour
  // and an enemy slider that moves along that line, with towardsKing the direction from the square
  // to the king. The "bishop on the diagonal" case pins a black pawn against the white king, so
  // the man's own colour plays no part.
  const Case cases[] = {
      {"rook on the file", {{"e1", WHITE, KING}, {"e4", WHITE, KNIGHT}, {"e8", BLACK, ROOK}}, "e4", SOUTH, WHITE, 1},
      {"queen on the file", {{"e1", WHITE, KING}, {"e4", WHITE, KNIGHT}, {"e8", BLACK, QUEEN}}, "e4", SOUTH, WHITE, 1},
      {"bishop on the file",
       {{"e1", WHITE, KING}, {"e4", WHITE, KNIGHT}, {"e8", BLACK, BISHOP}}, "e4", SOUTH, WHITE, 0},
      {"own rook", {{"e1", WHITE, KING}, {"e4", WHITE, KNIGHT}, {"e8", WHITE, ROOK}}, "e4", SOUTH, WHITE, 0},
      {"second man between",
       {{"e1", WHITE, KING}, {"e4", WHITE, KNIGHT}, {"e6", BLACK, PAWN}, {"e8", BLACK, ROOK}}, "e4", SOUTH, WHITE, 0},
      {"nothing beyond", {{"e1", WHITE, KING}, {"e4", WHITE, KNIGHT}}, "e4", SOUTH, WHITE, 0},
      {"the other king", {{"e1", BLACK, KING}, {"e4", WHITE, KNIGHT}, {"e8", BLACK, ROOK}}, "e4", SOUTH, WHITE, 0},
      {"bishop on the diagonal",
       {{"a1", WHITE, KING}, {"d4", BLACK, PAWN}, {"h8", BLACK, BISHOP}}, "d4", SOUTH_WEST, WHITE, 1},
      {"rook on the diagonal",
       {{"a1", WHITE, KING}, {"d4", BLACK, PAWN}, {"h8", BLACK, ROOK}}, "d4", SOUTH_WEST, WHITE, 0},
      {"black king", {{"h8", BLACK, KING}, {"d4", BLACK, PAWN}, {"a1", WHITE, QUEEN}}, "d4", NORTH_EAST, BLACK, 1},
  };
  for (const Case& c : cases) {
    SearchBlock& block = blockWith(c.men);
    // Each case reuses the one block, which blockWith resets first.
    EXPECT_EQ(isBetweenKingAndSlider(block, sq(c.square), c.towardsKing, c.kingColour), c.expected) << c.name;
  }
}

}  // namespace
