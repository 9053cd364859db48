// Static exchange test. For now a capture of a man worth at least the mover,
// an en-passant capture and a move to a square the opponent does not attack
// are safe, and anything else is judged by the exchange of the checking-move
// generators; the picker's own exchange rules replace this.
#include "search/see.h"

#include "board/checks.h"

int isSeeSafe(const SearchBlock& block, Move move) {
  uint32_t victim = block.board[moveTo(move)];
  int captured = victim == EMPTY ? 0 : pieceValue[typeOfWord(victim)];
  if (captured >= pieceValue[typeOfWord(block.board[moveFrom(move)])] || (move & MOVE_EN_PASSANT)) return 1;
  return isSafeDestination(block, move);
}
