#pragma once
// The check state of a position computed from scratch (set-up, null-move
// verification); make-move keeps it up incrementally.
#include <cstdint>

#include "board/position.h"

// One man of byColour attacking square: the highest-numbered of the first
// attacker kind found (pawns, knights, rank/file sliders, diagonal sliders,
// king), or NO_SQUARE.
int findAttacker(const SearchBlock& block, int square, int byColour);
// Check state of the side to move: checker square or NOT_IN_CHECK, DOUBLE_CHECK added.
uint32_t computeCheckState(const SearchBlock& block);
