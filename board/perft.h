#pragma once
// Perft: counts the leaves of the legal move tree through the engine's own
// list builders and make-move, as the benchmark and the tests walk it.
#include <cstdint>

#include "board/position.h"

// How each node's list is built.
constexpr int PERFT_MOVE_LIST = 0;            // generateMoveList (evasions in check)
constexpr int PERFT_BOARD_WALK = 1;           // every pseudo-legal move, also in check
constexpr int PERFT_QS_EVASIONS = 2;          // in check generateQsEvasions
constexpr int PERFT_QS_EVASIONS_AFTER_CHECK = 3;   // in check generateQsEvasionsAfterCheck

// Make-move window edge of the lazy walk: far beyond any static score, so
// that every evaluation inside make-move takes its lazy exit.
constexpr int PERFT_LAZY_EDGE = 20000;

// Builds the current ply's list by listKind, with every bishop promotion as
// an analysis lists them. The evasion lists lack bishop promotions, so in
// check a bishop promotion is added beside each queen promotion.
void buildPerftList(SearchBlock& block, int listKind);
// Makes move with the perft window of the block's ply: the full window, or
// with lazy a window far above or (every other ply) far below any score.
int makePerftMove(SearchBlock& block, Move move, int lazy);
// Leaves of the tree of depth plies below the block's position (1 at depth 0),
// bishop promotions included.
uint64_t perft(SearchBlock& block, int depth, int lazy, int listKind = PERFT_MOVE_LIST);
