#pragma once
// Move lists of the plies, the one-move appender with its ordering scores,
// the board-walk generator used outside the search, and the list builders.
//
// Ply p owns moveStack[listStart[p] .. listStart[p + 1]); a generator opens
// the list by setting listStart[p + 1] = listStart[p] and appends behind it,
// so the lists of lower plies survive.
#include <cstdint>

#include "board/position.h"

// The longest list one generator call can append: nine queens, two rooks,
// two bishops, two knights and a king all moving freely, two castlings and
// two en-passant captures.
constexpr uint32_t MAX_LIST_MOVES = 9 * 27 + 2 * 14 + 2 * 13 + 2 * 8 + 8 + 2 + 2;

// Ordering scores, compared unsigned, highest first.
constexpr uint32_t SCORE_CAPTURE_BAND = 0x20000000;   // captures and promotions
constexpr uint32_t SCORE_QUEEN_PROMOTION = SCORE_CAPTURE_BAND | 15;
constexpr uint32_t SCORE_UNDER_PROMOTION = SCORE_CAPTURE_BAND;
constexpr uint32_t SCORE_UNDER_PROMOTION_CAPTURE = SCORE_CAPTURE_BAND | 1;
constexpr uint32_t SCORE_KILLER_0 = 0x10000000;
constexpr uint32_t SCORE_KILLER_1 = 0x0FFFFFFF;

// Most-valuable-victim / least-valuable-attacker score of a capture.
inline uint32_t captureScore(int victimType, int attackerType) {
  return SCORE_CAPTURE_BAND | uint32_t(victimType * 8 - attackerType + 22);
}
inline uint32_t queenPromotionCaptureScore(int victimType) {
  return SCORE_CAPTURE_BAND | uint32_t(victimType * 8 + 22);
}

// Opens the current ply's list. Returns 1 when the move stack has room for
// the longest list; otherwise 0 and the list stays empty, so no generator
// ever writes past the stack (a line of play that long ends there).
inline int openMoveList(SearchBlock& block) {
  uint32_t start = block.listStart[block.ply];
  block.listStart[block.ply + 1] = start;
  return start <= MOVE_STACK_SIZE - MAX_LIST_MOVES;
}

// The board-walk generators take withBishops: 1 lists the bishop promotion
// after the queen, knight and rook promotions of every pawn move onto the last
// rank (an analysis lists every move), 0 leaves it out.

// Appends from | to << 6 | flags to the current ply's list with its ordering
// score. The move must not promote: the board walk lists a pawn's promotions
// itself (queen, knight, rook, then bishop with withBishops). The list must be
// open.
void addMove(SearchBlock& block, int from, int to, Move flags);
// The moves of the slider on from along direction d (0..7), through addMove.
void addRayMoves(SearchBlock& block, int from, int d);
// Every board-walk move of the side to move's man of pieceType on square.
void addPieceMoves(SearchBlock& block, int square, int pieceType, int withBishops);
// Replaces the current ply's list with every pseudo-legal move of the side to
// move: men from h8 towards a1, then castling, then en passant.
void generatePseudoLegalMoves(SearchBlock& block, int withBishops);
// Evaluates the position with the full window, then lists the evasions when
// the side to move is in check (they never hold a bishop promotion), else
// every pseudo-legal move. The list may hold moves that makeMove refuses.
void generateMoveList(SearchBlock& block, int withBishops);
// The same for the opening book.
void generateMoveListForBook(SearchBlock& block, int withBishops);
// Stable sort of the current ply's list, highest score first.
void sortMoves(SearchBlock& block);
