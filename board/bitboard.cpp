// Square, ray and attack tables, and the rotated bit orders that let a
// sliding piece's attacks on any line be read from one table entry.
#include "board/bitboard.h"

#include <cstdlib>

// Built-in data: direction and knight steps with their (rank, file) changes.
const int32_t directionDelta[8] = {8, -8, 1, -1, 7, -7, 9, -9};
const int32_t directionRankFile[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, -1}, {-1, 1}, {1, 1}, {-1, -1}};
const int32_t knightDelta[8] = {15, -15, 6, -6, 17, -17, 10, -10};
const int32_t knightRankFile[8][2] = {{2, -1}, {-2, 1}, {1, -2}, {-1, 2}, {2, 1}, {-2, -1}, {1, 2}, {-1, -2}};
const int32_t isSliderType[8] = {0, 0, 1, 1, 1, 0, 0, 0};

// Built once by initBitboards and initRayTables; read-only afterwards and
// shared by all threads.
Bitboard kingAttacks[64];
Bitboard pawnAttackers[2][64];
int32_t rotMapFile[64], rotMapA1H8[64], rotMapH1A8[64];
int32_t rotUnmapA1H8[64], rotUnmapH1A8[64];
int32_t rankShift[64], fileShift[64];
int32_t diagA1H8Shift[64], diagH1A8Shift[64];
int32_t diagA1H8Length[64], diagH1A8Length[64];
int32_t rankBit[64];
int32_t byteLowBit[256], byteHighBit[256], bytePopCount[256];

Bitboard squareBit[65];
Bitboard squareClear[65];
Bitboard rotBitFile[65], rotBitA1H8[65], rotBitH1A8[65];
Bitboard rotClearFile[65], rotClearA1H8[65], rotClearH1A8[65];
Bitboard rankAttacks[64][64];
Bitboard fileAttacks[64][64];
Bitboard diagA1H8Attacks[64][64];
Bitboard diagH1A8Attacks[64][64];

Bitboard rayMask[65][8];
int32_t nextSquare[64][8];
int32_t knightTargets[64][9];
Bitboard knightAttacks[64];
Bitboard rookRays[64];
Bitboard bishopRays[64];
int32_t directionBetween[64][64];
int32_t kingRayInfo[64][128];

// Both rotated diagonal orders number their 15 diagonals 0..14 and lay them
// out one after another, of lengths 1, 2, ..., 8, ..., 2, 1.
static const int32_t DIAGONAL_START[15] = {0, 1, 3, 6, 10, 15, 21, 28, 36, 43, 49, 54, 58, 61, 63};

static int diagonalLength(int diagonal) { return diagonal < 8 ? diagonal + 1 : 15 - diagonal; }

int stepSquare(int square, int d) {
  int file = fileOf(square) + directionRankFile[d][1];
  int rank = rankOf(square) + directionRankFile[d][0];
  if (file < 0 || file > 7 || rank < 0 || rank > 7) return NO_SQUARE;
  return square + directionDelta[d];
}

int knightStep(int square, int i) {
  int file = fileOf(square) + knightRankFile[i][1];
  int rank = rankOf(square) + knightRankFile[i][0];
  if (file < 0 || file > 7 || rank < 0 || rank > 7) return NO_SQUARE;
  return square + knightDelta[i];
}

