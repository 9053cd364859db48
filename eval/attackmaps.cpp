// Attack maps from scratch, for the evaluation's early exits (the full
// evaluation builds them inside its piece loops).
#include "eval/evaluate.h"

#include "board/bitboard.h"
#include "eval/evalterms.h"

void computeAttackMaps(SearchBlock& b) {
  for (int c = WHITE; c <= BLACK; c++) {
    const Bitboard* own = b.pieceBitboards[c];
    Bitboard map = pawnAttackSet(b, c) | kingAttacks[b.kingSquare[c]];
    for (Bitboard set = own[KNIGHT]; set;) map |= knightAttacks[popLowestBit(set)];
    for (Bitboard set = own[BISHOP] | own[QUEEN]; set;) map |= bishopAttacksFrom(b, popLowestBit(set));
    for (Bitboard set = own[ROOK] | own[QUEEN]; set;) map |= rookAttacksFrom(b, popLowestBit(set));
    b.attackMaps[b.ply][c] = map;
  }
}
