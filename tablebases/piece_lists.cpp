// The men of a position as the tablebase index functions take them.
#include "tablebases/piece_lists.h"

#include <bit>

// The men are counted before a list is written, so no material, however
// strange (five queens from a set-up position), fills a row past its end.
int collectTableMen(const SearchBlock& block, int counts[MATERIAL_KEY_SIZE], PieceList lists[2]) {
  for (int i = 0; i < MATERIAL_KEY_SIZE; i++) counts[i] = 0;
  for (int colour = WHITE; colour <= BLACK; colour++)
    for (int type = PAWN; type < KING; type++) {
      const int count = std::popcount(block.pieceBitboards[colour][type]);
      if (count > TB_MEN_PER_KIND) return 0;
      counts[5 * colour + type] = count;
    }
  for (int colour = WHITE; colour <= BLACK; colour++) {
    for (int type = PAWN; type < KING; type++) {
      // Row type holds kind type + 1: pawns to queens.
      Bitboard men = block.pieceBitboards[colour][type];
      for (int slot = 0; men; slot++) {
        const int square = 63 - std::countl_zero(men);
        lists[colour].squares[type][slot] = square;
        men ^= Bitboard(1) << square;
      }
    }
    lists[colour].king = block.kingSquare[colour];
  }
  return 1;
}
