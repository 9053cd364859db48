#pragma once
// Static evaluation: scores a position for the side to move, and leaves the
// attack maps of both colours for the block's current ply on every path
// (make-move takes legality and check from them).
#include <atomic>
#include <cstdint>

#include "board/position.h"

// Gain tables: how much one piece move changed the positional score, by
// (board word of the moved piece) x 4096 + (from | to << 6). Shared by all
// threads without locks; lost updates are accepted (the values are statistics).
constexpr int GAIN_TABLE_WORDS = 32;
constexpr int GAIN_TABLE_MOVES = 4096;
extern std::atomic<int32_t> minGainTable[GAIN_TABLE_WORDS][GAIN_TABLE_MOVES];
extern std::atomic<int32_t> maxGainTable[GAIN_TABLE_WORDS][GAIN_TABLE_MOVES];

// Piece-square values for ordering quiet moves, [colour][type][square].
extern int32_t orderPst[2][6][64];

// Centipawns for the side to move. alpha = -MATE_SCORE disables the lazy exit
// (pass the full window for an exact score). Writes attackMaps, positionalEval
// and the lazy count of the record of the last move for the block's ply, and
// the gain statistics. A null move's record (the last record's move 0) gives
// back its evalAfter and writes nothing. Needs matInfo and the block's thread's
// pawn hash table; in a search, the destination of the last move holds the
// piece that moved.
int evaluate(SearchBlock& block, int alpha, int beta);
// Fills attackMaps[ply] of both colours from scratch.
void computeAttackMaps(SearchBlock& block);
// Builds orderPst (called by the new-game reset).
void initOrderPst();
// Sets both gain tables to 0.
void clearGainTables();
