#pragma once
// The normal search's staged move picker: hash move, second move, good
// captures, killers, quiet moves by history, losing captures; and two reduced
// sequences for nodes that expect to fail low. Also the ordering of check
// evasions and the killer and history updates of the node searches.
#include <cstdint>

#include "board/position.h"

// Stages (PickerState::stage). A node sets the entry stage, cursor, hashMove,
// secondMove, depth, historySelect and (for the gain sequence) gainThreshold.
constexpr uint32_t PICK_PREPARED = 0;           // the node sorted the whole list (evasions)
constexpr uint32_t PICK_HASH = 1;
constexpr uint32_t PICK_SECOND = 2;
constexpr uint32_t PICK_CAPTURES_FIRST = 3;     // hash and second move already searched
constexpr uint32_t PICK_GEN_CAPTURES = 4;
constexpr uint32_t PICK_CAPTURES = 5;
constexpr uint32_t PICK_KILLER_1 = 6;
constexpr uint32_t PICK_GEN_QUIETS = 9;
constexpr uint32_t PICK_QUIETS = 10;
constexpr uint32_t PICK_DEFERRED = 11;
constexpr uint32_t PICK_REDUCED_HASH = 12;      // captures, then checking moves
constexpr uint32_t PICK_REDUCED_GEN_CAPTURES = 13;
constexpr uint32_t PICK_REDUCED_CAPTURES = 14;
constexpr uint32_t PICK_REDUCED_CHECKS = 15;
constexpr uint32_t PICK_GAIN_HASH = 16;         // captures, checking moves, quiet moves with a large gain
constexpr uint32_t PICK_GAIN_GEN_CAPTURES = 17;
constexpr uint32_t PICK_GAIN_CAPTURES = 18;
constexpr uint32_t PICK_GAIN_CHECKS = 19;
constexpr uint32_t PICK_GAIN_QUIETS = 20;

// The next move of the block's current ply, 0 when the sequence is exhausted
// (or the stage is none of the above). Moves are pseudo-legal: makeMove
// rejects illegal ones. No move is handed out twice in one sequence.
Move pickNextMoveNormal(SearchBlock& block);
// Selection step over the ply's list from index to its end: returns the move
// of the highest score (unsigned, first of equals), whose entry moves to the
// unread part behind index in its place. Entry index itself is left as it
// was; the caller moves past it.
Move pickBestMoveNormal(SearchBlock& block, uint32_t index);
// Scores and stably sorts the ply's evasion list, highest first: the hash
// move, captures (cheaper mover first), the killers, then history order.
void orderEvasionsNormal(SearchBlock& block, Move hashMove, uint32_t historySelect);

// Breaks ties between captures of equal score: the greater key goes first.
uint32_t captureTieKey(Move move);

// Killer update for a quiet move that cut off or became the best move
// (captures and promotions are ignored).
void updateKillers(SearchBlock& block, Move move);
// History updates of quiet moves (captures and promotions are ignored), depth
// in half plies, with the mover still on the move's from-square: a move that
// cut off or ended as the best move, and a move searched without raising the
// node's bound.
void rewardHistory(const SearchBlock& block, Move move, uint32_t historySelect, int depth);
void penaliseHistory(const SearchBlock& block, Move move, uint32_t historySelect, int depth);
