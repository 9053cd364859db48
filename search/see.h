#pragma once
// Static exchange test of the move picker: whether a move loses material on
// its target square.
#include "board/position.h"

// 1 when the move loses no material by static exchange on its to-square,
// 0 when it does. Needs the ply's attack maps.
int isSeeSafe(const SearchBlock& block, Move move);
