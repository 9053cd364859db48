// Tables behind the tablebase index functions, built once per process.
#include "tablebases/index_tables.h"

#include <cstdlib>
#include <cstring>

// Built once by initIndexTables; read-only afterwards.
uint16_t pawnKingPairs[64][64];
uint16_t pawnlessKingPairs[64][64];
uint8_t pieceSquareIndex[KIND_COUNT][64][64];
uint8_t pieceSquareCount[KIND_COUNT][64];
uint32_t singleOffsets[KIND_COUNT][PAWN_KING_PAIRS];
uint32_t singleTotal[KIND_COUNT];
uint32_t singleOffsetsPawnless[KIND_COUNT][PAWNLESS_KING_PAIRS];
uint32_t singleTotalPawnless[KIND_COUNT];
uint32_t pairOffsets[KIND_COUNT][KIND_COUNT][PAWN_KING_PAIRS];
uint32_t pairTotal[KIND_COUNT][KIND_COUNT];
uint32_t pairOffsetsPawnless[KIND_COUNT][KIND_COUNT][PAWNLESS_KING_PAIRS];

static bool indexTablesBuilt = false;

static bool isKingContact(int s, int t) {
  const int df = std::abs((s & 7) - (t & 7)), dr = std::abs((s >> 3) - (t >> 3));
  return df <= 1 && dr <= 1;
}

static bool isOnOrBelowDiagonal(int s) { return (s & 7) >= (s >> 3); }

// Does a man of the kind on s attack the king on k from a neighbouring
// square (or, for a knight, a knight's move away)? Such a man would stand
// beside a king in check with its own side to move, a position no table holds.
static bool attacksAtContact(int kind, int s, int k) {
  const int df = (k & 7) - (s & 7), dr = (k >> 3) - (s >> 3);
  switch (kind) {
    case KIND_PAWN: return dr == 1 && (df == 1 || df == -1);
    case KIND_KNIGHT: return df * df + dr * dr == 5;
    case KIND_BISHOP: return df * df == 1 && dr * dr == 1;
    case KIND_ROOK: return df * df + dr * dr == 1;
    case KIND_QUEEN: return s != k && isKingContact(s, k);
    default: return false;
  }
}

// Numbers the squares a man of the kind may stand on, for every king square.
// Pawns stand on ranks 2-7 only.
static void numberPieceSquares(int kind) {
  std::memset(pieceSquareIndex[kind], NOT_NUMBERED, sizeof pieceSquareIndex[kind]);
  const bool pawn = kind == KIND_DOWN_PAWN || kind == KIND_PAWN;
  for (int k = 0; k < 64; k++) {
    int count = 0;
    for (int s = pawn ? 8 : 0; s < (pawn ? 56 : 64); s++)
      if (s != k && !attacksAtContact(kind, s, k))
        pieceSquareIndex[kind][k][s] = uint8_t(count++);
    pieceSquareCount[kind][k] = uint8_t(count);
  }
}

// Numbers the king pairs in order of the reference king, then the other king.
static void numberKingPairs(uint16_t pairs[64][64], bool pawns) {
  int count = 0;
  for (int k1 = 0; k1 < 64; k1++)
    for (int k2 = 0; k2 < 64; k2++) {
      const int f = k1 & 7, r = k1 >> 3;
      bool valid = !isKingContact(k1, k2) && f <= 3;
      if (!pawns) valid = valid && r <= f && (r != f || isOnOrBelowDiagonal(k2));
      pairs[k1][k2] = valid ? uint16_t(count++) : NO_KING_PAIR;
    }
}

// Squares a man of the kind may take relative to the king k once the other
// king's square a is taken too.
static uint32_t freeSquares(int kind, int k, int a) {
  return pieceSquareCount[kind][k] - (pieceSquareIndex[kind][k][a] != NOT_NUMBERED);
}

// Walks the king pairs in pair order; each pair's offset is the number of
// positions of all pairs before it, kinds a and b of the two men (b < 0: one man).
static uint32_t buildOffsets(const uint16_t pairs[64][64], uint32_t* offsets, int a, int b) {
  uint32_t total = 0;
  for (int k1 = 0; k1 < 64; k1++)
    for (int k2 = 0; k2 < 64; k2++) {
      if (pairs[k1][k2] == NO_KING_PAIR) continue;
      offsets[pairs[k1][k2]] = total;
      const uint32_t ca = freeSquares(a, k2, k1);
      if (b < 0) total += ca;
      else if (a == b) total += ca * (ca - 1) / 2;
      else total += ca * freeSquares(b, k2, k1);
    }
  return total;
}

void initIndexTables() {
  if (indexTablesBuilt) return;
  for (int kind = 0; kind < KIND_COUNT; kind++) numberPieceSquares(kind);
  numberKingPairs(pawnKingPairs, true);
  numberKingPairs(pawnlessKingPairs, false);
  for (int kind = 0; kind < KIND_COUNT; kind++)
    singleTotal[kind] = buildOffsets(pawnKingPairs, singleOffsets[kind], kind, -1);
  for (int kind = KIND_KNIGHT; kind < KIND_COUNT; kind++)
    singleTotalPawnless[kind] = buildOffsets(pawnlessKingPairs, singleOffsetsPawnless[kind], kind, -1);
  pairTotal[0][0] = buildOffsets(pawnKingPairs, pairOffsets[0][0], 0, 0);
  for (int a = KIND_PAWN; a < KIND_COUNT; a++)
    for (int b = KIND_PAWN; b <= a; b++) {
      pairTotal[a][b] = buildOffsets(pawnKingPairs, pairOffsets[a][b], a, b);
      if (b >= KIND_KNIGHT) buildOffsets(pawnlessKingPairs, pairOffsetsPawnless[a][b], a, b);
    }
  indexTablesBuilt = true;
}
