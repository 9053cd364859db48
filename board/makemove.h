#pragma once
// Making and taking back moves. Making a move updates every incremental field
// of the block, evaluates the new position with the caller's window negated
// and takes legality and check from the attack maps the evaluation leaves.
#include <cstdint>

#include "board/position.h"

// Makes move (from a generator, or a stored move that passed the move tests)
// with the parent's window alpha..beta. Returns 1 when made and legal; 0 when
// the mover's king would be attacked, the castling is not allowed, or the
// game history or the per-ply rows are full, with the block as before.
int makeMove(SearchBlock& block, Move move, int alpha, int beta);
// makeMove without the test of the mover's own king: 1 when made; 0 only for
// a castling move that is not allowed or a full history (nothing made then).
int makeLegalMove(SearchBlock& block, Move move, int alpha, int beta);
// Takes back the last move or null move.
void unmakeMove(SearchBlock& block);
// Passes the move to the other side without evaluating. Returns 1 when made;
// 0, with nothing made, when the game history or the per-ply rows are full.
int makeNullMove(SearchBlock& block);
// Writes checkState[gamePly] right after a move that gives check: the
// checker's square; with two checkers DOUBLE_CHECK and the move's to-square
// (for en passant the first checker found).
void setCheckState(SearchBlock& block, Move move);
