#pragma once
// One iteration of the normal search over the root move list of rootBlock.
#include <cstdint>

#include "board/position.h"
#include "search/search.h"

// Searches the root list with the window (alpha, beta) at depth half plies:
// the first move with the full window, later moves with a zero window and a
// re-search when they beat alpha. Keeps the root PV, the MultiPV lines and
// searchNodes, and re-sorts the list for the next iteration. Returns the best
// score, or early with the best so far when rootBlock's stopFlag is set.
int searchRootNormal(int alpha, int beta, int depth);
// Clears the whole-word move filter of "go searchmoves"; then sets it from text
// (coordinate moves separated by blanks), ignoring it when it names no legal root move.
void setRootMoveFilter(const char* text);
// Whether the filter set last lets move pass (every move when it is empty).
bool rootMovePassesFilter(Move move);
// The first legal root move in the list's order that the filter lets pass (the
// hash move or the best capture come first), or 0. The move to play when a
// search is stopped before it has searched any.
Move firstRootMove();

// Shared by the root loops of both searches.
// The current-move lines of an iteration's first move and of every fourth
// one: the console prints them after a second of search, the handheld host
// hears of them at once.
#ifdef VESK_HANDHELD
constexpr int CURRMOVE_ROUTINE_FORCED = 1;
#else
constexpr int CURRMOVE_ROUTINE_FORCED = 0;
#endif
// Key of the current-move order of the root move at listIndex with its list
// score: the moves tried first, then captures and promotions, then quiet
// moves by history and piece-square gain.
uint32_t currentMoveKey(Move move, int listIndex, uint32_t listScore);
// In a drawn tablebase ending without own pawns, under a move-count control
// and not pondering or analysing: prefer captures among equal scores.
bool prefersCaptures(const RootState& root);
// Puts move into the slot of root's current-move order that the lines name.
void showAsCurrentMove(RootState& root, Move move);
// Root PV := move followed by the child's PV (row 1), at most depth / 2
// moves (1 at depth 0).
void setRootPv(Move move, int depth);
