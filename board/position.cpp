// The game position, the material tables of the position record, and the
// from-scratch computation of keys and signature that make and unmake keep
// up incrementally.
#include "board/position.h"

SearchBlock rootBlock;

// Low 24 bits: mixed-radix count index (queens x1/x3, rooks x9/x27, bishops
// x81/x243, knights x729/x2187, pawns x6561/x59049); top byte: the balance in
// pawn units, white minus black. A black man adds the two's complement.
const int32_t materialSignatureDelta[2][8] = {
    {0x010019A1, 0x030002D9, 0x03000051, 0x05000009, 0x0A000001, 0, 0, 0},
    {int32_t(0xFF00E6A9), int32_t(0xFD00088B), int32_t(0xFD0000F3), int32_t(0xFB00001B),
     int32_t(0xF6000003), 0, 0, 0},
};

const int32_t pieceValue[8] = {100, 300, 300, 500, 1000, 15000, 100, 100};

uint64_t computeHashKey(const SearchBlock& block) {
  uint64_t key = zobristCastle[block.castleRights & 15];
  for (int square = 0; square < 64; square++) {
    uint32_t word = block.board[square];
    if (word != EMPTY) key ^= zobristPiece[colourOfWord(word)][typeOfWord(word)][square];
  }
  if (block.epSquare >= 0) key ^= zobristEnPassant[block.epSquare];
  if (block.sideToMove == WHITE) key ^= zobristSide;
  return key;
}

uint64_t computePawnKey(const SearchBlock& block) {
  uint64_t key = zobristSide;
  for (int square = 0; square < 64; square++) {
    uint32_t word = block.board[square];
    if (word != EMPTY && typeOfWord(word) == PAWN) key ^= zobristPiece[colourOfWord(word)][PAWN][square];
  }
  return key;
}

uint32_t computeMaterialSignature(const SearchBlock& block) {
  uint32_t signature = 0;
  for (int square = 0; square < 64; square++) {
    uint32_t word = block.board[square];
    if (word != EMPTY) signature += uint32_t(materialSignatureDelta[colourOfWord(word)][typeOfWord(word)]);
  }
  return signature;
}
