// Making and taking back moves: every incremental field of the block is
// updated by table lookups, XORs and additions; the evaluation of the new
// position leaves the attack maps that decide legality and check.
#include "board/makemove.h"

#include <cassert>

#include "board/bitboard.h"
#include "board/consistency.h"
#include "board/fen.h"
#include "board/movetest.h"
#include "board/placement.h"
#include "eval/evaluate.h"
#include "search/tt_prefetch.h"

// Moves a man from one square to another. With landsOnMan the target holds a
// man whose own bits the caller handles, so the target stays occupied.
static inline void shiftMan(SearchBlock& b, int colour, int type, int from, int to, bool landsOnMan) {
  Bitboard fromTo = squareBit[from] | squareBit[to];
  b.board[to] = b.board[from];
  b.board[from] = EMPTY;
  b.occupiedBy[colour] ^= fromTo;
  b.pieceBitboards[colour][type] ^= fromTo;
  if (landsOnMan) {
    b.occupied &= squareClear[from];
    b.occupiedRotFile &= rotClearFile[from];
    b.occupiedRotA1H8 &= rotClearA1H8[from];
    b.occupiedRotH1A8 &= rotClearH1A8[from];
  } else {
    b.occupied ^= fromTo;
    b.occupiedRotFile ^= rotBitFile[from] | rotBitFile[to];
    b.occupiedRotA1H8 ^= rotBitA1H8[from] | rotBitA1H8[to];
    b.occupiedRotH1A8 ^= rotBitH1A8[from] | rotBitH1A8[to];
  }
}

// Counters of a man leaving the board (captured) or coming back.
static inline void countManOff(SearchBlock& b, int colour, int type, int square) {
  if (type == PAWN) b.pawnFiles[colour][1 + fileOf(square)] &= uint8_t(~rankBit[square]);
  else b.nonPawnMaterial[colour] -= pieceValue[type];
  b.pieceCount[colour][type]--;
  b.menCount--;
}
static inline void countManOn(SearchBlock& b, int colour, int type, int square) {
  if (type == PAWN) b.pawnFiles[colour][1 + fileOf(square)] |= uint8_t(rankBit[square]);
  else b.nonPawnMaterial[colour] += pieceValue[type];
  b.pieceCount[colour][type]++;
  b.menCount++;
}

static inline int homeRankBase(int colour) { return colour == WHITE ? 0 : 56; }

// The squares the castling rook moves between, for a castling move of the
// side to move, or 0 when the castling is not allowed here: the side is in
// check, the move is not the king's castling move, the right is gone, its
// rook is not on its square, or the castling test fails.
static int castlingRook(const SearchBlock& b, Move move, int& rookFrom, int& rookTo) {
  if (isInCheckState(b.checkState[b.gamePly])) return 0;
  const int side = b.sideToMove, home = homeRankBase(side);
  const int from = moveFrom(move), to = moveTo(move);
  if (from != b.kingSquare[side]) return 0;
  int right;
  bool isShort;
  if (to == home + 6 && (move & MOVE_CASTLE) == MOVE_CASTLE_SHORT) {
    isShort = true;
    right = side == WHITE ? CASTLE_WHITE_SHORT : CASTLE_BLACK_SHORT;
    rookTo = home + 5;
  } else if (to == home + 2 && (move & MOVE_CASTLE) == MOVE_CASTLE_LONG) {
    isShort = false;
    right = side == WHITE ? CASTLE_WHITE_LONG : CASTLE_BLACK_LONG;
    rookTo = home + 3;
  } else {
    return 0;
  }
  if (!(b.castleRights & right)) return 0;
#ifdef VESK_STANDARD_CASTLING
  // Only between the standard squares; the squares between king and rook must be empty.
  if (from != home + 4) return 0;
  rookFrom = isShort ? home + 7 : home;
  const Bitboard between = isShort ? 0x60 : 0x0e;   // f, g or b, c, d of the home rank
  if (b.occupied & (between << home)) return 0;
#else
  rookFrom = isShort ? shortRookSquare[side] : longRookSquare[side];
#endif
  if (rookFrom < 0 || b.board[rookFrom] != pieceWord(side, ROOK)) return 0;
  return isShort ? canCastleShort(b) : canCastleLong(b);
}

// The rook squares of a castling move already made (for unmake).
static inline void madeCastlingRook(Move move, int side, int& rookFrom, int& rookTo) {
  const int home = homeRankBase(side);
  const bool isShort = moveTo(move) == home + 6;
  rookTo = isShort ? home + 5 : home + 3;
#ifdef VESK_STANDARD_CASTLING
  rookFrom = isShort ? home + 7 : home;
#else
  rookFrom = isShort ? shortRookSquare[side] : longRookSquare[side];
#endif
}

