#pragma once
// Move ordering of the decisive search: its staged picker (hash move, captures
// by victim and attacker with an exchange filter, four killers kept in
// move-to-front order, quiet moves by history, then the losing captures), the
// sorting routines of its in-check nodes and root, and its killer and history
// updates. Its history is table 0 of historyTable alone, set flat at the start
// of every decisive search and raised by the square of the depth in plies.
#include <cstdint>

#include "board/position.h"

// Stages (PickerState::stage). After a call that returned a move, the stage
// says what it was: DPICK_GEN_CAPTURES the hash move, DPICK_CAPTURES a
// capture, DPICK_KILLER_1 .. DPICK_GEN_QUIETS killer slot 0 .. 3,
// DPICK_QUIETS a quiet move, DPICK_DEFERRED a losing capture, DPICK_PREPARED
// a move of the prepared list.
constexpr uint32_t DPICK_PREPARED = 0;        // the node scored and listed the moves (evasions)
constexpr uint32_t DPICK_HASH = 1;
constexpr uint32_t DPICK_GEN_CAPTURES = 2;
constexpr uint32_t DPICK_CAPTURES = 3;
constexpr uint32_t DPICK_KILLER_1 = 4;
constexpr uint32_t DPICK_KILLER_2 = 5;
constexpr uint32_t DPICK_KILLER_3 = 6;
constexpr uint32_t DPICK_GEN_QUIETS = 7;
constexpr uint32_t DPICK_QUIETS = 8;
constexpr uint32_t DPICK_DEFERRED = 9;

constexpr int DECISIVE_KILLERS = 4;
constexpr uint32_t DECISIVE_HISTORY_START = 256;
// History never grows past this, so that the root's ordering key, history
// shifted left by 7 plus a piece-square difference, stays below 2^31, and a
// quiet move never outranks a killer.
constexpr uint32_t DECISIVE_HISTORY_LIMIT = (1u << 24) - 1024;

// Scores of orderMovesDecisive.
constexpr uint32_t DECISIVE_HASH_SCORE = 0x40000000;
constexpr uint32_t DECISIVE_CAPTURE_SCORE = 0x20000000;   // + 16 x victim type - mover type
constexpr uint32_t DECISIVE_KILLER_SCORE[DECISIVE_KILLERS] = {0x10000000, 0x0fffffff, 0x0ffffffe, 0x0ffffffd};

// The next move of the block's current ply, 0 when none is left (also for a
// stage above DPICK_DEFERRED). Moves are pseudo-legal: makeMove rejects
// illegal ones. No move is returned twice in one sequence: the hash move,
// killers and generated moves are told apart by their completed move words.
// The node sets the ply's PickerState first: cursor := listStart[ply] and
// either stage DPICK_HASH with hashMove (0 for none; table form is enough),
// or stage DPICK_PREPARED after listing and ordering the evasions. Needs the
// ply's attack maps (the node has evaluated its position). Once the hash
// stage has run, hashMove holds the hash move as returned (completed), or 0
// when it did not fit the position and was not returned.
Move pickNextMoveDecisive(SearchBlock& block);
// Selection step over the ply's list from index to its end: returns the move
// of the highest score (unsigned, first of equals) and moves the entry that
// held it behind index. Entry index itself is not rewritten; the caller
// moves past it.
Move pickBestMoveDecisive(SearchBlock& block, uint32_t index);
// Scores every entry of the ply's list by its history and sorts the list,
// highest first, equal scores keeping their order.
void sortQuietsByHistoryDecisive(SearchBlock& block);
// Scores and stably sorts the ply's list for the in-check nodes and the root:
// the hash move (compared without board flags), captures of occupied squares
// by victim and mover, then killer slots 0-3, then history. En passant scores
// as a quiet move; so does castling, whatever stands on its target square.
void orderMovesDecisive(SearchBlock& block, Move hashMove);
// Scores and stably sorts the in-check quiescence's evasions: captures by
// (board word on to) x 256 - (board word on from) + 256, anything else 0.
void orderEvasionsDecisive(SearchBlock& block);
// Stable sort of the ply's list by its scores, highest first, unsigned.
void sortMoveListDecisive(SearchBlock& block);

// Copies a 0-terminated move list, its 0 included, into dst of capacity
// entries (at least 1): at most capacity - 1 moves, always terminated.
// Returns the number of moves copied.
int copyMoveList(Move* dst, const Move* src, int capacity);

// Sets every entry of history table 0 to DECISIVE_HISTORY_START (no search may
// be running); table 1 is left alone.
void resetHistoryDecisive();
// After a node whose best move is neither a capture nor a promotion (others
// are ignored): the move goes to the front of the ply's four killer slots,
// and its history (mover still on its from-square) gains (depth / 2)^2, depth
// in half plies, up to DECISIVE_HISTORY_LIMIT.
void updateKillersDecisive(SearchBlock& block, Move move);
void rewardHistoryDecisive(const SearchBlock& block, Move move, int depth);
