// Index functions of the endgame tables: known indices of the table files,
// the symmetries every index keeps, and positions no table holds.
#include <gtest/gtest.h>

#include <random>

#include "tablebase_men.h"
#include "tablebases/index_tables.h"

namespace {

// One position with its known place in a table file; the men of each side are text read by
// menFromText, and index is the entry the table of that side to move gives it.
struct IndexCase {
  const char* table;
  int side;             // 0 white to move, 1 black to move
  const char* white;
  const char* black;
  const char* ep;       // "-" for none
  uint32_t index;
};

// Positions whose place in the table files is known.
const IndexCase KNOWN_INDICES[] = {
    {"kqk", 0, "Ke1 Qd1", "Ke8", "-", 11181},
    {"kqk", 1, "Ke1 Qd1", "Ke8", "-", 12582},
    {"kpk", 0, "Ke2 Pe4", "Ke6", "-", 19791},
    {"kpk", 1, "Ke2 Pe4", "Ke6", "-", 31104},
    {"krkp", 1, "Ke1 Ra1", "Kg8 Pe7", "-", 315803},
    {"kbnk", 0, "Kb5 Bc1 Nd3", "Kh8", "-", 1134369},
    {"kppkp", 0, "Kg1 Pe5 Ph2", "Kb8 Pd5", "d6", 83178332},
    {"kppkp", 0, "Kg1 Pe5 Ph2", "Kb8 Pd5", "-", 5491414},
};

// Calls initIndexTables before every lookup, so each test can compute an index without its own
// set-up step; swapped is passed through unchanged.
uint32_t indexOf(const char* table, int side, const PieceList& first, const PieceList& second, int ep,
                 int swapped) {
  initIndexTables();
  return tableIndex(tableIdOf(table), side, first, second, ep, swapped);
}

// Turns the case's text into men and an en-passant square ("-" becomes TB_NO_EP), and always
// probes unswapped.
uint32_t indexOf(const IndexCase& c) {
  const int ep = c.ep[0] == '-' ? TB_NO_EP : squareOf(c.ep);
  return indexOf(c.table, c.side, menFromText(c.white), menFromText(c.black), ep, 0);
}

// Any drift in tableIndex shows up here as a wrong entry, since each expected value is an offset
// in a real table file.
TEST(TablebaseIndex, KnownIndicesOfTheTableFiles) {
  for (const IndexCase& c : KNOWN_INDICES)
    EXPECT_EQ(indexOf(c), c.index) << c.table << " side " << c.side << " " << c.white << " / " << c.black;
}

// Counts every square pair of the two kings that the numbering gives a number, for the pawn and
// the pawnless scheme, and checks the totals against the sizes the index uses; then spot-checks
// single numbers, such as 0 for a1/c1 with pawns.
TEST(TablebaseIndex, KingPairNumbering) {
  initIndexTables();
  int pawnPairs = 0, pawnlessPairs = 0;
  for (int k1 = 0; k1 < 64; k1++)
    for (int k2 = 0; k2 < 64; k2++) {
      pawnPairs += pawnKingPairs[k1][k2] != NO_KING_PAIR;
      pawnlessPairs += pawnlessKingPairs[k1][k2] != NO_KING_PAIR;
    }
  EXPECT_EQ(pawnPairs, PAWN_KING_PAIRS);
  EXPECT_EQ(pawnlessPairs, PAWNLESS_KING_PAIRS);
  EXPECT_EQ(pawnKingPairs[squareOf("a1")][squareOf("c1")], 0);
  EXPECT_EQ(pawnKingPairs[squareOf("b1")][squareOf("d1")], 60);
  EXPECT_EQ(pawnlessKingPairs[squareOf("d4")][squareOf("h8")], 461);
}

// The known positions moved by the symmetries the tables fold away: the
// vertical mirror always; without pawns also the horizontal and the central
// mirror; with pawns the colour-exchanged mirror, probed as swapped.
TEST(TablebaseIndex, SymmetricPositionsShareTheirIndex) {
  // The en-passant square moves with the men: mirrored a-h, d6 becomes e6, and only a real square
  // is mapped, never TB_NO_EP.
  for (const IndexCase& c : KNOWN_INDICES) {
    const PieceList white = menFromText(c.white), black = menFromText(c.black);
    const int ep = c.ep[0] == '-' ? TB_NO_EP : squareOf(c.ep);
    // A pawn of either colour, found as a 'P' in either list, decides which symmetries apply.
    const bool pawns = std::strchr(c.white, 'P') || std::strchr(c.black, 'P');
    EXPECT_EQ(indexOf(c.table, c.side, mappedMen(white, fileMirror), mappedMen(black, fileMirror),
                      ep == TB_NO_EP ? ep : fileMirror(ep), 0),
              c.index)
        << c.table << " mirrored a-h";
    // The rank mirror keeps the index only with swapped set to 1, and the en-passant square is
    // mirrored too, so d6 becomes d3.
    if (pawns) {
      EXPECT_EQ(indexOf(c.table, c.side, mappedMen(white, rankMirror), mappedMen(black, rankMirror),
                        ep == TB_NO_EP ? ep : rankMirror(ep), 1),
                c.index)
          << c.table << " colours exchanged";
    } else {
      // The pawnless known cases have no en-passant square, so ep is passed as it is.
      EXPECT_EQ(indexOf(c.table, c.side, mappedMen(white, rankMirror), mappedMen(black, rankMirror), ep, 0),
                c.index)
          << c.table << " mirrored 1-8";
      EXPECT_EQ(indexOf(c.table, c.side, mappedMen(white, centreMirror), mappedMen(black, centreMirror), ep, 0),
                c.index)
          << c.table << " mirrored through the centre";
    }
  }
}

// Two men of one kind listed in the opposite order must give the same index, so the index cannot
// depend on the order in the piece list.
TEST(TablebaseIndex, MenOfOneKindInEitherOrder) {
  const struct {
    const char* table;
    const char* white;
    const char* swappedOrder;
    const char* black;
  } cases[] = {
      {"kbbk", "Kb5 Bc1 Bd3", "Kb5 Bd3 Bc1", "Kh8"},
      {"kppk", "Kb5 Pc2 Pd3", "Kb5 Pd3 Pc2", "Kh8"},
      {"kppkp", "Kg1 Pe5 Ph2", "Kg1 Ph2 Pe5", "Kb8 Pd5"},
      {"krrkq", "Ka1 Rc4 Rf6", "Ka1 Rf6 Rc4", "Kh5 Qe2"},
  };
  // Both sides to move are checked, as each side has its own table.
  for (const auto& c : cases)
    for (int side = 0; side < 2; side++)
      EXPECT_EQ(indexOf(c.table, side, menFromText(c.white), menFromText(c.black), TB_NO_EP, 0),
                indexOf(c.table, side, menFromText(c.swappedOrder), menFromText(c.black), TB_NO_EP, 0))
          << c.table << " side " << side;
}

// Positions no table holds have no index, and never one that reads a
// neighbour's entry.
TEST(TablebaseIndex, ImpossiblePositionsHaveNoIndex) {
  // Each case is a position that cannot arise with that side to move, or has a pawn on a rank a
  // pawn cannot stand on; what names the reason.
  const struct {
    const char* table;
    int side;
    const char* white;
    const char* black;
    const char* what;
  } cases[] = {
      {"kqk", 0, "Ke1 Qa8", "Ke2", "kings side by side"},
      {"kqkr", 1, "Kd4 Qa8", "Ke5 Rh1", "kings side by side"},
      {"kqk", 0, "Ke1 Qd7", "Ke8", "a queen beside the king, its side to move"},
      {"knkn", 1, "Ka1 Nh1", "Kh8 Nb3", "a knight checking, its side to move"},
      {"kpk", 0, "Ke1 Pd7", "Ke8", "a pawn checking, its side to move"},
      {"kpk", 0, "Ke1 Pd8", "Ke6", "a pawn on the last rank"},
      {"kpk", 1, "Ke1 Pd1", "Ke6", "a pawn on the first rank"},
      {"krkp", 0, "Ke1 Ra1", "Kg8 Pc1", "the second side's pawn on the first rank"},
      {"krkp", 0, "Ke1 Ra1", "Kg8 Pc8", "the second side's pawn on the last rank"},
      {"kpkp", 1, "Ke1 Pa8", "Kg8 Pc5", "the first side's pawn on the last rank"},
      {"kbpkn", 1, "Ke1 Bb2 Pa1", "Kg8 Nc5", "a pawn on the first rank"},
      {"kppkq", 1, "Ke1 Pa4 Pa8", "Kg8 Qc5", "a pawn on the last rank"},
      {"kppkp", 1, "Ke1 Pa4 Pb1", "Kg8 Pc5", "a pawn on the first rank"},
      {"krpkp", 0, "Ke1 Rb2 Pa4", "Kg8 Pc8", "the second side's pawn on the last rank"},
      {"kqrkp", 0, "Ke1 Qb2 Ra4", "Kg8 Ph1", "the second side's pawn on the first rank"},
  };
  // Every case must give TB_NO_INDEX, not an index of some other entry.
  for (const auto& c : cases)
    EXPECT_EQ(indexOf(c.table, c.side, menFromText(c.white), menFromText(c.black), TB_NO_EP, 0), TB_NO_INDEX)
        << c.table << ": " << c.what;
}

// An en-passant square counts only where the side to move can take en
// passant; otherwise the position is the one without it.
TEST(TablebaseIndex, EnPassantSquareWithoutCaptureIsIgnored) {
  // capture says whether a pawn of the side to move stands beside the pawn that has just passed
  // the en-passant square.
  const struct {
    const char* table;
    int side;
    const char* white;
    const char* black;
    const char* ep;
    bool capture;
  } cases[] = {
      {"kpkp", 0, "Ke1 Pe5", "Ke8 Pd5", "d6", true},
      {"kpkp", 0, "Ke1 Pa5", "Ke8 Ph5", "h6", false},
      {"kpkp", 0, "Ke1 Pa5", "Ke8 Pb5", "b6", true},
      {"kpkp", 0, "Ke1 Ph5", "Ke8 Pa5", "a6", false},
      {"kpkp", 1, "Ke1 Pd4", "Ke8 Pe4", "d3", true},
      {"kpkp", 1, "Ke1 Pa4", "Ke8 Ph4", "a3", false},
      {"kppkp", 0, "Kg1 Pe5 Ph2", "Kb8 Pd5", "d6", true},
      {"kppkp", 0, "Kg1 Pa5 Ph2", "Kb8 Pd5", "d6", false},
      {"kppkp", 1, "Kg1 Pd4 Ph2", "Kb8 Pe4", "d3", true},
      {"kppkp", 1, "Kg1 Pd4 Ph2", "Kb8 Pa4", "d3", false},
      {"kbpkp", 0, "Kg1 Bb2 Pe5", "Kb8 Pf5", "f6", true},
      {"kbpkp", 0, "Kg1 Bb2 Pe5", "Kb8 Ph5", "h6", false},
      {"kbpkp", 1, "Kg1 Bb2 Pe4", "Kb8 Pf4", "e3", true},
      {"kbpkp", 1, "Kg1 Bb2 Pe4", "Kb8 Pa4", "e3", false},
      {"kbpkp", 1, "Kg1 Bb2 Pe5", "Kb8 Pf4", "e3", false},   // no pawn has just passed e3
  };
  for (const auto& c : cases) {
    const PieceList white = menFromText(c.white), black = menFromText(c.black);
    // The index with the square must exist even when the square cannot be used.
    const uint32_t with = indexOf(c.table, c.side, white, black, squareOf(c.ep), 0);
    const uint32_t without = indexOf(c.table, c.side, white, black, TB_NO_EP, 0);
    ASSERT_NE(with, TB_NO_INDEX) << c.table << " " << c.white << " / " << c.black;
    // Example: kpkp, Pe5 against Pd5 with d6, the e5 pawn can take, so the indices differ; Pa5
    // against Ph5 with h6 has no taker and shares the index without it.
    EXPECT_EQ(with != without, c.capture) << c.table << " " << c.white << " / " << c.black << " ep " << c.ep;
  }
}

// Any men anywhere, legal or not, in every table and for both sides: the
// computation stays inside its tables (the sanitizer build checks the reads)
// and gives an index inside the file or none.
TEST(TablebaseIndex, ArbitraryMenStayInsideTheTables) {
  // The fixed seed makes the same positions come back on every run, so a failure can be repeated.
  initIndexTables();
  std::mt19937 random(20240611);
  // ep draws up to 127, past the 64 squares, so values no board has are given to the index too.
  std::uniform_int_distribution<int> square(0, 63), ep(0, 127);
  for (int id = 1; id < TABLE_COUNT; id++)
    for (int round = 0; round < 4000; round++) {
      PieceList lists[2];
      for (PieceList& list : lists) {
        list.king = square(random);
        for (auto& row : list.squares)
          for (int& s : row) s = square(random);
      }
      // Odd rounds use any drawn value; even rounds add a file, square & 7, to a fixed offset.
      const int epSquare = round % 2 ? ep(random) : (square(random) & 7) + (round % 4 == 1 ? 16 : 40);
      for (int side = 0; side < 2; side++) {
        // Every third round probes with swapped set.
        const uint32_t index = tableIndex(id, side, lists[0], lists[1], epSquare, round % 3 == 0);
        // The index must be none or below the entry count of that side's file, so it can never
        // read past the table.
        ASSERT_TRUE(index == TB_NO_INDEX || index < tableRegistry[id].expectedEntries[side]);
      }
    }
}

}  // namespace
