// Every legal position of the three- and four-man tables, for both sides to
// move: each has an index inside its table's file, and two positions share an
// index only when a symmetry the tables fold away turns one into the other.
// The five-man tables are covered by all their en-passant positions, by whole
// slices of two king pairs, and by a sample of positions.
//
// The enumerations visit one position of each class of symmetric images: the
// king of the side to move on files a-d with pawns; without pawns in the
// triangle a1-d1-d4, and the other king on or below the diagonal a1-h8 when
// that king is on it. Those positions must all have indices of their own; the
// other positions must have the index of their images among them, which is
// checked for every position of the three-man tables and for samples of the
// larger ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "tablebase_men.h"
#include "tablebases/index_tables.h"

namespace {

// A man of a table: its kind, its side (0 the side the name lists first,
// white here; 1 the other) and its slot in the side's row of its kind.
struct Man {
  int kind;
  int side;
  int slot;
};

struct Layout {
  int id;
  int count;      // men besides the kings
  Man men[3];     // men of one kind and side stand next to each other
  bool pawns;
};

Layout layoutOf(int id) {
  const TableShape s = tableShape(id);
  Layout t{id, 0, {}, s.x == KIND_PAWN || s.y == KIND_PAWN || s.z == KIND_PAWN};
  t.men[t.count++] = {s.x, 0, 0};
  if (s.family == FAMILY_KXKY) t.men[t.count++] = {s.y, 1, 0};
  if (s.family == FAMILY_KXYK || s.family == FAMILY_KXYKZ) t.men[t.count++] = {s.y, 0, s.x == s.y ? 1 : 0};
  if (s.family == FAMILY_KXYKZ) t.men[t.count++] = {s.z, 1, 0};
  return t;
}

const char* nameOf(const Layout& t) { return tableRegistry[t.id].name; }

// A position: [0] and [1] the kings of the first and second side, then the
// men in layout order; ep the en-passant square or TB_NO_EP; and the piece
// lists of both sides, kept up to date by the enumerations.
struct Position {
  int square[5];
  int ep;
  PieceList lists[2];
};

void place(const Layout& t, Position& p, int i, int square) {
  p.square[i] = square;
  if (i < 2) p.lists[i].king = square;
  else p.lists[t.men[i - 2].side].squares[t.men[i - 2].kind - 1][t.men[i - 2].slot] = square;
}

uint32_t indexOf(const Layout& t, const Position& p, int side, int swapped = 0) {
  return tableRegistry[t.id].indexFunctions[side](p.lists[0], p.lists[1], p.ep, swapped);
}

// --- Attacks, for telling legal positions (side not to move not in check) ---

struct AttackTables {
  uint64_t knight[64];
  uint64_t pawn[2][64];        // squares a first-side (moving up) or second-side pawn attacks
  uint64_t between[64][64];    // squares strictly between two squares on a line
  uint8_t line[64][64];        // 1 rank or file, 2 diagonal, 0 none
};

const AttackTables& attackTables() {
  static const AttackTables tables = [] {
    AttackTables t{};
    for (int s = 0; s < 64; s++)
      for (int u = 0; u < 64; u++) {
        const int df = (u & 7) - (s & 7), dr = (u >> 3) - (s >> 3);
        if (df * df + dr * dr == 5) t.knight[s] |= uint64_t(1) << u;
        if (dr == 1 && (df == 1 || df == -1)) t.pawn[0][s] |= uint64_t(1) << u;
        if (dr == -1 && (df == 1 || df == -1)) t.pawn[1][s] |= uint64_t(1) << u;
        if (s == u || (df != 0 && dr != 0 && df != dr && df != -dr)) continue;
        t.line[s][u] = df == 0 || dr == 0 ? 1 : 2;
        const int steps = std::max(std::abs(df), std::abs(dr));
        for (int i = 1; i < steps; i++) t.between[s][u] |= uint64_t(1) << (s + i * (df / steps + 8 * (dr / steps)));
      }
    return t;
  }();
  return tables;
}

bool attacks(const AttackTables& t, int kind, int side, int from, int target, uint64_t occupied) {
  switch (kind) {
    case KIND_PAWN: return t.pawn[side][from] >> target & 1;
    case KIND_KNIGHT: return t.knight[from] >> target & 1;
    default: {
      const int line = t.line[from][target];
      const bool reaches = kind == KIND_QUEEN || (kind == KIND_ROOK ? line == 1 : line == 2);
      return line && reaches && !(t.between[from][target] & occupied);
    }
  }
}

// Legal with `side` to move: the other king is not attacked.
bool isLegal(const Layout& t, const Position& p, int side, uint64_t occupied) {
  const AttackTables& a = attackTables();
  for (int i = 0; i < t.count; i++)
    if (t.men[i].side == side && attacks(a, t.men[i].kind, side, p.square[2 + i], p.square[1 - side], occupied))
      return false;
  return true;
}

bool kingsApart(int k1, int k2) {
  const int df = (k1 & 7) - (k2 & 7), dr = (k1 >> 3) - (k2 >> 3);
  return df * df > 1 || dr * dr > 1;
}

bool isPawnSquare(int s) { return s >= 8 && s < 56; }

// --- Symmetry ---

// The eight symmetries of the board: bit 0 mirrors a-h, bit 1 mirrors 1-8,
// bit 2 exchanges files and ranks.
int transform(int symmetry, int s) {
  if (symmetry & 4) s = 8 * (s & 7) + (s >> 3);
  return s ^ (symmetry & 1 ? 7 : 0) ^ (symmetry & 2 ? 56 : 0);
}

Position transformed(const Layout& t, const Position& p, int symmetry) {
  Position q{};
  for (int i = 0; i < 2 + t.count; i++) place(t, q, i, transform(symmetry, p.square[i]));
  q.ep = p.ep == TB_NO_EP ? TB_NO_EP : transform(symmetry, p.ep);
  return q;
}

bool onDiagonal(int s) { return (s & 7) == (s >> 3); }

// Without pawns: do both kings stand on the diagonal once the king of the side
// to move is in the corner quarter a1-d4?
bool kingsOnDiagonal(const Position& p, int side) {
  const int mask = quadrantMask(p.square[side]);
  return onDiagonal(p.square[0] ^ mask) && onDiagonal(p.square[1] ^ mask);
}

// Every symmetric image that the tables fold has the position's index; with
// pawns the colour-exchanged mirror too, probed as swapped. Without pawns the
// images in the diagonal fold unless both kings stand on it.
void expectImagesShareIndex(const Layout& t, const Position& p, int side, uint32_t index) {
  int symmetries = t.pawns ? 2 : 8;
  if (!t.pawns && kingsOnDiagonal(p, side)) symmetries = 4;
  for (int symmetry = 1; symmetry < symmetries; symmetry++)
    if (indexOf(t, transformed(t, p, symmetry), side) != index)
      ADD_FAILURE() << nameOf(t) << " side " << side << ": symmetry " << symmetry << " moves index " << index;
  if (t.pawns && indexOf(t, transformed(t, p, 2), side, 1) != index)
    ADD_FAILURE() << nameOf(t) << " side " << side << ": colours exchanged move index " << index;
}

// --- Enumeration ---

// Whether the kings (k the side to move's) stand where the tables fold them.
bool isFolded(const Layout& t, int k, int other) {
  const int file = k & 7, rank = k >> 3;
  if (t.pawns) return file < 4;
  return file < 4 && rank <= file && (rank < file || (other & 7) >= (other >> 3));
}

// Places men from i on, then hands every legal position to visit.
template <typename Visit>
void placeMen(const Layout& t, Position& p, int i, uint64_t taken, int side, Visit& visit) {
  if (i >= t.count || i >= 3) {
    if (isLegal(t, p, side, taken)) visit(p);
    return;
  }
  const Man m = t.men[i];
  const bool sameAsBefore = i > 0 && t.men[i - 1].kind == m.kind && t.men[i - 1].side == m.side;
  for (int s = sameAsBefore ? p.square[1 + i] + 1 : 0; s < 64; s++) {
    if (taken >> s & 1 || (m.kind == KIND_PAWN && !isPawnSquare(s))) continue;
    place(t, p, 2 + i, s);
    placeMen(t, p, i + 1, taken | uint64_t(1) << s, side, visit);
  }
}

template <typename Visit>
void forEachKingPair(const Layout& t, int side, bool folded, Visit visit) {
  for (int k1 = 0; k1 < 64; k1++)
    for (int k2 = 0; k2 < 64; k2++)
      if (kingsApart(k1, k2) && (!folded || isFolded(t, side == 0 ? k1 : k2, side == 0 ? k2 : k1))) visit(k1, k2);
}

template <typename Visit>
void forEachPosition(const Layout& t, int side, bool folded, Visit visit) {
  forEachKingPair(t, side, folded, [&](int k1, int k2) {
    Position p{};
    p.ep = TB_NO_EP;
    place(t, p, 0, k1);
    place(t, p, 1, k2);
    placeMen(t, p, 0, uint64_t(1) << k1 | uint64_t(1) << k2, side, visit);
  });
}

// Every position with an en-passant capture: a pawn of the side not to move
// has just stepped two squares past e, and a pawn of the side to move stands
// beside it. In the table's own colours the first side's pawns move up.
template <typename Visit>
void forEachEnPassantPosition(const Layout& t, int side, Visit visit) {
  int capturer = -1, stepped = -1, other = -1;
  for (int i = t.count - 1; i >= 0; i--) {
    if (t.men[i].kind == KIND_PAWN && t.men[i].side == side && capturer < 0) capturer = i;
    else if (t.men[i].kind == KIND_PAWN && t.men[i].side != side && stepped < 0) stepped = i;
    else other = i;
  }
  ASSERT_TRUE(capturer >= 0 && stepped >= 0);
  const int up = side == 0 ? 8 : -8;
  for (int file = 0; file < 8; file++)
    for (int beside = -1; beside <= 1; beside += 2) {
      if (file + beside < 0 || file + beside > 7) continue;
      const int e = file + (side == 0 ? 40 : 16);
      Position p{};
      p.ep = e;
      place(t, p, 2 + stepped, e - up);
      place(t, p, 2 + capturer, e - up + beside);
      const uint64_t fixed = uint64_t(1) << e | uint64_t(1) << (e + up) | uint64_t(1) << (e - up) |
                             uint64_t(1) << (e - up + beside);
      forEachKingPair(t, side, true, [&](int k1, int k2) {
        if ((fixed >> k1 & 1) || (fixed >> k2 & 1)) return;
        place(t, p, 0, k1);
        place(t, p, 1, k2);
        const uint64_t taken = fixed | uint64_t(1) << k1 | uint64_t(1) << k2;
        if (other < 0) {
          if (isLegal(t, p, side, taken)) visit(p);
          return;
        }
        // A second pawn of the capturing side on the other side of the
        // stepped pawn is the same position as the one found with the two
        // capturers exchanged: counted once.
        const bool secondCapturer = t.men[other].kind == KIND_PAWN && t.men[other].side == side;
        for (int s = 0; s < 64; s++) {
          if (taken >> s & 1 || (t.men[other].kind == KIND_PAWN && !isPawnSquare(s))) continue;
          if (secondCapturer && beside == 1 && s == e - up - beside) continue;
          place(t, p, 2 + other, s);
          if (isLegal(t, p, side, taken | uint64_t(1) << s)) visit(p);
        }
      });
    }
}

// --- Checks ---

// The indices positions claim in one table side: each inside the file, and
// none claimed twice. The marks are allocated zeroed and untouched, so only
// the parts of a large file that positions reach take memory.
struct IndexClaims {
  IndexClaims(const Layout& t, int side)
      : t(t), side(side), entries(tableRegistry[t.id].expectedEntries[side]),
        marked(static_cast<uint64_t*>(std::calloc(entries / 64 + 1, sizeof(uint64_t))), std::free) {}
  const Layout& t;
  int side;
  uint32_t entries;
  std::unique_ptr<uint64_t[], decltype(&std::free)> marked;
  uint32_t largest = 0;
  int faults = 0;

