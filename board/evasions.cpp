// Check evasions from the check state: king moves, captures of the checker,
// interpositions. Three variants share one scheme and differ in how exactly
// they exclude illegal king moves and what they do in double check.
#include "board/evasions.h"

#include "board/bitboard.h"
#include "board/movelist.h"

enum EvasionKind { EVADE_EXACT, EVADE_AFTER_CAPTURE, EVADE_AFTER_CHECK };

constexpr Bitboard RANK_2 = 0x000000000000FF00ULL;
constexpr Bitboard RANK_7 = 0x00FF000000000000ULL;

static inline void appendMove(SearchBlock& b, int from, int to, Move flags) {
  MoveEntry& entry = b.moveStack[b.listStart[b.ply + 1]++];
  entry.move = makeMoveWord(from, to, flags);
  entry.score = 0;
}

// A pawn move onto to; onto the last rank the queen, knight and rook promotions.
static inline void appendPawnMove(SearchBlock& b, int from, int to, Move flags) {
  if (rankOf(to) == 0 || rankOf(to) == 7) {
    appendMove(b, from, to, flags | promotionBits(QUEEN));
    appendMove(b, from, to, flags | promotionBits(KNIGHT));
    appendMove(b, from, to, flags | promotionBits(ROOK));
  } else {
    appendMove(b, from, to, flags);
  }
}

// Moves of the men on from-squares men onto goal, attacks by the lookup.
template <typename Attacks>
static inline void appendPieceMoves(SearchBlock& b, Bitboard men, Bitboard goal, Attacks attacks) {
  while (men) {
    const int from = popLowestBit(men);
    for (Bitboard to = attacks(from) & goal; to;) {
      const int square = popLowestBit(to);
      appendMove(b, from, square, b.board[square] != EMPTY ? MOVE_CAPTURE : 0);
    }
  }
}

// From-square of the move that led here, NO_SQUARE after a null move or none.
static inline int lastMoveFrom(const SearchBlock& b) {
  if (b.gamePly == 0 || !b.gameHistory[b.gamePly - 1].move) return NO_SQUARE;
  return moveFrom(b.gameHistory[b.gamePly - 1].move);
}

