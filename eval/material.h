#pragma once
// Material table: one word per material configuration holding the imbalance
// correction, the game phase and the endgame flags, so that the evaluation
// pays one memory read for everything that depends on material alone.
#include <cstddef>
#include <cstdint>

#include "board/position.h"

// The material word: bits 0-15 the imbalance (signed, 1/32 centipawn, white's
// view; materialScore = balance x 3200 + imbalance, balance being the signed
// top byte of materialSignature), bits 16-23 the phase (3 per knight or
// bishop, 5 per rook, 10 per queen, both sides: 64 with the full set, 0 with
// pawns and kings only), bits 24-31 the MAT_* flags.
inline int matImbalance(uint32_t word) { return int16_t(word & 0xffff); }
inline int matPhase(uint32_t word) { return int(word >> 16 & 0xff); }
inline uint32_t matFlags(uint32_t word) { return word >> 24; }

constexpr uint32_t MAT_WHITE_WEAK = 0x01;         // white's pieces count at most 15 units: no king attack
constexpr uint32_t MAT_BLACK_WEAK = 0x02;         // the same for black
constexpr uint32_t MAT_LONE_BISHOP = 0x10;        // the side ahead has one bishop and no other piece
constexpr uint32_t MAT_OPPOSITE_BISHOPS = 0x20;   // one bishop a side and no other piece
constexpr uint32_t MAT_KBN = 0x40;                // knight and bishop against no piece (pawns aside)

constexpr int MAT_INFO_ENTRIES = 531441;     // piece counts 0-2 and pawns 0-8 a side
constexpr size_t MAT_INFO_BYTES = 0x21c000;

// The ranges the protocols announce for the material options; the table
// clamps each option to its range when it reads it.
constexpr int MATERIAL_OPTION_LIMIT = 100;      // MaterialImportance and the scores below
constexpr int ROOK_VS_MINOR_LIMIT = 30;         // Rook_vs_Minor_Score
constexpr int TWO_ROOKS_VS_QUEEN_LIMIT = 60;    // TwoRooks_vs_Queen_Score

// Written by buildMatInfo and freeMatInfo on the main thread while no search
// runs; read without locks by evaluate, through materialInfo.
extern uint32_t* matInfo;

// Allocates and fills matInfo from the built-in knowledge and the material
// settings, unless it exists. Leaves it null, holding no memory, when memory
// runs out (the caller reports it). The table and a temporary one of 0x80000
// bytes, taken in this order, come from allocateTableMemory
// (platform/table_memory.h); the temporary one is given back before returning.
void buildMatInfo();
// Frees matInfo when it exists and sets it to null.
void freeMatInfo();
// After a material setting changed: builds a new table, then frees the old
// one. 1 on success; 0 when memory ran out, leaving the old table in place.
int rebuildMatInfo();

// The pawn-unit weight of the balance in the imbalance, for a materialImportance
// setting (clamped to its range): 3.2 x (importance + 62.1875), truncated.
int materialImportanceFactor(int importance);

// The material word computed from the block's piece counts and signature,
// for material the table does not cover.
uint32_t computeMaterialInfo(const SearchBlock& block);

// Does the block's material lie outside the table? More than two knights,
// bishops, rooks or queens of a colour (the signature's index then names
// other material), or more than eight pawns (set up from a FEN: the index
// would run past the table).
inline bool isBeyondMaterialTable(const SearchBlock& block) {
  for (int colour = WHITE; colour <= BLACK; colour++) {
    if (block.pieceCount[colour][PAWN] > 8) return true;
    for (int type = KNIGHT; type <= QUEEN; type++)
      if (block.pieceCount[colour][type] > 2) return true;
  }
  return false;
}

// The material word of the block's position; matInfo must exist.
inline uint32_t materialInfo(const SearchBlock& block) {
  if (isBeyondMaterialTable(block)) return computeMaterialInfo(block);
  return matInfo[block.materialSignature & MAT_INDEX_MASK];
}
