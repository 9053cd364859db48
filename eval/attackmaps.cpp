// Attack maps from scratch, for the evaluation's early exits.
#include "board/bitboard.h"
#include "eval/evaluate.h"

// Squares attacked by the pawns of colour c.
static Bitboard pawnCaptureSquares(const SearchBlock& b, int c) {
  Bitboard pawns = b.pieceBitboards[c][PAWN];
  constexpr Bitboard NOT_A = 0xfefefefefefefefeULL, NOT_H = 0x7f7f7f7f7f7f7f7fULL;
  if (c == WHITE) return ((pawns & NOT_H) << 9) | ((pawns & NOT_A) << 7);
  return ((pawns & NOT_A) >> 9) | ((pawns & NOT_H) >> 7);
}

void computeAttackMaps(SearchBlock& b) {
  for (int c = WHITE; c <= BLACK; c++) {
    const Bitboard* own = b.pieceBitboards[c];
    Bitboard map = pawnCaptureSquares(b, c) | kingAttacks[b.kingSquare[c]];
    for (Bitboard set = own[KNIGHT]; set;) map |= knightAttacks[popLowestBit(set)];
    for (Bitboard set = own[BISHOP] | own[QUEEN]; set;) map |= bishopAttacksFrom(b, popLowestBit(set));
    for (Bitboard set = own[ROOK] | own[QUEEN]; set;) map |= rookAttacksFrom(b, popLowestBit(set));
    b.attackMaps[b.ply][c] = map;
  }
}