// Everything of makeMove but the own-king test and the check state. Returns
// 0 when nothing was made.
static int playMove(SearchBlock& b, Move move, int alpha, int beta) {
  // Guards: gameHistory[gamePly] and checkState[gamePly + 1], and the new
  // ply's rows, must exist.
  if (b.gamePly + 1 >= MAX_HISTORY || b.ply + 1 >= PLY_ROWS) return 0;
  const int side = b.sideToMove, other = b.otherSide;
  const int from = moveFrom(move), to = moveTo(move);
  HistoryRecord& record = b.gameHistory[b.gamePly];
  record.hashKey = b.hashKey;
  record.pawnKey = b.pawnKey;

  // The castling rook is lifted before the king moves and put down after it,
  // so that in Chess960 king and rook may land on each other's squares.
  int rookFrom = NO_SQUARE, rookTo = NO_SQUARE;
  if (move & MOVE_CASTLE) {
    if (!castlingRook(b, move, rookFrom, rookTo)) return 0;
    liftMan(b, side, ROOK, rookFrom);
    b.hashKey ^= zobristPiece[side][ROOK][rookFrom] ^ zobristPiece[side][ROOK][rookTo];
  }

  // The victim is taken from the board, so a stored move's capture flag
  // cannot disagree with it; en passant takes the pawn beside.
  const int victim = (move & MOVE_CASTLE) ? NO_PIECE : typeOfWord(b.board[to]);
  record.move = move;
  record.capturedType = uint32_t(victim);
  record.castleRights = b.castleRights;
  record.epSquare = b.epSquare;
  record.fiftyCounter = b.fiftyCounter;
  record.materialSignature = b.materialSignature;
  b.ply++;
  b.gamePly++;

  // Castling is neither a capture nor a pawn move: the counter runs on.
  if (move & (MOVE_PAWN | MOVE_CAPTURE)) b.fiftyCounter = 0;
  else b.fiftyCounter++;

  if (b.epSquare >= 0) {
    b.hashKey ^= zobristEnPassant[b.epSquare];
    b.epSquare = -1;
  }
  const int rights = b.castleRights & int(castleKeepMask[from] & castleKeepMask[to]);
  if (rights != b.castleRights) {
    b.hashKey ^= zobristCastle[b.castleRights] ^ zobristCastle[rights];
    b.castleRights = rights;
  }

  if (move & MOVE_EN_PASSANT) {
    const int victimSquare = side == WHITE ? to - 8 : to + 8;
    b.hashKey ^= zobristPiece[other][PAWN][victimSquare];
    b.pawnKey ^= zobristPiece[other][PAWN][victimSquare];
    liftMan(b, other, PAWN, victimSquare);
    countManOff(b, other, PAWN, victimSquare);
    b.materialSignature -= uint32_t(materialSignatureDelta[other][PAWN]);
  } else if (victim != NO_PIECE) {
    b.hashKey ^= zobristPiece[other][victim][to];
    if (victim == PAWN) b.pawnKey ^= zobristPiece[other][PAWN][to];
    b.occupiedBy[other] &= squareClear[to];
    b.pieceBitboards[other][victim] &= squareClear[to];
    countManOff(b, other, victim, to);
    b.materialSignature -= uint32_t(materialSignatureDelta[other][victim]);
  }
  const bool landsOnMan = victim != NO_PIECE;

  const int type = typeOfWord(b.board[from]);
  switch (type) {
    case PAWN:
      b.hashKey ^= zobristPiece[side][PAWN][from];
      b.pawnKey ^= zobristPiece[side][PAWN][from];
      b.pawnFiles[side][1 + fileOf(from)] &= uint8_t(~rankBit[from]);
      if (move & MOVE_PROMOTION) {
        const int promoted = movePromotion(move);
        liftMan(b, side, PAWN, from);
        b.pieceCount[side][PAWN]--;
        b.materialSignature -= uint32_t(materialSignatureDelta[side][PAWN]);
        if (landsOnMan) {
          b.board[to] = pieceWord(side, promoted);
          b.occupiedBy[side] |= squareBit[to];
          b.pieceBitboards[side][promoted] |= squareBit[to];
        } else {
          putMan(b, side, promoted, to);
        }
        b.nonPawnMaterial[side] += pieceValue[promoted];
        b.pieceCount[side][promoted]++;
        b.materialSignature += uint32_t(materialSignatureDelta[side][promoted]);
        b.hashKey ^= zobristPiece[side][promoted][to];
      } else {
        shiftMan(b, side, PAWN, from, to, landsOnMan);
        b.pawnFiles[side][1 + fileOf(to)] |= uint8_t(rankBit[to]);
        b.hashKey ^= zobristPiece[side][PAWN][to];
        b.pawnKey ^= zobristPiece[side][PAWN][to];
        // An en-passant square only where an enemy pawn stands beside the
        // pawn, so the key does not split positions no capture can tell apart.
        if ((move & MOVE_DOUBLE_PUSH) &&
            ((b.pawnFiles[other][fileOf(to)] | b.pawnFiles[other][fileOf(to) + 2]) & rankBit[to])) {
          b.epSquare = side == WHITE ? from + 8 : from - 8;
          b.hashKey ^= zobristEnPassant[b.epSquare];
        }
      }
      break;
    case KING:
      b.kingSquare[side] = to;
      if (to != from) {   // a Chess960 castling king may stay where it is
        shiftMan(b, side, KING, from, to, landsOnMan);
        b.hashKey ^= zobristPiece[side][KING][from] ^ zobristPiece[side][KING][to];
      }
      if (rookTo != NO_SQUARE) putMan(b, side, ROOK, rookTo);
      break;
    default:
      shiftMan(b, side, type, from, to, landsOnMan);
      b.hashKey ^= zobristPiece[side][type][from] ^ zobristPiece[side][type][to];
      break;
  }

  b.sideToMove = other;
  b.otherSide = side;
  b.hashKey ^= zobristSide;
  prefetchBucket(b.hashKey);

  b.gameHistory[b.gamePly - 1].evalAfter = evaluate(b, -beta, -alpha);
  assert(isPositionConsistent(b));
  return 1;
}

