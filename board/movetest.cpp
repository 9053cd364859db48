// Tests of stored moves against the current position, board flags of a move,
// check tests made before a move, castling tests and the mate test.
#include "board/movetest.h"

#include "board/bitboard.h"
#include "board/evasions.h"
#include "board/fen.h"
#include "board/makemove.h"

// Flags a move word takes from the board (completeMoveFlags adds them).
constexpr Move BOARD_FLAGS = MOVE_CAPTURE | MOVE_PROMOTION | MOVE_EN_PASSANT | MOVE_DOUBLE_PUSH | MOVE_PAWN;
// Bits that no move word uses.
constexpr Move UNUSED_BITS = 0xE038F000;

static inline bool isLastRank(int square) { return rankOf(square) == 0 || rankOf(square) == 7; }

// Can a slider of type move from to along a line with nothing in between.
static bool isSliderPathFree(const SearchBlock& b, int type, int from, int to) {
  const int d = directionBetween[from][to];
  if (d < 0) return false;
  if (type == ROOK && (d & 4)) return false;
  if (type == BISHOP && !(d & 4)) return false;
  return (rayMask[from][d] & rayMask[to][d ^ 1] & b.occupied) == 0;
}

// A castling move of the side to move with its right and its rook the
// nearest man beside the king.
static int isCastlingPseudoLegal(const SearchBlock& b, Move move) {
  const int side = b.sideToMove, from = moveFrom(move);
  if (from != b.kingSquare[side]) return 0;
  if (move & MOVE_CASTLE_SHORT)
    return (b.castleRights & (side == WHITE ? CASTLE_WHITE_SHORT : CASTLE_BLACK_SHORT)) &&
           firstBlocker(b, from, EAST) == shortRookSquare[side];
  return (b.castleRights & (side == WHITE ? CASTLE_WHITE_LONG : CASTLE_BLACK_LONG)) &&
         firstBlocker(b, from, WEST) == longRookSquare[side];
}

int isPseudoLegal(const SearchBlock& b, Move move) {
  if (move & MOVE_CASTLE) return isCastlingPseudoLegal(b, move);
  if (!move || (move & (MOVE_PROMOTION | 0x70000))) return 0;
  const int side = b.sideToMove, from = moveFrom(move), to = moveTo(move);
  if (colourOfWord(b.board[from]) != side || b.board[to] != EMPTY) return 0;
  const int type = typeOfWord(b.board[from]);
  switch (type) {
    case KNIGHT: return (knightAttacks[from] & squareBit[to]) != 0;
    case BISHOP:
    case ROOK:
    case QUEEN: return isSliderPathFree(b, type, from, to);
    case KING:
      return (kingAttacks[from] & squareBit[to]) && !(b.attackMaps[b.ply][b.otherSide] & squareBit[to]);
    default: {   // pawn: quiet steps only, never onto the last rank
      const int step = side == WHITE ? 8 : -8;
      const int rank = side == WHITE ? rankOf(from) : 7 - rankOf(from);
      if (to == from + step) return rank < 6;
      return to == from + 2 * step && rank == 1 && b.board[from + step] == EMPTY;
    }
  }
}

// The board flags a plain move from, to (and promotion type) gets here.
static Move boardFlags(const SearchBlock& b, Move move) {
  Move full = move & ~BOARD_FLAGS;
  completeMoveFlags(b, full);
  return full & BOARD_FLAGS;
}

