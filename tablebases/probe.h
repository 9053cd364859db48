#pragma once
// Endgame tablebase probes: the exact score of a position whose material a
// registered table holds.
#include <cstdint>

#include "board/position.h"
#include "tablebases/block_cache.h"
#include "tablebases/registry.h"

// Table values, from a stored byte b: 0 a draw; TB_VALUE_BASE + b when the
// side to move mates in 127 - b moves (b 1..126); b - TB_VALUE_BASE when it is
// mated in b + 126 moves (b -126..-1; 0 moves: mated on the board);
// TB_UNKNOWN when the value cannot be read.
constexpr int32_t TB_VALUE_BASE = 32640;

// 1 with the score of the block's position relative to the search root (mates
// counted from the root through the block's ply), 0 when no registered table
// holds it or its value cannot be read (the score is then untouched). Any thread.
int probeTablebase(SearchBlock& block, int* score);

// The value of entry `index` of table id for the side to move in the table (0
// white, 1 black; a symmetric table reads side 0's file for both).
int probeTableValue(int id, int side, uint32_t index);