// The rule-given tables: square orders, shifts and lengths, king and pawn
// attacks, byte scans.
static void initBuiltInTables() {
  for (int s = 0; s < 64; s++) {
    int file = fileOf(s), rank = rankOf(s);

    // a1-h8 diagonals run from h1 (file - rank = 7) to a8 (-7); each by increasing file.
    int diagA1H8 = 7 - (file - rank);
    rotMapA1H8[s] = DIAGONAL_START[diagA1H8] + (file < rank ? file : rank);
    diagA1H8Shift[s] = DIAGONAL_START[diagA1H8] + 1;
    diagA1H8Length[s] = diagonalLength(diagA1H8);
    rotUnmapA1H8[rotMapA1H8[s]] = s;

    // h1-a8 diagonals run from a1 (file + rank = 0) to h8 (14); each by increasing file.
    int diagH1A8 = file + rank;
    rotMapH1A8[s] = DIAGONAL_START[diagH1A8] + (diagH1A8 < 8 ? file : 7 - rank);
    diagH1A8Shift[s] = DIAGONAL_START[diagH1A8] + 1;
    diagH1A8Length[s] = diagonalLength(diagH1A8);
    rotUnmapH1A8[rotMapH1A8[s]] = s;

    rotMapFile[s] = 8 * (7 - file) + rank;
    rankShift[s] = 8 * rank + 1;
    fileShift[s] = 8 * (7 - file) + 1;
    rankBit[s] = 1 << rank;

    kingAttacks[s] = 0;
    for (int d = 0; d < 8; d++)
      if (stepSquare(s, d) != NO_SQUARE) kingAttacks[s] |= Bitboard(1) << stepSquare(s, d);

    // Pawns never stand on the first or last rank, so those are no sources.
    pawnAttackers[WHITE][s] = pawnAttackers[BLACK][s] = 0;
    for (int side = -1; side <= 1; side += 2) {
      if (file + side < 0 || file + side > 7) continue;
      if (rank >= 2) pawnAttackers[WHITE][s] |= Bitboard(1) << (s - 8 + side);
      if (rank <= 5) pawnAttackers[BLACK][s] |= Bitboard(1) << (s + 8 + side);
    }
  }

  for (int byte = 0; byte < 256; byte++) {
    byteLowBit[byte] = byte ? __builtin_ctz(unsigned(byte)) : -1;
    byteHighBit[byte] = byte ? 31 - __builtin_clz(unsigned(byte)) : -1;
    bytePopCount[byte] = __builtin_popcount(unsigned(byte));
  }
}

// Positions reached from position p on a line of the given length, walking both
// ways and stopping at (and including) the first position occupied in line.
static unsigned lineAttacks(int p, unsigned line, int length) {
  unsigned reached = 0;
  for (int j = p - 1; j >= 0; j--) {
    reached |= 1u << j;
    if (line & (1u << j)) break;
  }
  for (int j = p + 1; j < length; j++) {
    reached |= 1u << j;
    if (line & (1u << j)) break;
  }
  return reached;
}

void initBitboards() {
  initBuiltInTables();

  for (int s = 0; s < 64; s++) {
    squareBit[s] = Bitboard(1) << s;
    rotBitFile[s] = Bitboard(1) << rotMapFile[s];
    rotBitA1H8[s] = Bitboard(1) << rotMapA1H8[s];
    rotBitH1A8[s] = Bitboard(1) << rotMapH1A8[s];
    squareClear[s] = ~squareBit[s];
    rotClearFile[s] = ~rotBitFile[s];
    rotClearA1H8[s] = ~rotBitA1H8[s];
    rotClearH1A8[s] = ~rotBitH1A8[s];
  }
  squareBit[NO_SQUARE] = squareClear[NO_SQUARE] = 0;
  rotBitFile[NO_SQUARE] = rotBitA1H8[NO_SQUARE] = rotBitH1A8[NO_SQUARE] = 0;
  rotClearFile[NO_SQUARE] = rotClearA1H8[NO_SQUARE] = rotClearH1A8[NO_SQUARE] = 0;

  // The index holds positions 1..6 of the line; the end positions block nothing
  // beyond them. On a shorter diagonal the bits past its end belong to the next
  // diagonal and are masked off before the walk.
  for (int s = 0; s < 64; s++) {
    int file = fileOf(s), rank = rankOf(s);
    int lengthA1H8 = diagA1H8Length[s], lengthH1A8 = diagH1A8Length[s];
    unsigned maskA1H8 = (1u << lengthA1H8) - 1, maskH1A8 = (1u << lengthH1A8) - 1;
    for (unsigned index = 0; index < 64; index++) {
      unsigned line = index << 1;
      Bitboard onRank = 0, onFile = 0, onA1H8 = 0, onH1A8 = 0;

      unsigned reached = lineAttacks(file, line, 8);
      for (int j = 0; j < 8; j++)
        if (reached & (1u << j)) onRank |= squareBit[8 * rank + j];

      reached = lineAttacks(rank, line, 8);
      for (int j = 0; j < 8; j++)
        if (reached & (1u << j)) onFile |= squareBit[8 * j + file];

      reached = lineAttacks(file < rank ? file : rank, line & maskA1H8, lengthA1H8);
      for (int j = 0; j < lengthA1H8; j++)
        if (reached & (1u << j)) onA1H8 |= squareBit[rotUnmapA1H8[diagA1H8Shift[s] + j - 1]];

      reached = lineAttacks(file + rank < 8 ? file : 7 - rank, line & maskH1A8, lengthH1A8);
      for (int j = 0; j < lengthH1A8; j++)
        if (reached & (1u << j)) onH1A8 |= squareBit[rotUnmapH1A8[diagH1A8Shift[s] + j - 1]];

      rankAttacks[s][index] = onRank;
      fileAttacks[s][index] = onFile;
      diagA1H8Attacks[s][index] = onA1H8;
      diagH1A8Attacks[s][index] = onH1A8;
    }
  }
}

