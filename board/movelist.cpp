// Move lists: the appender with its ordering scores, the board-walk
// generator used outside the search, the list builders and the root sort.
#include "board/movelist.h"

#include "board/bitboard.h"
#include "board/evasions.h"
#include "board/fen.h"
#include "eval/evaluate.h"
#include "search/history.h"

static inline void appendEntry(SearchBlock& b, Move move, uint32_t score) {
  MoveEntry& entry = b.moveStack[b.listStart[b.ply + 1]++];
  entry.move = move;
  entry.score = score;
}

void addMove(SearchBlock& b, int from, int to, Move flags) {
  const Move move = makeMoveWord(from, to, flags);
  uint32_t score;
  if (flags & MOVE_CAPTURE) {
    const int victim = (flags & MOVE_EN_PASSANT) ? PAWN : typeOfWord(b.board[to]);
    score = captureScore(victim, typeOfWord(b.board[from]));
  } else if ((move & 0xffffff) == b.killers[b.ply][0]) {
    score = SCORE_KILLER_0;
  } else if ((move & 0xffffff) == b.killers[b.ply][1]) {
    score = SCORE_KILLER_1;
  } else {
    // History, then the piece-square gain; the sum wraps like the unsigned score it is.
    const uint32_t word = b.board[from];
    const int32_t* pst = orderPst[b.sideToMove][typeOfWord(word)];
    score = historyTable[0][to][word].load(std::memory_order_relaxed) * 64 - uint32_t(pst[from]) +
            uint32_t(pst[to]) + 32;
  }
  appendEntry(b, move, score);
}

// A pawn move; onto the first or last rank its promotions instead: queen,
// knight, rook, then bishop with withBishops, scored in the capture band.
static void addPawnMove(SearchBlock& b, int from, int to, Move flags, int withBishops) {
  if (rankOf(to) != 0 && rankOf(to) != 7) {
    addMove(b, from, to, flags);
    return;
  }
  const Move move = makeMoveWord(from, to, flags);
  const uint32_t target = b.board[to];
  const bool capture = target != EMPTY;
  const uint32_t under = capture ? SCORE_UNDER_PROMOTION_CAPTURE : SCORE_UNDER_PROMOTION;
  appendEntry(b, move | promotionBits(QUEEN),
              capture ? queenPromotionCaptureScore(typeOfWord(target)) : SCORE_QUEEN_PROMOTION);
  appendEntry(b, move | promotionBits(KNIGHT), under);
  appendEntry(b, move | promotionBits(ROOK), under);
  if (withBishops) appendEntry(b, move | promotionBits(BISHOP), under);
}

void addRayMoves(SearchBlock& b, int from, int d) {
  for (int to = nextSquare[from][d]; to != NO_SQUARE; to = nextSquare[to][d]) {
    const uint32_t word = b.board[to];
    if (word == EMPTY) {
      addMove(b, from, to, 0);
      continue;
    }
    if (colourOfWord(word) == b.otherSide) addMove(b, from, to, MOVE_CAPTURE);
    return;
  }
}

// A quiet move onto an empty square, a capture onto an enemy man, nothing onto an own man.
static inline void addStep(SearchBlock& b, int from, int to) {
  const uint32_t word = b.board[to];
  if (word == EMPTY) addMove(b, from, to, 0);
  else if (colourOfWord(word) == b.otherSide) addMove(b, from, to, MOVE_CAPTURE);
}

static void addPawnMoves(SearchBlock& b, int square, int withBishops) {
  const int side = b.sideToMove, enemy = b.otherSide;
  const int forward = side == WHITE ? 8 : -8;
  // Captures towards the a-file, then towards the h-file.
  const int towardsA = forward - 1, towardsH = forward + 1;
  if (fileOf(square) > 0 && colourOfWord(b.board[square + towardsA]) == enemy)
    addPawnMove(b, square, square + towardsA, MOVE_PAWN | MOVE_CAPTURE, withBishops);
  if (fileOf(square) < 7 && colourOfWord(b.board[square + towardsH]) == enemy)
    addPawnMove(b, square, square + towardsH, MOVE_PAWN | MOVE_CAPTURE, withBishops);
  if (b.board[square + forward] != EMPTY) return;
  addPawnMove(b, square, square + forward, MOVE_PAWN, withBishops);
  const int homeRank = side == WHITE ? 1 : 6;
  if (rankOf(square) == homeRank && b.board[square + 2 * forward] == EMPTY)
    addMove(b, square, square + 2 * forward, MOVE_PAWN | MOVE_DOUBLE_PUSH);
}