// A stored move may come from another position whose key collided with this
// one, so everything the board can refute is refuted: makeMove trusts the
// move's man, path, victim and flags.
int isMovePlausible(const SearchBlock& b, Move move) {
  if (!move || (move & UNUSED_BITS)) return 0;
  const int side = b.sideToMove, from = moveFrom(move), to = moveTo(move);
  const uint32_t mover = b.board[from];
  if (colourOfWord(mover) != side) return 0;
  if (move & MOVE_CASTLE) {
    const int home = side == WHITE ? 0 : 56;
    if ((move & MOVE_CASTLE) == MOVE_CASTLE || (move & (BOARD_FLAGS | 0x70000))) return 0;
    if (to != home + ((move & MOVE_CASTLE_SHORT) ? 6 : 2)) return 0;
    return isCastlingPseudoLegal(b, move);
  }
  const uint32_t target = b.board[to];
  if (colourOfWord(target) == side || typeOfWord(target) == KING) return 0;

  const int type = typeOfWord(mover);
  const bool promotes = type == PAWN && isLastRank(to);
  const int promotion = movePromotion(move);
  if (promotes ? (promotion < KNIGHT || promotion > QUEEN) : (promotion || (move & MOVE_PROMOTION))) return 0;

  switch (type) {
    case KNIGHT:
      if (!(knightAttacks[from] & squareBit[to])) return 0;
      break;
    case BISHOP:
    case ROOK:
    case QUEEN:
      if (!isSliderPathFree(b, type, from, to)) return 0;
      break;
    case KING:
      if (!(kingAttacks[from] & squareBit[to])) return 0;
      break;
    default: {
      const int step = side == WHITE ? 8 : -8;
      const int rank = side == WHITE ? rankOf(from) : 7 - rankOf(from);
      if (to == from + step) {
        if (target != EMPTY) return 0;
      } else if (to == from + 2 * step) {
        if (rank != 1 || target != EMPTY || b.board[from + step] != EMPTY) return 0;
      } else if (pawnAttackers[side][to] & squareBit[from]) {
        // A capture needs a victim: an enemy man, or the pawn passed en passant.
        if (target == EMPTY &&
            (to != b.epSquare || b.board[to - step] != pieceWord(side ^ 1, PAWN))) return 0;
      } else {
        return 0;
      }
    }
  }
  // Flags the move already carries must be the board's.
  const Move given = move & BOARD_FLAGS & ~MOVE_PROMOTION;
  return !given || given == (boardFlags(b, move) & ~MOVE_PROMOTION);
}

int validateMove(const SearchBlock& b, Move move) { return isMovePlausible(b, move); }

Move expandMove(const SearchBlock& b, uint32_t fromTo) {
  Move move = fromTo & 0xfff;
  const int from = moveFrom(move), to = moveTo(move);
  if (colourOfWord(b.board[to]) == b.otherSide) move |= MOVE_CAPTURE;
  const int type = typeOfWord(b.board[from]);
  if (type == PAWN) {
    move |= MOVE_PAWN;
    if (isLastRank(to)) move |= promotionBits(QUEEN);   // under-promotions are not stored
    else if (to - from == 16 || from - to == 16) move |= MOVE_DOUBLE_PUSH;
    else if (to == b.epSquare) move |= MOVE_EN_PASSANT | MOVE_CAPTURE;
  } else if (type == KING) {
    if (to == from + 2) move |= MOVE_CASTLE_SHORT;
    else if (to == from - 2) move |= MOVE_CASTLE_LONG;
  }
  return move;
}

void completeMoveFlags(const SearchBlock& b, Move& move) {
  const int from = moveFrom(move), to = moveTo(move);
  if (b.board[to] != EMPTY && !(move & MOVE_CASTLE)) move |= MOVE_CAPTURE;
  if (typeOfWord(b.board[from]) != PAWN) return;
  move |= MOVE_PAWN;
  if (isLastRank(to)) move |= MOVE_PROMOTION;
  else if (to - from == 16 || from - to == 16) move |= MOVE_DOUBLE_PUSH;
  else if (to == b.epSquare) move |= MOVE_EP_CAPTURE;
}

// Is the man on from the only one between the enemy king (towards d) and a
// slider of the side to move (behind it) that moves along d.
static int opensLineToKing(const SearchBlock& b, int from, int d, int king) {
  if (firstBlocker(b, from, d) != king) return 0;
  const uint32_t behind = b.board[firstBlocker(b, from, d ^ 1)];
  if (colourOfWord(behind) != b.sideToMove) return 0;
  const int type = typeOfWord(behind);
  return type == QUEEN || type == ((d & 4) ? BISHOP : ROOK);
}

int givesCheck(const SearchBlock& b, Move move) {
  const int side = b.sideToMove, king = b.kingSquare[b.otherSide];
  const int from = moveFrom(move);
  const Bitboard to = squareBit[moveTo(move)];
  // Direct check, with the occupancy before the move (from still blocks).
  switch (typeOfWord(b.board[from])) {
    case PAWN: if (pawnAttackers[side][king] & to) return 1; break;
    case KNIGHT: if (knightAttacks[king] & to) return 1; break;
    case BISHOP: if (bishopAttacksFrom(b, king) & to) return 1; break;
    case ROOK: if (rookAttacksFrom(b, king) & to) return 1; break;
    case QUEEN: if (queenAttacksFrom(b, king) & to) return 1; break;
    default: break;
  }
  const int d = directionBetween[from][king];
  return d >= 0 && opensLineToKing(b, from, d, king);
}

