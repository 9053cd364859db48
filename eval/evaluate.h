#pragma once
// Static evaluation: scores a position for the side to move, and leaves the
// attack maps of both colours for the block's current ply on every path
// (make-move takes legality and check from them).
#include "board/position.h"

// Centipawns for the side to move. alpha = -MATE_SCORE disables the lazy exit.
int evaluate(SearchBlock& block, int alpha, int beta);
// Fills attackMaps[ply] of both colours from scratch.
void computeAttackMaps(SearchBlock& block);
