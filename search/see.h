#pragma once
// Static exchange test of the move picker: whether a move loses material on
// its target square.
#include "board/position.h"

// 1 when the move loses no material by static exchange on its to-square,
// 0 when it does. Needs the ply's attack maps.
int isSeeSafe(const SearchBlock& block, Move move);

// The exchange on the move's to-square alone, without the cheap exits: the
// men of both sides that attack it (x-rays included) take in turn, cheapest
// first, the opponent's pinned men left out, the kings last. 1 when the side
// to move comes out without loss.
int isExchangeSafe(const SearchBlock& block, Move move);
