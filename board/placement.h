#pragma once
// Putting a man on a square and taking it off again: the board word and every
// occupancy bitboard, the rotated ones included. Set-up and make-move share
// them; keys, material and counts are the caller's.
#include "board/bitboard.h"
#include "board/position.h"

// Puts a man on an empty square.
inline void putMan(SearchBlock& b, int colour, int type, int square) {
  b.board[square] = pieceWord(colour, type);
  b.occupiedBy[colour] |= squareBit[square];
  b.pieceBitboards[colour][type] |= squareBit[square];
  b.occupied |= squareBit[square];
  b.occupiedRotFile |= rotBitFile[square];
  b.occupiedRotA1H8 |= rotBitA1H8[square];
  b.occupiedRotH1A8 |= rotBitH1A8[square];
}

// Takes a man off its square, leaving it empty.
inline void liftMan(SearchBlock& b, int colour, int type, int square) {
  b.board[square] = EMPTY;
  b.occupiedBy[colour] &= squareClear[square];
  b.pieceBitboards[colour][type] &= squareClear[square];
  b.occupied &= squareClear[square];
  b.occupiedRotFile &= rotClearFile[square];
  b.occupiedRotA1H8 &= rotClearA1H8[square];
  b.occupiedRotH1A8 &= rotClearH1A8[square];
}
