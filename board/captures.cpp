// Capture, promotion and quiet-move generators on bitboards. One template per
// colour keeps the square steps constant; black mirrors white rank for rank.
#include "board/captures.h"

#include "board/bitboard.h"
#include "board/fen.h"
#include "board/movelist.h"

namespace {

// Capture targets that neither promote nor wrap round the board edge, the
// same for both colours.
constexpr Bitboard TARGETS_A_SIDE = 0x007F7F7F7F7F7F00ULL;
constexpr Bitboard TARGETS_H_SIDE = 0x00FEFEFEFEFEFE00ULL;

inline void append(SearchBlock& block, Move move, uint32_t score) {
  MoveEntry& entry = block.moveStack[block.listStart[block.ply + 1]++];
  entry.move = move;
  entry.score = score;
}

inline void appendUnscored(SearchBlock& block, Move move) {
  block.moveStack[block.listStart[block.ply + 1]++].move = move;
}

// Every move of the piece on from to the squares of set, as captures.
inline void appendCaptures(SearchBlock& block, int from, Bitboard set, int attacker) {
  while (set) {
    int to = popLowestBit(set);
    append(block, makeMoveWord(from, to, MOVE_CAPTURE), captureScore(typeOfWord(block.board[to]), attacker));
  }
}

// Every move of the piece on from to the squares of set, unscored.
inline void appendQuiets(SearchBlock& block, int from, Bitboard set) {
  while (set) appendUnscored(block, makeMoveWord(from, popLowestBit(set)));
}

// The promotions of one pawn onto to; capture is MOVE_CAPTURE or 0.
inline void appendPromotions(SearchBlock& block, int from, int to, Move capture, int enemyKing, int all,
                             int withBishops) {
  const Move flags = MOVE_PAWN | capture;
  if (capture) {
    int victim = typeOfWord(block.board[to]);
    append(block, makeMoveWord(from, to, flags | promotionBits(QUEEN)), queenPromotionCaptureScore(victim));
  } else {
    append(block, makeMoveWord(from, to, flags | promotionBits(QUEEN)), SCORE_QUEEN_PROMOTION);
  }
  const uint32_t underScore = capture ? SCORE_UNDER_PROMOTION_CAPTURE : SCORE_UNDER_PROMOTION;
  // A knight promotion that checks is worth trying even when the others are not.
  if (all || (knightAttacks[to] & squareBit[enemyKing]))
    append(block, makeMoveWord(from, to, flags | promotionBits(KNIGHT)), underScore);
  if (!all) return;
  append(block, makeMoveWord(from, to, flags | promotionBits(ROOK)), underScore);
  if (withBishops) append(block, makeMoveWord(from, to, flags | promotionBits(BISHOP)), underScore);
}

template <int US>
void captures(SearchBlock& block, Bitboard targets, int all, int withBishops) {
  using G = PawnSteps<US>;
  constexpr int THEM = US ^ 1;
  const Bitboard* own = block.pieceBitboards[US];
  const Bitboard enemies = block.occupiedBy[THEM];
  const int enemyKing = block.kingSquare[THEM];
  if (!openMoveList(block)) return;

  // A pawn capture that gives check is listed whatever the caller's targets.
  const Bitboard pawnTargets = ((pawnAttackers[US][enemyKing] & enemies) | targets) & enemies;
  const Bitboard pawns = own[PAWN];
  for (Bitboard set = shiftBy(pawns, G::TOWARDS_A) & TARGETS_A_SIDE & pawnTargets; set;) {
    int to = popLowestBit(set);
    append(block, makeMoveWord(to - G::TOWARDS_A, to, MOVE_PAWN | MOVE_CAPTURE),
           captureScore(typeOfWord(block.board[to]), PAWN));
  }
  for (Bitboard set = shiftBy(pawns, G::TOWARDS_H) & TARGETS_H_SIDE & pawnTargets; set;) {
    int to = popLowestBit(set);
    append(block, makeMoveWord(to - G::TOWARDS_H, to, MOVE_PAWN | MOVE_CAPTURE),
           captureScore(typeOfWord(block.board[to]), PAWN));
  }

  // En passant, the capturer on the h-file side first (it captures towards the a-file).
  const int ep = block.epSquare;
  if (ep >= 0) {
    const uint32_t pawnWord = pieceWord(US, PAWN);
    const int fromH = ep - G::TOWARDS_A, fromA = ep - G::TOWARDS_H;
    if (fileOf(ep) != 7 && block.board[fromH] == pawnWord) addMove(block, fromH, ep, MOVE_EP_CAPTURE);
    if (fileOf(ep) != 0 && block.board[fromA] == pawnWord) addMove(block, fromA, ep, MOVE_EP_CAPTURE);
  }

  for (Bitboard set = own[KNIGHT]; set;) {
    int from = popLowestBit(set);
    appendCaptures(block, from, knightAttacks[from] & targets, KNIGHT);
  }
  for (Bitboard set = own[BISHOP]; set;) {
    int from = popLowestBit(set);
    appendCaptures(block, from, bishopAttacksFrom(block, from) & targets, BISHOP);
  }
  for (Bitboard set = own[ROOK]; set;) {
    int from = popLowestBit(set);
    appendCaptures(block, from, rookAttacksFrom(block, from) & targets, ROOK);
  }
  for (Bitboard set = own[QUEEN]; set;) {
    int from = popLowestBit(set);
    appendCaptures(block, from, queenAttacksFrom(block, from) & targets, QUEEN);
  }
  const int king = block.kingSquare[US];
  appendCaptures(block, king, kingAttacks[king] & targets, KING);

  // Promotions, per pawn: the push, then the captures towards the a- and h-file.
  for (Bitboard set = pawns & G::PROMOTION_RANK; set;) {
    int from = popLowestBit(set);
    int ahead = from + G::FORWARD;
    if (block.board[ahead] == EMPTY) appendPromotions(block, from, ahead, 0, enemyKing, all, withBishops);
    if (fileOf(from) != 0 && (squareBit[from + G::FORWARD - 1] & targets & enemies))
      appendPromotions(block, from, from + G::FORWARD - 1, MOVE_CAPTURE, enemyKing, all, withBishops);
    if (fileOf(from) != 7 && (squareBit[from + G::FORWARD + 1] & targets & enemies))
      appendPromotions(block, from, from + G::FORWARD + 1, MOVE_CAPTURE, enemyKing, all, withBishops);
  }
}

template <int US>
void quiets(SearchBlock& block) {
  using G = PawnSteps<US>;
  constexpr int THEM = US ^ 1;
  const Bitboard* own = block.pieceBitboards[US];
  const Bitboard empty = ~block.occupied;
  const int king = block.kingSquare[US];
  if (!openMoveList(block)) return;

  // Castling: the right and the castling rook as the nearest man beside the king.
  constexpr int HOME = US == WHITE ? 0 : 56;
  constexpr int SHORT_RIGHT = US == WHITE ? CASTLE_WHITE_SHORT : CASTLE_BLACK_SHORT;
  constexpr int LONG_RIGHT = US == WHITE ? CASTLE_WHITE_LONG : CASTLE_BLACK_LONG;
  if ((block.castleRights & SHORT_RIGHT) && firstBlocker(block, king, EAST) == shortRookSquare[US])
    appendUnscored(block, makeMoveWord(king, HOME + 6, MOVE_CASTLE_SHORT));
  if ((block.castleRights & LONG_RIGHT) && firstBlocker(block, king, WEST) == longRookSquare[US])
    appendUnscored(block, makeMoveWord(king, HOME + 2, MOVE_CASTLE_LONG));

  // Pawn pushes in order of the square ahead; a double push precedes its single push.
  for (Bitboard set = shiftBy(own[PAWN] & G::PUSHERS, G::FORWARD) & empty; set;) {
    int ahead = popLowestBit(set);
    int from = ahead - G::FORWARD;
    if ((squareBit[from] & G::START_RANK) && block.board[ahead + G::FORWARD] == EMPTY)
      appendUnscored(block, makeMoveWord(from, ahead + G::FORWARD, MOVE_PAWN | MOVE_DOUBLE_PUSH));
    appendUnscored(block, makeMoveWord(from, ahead, MOVE_PAWN));
  }

  for (Bitboard set = own[KNIGHT]; set;) {
    int from = popLowestBit(set);
    appendQuiets(block, from, knightAttacks[from] & empty);
  }
  for (Bitboard set = own[QUEEN]; set;) {
    int from = popLowestBit(set);
    appendQuiets(block, from, queenAttacksFrom(block, from) & empty);
  }
  for (Bitboard set = own[BISHOP]; set;) {
    int from = popLowestBit(set);
    appendQuiets(block, from, bishopAttacksFrom(block, from) & empty);
  }
  for (Bitboard set = own[ROOK]; set;) {
    int from = popLowestBit(set);
    appendQuiets(block, from, rookAttacksFrom(block, from) & empty);
  }
  appendQuiets(block, king, kingAttacks[king] & empty & ~block.attackMaps[block.ply][THEM]);
}

template <int US>
void bishopPromotions(SearchBlock& block) {
  using G = PawnSteps<US>;
  const Bitboard enemies = block.occupiedBy[US ^ 1];
  const Move push = MOVE_PAWN | promotionBits(BISHOP);
  if (!openMoveList(block)) return;
  for (Bitboard set = block.pieceBitboards[US][PAWN] & G::PROMOTION_RANK; set;) {
    int from = popLowestBit(set);
    int ahead = from + G::FORWARD;
    if (block.board[ahead] == EMPTY) append(block, makeMoveWord(from, ahead, push), SCORE_UNDER_PROMOTION);
    if (fileOf(from) != 0 && (squareBit[ahead - 1] & enemies))
      append(block, makeMoveWord(from, ahead - 1, push | MOVE_CAPTURE), SCORE_UNDER_PROMOTION_CAPTURE);
    if (fileOf(from) != 7 && (squareBit[ahead + 1] & enemies))
      append(block, makeMoveWord(from, ahead + 1, push | MOVE_CAPTURE), SCORE_UNDER_PROMOTION_CAPTURE);
  }
}

}  // namespace

void generateCaptures(SearchBlock& block, Bitboard targets, int allUnderPromotions, int withBishops) {
  if (block.sideToMove == WHITE)
    captures<WHITE>(block, targets, allUnderPromotions, withBishops);
  else
    captures<BLACK>(block, targets, allUnderPromotions, withBishops);
}

void generateQuietMoves(SearchBlock& block) {
  if (block.sideToMove == WHITE)
    quiets<WHITE>(block);
  else
    quiets<BLACK>(block);
}

void generateBishopPromotions(SearchBlock& block) {
  if (block.sideToMove == WHITE)
    bishopPromotions<WHITE>(block);
  else
    bishopPromotions<BLACK>(block);
}
