// The check state of a position computed from scratch.
#include "board/check.h"

#include "board/bitboard.h"

// Stops at the first attacker kind with any man on the square, so a pawn is reported before a
// knight even when both attack. A queen is found by the rank/file test or the diagonal test,
// depending on the line it attacks along.
int findAttacker(const SearchBlock& block, int square, int byColour) {
  const Bitboard* own = block.pieceBitboards[byColour];
  Bitboard attackers = pawnAttackers[byColour][square] & own[PAWN];
  if (!attackers) attackers = knightAttacks[square] & own[KNIGHT];
  if (!attackers) attackers = rookAttacksFrom(block, square) & (own[ROOK] | own[QUEEN]);
  if (!attackers) attackers = bishopAttacksFrom(block, square) & (own[BISHOP] | own[QUEEN]);
  if (!attackers) attackers = kingAttacks[square] & own[KING];
  return bitScanReverse(attackers);
}

uint32_t computeCheckState(const SearchBlock& block) {
  int king = block.kingSquare[block.sideToMove];
  int checker = findAttacker(block, king, block.otherSide);
  if (checker == NO_SQUARE) return NOT_IN_CHECK;
  uint32_t state = uint32_t(checker);
  // One checker square is kept in the state; a second attacker adds only the DOUBLE_CHECK flag,
  // not its square.
  if (countAttackers(block, king, block.otherSide) >= 2) state |= DOUBLE_CHECK;
  return state;
}
