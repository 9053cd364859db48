#pragma once
// A position checked against itself: every field that make and unmake keep
// up incrementally is recomputed from the board words and compared. The
// assert-enabled build checks this after every make and unmake; the release
// build never calls it.
#include "board/position.h"

// The first field that disagrees with the board words ("hashKey",
// "occupiedRotFile", ...), or nullptr when every field agrees: the occupancy
// boards and the rotated ones, the piece boards, hashKey and pawnKey, the
// material signature, the piece, man and material counts, the pawn files,
// the king squares and the two sides.
const char* positionInconsistency(const SearchBlock& block);

inline bool isPositionConsistent(const SearchBlock& block) { return positionInconsistency(block) == nullptr; }
