#pragma once
// Move generators for a side in check, built from the check state. Pinned
// men are not tested: makeMove refuses their moves (the zero-window
// quiescence plays the cheaper lists with makeLegalMove and lets an illegal
// move be refuted by the capture of the king one ply deeper).
#include <cstdint>

#include "board/position.h"

constexpr Bitboard ALL_SQUARES = ~Bitboard(0);

// Each replaces the current ply's list with the evasions whose to-square is
// in targets. They need the side to move in check and the ply's attack maps
// filled. Only en-passant captures are scored (through addMove); the other
// entries get score 0. No bishop promotion is generated.
//
// Exact king moves; in double check only king moves.
void generateEvasions(SearchBlock& block, Bitboard targets);
// After a capture: king moves without the x-ray test; in double check the
// other moves go on against the discovered checker.
void generateQsEvasions(SearchBlock& block, Bitboard targets);
// After a checking move: king moves without the x-ray test; in double check
// only king moves.
void generateQsEvasionsAfterCheck(SearchBlock& block, Bitboard targets);

// Orders the current ply's list: captures by the victim's board word, then by
// the cheaper mover; quiet evasions last; equal keys keep their order.
void sortEvasionsByCapture(SearchBlock& block);
