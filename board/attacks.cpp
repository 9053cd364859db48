// Ray scans and attack questions answered from the tables of bitboard.cpp.
#include "board/bitboard.h"

// Even directions run towards higher square numbers, so their nearest man is
// the lowest bit of the ray's occupancy; odd directions the highest.
int firstBlocker(const SearchBlock& block, int square, int d) {
  Bitboard ray = rayMask[square][d] & block.occupied;
  return (d & 1) ? bitScanReverse(ray) : bitScanForward(ray);
}

int firstBlockerAlongRay(const SearchBlock& block, int square, int d) { return firstBlocker(block, square, d); }

int scanRay(const SearchBlock& block, int square, int d, int highest) {
  if (!highest) return firstBlocker(block, square, d);
  return bitScanReverse(rayMask[square][d] & block.occupied);
}

int isSquareAttacked(const SearchBlock& block, int square, int c) {
  const Bitboard* men = block.pieceBitboards[c];
  if (pawnAttackers[c][square] & men[PAWN]) return 1;
  if (knightAttacks[square] & men[KNIGHT]) return 1;
  if (kingAttacks[square] & men[KING]) return 1;
  if (rookAttacksFrom(block, square) & (men[ROOK] | men[QUEEN])) return 1;
  if (bishopAttacksFrom(block, square) & (men[BISHOP] | men[QUEEN])) return 1;
  return 0;
}

int countAttackers(const SearchBlock& block, int square, int c) {
  const Bitboard* men = block.pieceBitboards[c];
  Bitboard attackers = (pawnAttackers[c][square] & men[PAWN]) | (knightAttacks[square] & men[KNIGHT]) |
                       (kingAttacks[square] & men[KING]) |
                       (rookAttacksFrom(block, square) & (men[ROOK] | men[QUEEN])) |
                       (bishopAttacksFrom(block, square) & (men[BISHOP] | men[QUEEN]));
  return popCount(attackers);
}

// An empty opposite ray gives NO_SQUARE, whose board word is EMPTY: no slider.
int isBetweenKingAndSlider(const SearchBlock& block, int square, int d, int kingColour) {
  if (block.board[firstBlocker(block, square, d)] != pieceWord(kingColour, KING)) return 0;
  uint32_t word = block.board[firstBlocker(block, square, d ^ 1)];
  if (colourOfWord(word) != (kingColour ^ 1)) return 0;
  int type = typeOfWord(word);
  return type == QUEEN || type == ((d & 4) ? BISHOP : ROOK);
}
