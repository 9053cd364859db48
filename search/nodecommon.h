#pragma once
// What the node searches of the normal search share: the stop test, the node
// count with its poll, the static score of the node, the quiet-reversal test,
// the conversions of results into table bounds, the PV rows and the null move.
#include <algorithm>
#include <atomic>

#include "board/makemove.h"
#include "board/position.h"
#include "search/search.h"
#include "search/timecontrol.h"
#include "search/tt.h"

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

// The result of an in-check node that failed low after its exchange filter
// skipped some evasions unsearched. A mate score is no proof then: a skipped
// escape may well hold. The node claims a plain fail low instead. Sets
// storable to false when even that bound reads as a mate (a window in the
// mate range), so that the table keeps no mate it has not seen.
inline int failLowAfterSkippedEvasions(int best, int beta, bool& storable) {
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
