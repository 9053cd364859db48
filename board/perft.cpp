// Perft walk over the engine's list builders and make-move.
#include "board/perft.h"

#include "board/evasions.h"
#include "board/makemove.h"
#include "board/movelist.h"
#include "eval/evaluate.h"

// Appends the bishop promotion beside every queen promotion of the list.
static void addBishopPromotions(SearchBlock& b) {
  const uint32_t end = b.listStart[b.ply + 1];
  for (uint32_t i = b.listStart[b.ply]; i < end; i++) {
    const Move move = b.moveStack[i].move;
    if (movePromotion(move) != QUEEN || b.listStart[b.ply + 1] >= MOVE_STACK_SIZE) continue;
    MoveEntry& entry = b.moveStack[b.listStart[b.ply + 1]++];
    entry.move = (move & ~promotionBits(7)) | promotionBits(BISHOP);
    entry.score = 0;
  }
}

void buildPerftList(SearchBlock& b, int listKind) {
  // Every move counts, so the lists are those of an analysis: bishop promotions included.
  constexpr int WITH_BISHOPS = 1;
  if (listKind == PERFT_MOVE_LIST) {
    generateMoveList(b, WITH_BISHOPS);
  } else {
    evaluate(b, -MATE_SCORE, MATE_SCORE);
    if (listKind == PERFT_BOARD_WALK || !isInCheck(b)) {
      generatePseudoLegalMoves(b, WITH_BISHOPS);
      return;
    }
    if (listKind == PERFT_QS_EVASIONS) generateQsEvasions(b, ALL_SQUARES);
    else generateQsEvasionsAfterCheck(b, ALL_SQUARES);
  }
  if (isInCheck(b)) addBishopPromotions(b);
}

int makePerftMove(SearchBlock& b, Move move, int lazy) {
  if (!lazy) return makeMove(b, move, -MATE_SCORE, MATE_SCORE);
  // Alternate the side of the window so both lazy exits are taken.
  if (b.ply & 1) return makeMove(b, move, -PERFT_LAZY_EDGE - 1, -PERFT_LAZY_EDGE);
  return makeMove(b, move, PERFT_LAZY_EDGE, PERFT_LAZY_EDGE + 1);
}

static uint64_t walk(SearchBlock& b, int depth, int lazy, int listKind) {
  buildPerftList(b, listKind);
  uint64_t leaves = 0;
  for (uint32_t i = b.listStart[b.ply]; i < b.listStart[b.ply + 1]; i++) {
    if (!makePerftMove(b, b.moveStack[i].move, lazy)) continue;
    leaves += depth > 1 ? walk(b, depth - 1, lazy, listKind) : 1;
    unmakeMove(b);
  }
  return leaves;
}

uint64_t perft(SearchBlock& b, int depth, int lazy, int listKind) {
  if (depth <= 0) return 1;
  return walk(b, depth, lazy, listKind);
}
