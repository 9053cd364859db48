#pragma once
// What the PV nodes share with the split-point search that continues their
// move loops on other threads (split kinds 0 and 1): the node's record, the
// extensions of a move, the search of a move once it is made, and the look
// into the table after every move. Only search/pvnode.cpp and
// search/splitpoint_normal.cpp include this.
#include <cstdint>

#include "board/position.h"
#include "search/deepnodes_private.h"
#include "search/tt.h"

namespace pvnodes {

constexpr int FULL_WINDOW = MATE_SCORE;     // every child is evaluated in full
// A recapture earns a full ply when the opponent's last move cost the side
// more than two tempo margins and this.
constexpr int RECAPTURE_MARGIN = 50;
// A PV node re-checks a zero-window fail high with the PV-scout from this
// depth, and in a node with pvFlags 0 only when its window is this wide.
constexpr int PV_SCOUT_DEPTH = 8 * ONE_PLY;
constexpr int PV_SCOUT_WINDOW = 200;
constexpr int PV_SCOUT_FLAG = 0x2000;       // the scout flag a PV node hands its PV-scout children
constexpr int SCOUT_RECHECK_DEPTH = 5 * ONE_PLY;   // the PV-scout re-checks its own zero-window fail highs from here
constexpr int SECOND_LOOK_DEPTH = 5 * ONE_PLY;     // the table is looked at again after every move from here

// What both PV nodes know of their position once the table and the
// tablebases have had their say.
struct PvNode {
  int depth;
  int parentEval;
  int eval;          // static score of the node
  Move previous;     // the move that led here
  bool inCheck;
  Move hashMove;
  Move second;       // the picker's second move, 0 = none
  int extension;     // first-move extension (half plies), spent by the first move searched
};

inline bool isExact(uint32_t word0) { return (word0 & TT_EXACT) == TT_EXACT; }
inline bool isLowerOnly(uint32_t word0) { return (word0 & TT_EXACT) == TT_LOWER_BOUND; }
inline bool isUpperOnly(uint32_t word0) { return (word0 & TT_EXACT) == TT_UPPER_BOUND; }

// Does the entry bound the zero window (beta - 1, beta) from the right side?
inline bool boundSettles(uint32_t word0, int beta) {
  const int score = ttEntryScore(word0);
  return (isLowerOnly(word0) && score >= beta) || (isUpperOnly(word0) && score < beta);
}

// The entries that settle a PV node after a move: an exact result; for the
// PV-scout also a bound on the right side of beta that a PV node stored.
inline bool exactEntrySettles(TtWords e) { return isExact(e.word0); }
inline bool scoutEntrySettles(TtWords e, int beta) {
  return isExact(e.word0) || (boundSettles(e.word0, beta) && (e.word1 & TT_PV_GRADE));
}

// The look into the table after each move: another thread, or a
// transposition, may have settled the node meanwhile. True with the words of
// the first entry of at least the node's depth that passes settles; no age
// refresh.
template <typename Settles>
bool findSettlingEntry(SearchBlock& b, int depth, Settles settles, TtWords& found) {
  TtEntry* bucket = ttBucket(b.hashKey);
  for (int i = 0; i < TT_BUCKET_SIZE; i++) {
    TtWords w;
    if (!lockTtEntryIfMatches(bucket[i], b.hashKey, w)) continue;
    const bool settled = ttEntryDepth(w.word0) >= depth && settles(w);
    unlockTtEntry(bucket[i]);
    if (settled) {
      found = w;
      return true;
    }
  }
  return false;
}

// Extension of the move m just made, as the child's depth (depth - 2 without
// one): a full ply for the hash move recapturing and for an advanced passed
// pawn; half a ply for a check, a capture, any move of a node in check in the
// middlegame, a half-way passed pawn.
int extendedDepth(SearchBlock& b, Move m, const PvNode& node);

// The search of the move just made, at child depth c, of a full-window node
// (alpha, beta): quiescence near the horizon, the full window for the hash
// move, else a zero window first, re-checked by the PV-scout at depth (when
// the window or pvFlags deserve it) before the full window. The node's view.
int searchPvMove(SearchBlock& b, const PvNode& node, bool isHashMove, int alpha, int beta, int c, int pvFlags);
// The same for a PV-scout node (beta - 1, beta): the hash move by the
// PV-scout, other moves by a zero window re-checked by the PV-scout at depth.
int searchPvScoutMove(SearchBlock& b, const PvNode& node, bool isHashMove, int beta, int c, int childScoutFlag);

}  // namespace pvnodes
