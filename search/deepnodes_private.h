#pragma once
// What the PV nodes and the deep zero-window nodes share beyond what all
// node searches share (search/nodecommon.h): PV rows, the hash move a table
// probe takes, the move classes their extensions and pruning look at, the
// tablebase probe and the choice of a zero-window child. Only
// search/zerowindow.cpp and search/pvnode.cpp include this.
#include <algorithm>
#include <atomic>
#include <cstdint>

#include "board/makemove.h"
#include "board/movetest.h"
#include "board/position.h"
#include "frontend/settings.h"
#include "search/nodes.h"
#include "search/nodecommon.h"
#include "search/search.h"
#include "search/timecontrol.h"
#include "search/tt.h"
#include "tablebases/probe.h"

namespace deepnodes {

// The move that led to the node.
inline Move previousMove(const SearchBlock& b) { return b.gameHistory[b.gamePly - 1].move; }

// The first move of the node's PV row, 0 when the row is empty.
inline Move pvRowMove(const SearchBlock& b) { return b.pvLength[b.ply] > b.ply ? b.pv[b.ply][b.ply] : 0; }

inline void setPvRowSingle(SearchBlock& b, Move move) {
  b.pv[b.ply][b.ply] = move;
  b.pvLength[b.ply] = b.ply + 1;
}

inline bool isCaptureOrPromotion(Move m) { return (m & (MOVE_CAPTURE | MOVE_PROMOTION)) != 0; }
inline bool isCaptureNotEnPassant(Move m) { return (m & (MOVE_CAPTURE | MOVE_EN_PASSANT)) == MOVE_CAPTURE; }
inline bool hasSameSquares(Move a, Move b) { return ((a ^ b) & 0xfff) == 0; }

// The move depth of a table entry's move: the entry's depth when the entry
// holds a lower bound (the move refuted at that depth), else this.
constexpr int UPPER_BOUND_MOVE_DEPTH = ONE_PLY;

// Offers the locked entry's move as the node's hash move: it is taken when its
// move depth beats the one taken so far (the first of equals wins), rebuilt
// from the board, and becomes the node's PV row.
inline void offerHashMove(SearchBlock& b, TtWords w, Move& hashMove, int& hashMoveDepth) {
  const Move stored = ttEntryMove(w.word0);
  const int moveDepth = (w.word0 & TT_LOWER_BOUND) ? ttEntryDepth(w.word0) : UPPER_BOUND_MOVE_DEPTH;
  if (stored && moveDepth > hashMoveDepth) {
    hashMove = expandMove(b, stored);
    hashMoveDepth = moveDepth;
    setPvRowSingle(b, hashMove);
  }
}

// Pawn pushes that the extensions look at (ranks counted 0..7 from the
// mover's side): a passed pawn reaching its sixth or seventh rank, or
// (half-way) its fourth rank or beyond.
constexpr int ADVANCED_PUSH_RANK = 5;
constexpr int HALFWAY_PUSH_RANK = 3;

// Tested after the move was made (the mover is then the side not to move).
// Captures count, promotions do not.
inline bool isPassedPushBeyond(SearchBlock& b, Move m, int minRank) {
  if ((m & (MOVE_PAWN | MOVE_PROMOTION)) != MOVE_PAWN) return false;
  const int to = moveTo(m), mover = b.otherSide;
  const int rank = mover == WHITE ? rankOf(to) : 7 - rankOf(to);
  if (rank < minRank) return false;
  return isPassedPawnPush(b, to, mover) != 0;
}
inline bool isAdvancedPassedPush(SearchBlock& b, Move m) { return isPassedPushBeyond(b, m, ADVANCED_PUSH_RANK); }
inline bool isHalfwayPassedPush(SearchBlock& b, Move m) { return isPassedPushBeyond(b, m, HALFWAY_PUSH_RANK); }

// A hit of the tablebases on a node's position: counted, and on the main
// thread polled every tbPollInterval-th probe. 1 with the score, 0 when not
// found or when the poll stopped the search (the caller tests the stop flag).
inline int probeTablebaseCounted(SearchBlock& b, int& score) {
  if (!probeTablebase(b, &score)) return 0;
  if (b.ownerThread == 0) {
    rootState.tbProbeCount++;
    if (rootState.tbProbeCount % timeState.tbPollInterval == 0) {
      checkTimeAndInputNormal();
      if (isStopRequested(b)) return 0;
    }
  }
  tbHits.fetch_add(1, std::memory_order_relaxed);
  return 1;
}

// Whether a node may probe the tablebases: few enough men for the tables and
// the search's limit, no castling rights, and reached by a capture or a
// promotion (or near the root), so the material just changed.
inline bool mayProbeTablebase(const SearchBlock& b) {
  return b.menCount <= 5 && b.menCount <= rootState.tbProbeLimit && b.castleRights == 0 &&
         (isCaptureOrPromotion(previousMove(b)) || b.ply < TABLEBASE_ROOT_PLIES);
}

// The zero-window search of the position just reached, as PV nodes search
// their later moves: the deep node or the shallow one by the child's depth,
// each of the child's check state, with flags NODE_CUT | NODE_ALLOW_NULL.
inline int searchZeroWindowChild(SearchBlock& b, int childBeta, int childDepth, int parentDepth) {
  constexpr uint32_t flags = NODE_CUT | NODE_ALLOW_NULL;
  const bool deep = childDepth >= DEEP_NODE_MIN_DEPTH;
  if (isInCheck(b))
    return deep ? searchZeroWindowInCheckNormal(b, childBeta, childDepth, 0, flags, parentDepth - childDepth)
                : searchZeroWindowShallowInCheckNormal(b, childBeta, childDepth);
  return deep ? searchZeroWindowNormal(b, childBeta, childDepth, 0, flags, parentDepth - childDepth)
              : searchZeroWindowShallowNormal(b, childBeta, childDepth);
}

// The deep zero-window node of the current position's check state, for the
// singularity tests (whatever their depth).
inline int searchZeroWindowOfCheckState(SearchBlock& b, int beta, int depth, Move excludedMove, uint32_t flags,
                                        int parentReduction) {
  return isInCheck(b) ? searchZeroWindowInCheckNormal(b, beta, depth, excludedMove, flags, parentReduction)
                      : searchZeroWindowNormal(b, beta, depth, excludedMove, flags, parentReduction);
}

// The full-window quiescence of the current position's check state.
inline int quiescePvOfCheckState(SearchBlock& b, int alpha, int beta) {
  return isInCheck(b) ? quiescePvInCheckNormal(b, alpha, beta, QS_CHECK_PLIES)
                      : quiescePvNormal(b, alpha, beta, QS_CHECK_PLIES);
}

}  // namespace deepnodes