void addPieceMoves(SearchBlock& b, int square, int pieceType, int withBishops) {
  switch (pieceType) {
    case PAWN: addPawnMoves(b, square, withBishops); break;
    case KNIGHT:
      for (const int32_t* to = knightTargets[square]; *to >= 0; to++) addStep(b, square, *to);
      break;
    case BISHOP:
      for (int d = NORTH_WEST; d <= SOUTH_WEST; d++) addRayMoves(b, square, d);
      break;
    case ROOK:
      for (int d = NORTH; d <= WEST; d++) addRayMoves(b, square, d);
      break;
    case QUEEN:
      for (int d = NORTH; d <= SOUTH_WEST; d++) addRayMoves(b, square, d);
      break;
    case KING:
      for (int d = NORTH; d <= SOUTH_WEST; d++)
        if (nextSquare[square][d] != NO_SQUARE) addStep(b, square, nextSquare[square][d]);
      break;
    default: break;
  }
}

void generatePseudoLegalMoves(SearchBlock& b, int withBishops) {
  if (!openMoveList(b)) return;
  const int side = b.sideToMove;
  for (Bitboard men = b.occupiedBy[side]; men;) {
    const int square = bitScanReverse(men);
    men &= squareClear[square];
    addPieceMoves(b, square, typeOfWord(b.board[square]), withBishops);
  }

  // Castling when the recorded rook is the nearest man beside the king; the
  // squares, the attacks and being in check are makeMove's to test.
  const int king = b.kingSquare[side], home = side == WHITE ? 0 : 56;
  if ((b.castleRights & (side == WHITE ? CASTLE_WHITE_SHORT : CASTLE_BLACK_SHORT)) &&
      firstBlocker(b, king, EAST) == shortRookSquare[side])
    addMove(b, king, home + 6, MOVE_CASTLE_SHORT);
  if ((b.castleRights & (side == WHITE ? CASTLE_WHITE_LONG : CASTLE_BLACK_LONG)) &&
      firstBlocker(b, king, WEST) == longRookSquare[side])
    addMove(b, king, home + 2, MOVE_CASTLE_LONG);

  // En passant: the capturer on the a-file side first.
  const int ep = b.epSquare;
  if (ep >= 0) {
    const uint32_t pawn = pieceWord(side, PAWN);
    const int behind = side == WHITE ? -8 : 8;
    if (fileOf(ep) > 0 && b.board[ep + behind - 1] == pawn) addMove(b, ep + behind - 1, ep, MOVE_EP_CAPTURE);
    if (fileOf(ep) < 7 && b.board[ep + behind + 1] == pawn) addMove(b, ep + behind + 1, ep, MOVE_EP_CAPTURE);
  }
}

void generateMoveList(SearchBlock& b, int withBishops) {
  // The full window makes the evaluation complete, so the ply's attack maps,
  // which the evasions read, are current.
  evaluate(b, -MATE_SCORE, MATE_SCORE);
  if (isInCheckState(b.checkState[b.gamePly])) generateEvasions(b, ALL_SQUARES);
  else generatePseudoLegalMoves(b, withBishops);
}

void generateMoveListForBook(SearchBlock& b, int withBishops) { generateMoveList(b, withBishops); }

void sortMoves(SearchBlock& b) {
  MoveEntry* list = b.moveStack + b.listStart[b.ply];
  const int count = int(b.listStart[b.ply + 1] - b.listStart[b.ply]);
  // Stable: an entry passes only strictly lower scores, so equal scores keep
  // their generation order.
  for (int i = 1; i < count; i++) {
    const MoveEntry entry = list[i];
    int j = i;
    for (; j > 0 && list[j - 1].score < entry.score; j--) list[j] = list[j - 1];
    list[j] = entry;
  }
}
