#pragma once
// What the quiescence searches and the shallow zero-window nodes share: the
// stop test, the node count with its poll, the static score of the node,
// the quiet-reversal test and the conversions of results into table bounds.
#include <atomic>

#include "board/position.h"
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
  if (block.ownerThread == 0 && (block.nodeCount & pollNodeMask) == 0) {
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