// Check state of the new position from the attack maps the evaluation left.
static inline void updateCheckState(SearchBlock& b, Move move) {
  if (b.attackMaps[b.ply][b.otherSide] & squareBit[b.kingSquare[b.sideToMove]]) setCheckState(b, move);
  else b.checkState[b.gamePly] = NOT_IN_CHECK;
}

int makeMove(SearchBlock& b, Move move, int alpha, int beta) {
  if (!playMove(b, move, alpha, beta)) return 0;
  // The side that just moved is otherSide now: its king must not be attacked.
  if (b.attackMaps[b.ply][b.sideToMove] & squareBit[b.kingSquare[b.otherSide]]) {
    unmakeMove(b);
    return 0;
  }
  updateCheckState(b, move);
  return 1;
}

int makeLegalMove(SearchBlock& b, Move move, int alpha, int beta) {
  if (!playMove(b, move, alpha, beta)) return 0;
  updateCheckState(b, move);
  return 1;
}

void unmakeMove(SearchBlock& b) {
  b.gamePly--;
  b.ply--;
  b.sideToMove ^= 1;
  b.otherSide ^= 1;
  const HistoryRecord& record = b.gameHistory[b.gamePly];
  b.epSquare = record.epSquare;
  b.fiftyCounter = record.fiftyCounter;
  const Move move = record.move;
  if (!move) {
    b.hashKey ^= zobristSide;
    if (b.epSquare >= 0) b.hashKey ^= zobristEnPassant[b.epSquare];
    assert(isPositionConsistent(b));
    return;
  }
  b.castleRights = record.castleRights;
  b.materialSignature = record.materialSignature;
  b.hashKey = record.hashKey;
  b.pawnKey = record.pawnKey;

  const int side = b.sideToMove, other = b.otherSide;
  const int from = moveFrom(move), to = moveTo(move);

  if (move & MOVE_CASTLE) {
    // Both men come off before either goes back: their squares may overlap.
    int rookFrom, rookTo;
    madeCastlingRook(move, side, rookFrom, rookTo);
    liftMan(b, side, ROOK, rookTo);
    if (to != from) {
      liftMan(b, side, KING, to);
      putMan(b, side, KING, from);
      b.kingSquare[side] = from;
    }
    putMan(b, side, ROOK, rookFrom);
    assert(isPositionConsistent(b));
    return;
  }

  const int victim = int(record.capturedType);
  const bool landsOnMan = victim != NO_PIECE;
  const int type = typeOfWord(b.board[to]);
  if (move & MOVE_PROMOTION) {
    b.nonPawnMaterial[side] -= pieceValue[type];
    b.pieceCount[side][type]--;
    b.pieceCount[side][PAWN]++;
    b.pawnFiles[side][1 + fileOf(from)] |= uint8_t(rankBit[from]);
    if (landsOnMan) {
      b.board[to] = EMPTY;
      b.occupiedBy[side] &= squareClear[to];
      b.pieceBitboards[side][type] &= squareClear[to];
    } else {
      liftMan(b, side, type, to);
    }
    putMan(b, side, PAWN, from);
  } else {
    shiftMan(b, side, type, to, from, false);
    if (landsOnMan) {   // the victim comes back on to: keep it occupied
      b.occupied |= squareBit[to];
      b.occupiedRotFile |= rotBitFile[to];
      b.occupiedRotA1H8 |= rotBitA1H8[to];
      b.occupiedRotH1A8 |= rotBitH1A8[to];
    }
    if (type == PAWN) {
      b.pawnFiles[side][1 + fileOf(to)] &= uint8_t(~rankBit[to]);
      b.pawnFiles[side][1 + fileOf(from)] |= uint8_t(rankBit[from]);
    } else if (type == KING) {
      b.kingSquare[side] = from;
    }
  }

  if (move & MOVE_EN_PASSANT) {
    const int victimSquare = side == WHITE ? to - 8 : to + 8;
    putMan(b, other, PAWN, victimSquare);
    countManOn(b, other, PAWN, victimSquare);
  } else if (landsOnMan) {
    b.board[to] = pieceWord(other, victim);
    b.occupiedBy[other] |= squareBit[to];
    b.pieceBitboards[other][victim] |= squareBit[to];
    countManOn(b, other, victim, to);
  }
  assert(isPositionConsistent(b));
}

