// Draw recognisers of the decisive search. The pawn endings are answered from
// the bitbases with white as the pawn side; a black pawn's position is looked
// up rotated by 180 degrees (s ^ 63), which keeps the colour of every square.
#include "eval/recognizers.h"

#include "board/bitboard.h"
#include "eval/bitbases.h"
#include "eval/evalterms.h"

namespace {

// A single minor piece cannot mate; a rook or two minor pieces can.
constexpr int MATING_MATERIAL = 500;
constexpr int ROTATE = 63;   // s ^ 63: the board turned by 180 degrees

constexpr Bitboard CORNERS = 0x8100000000000081ULL;
constexpr Bitboard EDGES = 0xff818181818181ffULL;

inline int squareOf(Bitboard set) { return bitScanForward(set); }
inline bool isCorner(int square) { return (CORNERS & squareBit[square]) != 0; }
inline bool isEdge(int square) { return (EDGES & squareBit[square]) != 0; }

// stm of the bitbases: 0 when the pawn side is to move.
inline int bitbaseStm(const SearchBlock& block, int pawnSide) { return block.sideToMove == pawnSide ? 0 : 1; }

int kpkBit(int stm, int strongKing, int weakKing, int pawn) {
  return (kpkBitbase[kpkBitbaseByte(stm, strongKing, weakKing, rankOf(pawn))] >> fileOf(pawn)) & 1;
}

int kbpkBit(int stm, int strongKing, int weakKing, int pawn, int bishop) {
  const int file = fileOf(pawn);
  if (file != 0 && file != 7) return 0;
  return (kbpkBitbase[kbpkBitbaseByte(stm, strongKing, weakKing, squareColour(bishop), file == 7)] >>
          rankOf(pawn)) & 1;
}

// The pawn ending of one side against the bare king: KPK without a piece,
// KBPK with exactly one bishop, nothing recognised otherwise.
int pawnEndingDraw(const SearchBlock& block, int side) {
  if (block.pieceCount[side][PAWN] != 1 || block.pieceCount[side ^ 1][PAWN] || block.nonPawnMaterial[side ^ 1])
    return 0;
  if (!block.nonPawnMaterial[side]) return side == WHITE ? probeKpkWhite(block) : probeKpkBlack(block);
  if (block.pieceCount[side][BISHOP] != 1) return 0;   // with at most four men, the only piece
  return side == WHITE ? probeKbpkWhite(block) : probeKbpkBlack(block);
}

}  // namespace

int isRecognizedDraw(const SearchBlock& block) {
  if (block.menCount > 5) return 0;
  if (block.menCount == 5) {
    if (block.pieceCount[WHITE][BISHOP] != 1 || block.pieceCount[BLACK][BISHOP] != 1 || isInCheck(block)) return 0;
    const int whitePawns = block.pieceCount[WHITE][PAWN], blackPawns = block.pieceCount[BLACK][PAWN];
    if (whitePawns > blackPawns && block.sideToMove == BLACK) return isOppositeBishopsDraw(block, WHITE);
    if (blackPawns > whitePawns && block.sideToMove == WHITE) return isOppositeBishopsDraw(block, BLACK);
    return 0;
  }
  if (block.pieceCount[WHITE][PAWN]) return pawnEndingDraw(block, WHITE);
  if (block.pieceCount[BLACK][PAWN]) return pawnEndingDraw(block, BLACK);
  return (!block.nonPawnMaterial[WHITE] && block.nonPawnMaterial[BLACK] < MATING_MATERIAL) ||
         (!block.nonPawnMaterial[BLACK] && block.nonPawnMaterial[WHITE] < MATING_MATERIAL);
}

int probeKpkWhite(const SearchBlock& block) {
  return kpkBit(bitbaseStm(block, WHITE), block.kingSquare[WHITE], block.kingSquare[BLACK],
                squareOf(block.pieceBitboards[WHITE][PAWN]));
}

int probeKpkBlack(const SearchBlock& block) {
  return kpkBit(bitbaseStm(block, BLACK), block.kingSquare[BLACK] ^ ROTATE, block.kingSquare[WHITE] ^ ROTATE,
                squareOf(block.pieceBitboards[BLACK][PAWN]) ^ ROTATE);
}

int probeKbpkWhite(const SearchBlock& block) {
  return kbpkBit(bitbaseStm(block, WHITE), block.kingSquare[WHITE], block.kingSquare[BLACK],
                 squareOf(block.pieceBitboards[WHITE][PAWN]), squareOf(block.pieceBitboards[WHITE][BISHOP]));
}

int probeKbpkBlack(const SearchBlock& block) {
  return kbpkBit(bitbaseStm(block, BLACK), block.kingSquare[BLACK] ^ ROTATE, block.kingSquare[WHITE] ^ ROTATE,
                 squareOf(block.pieceBitboards[BLACK][PAWN]) ^ ROTATE,
                 squareOf(block.pieceBitboards[BLACK][BISHOP]) ^ ROTATE);
}

int isOppositeBishopsDraw(const SearchBlock& block, int strongSide) {
  const int weakSide = strongSide ^ 1;
  const int pawn = squareOf(block.pieceBitboards[strongSide][PAWN]);
  const int strongBishop = squareOf(block.pieceBitboards[strongSide][BISHOP]);
  const int weakBishop = squareOf(block.pieceBitboards[weakSide][BISHOP]);
  const int strongKing = block.kingSquare[strongSide], weakKing = block.kingSquare[weakSide];

  // Bishops of one colour: the pawn's side may still win.
  if (squareColour(strongBishop) == squareColour(weakBishop)) return 0;
  // The defending king blockades the pawn on a square the attacking bishop
  // can never drive it from, away from the corner tricks.
  const int stop = pawn + (strongSide == WHITE ? 8 : -8);
  if (weakKing == stop && squareColour(weakKing) != squareColour(strongBishop) &&
      ((!isCorner(strongKing) && !isCorner(weakKing)) || squareDistance(strongKing, weakKing) >= 3))
    return 1;
  // The defending bishop must bear on the pawn's path.
  const Bitboard path = rayMask[pawn][strongSide == WHITE ? NORTH : SOUTH];
  if (!(path & (bishopRays[weakBishop] | squareBit[weakBishop]))) return 0;
  // ... and must not be about to be chased off it by the king.
  const int bishopToKing = squareDistance(weakBishop, strongKing);
  if (bishopToKing <= 1 || (bishopToKing == 2 && squareDistance(weakBishop, pawn) < 3)) return 0;
  if (isCorner(weakKing) && squareDistance(strongKing, weakKing) < 3) return 0;
  if (!isEdge(strongKing)) return 1;
  if (squareDistance(strongKing, weakKing) < 3) return 0;
  return squareDistance(strongKing, strongBishop) > 1 || squareDistance(strongKing, pawn) > 1;
}
