#pragma once
// Passed pawns: bonuses by rank, path and king distance, and the pawn-race
// verdict of endings where a side has at most a rook or a minor piece.
#include <cstdint>

#include "board/position.h"
#include "eval/pawns.h"

// Adds the passed-pawn and candidate terms of the block's position to
// scores[0] (middlegame) and scores[1] (endgame), evaluation units, white's
// view. entry must be the block's pawn hash entry, and attackMaps[ply] must
// already hold both colours' attacks.
void evaluatePassedPawns(const SearchBlock& block, const PawnHashEntry& entry, int32_t scores[2]);

// 1 when a black queen arriving on square would check the white king. rank
// is the promoting black pawn's rank: that pawn leaves its square, so it does
// not shield a king standing on the queening file.
int testWhiteKingLine(const SearchBlock& block, int square, int rank);
// The same for the black king and a white queen.
int testBlackKingLine(const SearchBlock& block, int square, int rank);
