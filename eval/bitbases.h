#pragma once
// Two built-in bitbases of exact draw information for the decisive search's
// recognisers: king and pawn against king (KPK), and king, bishop and rook
// pawn against king (KBPK). Both are produced at build time by a retrograde
// analysis of the ending (tools/bitbase_gen.cpp) and are read-only data.
//
// The pawn side is white in both layouts. A position whose pawn is black is
// looked up rotated by 180 degrees: square s becomes s ^ 63 (rank and file
// mirrored, so every square keeps its colour), and its stm is 1 when white,
// the defending side, is to move. A set bit means a draw with best play; a
// clear bit a win for the pawn side or an impossible position.
#include <cstdint>

constexpr int KPK_BITBASE_BYTES = 65536;
constexpr int KBPK_BITBASE_BYTES = 32768;

// stm: 0 when the pawn side is to move, 1 when the defending side is.
// Byte of a KPK position; the bit is the pawn's file (0 = a). Ranks 1 and 8 are 0.
inline int kpkBitbaseByte(int stm, int strongKing, int weakKing, int pawnRank) {
  return ((stm * 64 + strongKing) * 64 + weakKing) * 8 + pawnRank;
}
extern const uint8_t kpkBitbase[KPK_BITBASE_BYTES];

// Colour of a square as the KBPK layout counts it: 0 dark (a1), 1 light.
inline int squareColour(int square) { return ((square >> 3) + (square & 7)) & 1; }
// Byte of a KBPK position; the bit is the pawn's rank. The layout has no
// bishop square: a bit is set only when the position is drawn for every legal
// square of the bishop on that colour, so one winning square clears it and a
// set bit never calls a won position drawn.
inline int kbpkBitbaseByte(int stm, int strongKing, int weakKing, int bishopColour, int pawnOnHFile) {
  return (((stm * 64 + strongKing) * 64 + weakKing) * 2 + bishopColour) * 2 + pawnOnHFile;
}
extern const uint8_t kbpkBitbase[KBPK_BITBASE_BYTES];
