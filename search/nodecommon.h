#pragma once
// What the node searches of the normal search share: the stop test, the node
// count with its poll, the draws found on entry, the static score of the
// node, the quiet-reversal test, the conversions of results into table
// bounds, the PV rows, the evasion lists, nested searches behind the ply's
// list, the null move and the split points.
#include <algorithm>
#include <atomic>

#include "board/evasions.h"
#include "board/makemove.h"
#include "board/movetest.h"
#include "board/position.h"
#include "search/movepick.h"
#include "search/search.h"
#include "search/smp.h"
#include "search/timecontrol.h"
#include "search/tt.h"

constexpr int FIFTY_MOVE_LIMIT = 100;      // plies without a pawn move or capture that draw
// countRepetitions looks 4 plies back and further: with fewer plies since the
// last pawn move or capture no position can repeat, and the test is skipped.
constexpr int REPETITION_MIN_PLIES = 4;
// A node whose static score lies more than this below its bound orders and
// rewards its quiet moves by history table 1, otherwise by table 0.
constexpr int HISTORY_TABLE_MARGIN = 100;
constexpr int MIDDLEGAME_STAGE = 2;        // gameStage from which the position counts as a middlegame
// The tablebases are probed after a capture or a promotion, the moves that
// change the material, and at any move this close to the root.
constexpr int TABLEBASE_ROOT_PLIES = 3;

// Has the node's block been told to stop? A stopped node returns 0 at once,
// and its caller tests the flag again before it uses a score or stores one.
inline bool isStopRequested(const SearchBlock& block) {
  return block.stopFlag.load(std::memory_order_relaxed) != 0;
}

// Counts the node; on the main thread every (pollNodeMask + 1) nodes it
// checks the clock and input. True when the block has been stopped.
inline bool countNodeAndPoll(SearchBlock& block) {
  block.nodeCount++;
  if (block.ownerThread == 0 && (block.nodeCount & timeState.pollNodeMask) == 0) {
    checkTimeAndInputNormal();
    return isStopRequested(block);
  }
  return false;
}

// The draws a node ends on as soon as it is entered: the fifty-move rule
// (unless the side to move is mated on its last ply) and a repetition. True
// with the node's score: draw, or the mate score.
inline bool endsInDraw(SearchBlock& block, int draw, int& score) {
  if (block.fiftyCounter < REPETITION_MIN_PLIES) return false;
  if (block.fiftyCounter >= FIFTY_MOVE_LIMIT) {
    score = block.fiftyCounter == FIFTY_MOVE_LIMIT && isCheckmate(block) ? block.ply - MATE_SCORE : draw;
    return true;
  }
  if (countRepetitions(block) == 0) return false;
  score = draw;
  return true;
}

// Entry of every zero-window node: draws, scored 0 (no contempt), the node
// count with its poll, the end of the ply rows. True when the node ends
// there, with its score.
inline bool zeroWindowEndsOnEntry(SearchBlock& block, int& score) {
  if (endsInDraw(block, 0, score)) return true;
  score = 0;
  return countNodeAndPoll(block) || block.ply >= MAX_PLY;
}

// The history table a node of static score eval uses against bound.
inline uint32_t historyTableFor(int eval, int bound) { return eval + HISTORY_TABLE_MARGIN < bound ? 1 : 0; }

inline bool isMiddlegame() { return gameStage >= MIDDLEGAME_STAGE; }

// The static score of the node's position, side to move's view, as the move
// (or null move) that led here recorded it. Needs gamePly >= 1.
inline int nodeStaticEval(const SearchBlock& block) { return block.gameHistory[block.gamePly - 1].evalAfter; }

// Does a quiet move put back the man the side moved two plies ago (from its
// to-square to its from-square), with no pawn move or capture in between?
// Such a move only repeats a position, so the zero-window nodes skip it.
inline bool undoesOwnLastMove(const SearchBlock& block, Move move) {
  if (block.fiftyCounter < 2 || block.gamePly < 2 || (move & (MOVE_CAPTURE | MOVE_PROMOTION))) return false;
  const Move previous = block.gameHistory[block.gamePly - 2].move;
  return moveFrom(move) == moveTo(previous) && moveTo(move) == moveFrom(previous);
}

// A fail high (lower bound) of the block's own position; nothing when the
// score lies below the table's window. A castling move is not stored.
inline void storeFailHighNormal(const SearchBlock& block, int depth, Move move, int score) {
  const int stored = ttStoredLowerBound(score);
  if (stored != TT_NO_STORE) storeTtLowerNormal(block, depth, move, stored);
}

// A fail low (upper bound) of a zero-window node under its own key, without
// the PV grade; nothing when the score lies above the table's window.
inline void storeFailLowNormal(const SearchBlock& block, int depth, Move move, int score) {
  const int stored = ttStoredUpperBound(score);
  if (stored != TT_NO_STORE) storeTtUpperKeyedNormal(block, block.hashKey, depth, move, stored, 0);
}

