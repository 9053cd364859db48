#pragma once
// Bitboard generators for the non-check stages of the searches: captures and
// promotions (scored for most-valuable-victim / least-valuable-attacker),
// quiet moves (unscored) and the bishop promotions the others leave out.
// Each opens the current ply's list (a move stack too full for another list
// leaves it empty) and appends to it; the side to move must not be in check.
// The order of the moves is part of the behaviour: consumers keep list order
// on equal scores.
#include "board/position.h"

// Square steps and masks of one colour's pawns; black mirrors white rank
// for rank, and the a-file side stays the a-file side.
template <int US>
struct PawnSteps;

template <>
struct PawnSteps<WHITE> {
  static constexpr int FORWARD = 8;
  static constexpr int TOWARDS_A = 7;   // capture step towards the a-file
  static constexpr int TOWARDS_H = 9;
  static constexpr Bitboard START_RANK = 0x000000000000FF00ULL;
  static constexpr Bitboard PROMOTION_RANK = 0x00FF000000000000ULL;   // pawns about to promote
  static constexpr Bitboard PUSHERS = 0x0000FFFFFFFFFF00ULL;          // ranks 2-6
};

template <>
struct PawnSteps<BLACK> {
  static constexpr int FORWARD = -8;
  static constexpr int TOWARDS_A = -9;
  static constexpr int TOWARDS_H = -7;
  static constexpr Bitboard START_RANK = 0x00FF000000000000ULL;
  static constexpr Bitboard PROMOTION_RANK = 0x000000000000FF00ULL;
  static constexpr Bitboard PUSHERS = 0x00FFFFFFFFFF0000ULL;          // ranks 7-3
};

// A set shifted by a signed square step.
inline Bitboard shiftBy(Bitboard set, int step) { return step > 0 ? set << step : set >> -step; }

// Captures of the enemy men in targets (which must hold enemy men only), the
// pawn captures that give check whatever targets says, en passant, then the
// promotions: queen, the knight when it gives check or allUnderPromotions is
// 1, rook when allUnderPromotions is 1, and bishop when withBishops is 1 as
// well (an analysis lists every move). Capture promotions only onto men in
// targets.
void generateCaptures(SearchBlock& block, Bitboard targets, int allUnderPromotions, int withBishops);

// Castling (only the rights and the nearest man beside the king are tested;
// makeMove does the rest), pawn pushes (double before single), then knight,
// queen, bishop, rook and king moves to empty squares, unscored. King moves
// skip the squares in the ply's attack map of the other side, which must be
// current.
void generateQuietMoves(SearchBlock& block);

// Every bishop promotion of the side to move, pushes and captures, scored.
void generateBishopPromotions(SearchBlock& block);
