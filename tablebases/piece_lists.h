#pragma once
// The men of a position as the tablebase index functions take them.
#include "board/position.h"
#include "tablebases/index.h"
#include "tablebases/material_tree.h"

// Counts the men of the block other than the kings into a material key
// (white's pawns, knights, bishops, rooks and queens, then black's) and fills
// both colours' piece lists, each kind's men in descending square order, and
// their king squares. Returns 0, leaving the lists untouched, when a colour
// has more men of one kind than a list row holds: no table has that material.
int collectTableMen(const SearchBlock& block, int counts[MATERIAL_KEY_SIZE], PieceList lists[2]);