int makeNullMove(SearchBlock& b) {
  if (b.gamePly + 1 >= MAX_HISTORY || b.ply + 1 >= PLY_ROWS) return 0;
  b.listStart[b.ply + 1] = b.listStart[b.ply];
  HistoryRecord& record = b.gameHistory[b.gamePly];
  record.move = 0;
  record.capturedType = NO_PIECE;
  record.epSquare = b.epSquare;
  record.fiftyCounter = b.fiftyCounter;
  record.hashKey = b.hashKey;   // the repetition test reads its low half
  b.fiftyCounter++;
  b.ply++;
  b.gamePly++;
  // Same placement, so the evaluation seeds and attack maps carry over.
  b.positionalEval[b.ply] = b.positionalEval[b.ply - 1];
  b.attackMaps[b.ply][WHITE] = b.attackMaps[b.ply - 1][WHITE];
  b.attackMaps[b.ply][BLACK] = b.attackMaps[b.ply - 1][BLACK];
  if (b.epSquare >= 0) {
    b.hashKey ^= zobristEnPassant[b.epSquare];
    b.epSquare = -1;
  }
  b.checkState[b.gamePly] = NOT_IN_CHECK;
  b.sideToMove ^= 1;
  b.otherSide ^= 1;
  b.hashKey ^= zobristSide;
  prefetchBucket(b.hashKey);
  assert(isPositionConsistent(b));
  return 1;
}

void setCheckState(SearchBlock& b, Move move) {
  const int king = b.kingSquare[b.sideToMove], c = b.otherSide;
  const Bitboard* men = b.pieceBitboards[c];
  const Bitboard pawns = pawnAttackers[c][king] & men[PAWN];
  const Bitboard knights = knightAttacks[king] & men[KNIGHT];
  const Bitboard lines = rookAttacksFrom(b, king) & (men[ROOK] | men[QUEEN]);
  const Bitboard diagonals = bishopAttacksFrom(b, king) & (men[BISHOP] | men[QUEEN]);
  const Bitboard checkers = pawns | knights | lines | diagonals;

  // The first checker by kind (pawns, knights, rank and file, diagonals).
  uint32_t state = NOT_IN_CHECK;
  if (pawns) state = uint32_t(bitScanReverse(pawns));
  else if (knights) state = uint32_t(bitScanReverse(knights));
  else if (lines) state = uint32_t(bitScanReverse(lines));
  else if (diagonals) state = uint32_t(bitScanReverse(diagonals));

  // Two checkers: the moved man is one of them, except after en passant,
  // which can open two lines; keep the first checker found there.
  if (checkers & (checkers - 1)) {
    if (!(move & MOVE_EN_PASSANT)) state = uint32_t(moveTo(move));
    state |= DOUBLE_CHECK;
  }
  b.checkState[b.gamePly] = state;
}