int givesDiscoveredCheck(const SearchBlock& b, Move move) {
  const int from = moveFrom(move);
  const int d = directionBetween[from][b.kingSquare[b.otherSide]];
  return d >= 0 && isBetweenKingAndSlider(b, from, d, b.otherSide);
}

int pinAllowsMove(const SearchBlock& b, int from, int moveDirection) {
  const int king = b.kingSquare[b.sideToMove];
  const int d = directionBetween[from][king];
  if (d < 0 || firstBlocker(b, from, d) != king) return 1;
  if (moveDirection == d || moveDirection == (d ^ 1)) return 1;
  const uint32_t pinner = b.board[firstBlocker(b, from, d ^ 1)];
  if (colourOfWord(pinner) != b.otherSide) return 1;
  const int type = typeOfWord(pinner);
  return !(type == QUEEN || type == ((d & 4) ? BISHOP : ROOK));
}

#ifdef VESK_STANDARD_CASTLING

// Neither the square the king crosses nor the one it reaches is attacked.
static int isKingPathSafe(const SearchBlock& b, int crossed, int reached, int enemy) {
  return !isSquareAttacked(b, crossed, enemy) && !isSquareAttacked(b, reached, enemy);
}
int canCastleWhiteShort(const SearchBlock& b) { return isKingPathSafe(b, 5, 6, BLACK); }
int canCastleWhiteLong(const SearchBlock& b) { return isKingPathSafe(b, 3, 2, BLACK); }
int canCastleBlackShort(const SearchBlock& b) { return isKingPathSafe(b, 61, 62, WHITE); }
int canCastleBlackLong(const SearchBlock& b) { return isKingPathSafe(b, 59, 58, WHITE); }

int canCastleShort(const SearchBlock& b) {
  return b.sideToMove == WHITE ? canCastleWhiteShort(b) : canCastleBlackShort(b);
}
int canCastleLong(const SearchBlock& b) {
  return b.sideToMove == WHITE ? canCastleWhiteLong(b) : canCastleBlackLong(b);
}

#else

int canCastleShort(const SearchBlock& b) {
  const int side = b.sideToMove, enemy = b.otherSide;
  const int king = b.kingSquare[side], rook = shortRookSquare[side];
  const int g = side == WHITE ? 6 : 62;
  if (rook < 0 || king > g) return 0;
  if (king == g) return b.board[g - 1] == EMPTY;   // only the rook moves, onto f
  // The rook's path lies inside the king's path or on the king's square.
  for (int square = g; square > king; square--) {
    if (b.board[square] != EMPTY && square != rook) return 0;
    if (isSquareAttacked(b, square, enemy)) return 0;
  }
  return 1;
}

int canCastleLong(const SearchBlock& b) {
  const int side = b.sideToMove, enemy = b.otherSide;
  const int king = b.kingSquare[side], rook = longRookSquare[side];
  const int c = side == WHITE ? 2 : 58, d = c + 1;
  if (rook < 0) return 0;
  for (int square = c; square < king; square++) {
    if (b.board[square] != EMPTY && square != rook) return 0;
    if (isSquareAttacked(b, square, enemy)) return 0;
  }
  // A king left of the c-file crosses nothing; its target is tested by
  // makeMove's own-king test.
  for (int square = d; square > rook; square--)
    if (b.board[square] != EMPTY && square != king) return 0;
  return 1;
}

#endif

int isCheckmate(SearchBlock& b) {
  if (!isInCheckState(b.checkState[b.gamePly])) return 0;
  generateEvasions(b, ALL_SQUARES);
  // The evasions do not test pins: only one that makeMove accepts counts.
  for (uint32_t i = b.listStart[b.ply]; i < b.listStart[b.ply + 1]; i++) {
    if (makeMove(b, b.moveStack[i].move, -MATE_SCORE, MATE_SCORE)) {
      unmakeMove(b);
      return 0;
    }
  }
  return 1;
}