// The result of a node that failed low after it left some moves unsearched
// (an in-check node's exchange filter, the decisive node's late-move
// futility). A mate score is no proof then: a move left out may well escape.
// The node claims a plain fail low instead. Sets
// storable to false when even that bound reads as a mate (a window in the
// mate range), so that the table keeps no mate it has not seen.
inline int failLowAfterUnsearchedMoves(int best, int beta, bool& storable) {
  storable = true;
  if (best > -MATE_BOUND) return best;
  storable = beta - 1 > -MATE_BOUND;
  return beta - 1;
}

// The node's row becomes move followed by the child's row.
inline void setPvRow(SearchBlock& b, Move move) {
  const int ply = b.ply;
  b.pv[ply][ply] = move;
  const int end = std::max(b.pvLength[ply + 1], ply + 1);
  for (int i = ply + 1; i < end; i++) b.pv[ply][i] = b.pv[ply + 1][i];
  b.pvLength[ply] = end;
}

// Takes the score s of move m, searched and taken back, in a zero-window
// node: raises best, and on a fail high makes m the best move and the head of
// the node's PV row. True on the fail high.
inline bool failsHighWith(SearchBlock& b, Move m, int s, int beta, int& best, Move& bestMove) {
  if (s <= best) return false;
  best = s;
  if (best < beta) return false;
  setPvRow(b, m);
  bestMove = m;
  return true;
}

// Takes the score s of move m, searched and taken back, in a full-window
// node: raises best, and when s beats alpha raises alpha and makes m the best
// move and the head of the node's PV row. True when s reaches beta.
inline bool failsHighInWindow(SearchBlock& b, Move m, int s, int& alpha, int beta, int& best, Move& bestMove) {
  if (s <= best) return false;
  best = s;
  if (s <= alpha) return false;
  alpha = s;
  bestMove = m;
  setPvRow(b, m);
  return s >= beta;
}

// The move list of a node in check: every evasion, ordered (hash move first)
// unless there is only one.
inline void prepareEvasions(SearchBlock& b, Move hashMove, uint32_t historySelect) {
  generateEvasions(b, ALL_SQUARES);
  if (b.listStart[b.ply + 1] - b.listStart[b.ply] != 1) orderEvasionsNormal(b, hashMove, historySelect);
}

// After the hash evasion failed: orders the evasions again with the history
// its search left. The list is rebuilt in place with the hash move first, at
// the position just searched, so the loop goes on behind it.
inline void reorderEvasionsAfterHashMove(SearchBlock& b, Move hashMove, uint32_t historySelect) {
  generateEvasions(b, ALL_SQUARES);
  orderEvasionsNormal(b, hashMove, historySelect);
}

// Runs search, a nested search of the node's own position, with its move
// lists built behind the ply's current list, which the node goes on with
// afterwards; both bounds of that list are restored. Returns what search does.
template <typename Search>
inline auto searchBehindList(SearchBlock& b, Search search) {
  const int ply = b.ply;
  const uint32_t begin = b.listStart[ply], end = b.listStart[ply + 1];
  b.listStart[ply] = end;
  const auto result = search();
  b.listStart[ply] = begin;
  b.listStart[ply + 1] = end;
  return result;
}

// Makes the null move of a node whose static evaluation is eval. The record
// carries the evaluation the child reads (the mover loses the tempo) and the
// lazy count of the position. 0 when the block has no room for another ply.
inline int makeNullMoveNormal(SearchBlock& b, int eval) {
  if (!makeNullMove(b)) return 0;
  HistoryRecord& record = b.gameHistory[b.gamePly - 1];
  record.evalAfter = -(eval + tempoMargin);
  record.lazyCount = b.gameHistory[b.gamePly - 2].lazyCount;
  return 1;
}

// Split points: a node shares its remaining moves once it is deep enough and
// some thread looks for work.
inline bool maySplit(int depth) {
  return depth >= minSplitDepth && helpersLooking.load(std::memory_order_relaxed) != 0;
}

// Stores the split fields every kind has (the caller has stored splitEval
// and its kind's record) and offers the node's remaining moves to the idle
// threads: true when they were searched at the split point.
inline bool splitNode(SearchBlock& b, int kind, int depth, int alpha, int beta, uint32_t flags, int best) {
  b.splitKind = kind;
  b.splitDepth = depth;
  b.splitAlpha = alpha;
  b.splitBeta = beta;
  b.splitFlags = flags;
  b.splitBestMove = 0;
  b.splitBestScore = best;
  return trySplit(b) != 0;
}

// After a split: the main thread polls once the workers are back (with the
// time check of the running search family), then the node takes over the
// split point's best score, and its best move when that score beats alpha.
// True when the block was stopped meanwhile.
inline bool takeSplitResult(SearchBlock& b, int alpha, int& best, Move& bestMove,
                            int (*checkTimeAndInput)() = checkTimeAndInputNormal) {
  if (b.ownerThread == 0 && rootBlock.stopFlag.load(std::memory_order_relaxed) == 0) checkTimeAndInput();
  if (isStopRequested(b)) return true;
  if (b.splitBestScore > best) {
    best = b.splitBestScore;
    if (best > alpha) bestMove = b.splitBestMove;
  }
  return false;
}
