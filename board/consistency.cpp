// The position recomputed from its board words, field by field.
#include "board/consistency.h"

#include <cstring>

#include "board/bitboard.h"

// The checks run in a fixed order (side fields, castling rights, en-passant square, the unused
// board words 64 to 127, then the rebuild from the 64 squares), so the name returned is the
// earliest failing check in that order.
const char* positionInconsistency(const SearchBlock& b) {
  if (b.sideToMove != WHITE && b.sideToMove != BLACK) return "sideToMove";
  if (b.otherSide != 1 - b.sideToMove) return "otherSide";
  // Castling rights use only the low four bits; any higher bit set is refused.
  if (b.castleRights & ~15) return "castleRights";
  if (b.epSquare < -1 || b.epSquare > 63) return "epSquare";
  for (int square = 64; square < 128; square++)
    if (b.board[square] != EMPTY) return "board beyond the squares";

  Bitboard byColour[2] = {0, 0}, byType[2][6] = {}, rotFile = 0, rotA1H8 = 0, rotH1A8 = 0;
  int count[2][6] = {}, men = 0, material[2] = {0, 0};
  // Indexed by 1 + file, so slots 0 and 9 sit beside the a- and h-files and are never set by the
  // loop.
  uint8_t pawnFiles[2][10] = {};
  for (int square = 0; square < 64; square++) {
    const uint32_t word = b.board[square];
    if (word == EMPTY) continue;
    const int colour = colourOfWord(word), type = typeOfWord(word);
    if (colour > BLACK || type > KING) return "board word";
    byColour[colour] |= squareBit[square];
    byType[colour][type] |= squareBit[square];
    rotFile |= rotBitFile[square];
    rotA1H8 |= rotBitA1H8[square];
    rotH1A8 |= rotBitH1A8[square];
    count[colour][type]++;
    men++;
    // Each file slot collects its pawns' rank bits; a white pawn on e2 (file 4) goes into
    // pawnFiles[WHITE][5].
    if (type == PAWN) pawnFiles[colour][1 + fileOf(square)] |= uint8_t(rankBit[square]);
    else if (type != KING) material[colour] += pieceValue[type];
    if (type == KING && b.kingSquare[colour] != square) return "kingSquare";
  }

  if (b.occupied != (byColour[WHITE] | byColour[BLACK])) return "occupied";
  if (b.occupiedRotFile != rotFile) return "occupiedRotFile";
  if (b.occupiedRotA1H8 != rotA1H8) return "occupiedRotA1H8";
  if (b.occupiedRotH1A8 != rotH1A8) return "occupiedRotH1A8";
  for (int colour = WHITE; colour <= BLACK; colour++) {
    if (b.occupiedBy[colour] != byColour[colour]) return "occupiedBy";
    for (int type = PAWN; type <= KING; type++) {
      if (b.pieceBitboards[colour][type] != byType[colour][type]) return "pieceBitboards";
      if (b.pieceCount[colour][type] != count[colour][type]) return "pieceCount";
    }
    if (b.nonPawnMaterial[colour] != material[colour]) return "nonPawnMaterial";
    // The whole ten-byte row is compared, so the two outer slots must also stay zero in the block.
    if (std::memcmp(b.pawnFiles[colour], pawnFiles[colour], sizeof pawnFiles[colour]) != 0) return "pawnFiles";
  }
  if (b.menCount != men) return "menCount";
  if (b.materialSignature != computeMaterialSignature(b)) return "materialSignature";
  if (b.hashKey != computeHashKey(b)) return "hashKey";
  if (b.pawnKey != computePawnKey(b)) return "pawnKey";
  return nullptr;
}