  uint32_t claim(const Position& p) {
    const uint32_t index = indexOf(t, p, side);
    if (index >= entries) {
      if (faults++ < 5) ADD_FAILURE() << nameOf(t) << " side " << side << ": index " << index << " outside the file";
      return index;
    }
    largest = std::max(largest, index);
    uint64_t& word = marked[index / 64];
    const uint64_t bit = uint64_t(1) << (index % 64);
    if (word & bit && faults++ < 5) ADD_FAILURE() << nameOf(t) << " side " << side << ": index " << index << " twice";
    word |= bit;
    return index;
  }
};

class SmallTable : public ::testing::TestWithParam<int> {};

TEST_P(SmallTable, EveryLegalPositionHasAnIndexOfItsOwn) {
  initIndexTables();
  const Layout t = layoutOf(GetParam());
  const bool threeMen = t.count == 1;
  const bool enPassant = t.count == 2 && t.men[0].kind == KIND_PAWN && t.men[1].kind == KIND_PAWN &&
                         t.men[1].side == 1;
  for (int side = 0; side < 2; side++) {
    IndexClaims claims(t, side);
    uint64_t visited = 0;
    forEachPosition(t, side, true, [&](const Position& p) {
      const uint32_t index = claims.claim(p);
      if (!threeMen && visited++ % 61 == 0) expectImagesShareIndex(t, p, side, index);
    });
    if (enPassant)
      forEachEnPassantPosition(t, side, [&](const Position& p) { expectImagesShareIndex(t, p, side, claims.claim(p)); });
    EXPECT_EQ(claims.faults, 0);
    // Three men: the index space is the file, and every position has its images' index.
    if (threeMen) {
      EXPECT_EQ(claims.largest + 1, claims.entries) << nameOf(t) << " side " << side;
      forEachPosition(t, side, false, [&](const Position& p) { expectImagesShareIndex(t, p, side, indexOf(t, p, side)); });
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ThreeAndFourMen, SmallTable, ::testing::Range(1, FIRST_FIVE_MAN_TABLE),
                         [](const auto& info) { return std::string(tableRegistry[info.param].name); });

// All en-passant positions of the five-man tables where both sides have pawns.
class FiveManEnPassant : public ::testing::TestWithParam<const char*> {};

TEST_P(FiveManEnPassant, EveryCaptureHasAnIndexOfItsOwn) {
  initIndexTables();
  const Layout t = layoutOf(tableIdOf(GetParam()));
  for (int side = 0; side < 2; side++) {
    IndexClaims claims(t, side);
    uint64_t visited = 0;
    forEachEnPassantPosition(t, side, [&](const Position& p) {
      const uint32_t index = claims.claim(p);
      if (visited++ % 61 == 0) expectImagesShareIndex(t, p, side, index);
    });
    EXPECT_EQ(claims.faults, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(BothSidesWithPawns, FiveManEnPassant,
                         ::testing::Values("kppkp", "knpkp", "kbpkp", "krpkp", "kqpkp"));

// Whole slices of one king pair (all men placed) in a table of each shape.
class FiveManSlice : public ::testing::TestWithParam<const char*> {};

TEST_P(FiveManSlice, EveryPositionOfAKingPairHasAnIndexOfItsOwn) {
  initIndexTables();
  const Layout t = layoutOf(tableIdOf(GetParam()));
  // The side to move's king first; both pairs lie where the tables fold them.
  const int kingPairs[][2] = {{squareOf("b2"), squareOf("g6")}, {squareOf("c1"), squareOf("e1")}};
  for (int side = 0; side < 2; side++) {
    IndexClaims claims(t, side);
    for (const auto& kings : kingPairs) {
      Position p{};
      p.ep = TB_NO_EP;
      place(t, p, side, kings[0]);
      place(t, p, 1 - side, kings[1]);
      auto claim = [&](const Position& q) { claims.claim(q); };
      placeMen(t, p, 0, uint64_t(1) << kings[0] | uint64_t(1) << kings[1], side, claim);
    }
    EXPECT_EQ(claims.faults, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryShape, FiveManSlice,
                         ::testing::Values("kbnkr", "krrkq", "knpkb", "kppkn", "kqpkp", "kppkp", "krbkp",
                                           "kbbkp"));

// A sample of legal positions of every five-man table.
TEST(FiveManTables, SampledPositionsLieInsideTheFileAndKeepTheirSymmetries) {
  initIndexTables();
  std::mt19937 random(7);
  std::uniform_int_distribution<int> square(0, 63);
  for (int id = FIRST_FIVE_MAN_TABLE; id < TABLE_COUNT; id++) {
    const Layout t = layoutOf(id);
    for (int side = 0; side < 2; side++)
      for (int found = 0; found < 2000;) {
        Position p{};
        p.ep = TB_NO_EP;
        place(t, p, 0, square(random));
        place(t, p, 1, square(random));
        uint64_t taken = uint64_t(1) << p.square[0] | uint64_t(1) << p.square[1];
        bool placed = kingsApart(p.square[0], p.square[1]);
        for (int i = 0; i < t.count && placed; i++) {
          const int s = square(random);
          placed = !(taken >> s & 1) && (t.men[i].kind != KIND_PAWN || isPawnSquare(s));
          place(t, p, 2 + i, s);
          taken |= uint64_t(1) << s;
        }
        if (!placed || !isLegal(t, p, side, taken)) continue;
        found++;
        const uint32_t index = indexOf(t, p, side);
        ASSERT_LT(index, tableRegistry[id].expectedEntries[side]) << nameOf(t) << " side " << side;
        expectImagesShareIndex(t, p, side, index);
      }
  }
}

}  // namespace
