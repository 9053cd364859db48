#pragma once
// Square, ray and attack tables. Sliding pieces use rotated bitboards: the
// block keeps its occupancy in three further bit orders (by files, by a1-h8
// and by h1-a8 diagonals) so that any line's occupancy is a run of bits that
// indexes a table of attack sets. Built once by initBitboards and
// initRayTables; read-only afterwards and shared by all threads.
#include <cstdint>

#include "board/position.h"

// Directions: 0 N, 1 S, 2 E, 3 W, 4 NW, 5 SE, 6 NE, 7 SW.
// d ^ 1 is the opposite direction; d & 4 marks a diagonal; even directions
// run towards higher square numbers.
constexpr int NORTH = 0, SOUTH = 1, EAST = 2, WEST = 3;
constexpr int NORTH_WEST = 4, SOUTH_EAST = 5, NORTH_EAST = 6, SOUTH_WEST = 7;

// Built-in tables.
extern const int32_t directionDelta[8];
extern const int32_t directionRankFile[8][2];   // (rank change, file change)
extern const int32_t knightDelta[8];
extern const int32_t knightRankFile[8][2];
extern const int32_t isSliderType[8];

// Tables given by rule, filled by initBitboards from their rules.
extern Bitboard kingAttacks[64];
extern Bitboard pawnAttackers[2][64];           // squares on ranks 2-7 from which a pawn of colour c attacks s
extern int32_t rotMapFile[64];                  // bit of a square in occupiedRotFile
extern int32_t rotMapA1H8[64];
extern int32_t rotMapH1A8[64];
extern int32_t rotUnmapA1H8[64];                // bit -> square
extern int32_t rotUnmapH1A8[64];
extern int32_t rankShift[64];
extern int32_t fileShift[64];
extern int32_t diagA1H8Shift[64];               // 64 for a one-square diagonal: use modulo 64
extern int32_t diagH1A8Shift[64];
extern int32_t diagA1H8Length[64];
extern int32_t diagH1A8Length[64];
extern int32_t rankBit[64];                     // 1 << rank
extern int32_t byteLowBit[256];                 // -1 for 0
extern int32_t byteHighBit[256];
extern int32_t bytePopCount[256];

// Tables built at initialisation; entry NO_SQUARE is 0 where it exists.
extern Bitboard squareBit[65];
extern Bitboard squareClear[65];
extern Bitboard rotBitFile[65], rotBitA1H8[65], rotBitH1A8[65];
extern Bitboard rotClearFile[65], rotClearA1H8[65], rotClearH1A8[65];
extern Bitboard rankAttacks[64][64];
extern Bitboard fileAttacks[64][64];
extern Bitboard diagA1H8Attacks[64][64];
extern Bitboard diagH1A8Attacks[64][64];
extern Bitboard rayMask[65][8];                  // row NO_SQUARE: all ones
extern int32_t nextSquare[64][8];                // NO_SQUARE off the board
extern int32_t knightTargets[64][9];             // ends with -1
extern Bitboard knightAttacks[64];
extern Bitboard rookRays[64];
extern Bitboard bishopRays[64];
extern int32_t directionBetween[64][64];         // -1 when the squares share no line
// [k][s]: over directions 0-7, the first one whose ray from s meets the squares
// next to a king on k: nearest such square << 8 | direction << 4 | king distance
// from s to k; -1 when none does. [k][64 + s]: the same over directions 4-7 only.
extern int32_t kingRayInfo[64][128];

void initBitboards();
void initRayTables();   // after initBitboards

// Sets occupied, the three rotated sets, occupiedBy and pieceBitboards from the
// block's board words (set-up checks and tests; make and unmake update them).
void rebuildOccupancy(SearchBlock& block);

int stepSquare(int square, int d);   // NO_SQUARE off the board or on a wrap
int knightStep(int square, int i);

// Bit scans: 64 for an empty set.
inline int bitScanForward(Bitboard x) { return x ? __builtin_ctzll(x) : 64; }
inline int bitScanReverse(Bitboard x) { return x ? 63 - __builtin_clzll(x) : 64; }
inline int popCount(Bitboard x) { return __builtin_popcountll(x); }
// Lowest set bit of a non-empty set, removed from it.
inline int popLowestBit(Bitboard& x) {
  int s = __builtin_ctzll(x);
  x &= x - 1;
  return s;
}

// Sliding attacks from square under the block's occupancy.
inline Bitboard rankAttacksFrom(const SearchBlock& b, int s) {
  return rankAttacks[s][(b.occupied >> rankShift[s]) & 63];
}
inline Bitboard fileAttacksFrom(const SearchBlock& b, int s) {
  return fileAttacks[s][(b.occupiedRotFile >> fileShift[s]) & 63];
}
inline Bitboard diagA1H8AttacksFrom(const SearchBlock& b, int s) {
  return diagA1H8Attacks[s][(b.occupiedRotA1H8 >> (diagA1H8Shift[s] & 63)) & 63];
}
inline Bitboard diagH1A8AttacksFrom(const SearchBlock& b, int s) {
  return diagH1A8Attacks[s][(b.occupiedRotH1A8 >> (diagH1A8Shift[s] & 63)) & 63];
}
inline Bitboard rookAttacksFrom(const SearchBlock& b, int s) {
  return rankAttacksFrom(b, s) | fileAttacksFrom(b, s);
}
inline Bitboard bishopAttacksFrom(const SearchBlock& b, int s) {
  return diagA1H8AttacksFrom(b, s) | diagH1A8AttacksFrom(b, s);
}
inline Bitboard queenAttacksFrom(const SearchBlock& b, int s) {
  return rookAttacksFrom(b, s) | bishopAttacksFrom(b, s);
}

// Scans look along direction d (0..7) from square, the square itself excluded.
// Attacks along the one line through s that direction d (either way) runs on.
inline Bitboard lineAttacksFrom(const SearchBlock& b, int s, int d) {
  switch (d >> 1) {
    case 0: return fileAttacksFrom(b, s);
    case 1: return rankAttacksFrom(b, s);
    case 2: return diagH1A8AttacksFrom(b, s);
    default: return diagA1H8AttacksFrom(b, s);
  }
}

// Nearest occupied square, NO_SQUARE when the ray is empty.
int firstBlocker(const SearchBlock& block, int square, int d);
int firstBlockerAlongRay(const SearchBlock& block, int square, int d);
// highest = 0: as firstBlocker; otherwise the highest-numbered occupied square of the ray.
int scanRay(const SearchBlock& block, int square, int d, int highest);
// 1 when a man of colour c attacks square.
int isSquareAttacked(const SearchBlock& block, int square, int c);
// Number of men of colour c attacking square.
int countAttackers(const SearchBlock& block, int square, int c);
// 1 when square stands between kingColour's king (towards d) and an enemy slider (towards d ^ 1).
int isBetweenKingAndSlider(const SearchBlock& block, int square, int d, int kingColour);