static int kingDistance(int a, int b) {
  int files = std::abs(fileOf(a) - fileOf(b)), ranks = std::abs(rankOf(a) - rankOf(b));
  return files > ranks ? files : ranks;
}

// First direction among firstDirection..7 whose ray from s meets a square next
// to the king on k, packed as kingRayInfo describes; -1 when none does.
static int32_t findKingRay(int k, int s, int firstDirection) {
  for (int d = firstDirection; d < 8; d++) {
    for (int t = nextSquare[s][d]; t != NO_SQUARE; t = nextSquare[t][d])
      if (kingAttacks[k] & squareBit[t]) return t << 8 | d << 4 | kingDistance(s, k);
  }
  return -1;
}

void initRayTables() {
  for (int s = 0; s < 64; s++) {
    for (int d = 0; d < 8; d++) {
      nextSquare[s][d] = stepSquare(s, d);
      rayMask[s][d] = 0;
      for (int t = stepSquare(s, d); t != NO_SQUARE; t = stepSquare(t, d)) rayMask[s][d] |= squareBit[t];
    }

    int count = 0;
    knightAttacks[s] = 0;
    for (int i = 0; i < 8; i++) {
      int target = knightStep(s, i);
      if (target == NO_SQUARE) continue;
      knightTargets[s][count++] = target;
      knightAttacks[s] |= squareBit[target];
    }
    knightTargets[s][count] = -1;

    rookRays[s] = rayMask[s][NORTH] | rayMask[s][SOUTH] | rayMask[s][EAST] | rayMask[s][WEST];
    bishopRays[s] = rayMask[s][NORTH_WEST] | rayMask[s][SOUTH_EAST] | rayMask[s][NORTH_EAST] | rayMask[s][SOUTH_WEST];
  }
  for (int d = 0; d < 8; d++) rayMask[NO_SQUARE][d] = ~Bitboard(0);

  for (int k = 0; k < 64; k++) {
    for (int s = 0; s < 64; s++) {
      kingRayInfo[k][s] = findKingRay(k, s, NORTH);
      kingRayInfo[k][64 + s] = findKingRay(k, s, NORTH_WEST);

      directionBetween[s][k] = -1;
      for (int d = 0; d < 8; d++)
        if (rayMask[s][d] & squareBit[k]) {
          directionBetween[s][k] = d;
          break;
        }
    }
  }
}

void rebuildOccupancy(SearchBlock& block) {
  block.occupied = block.occupiedRotFile = block.occupiedRotA1H8 = block.occupiedRotH1A8 = 0;
  block.occupiedBy[WHITE] = block.occupiedBy[BLACK] = 0;
  for (int c = 0; c < 2; c++)
    for (int type = 0; type < 6; type++) block.pieceBitboards[c][type] = 0;

  for (int s = 0; s < 64; s++) {
    uint32_t word = block.board[s];
    if (word == EMPTY) continue;
    block.occupied |= squareBit[s];
    block.occupiedRotFile |= rotBitFile[s];
    block.occupiedRotA1H8 |= rotBitA1H8[s];
    block.occupiedRotH1A8 |= rotBitH1A8[s];
    block.occupiedBy[colourOfWord(word)] |= squareBit[s];
    block.pieceBitboards[colourOfWord(word)][typeOfWord(word)] |= squareBit[s];
  }
}
