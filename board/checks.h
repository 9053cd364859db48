#pragma once
// Checking-move generators for the quiescence searches and the picker's
// reduced stages, the exchange test that keeps a checking piece from being
// lost on its square, and the gain-quiet generator of the picker's last
// stage. The generators open the current ply's list, write move words only
// (no scores) and need the side to move not to be in check. Their moves are
// pseudo-legal: pinned movers are not detected.
#include "board/position.h"

// Direct and discovered checks. targets: enemy men whose capture also counts
// when the capture gives check. The two deferred captures (0 = none) are
// re-listed when their mover is the only man between an own slider and the
// enemy king. A move may appear twice (a blocker that also checks directly).
void generateChecks(SearchBlock& block, Bitboard targets, Move deferredCapture1, Move deferredCapture2);

// The narrower twin for the zero-window quiescence: a direct check by a
// knight or a pawn push is kept only when it also threatens something.
// ownAttacks: the squares the side to move attacks (the ply's attack map).
void generateForcingChecks(SearchBlock& block, Bitboard targets, Bitboard ownAttacks);

// 1 when the piece moving by move is not lost on its to-square by a static
// exchange there, 0 when it is. Needs the ply's attack maps.
int isSafeDestination(const SearchBlock& block, Move move);

// 1 when the enemy man on attackerSquare may not capture on moveTo because a
// slider of the side to move (not the one leaving moveFrom) pins it to its king.
int isAttackerPinned(const SearchBlock& block, int attackerSquare, int moveFrom, int moveTo);

// Quiet moves that give no direct check by a piece and whose recorded
// positional gain (maxGainTable) reaches threshold; no castling.
void generateGainQuiets(SearchBlock& block, int threshold);
