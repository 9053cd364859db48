#pragma once
// Tests of moves that come from outside the current position (table moves,
// killers, the principal variation, typed moves), the rebuilding of a move's
// board flags, check tests made before a move, the castling tests of
// makeMove and the mate test. None of them tests whether the mover's own king
// is left attacked: makeMove does.
#include <cstdint>

#include "board/position.h"

// May this stored quiet move (a killer, or a castling move) be tried here:
// castling with its right and its rook the nearest man beside the king; any
// other move quiet, non-promoting, with its man's geometry and a free path.
int isPseudoLegal(const SearchBlock& block, Move move);
// Can this move be played here as far as the board shows, apart from the own
// king: an own man on from that can reach to, nothing between, no own man and
// no king on to, a promotion type exactly for a pawn reaching the last rank,
// and any board flags the move carries equal to the board's. For table moves
// (two entries: the normal search uses the first, the game loop and the
// decisive search the second). A move without its board flags may pass; add
// them with completeMoveFlags.
int isMovePlausible(const SearchBlock& block, Move move);
int validateMove(const SearchBlock& block, Move move);
// The full move from a 12-bit from | to << 6 pair (a pawn reaching the last
// rank becomes a queen promotion, a king moving two files castling).
Move expandMove(const SearchBlock& block, uint32_t fromTo);
// Adds capture, pawn, double-step, en-passant and promotion flags from the
// board to a move of from, to and promotion type. Castling flags are not added.
void completeMoveFlags(const SearchBlock& block, Move& move);
// Does the move give check, judged before it is made: direct checks of the
// moving man (a promotion judged as the pawn) and discovered checks along the
// line from its from-square. Checks by a castling rook, an en-passant removal
// or a promoted piece are missed; a man moving along the discovered line still
// counts as discovering it.
int givesCheck(const SearchBlock& block, Move move);
// Does moving the man off from uncover a check of the enemy king.
int givesDiscoveredCheck(const SearchBlock& block, Move move);
// May the side to move's man on from move in moveDirection (0..7; -1 for a
// knight) without exposing its king to a pinning slider.
int pinAllowsMove(const SearchBlock& block, int from, int moveDirection);
// Castling tests of makeMove for the side to move, which is not in check:
// the squares the king crosses are free and unattacked and the rook's path
// is free (Chess960 squares included).
int canCastleShort(const SearchBlock& block);
int canCastleLong(const SearchBlock& block);
#ifdef VESK_STANDARD_CASTLING
// Without Chess960, castling is only between the standard squares (king on
// e1 or e8, rook in the corner); each wing's test refuses castling when the
// square the king crosses or reaches is attacked. canCastleShort and
// canCastleLong call the side to move's test.
int canCastleWhiteShort(const SearchBlock& block);
int canCastleWhiteLong(const SearchBlock& block);
int canCastleBlackShort(const SearchBlock& block);
int canCastleBlackLong(const SearchBlock& block);
#endif
// 1 when the side to move is in check and no evasion survives makeMove.
// Overwrites the ply's move list.
int isCheckmate(SearchBlock& block);
