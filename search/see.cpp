// Static exchange test. The cheap exits come first (a victim worth at least
// the mover, squares the opponent does not attack, a cheap unpinned enemy
// man on the square); only then are the captures on the to-square played out
// on attack sets, cheapest man first, with no make and unmake.
#include "search/see.h"

#include "board/bitboard.h"
#include "board/checks.h"

namespace {

// Exchange values of the kings: the opponent's king may take last, our own
// only when nothing can take it back.
constexpr int OPPONENT_KING_VALUE = 5000;
constexpr int OWN_KING_VALUE = 10000;
// A balance above this after the opponent's capture means its king made it.
constexpr int OPPONENT_KING_TOOK = 2500;

// Cheapest man of colour in set, pawns to queens, lowest square first;
// NO_SQUARE when none.
inline int cheapestAttacker(const SearchBlock& block, Bitboard set, int colour) {
  for (int type = PAWN; type <= QUEEN; type++) {
    Bitboard men = set & block.pieceBitboards[colour][type];
    if (men) return bitScanForward(men);
  }
  return NO_SQUARE;
}

// Rooks and queens of both colours for an orthogonal direction, bishops and
// queens for a diagonal one.
inline Bitboard slidersAlong(const SearchBlock& block, int d) {
  const Bitboard* w = block.pieceBitboards[WHITE];
  const Bitboard* b = block.pieceBitboards[BLACK];
  return (d & 4) ? w[BISHOP] | w[QUEEN] | b[BISHOP] | b[QUEEN] : w[ROOK] | w[QUEEN] | b[ROOK] | b[QUEEN];
}

// The slider of either colour that stands behind the man on square on its
// line to target, unless that square has been in the exchange already (seen
// also holds the from- and to-square, which never join).
inline Bitboard sliderBehind(const SearchBlock& block, int square, int target, Bitboard seen) {
  const int d = directionBetween[square][target];
  return lineAttacksFrom(block, square, d) & slidersAlong(block, d) & ~seen;
}

// Is every enemy man of set pinned, so that none can take on to (in check
// none is)?
inline bool allPinned(const SearchBlock& block, Bitboard set, int from, int to) {
  while (set)
    if (!isAttackerPinned(block, popLowestBit(set), from, to)) return false;
  return true;
}

}  // namespace

int isSeeSafe(const SearchBlock& block, Move move) {
  const int from = moveFrom(move), to = moveTo(move);
  const int them = block.otherSide;
  const uint32_t victim = block.board[to];
  const int victimValue = victim == EMPTY ? 0 : pieceValue[typeOfWord(victim)];
  const int moverValue = pieceValue[typeOfWord(block.board[from])];
  if (victimValue >= moverValue || (move & MOVE_EN_PASSANT)) return 1;
  if (!(block.attackMaps[block.ply][them] & (squareBit[from] | squareBit[to]))) return 1;

  // A cheap enemy man that is free to take wins material at once.
  const int loss = moverValue - victimValue;
  const Bitboard* enemy = block.pieceBitboards[them];
  if (loss > pieceValue[PAWN] && !allPinned(block, pawnAttackers[them][to] & enemy[PAWN], from, to)) return 0;
  if (loss > pieceValue[KNIGHT] &&
      !allPinned(block, (knightAttacks[to] & enemy[KNIGHT]) | (bishopAttacksFrom(block, to) & enemy[BISHOP]), from,
                 to))
    return 0;

  return isExchangeSafe(block, move);
}

int isExchangeSafe(const SearchBlock& block, Move move) {
  const int from = moveFrom(move), to = moveTo(move);
  const int us = block.sideToMove, them = block.otherSide;
  const Bitboard fromTo = squareBit[from] | squareBit[to];
  const Bitboard* w = block.pieceBitboards[WHITE];
  const Bitboard* b = block.pieceBitboards[BLACK];
  // Kings stay out of the set and take part only at the end.
  Bitboard attackers = (pawnAttackers[us][to] & block.pieceBitboards[us][PAWN]) |
                       (pawnAttackers[them][to] & block.pieceBitboards[them][PAWN]) |
                       (knightAttacks[to] & (w[KNIGHT] | b[KNIGHT])) |
                       (bishopAttacksFrom(block, to) & slidersAlong(block, NORTH_EAST)) |
                       (rookAttacksFrom(block, to) & slidersAlong(block, NORTH));
  attackers &= ~fromTo;
  // A slider behind the mover sees the square once the mover has left.
  const int away = directionBetween[to][from];
  if (away >= 0) attackers |= squareBit[firstBlocker(block, from, away)] & slidersAlong(block, away) & ~fromTo;
  Bitboard seen = attackers | fromTo;   // squares that can never join again

  // Takes the man on square out of the set and lets the slider behind it join; its value.
  auto use = [&](int square) {
    attackers &= squareClear[square];
    const int type = typeOfWord(block.board[square]);
    if (isSliderType[type]) {
      const Bitboard behind = sliderBehind(block, square, to, seen);
      attackers |= behind;
      seen |= behind;
    }
    return pieceValue[type];
  };

  const bool opponentKingNear = kingAttacks[to] & squareBit[block.kingSquare[them]];
  const bool ownKingNear = kingAttacks[to] & squareBit[block.kingSquare[us]];
  const uint32_t victim = block.board[to];
  int balance = (victim == EMPTY ? 0 : pieceValue[typeOfWord(victim)]) - pieceValue[typeOfWord(block.board[from])];
  for (;;) {
    // The opponent takes with its cheapest man that is free to.
    int square, value;
    while ((square = cheapestAttacker(block, attackers, them)) != NO_SQUARE) {
      if (!isAttackerPinned(block, square, from, to)) break;
      attackers &= squareClear[square];
    }
    if (square != NO_SQUARE)
      value = use(square);
    else if (opponentKingNear)
      value = OPPONENT_KING_VALUE;
    else
      return 1;
    const int afterTheirs = balance + value;
    if (afterTheirs < 0) return 0;

    // We take back with our cheapest man; our men are never pinned here.
    square = cheapestAttacker(block, attackers, us);
    if (square != NO_SQUARE) {
      value = use(square);
    } else if (ownKingNear) {
      if (afterTheirs > OPPONENT_KING_TOOK) return 1;
      value = OWN_KING_VALUE;
    } else {
      return 0;
    }
    balance = afterTheirs - value;
    if (balance >= 0) return 1;
  }
}
