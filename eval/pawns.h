#pragma once
// Pawn structure and the pawn hash: the pawn terms of the evaluation are
// computed once per pawn configuration and kept in one table per thread,
// keyed by the block's pawnKey.
#include <cstdint>

#include "board/position.h"

#ifdef VESK_HANDHELD
// The handheld core searches on one thread, with one small table.
constexpr int PAWN_HASH_TABLES = 1;
constexpr int PAWN_HASH_ENTRIES = 1 << 13;
#else
constexpr int PAWN_HASH_TABLES = MAX_THREADS;
constexpr int PAWN_HASH_ENTRIES = 1 << 15;
#endif
constexpr uint64_t PAWN_HASH_MASK = PAWN_HASH_ENTRIES - 1;   // slot = pawnKey & mask
constexpr uint16_t SHELTER_UNKNOWN = 0xFFFF;

// Shelter slots of a king by where it stands (filled by the evaluation).
constexpr int SHELTER_QUEEN_SIDE = 0;   // files a-c
constexpr int SHELTER_KING_SIDE = 1;    // files f-h
constexpr int SHELTER_CENTRE = 2;       // files d-e

// Scores are in evaluation units (a pawn of material is 7000), white's view.
// An entry whose bytes are all 0xFF is empty.
struct PawnHashEntry {
  uint64_t pawnKey;           // whole key of the pawns stored here
  uint16_t shelter[2][3];     // per colour and SHELTER_*; SHELTER_UNKNOWN until the evaluation fills it
  uint8_t passedFiles[2];     // bit f: the colour has a passed pawn on file f
  uint8_t candidateFiles[2];  // bit f: the colour has a held-back candidate on file f
  uint8_t pawnFileSet[2];     // bit f: the colour has a pawn on file f
  uint16_t drawScale[2];      // pull towards a draw by the colour's pawn count and spread
  int32_t scoreMg;            // middlegame pawn-structure score, white minus black
  int32_t scoreEg;            // endgame pawn-structure score, white minus black
};

// One table per possible thread, chosen by the block's ownerThread, so a
// thread never writes another's and no lock is needed. Written only by
// allocPawnHashTables and freePawnHashTables while no search runs; their
// memory comes from allocateTableMemory (platform/table_memory.h).
extern PawnHashEntry* pawnHashTables[PAWN_HASH_TABLES];

// Allocates every table still missing. 1 when all exist afterwards, 0 when
// memory ran out (tables obtained so far stay until freePawnHashTables).
int allocPawnHashTables();
// Frees every table and sets its pointer to null; safe when none exist.
void freePawnHashTables();
// Empties every existing table.
void clearPawnHashTables();

// The entry for the block's pawns in its thread's table, computed afresh
// (shelter values unknown) when the slot holds another configuration.
// The block's thread's table must exist.
PawnHashEntry* probePawnHash(const SearchBlock& block);

// Fills every field of entry but pawnKey and shelter from the block's pawns
// (pieceBitboards and pawnFiles).
void evaluatePawnStructure(const SearchBlock& block, PawnHashEntry& entry);