template <int KIND>
static void generate(SearchBlock& b, Bitboard targets) {
  if (!openMoveList(b)) return;
  const int side = b.sideToMove, enemy = b.otherSide, king = b.kingSquare[side];
  const uint32_t state = b.checkState[b.gamePly];
  int checker = checkerSquare(state);
  if (checker >= NO_SQUARE) return;   // not in check: nothing to evade
  const bool doubleCheck = (state & DOUBLE_CHECK) != 0;
  const bool everySquare = targets == ALL_SQUARES;
  const Bitboard* own = b.pieceBitboards[side];

  // Line of a sliding checker: from it through the king to the edge, and the
  // squares strictly between the two.
  Bitboard line = 0, between = 0;
  if (isSliderType[typeOfWord(b.board[checker])]) {
    const int d = directionBetween[checker][king];
    if (d >= 0) {
      line = rayMask[checker][d];
      between = rayMask[king][d ^ 1] & line;
    }
  }

  // King moves. The attack map was computed with the king in place, so it
  // does not mark the squares behind the king on a checking line.
  Bitboard excluded = 0;
  if (KIND != EVADE_AFTER_CAPTURE || everySquare) excluded = line;
  if (KIND != EVADE_EXACT && doubleCheck && (KIND == EVADE_AFTER_CHECK || everySquare)) {
    const int from = lastMoveFrom(b);   // the discovered checker's line passes there
    const int d = from == NO_SQUARE ? -1 : directionBetween[from][king];
    if (d >= 0) excluded |= rayMask[from][d];
  }
  Bitboard steps = kingAttacks[king] & ~b.occupiedBy[side] & targets & ~excluded & ~b.attackMaps[b.ply][enemy];
  while (steps) {
    const int to = popLowestBit(steps);
    if (KIND == EVADE_EXACT) {
      // x-ray: a slider behind the king on the line through to.
      const int e = directionBetween[to][king];
      const uint32_t behind = b.board[firstBlocker(b, king, e)];
      if (colourOfWord(behind) == enemy &&
          (typeOfWord(behind) == QUEEN || typeOfWord(behind) == ((e & 4) ? BISHOP : ROOK))) continue;
    }
    appendMove(b, king, to, b.board[to] != EMPTY ? MOVE_CAPTURE : 0);
  }

  if (doubleCheck) {
    if (KIND != EVADE_AFTER_CAPTURE) return;
    // Go on against the discovered checker, the nearest man from the king
    // towards the last move's from-square; a bishop or queen that moved off
    // an orthogonal line stays the checker.
    const int from = lastMoveFrom(b);
    const int d = from == NO_SQUARE ? -1 : directionBetween[king][from];
    if (d >= 0) {
      const int discovered = firstBlocker(b, king, d);
      const int movedType = typeOfWord(b.board[checker]);
      const bool keep = !(d & 4) && (movedType == BISHOP || movedType == QUEEN);
      if (!keep && colourOfWord(b.board[discovered]) == enemy) {
        checker = discovered;
        if (everySquare) between = rayMask[king][d] & rayMask[discovered][d ^ 1];
      }
    }
  }

  // Captures of the checker by pawns, then en passant of a checking pawn.
  if (targets & squareBit[checker]) {
    const Bitboard pawns = pawnAttackers[side][checker] & own[PAWN];
    if (pawns) {
      const int low = bitScanForward(pawns), high = bitScanReverse(pawns);
      appendPawnMove(b, low, checker, MOVE_PAWN | MOVE_CAPTURE);
      if (high != low) appendPawnMove(b, high, checker, MOVE_PAWN | MOVE_CAPTURE);
    }
    const int ep = b.epSquare;
    if (ep >= 0 && ep == checker + (side == WHITE ? 8 : -8)) {
      const uint32_t pawn = pieceWord(side, PAWN);
      if (fileOf(checker) > 0 && b.board[checker - 1] == pawn) addMove(b, checker - 1, ep, MOVE_EP_CAPTURE);
      if (fileOf(checker) < 7 && b.board[checker + 1] == pawn) addMove(b, checker + 1, ep, MOVE_EP_CAPTURE);
    }
  }

  // Pawn interpositions: single steps, then double steps over an empty square.
  const Bitboard blocks = between & targets;
  if (blocks) {
    const Bitboard pawns = own[PAWN];
    Bitboard singles, doubles;
    const int forward = side == WHITE ? 8 : -8;
    if (side == WHITE) {
      singles = (blocks >> 8) & pawns;
      doubles = (blocks >> 16) & pawns & RANK_2 & ~(b.occupied >> 8);
    } else {
      singles = (blocks << 8) & pawns;
      doubles = (blocks << 16) & pawns & RANK_7 & ~(b.occupied << 8);
    }
    while (singles) {
      const int from = popLowestBit(singles);
      appendPawnMove(b, from, from + forward, MOVE_PAWN);
    }
    while (doubles) {
      const int from = popLowestBit(doubles);
      appendMove(b, from, from + 2 * forward, MOVE_PAWN | MOVE_DOUBLE_PUSH);
    }
  }

  // Piece moves onto the checker or the line. The quiescence variants also
  // aim at the enemy king, so a position the last move left illegal shows up
  // as a king capture.
  Bitboard goal = (between | squareBit[checker]) & targets;
  if (KIND != EVADE_EXACT) goal |= squareBit[b.kingSquare[enemy]];
  appendPieceMoves(b, own[KNIGHT], goal, [](int s) { return knightAttacks[s]; });
  appendPieceMoves(b, own[BISHOP] | own[QUEEN], goal, [&b](int s) { return bishopAttacksFrom(b, s); });
  appendPieceMoves(b, own[ROOK] | own[QUEEN], goal, [&b](int s) { return rookAttacksFrom(b, s); });
}

void generateEvasions(SearchBlock& b, Bitboard targets) { generate<EVADE_EXACT>(b, targets); }
void generateQsEvasions(SearchBlock& b, Bitboard targets) { generate<EVADE_AFTER_CAPTURE>(b, targets); }
void generateQsEvasionsAfterCheck(SearchBlock& b, Bitboard targets) { generate<EVADE_AFTER_CHECK>(b, targets); }

void sortEvasionsByCapture(SearchBlock& b) {
  for (uint32_t i = b.listStart[b.ply]; i < b.listStart[b.ply + 1]; i++) {
    MoveEntry& entry = b.moveStack[i];
    const uint32_t victim = b.board[moveTo(entry.move)];
    entry.score = victim == EMPTY ? 0 : (victim << 8) - b.board[moveFrom(entry.move)] + 256;
  }
  sortMoves(b);   // stable, highest key first
}
