// PV nodes of the normal search: the full-window node that builds the
// principal variation and stores exact results, and the PV-scout, a
// zero-window node of PV quality that re-checks a move that failed high
// before the full-window re-search. Both evaluate every child in full, extend
// generously and score draws with the contempt of the side to move.
#include "search/nodes.h"

#include <algorithm>
#include <cstdint>

#include "board/makemove.h"
#include "board/movetest.h"
#include "search/deepnodes_private.h"
#include "search/pvnode_private.h"
#include "search/history.h"
#include "search/movepick.h"
#include "search/search.h"
#include "search/tt.h"

using namespace deepnodes;
using namespace pvnodes;

namespace {

// Up to this depth a table bound, not only an exact entry, may end the node.
constexpr int SHALLOW_BOUND_DEPTH = 5;
// Internal iterative deepening runs when the deepest entry of the position
// lies more than this below the node's depth (with a hash move, without one).
constexpr int IID_GAP_WITH_MOVE = 5 * ONE_PLY;
constexpr int IID_GAP_WITHOUT_MOVE = ONE_PLY;
// From this depth it takes two searches: a wide one (beta raised by the
// margin), then, when that one beats alpha, a deeper one with the window.
constexpr int IID_TWO_STEP_DEPTH = 6 * ONE_PLY;
constexpr int IID_WIDE_REDUCTION = 4 * ONE_PLY;
constexpr int IID_WIDE_MARGIN = 500;
constexpr int IID_CONFIRM_REDUCTION = 2 * ONE_PLY;
constexpr int IID_SEARCH_MIN_DEPTH = 2 * ONE_PLY;   // below it the quiescence finds the move
// Singular extension: the hash move is searched at reduced depth, then the
// other moves must fail clearly below its score. From the wide-test depth a
// shallower test with a wider margin comes first and may decide alone; its
// bound stays out of the mate range.
constexpr int SINGULAR_DEPTH = 8 * ONE_PLY;
constexpr int SINGULAR_HASH_REDUCTION = 6 * ONE_PLY;
constexpr int SINGULAR_REDUCTION = 5 * ONE_PLY;
constexpr int SINGULAR_MARGIN = 16;
constexpr int SINGULAR_WIDE_DEPTH = 13 * ONE_PLY;
constexpr int SINGULAR_WIDE_REDUCTION = 7 * ONE_PLY;
constexpr int SINGULAR_WIDE_MARGIN = 80;
constexpr int SINGULAR_WIDE_LIMIT = 20000;

// What the node learned from the table.
struct PvProbe {
  bool ends = false;
  int score = 0;
  Move hashMove = 0;
  int hashMoveDepth = 0;
  int deepest = -MATE_SCORE;   // greatest depth among the matching entries
};

// Only exact entries end a PV node, except near the horizon, where a bound
// may end it or (an upper bound inside the window) lower its beta.
PvProbe probePv(SearchBlock& b, int alpha, int& beta, int depth) {
  PvProbe p;
  TtEntry* bucket = ttBucket(b.hashKey);
  for (int i = 0; i < TT_BUCKET_SIZE; i++) {
    TtWords w;
    if (!lockTtEntryIfMatches(bucket[i], b.hashKey, w)) continue;
    const int entryDepth = ttEntryDepth(w.word0), score = ttEntryScore(w.word0);
    p.deepest = std::max(p.deepest, entryDepth);
    offerHashMove(b, w, p.hashMove, p.hashMoveDepth);
    if (entryDepth >= depth) {
      if (isExact(w.word0)) {
        refreshTtAgeAndUnlock(bucket[i]);
        p.ends = true;
        p.score = score;
        return p;
      }
      if (depth <= SHALLOW_BOUND_DEPTH) {
        if ((isLowerOnly(w.word0) && score >= beta) || (isUpperOnly(w.word0) && score < beta && score <= alpha)) {
          unlockTtEntry(bucket[i]);
          p.ends = true;
          p.score = score;
          return p;
        }
        if (isUpperOnly(w.word0) && score < beta) beta = score;
      }
    }
    unlockTtEntry(bucket[i]);
  }
  return p;
}

// The PV-scout trusts bounds only near the horizon, or when a PV node stored them.
PvProbe probePvScout(SearchBlock& b, int beta, int depth) {
  PvProbe p;
  TtEntry* bucket = ttBucket(b.hashKey);
  for (int i = 0; i < TT_BUCKET_SIZE; i++) {
    TtWords w;
    if (!lockTtEntryIfMatches(bucket[i], b.hashKey, w)) continue;
    const int entryDepth = ttEntryDepth(w.word0);
    p.deepest = std::max(p.deepest, entryDepth);
    offerHashMove(b, w, p.hashMove, p.hashMoveDepth);
    if (entryDepth >= depth) {
      const bool bound = boundSettles(w.word0, beta);
      if (isExact(w.word0) || (bound && depth > SHALLOW_BOUND_DEPTH && (w.word1 & TT_PV_GRADE))) {
        refreshTtAgeAndUnlock(bucket[i]);
        p.ends = true;
        p.score = ttEntryScore(w.word0);
        return p;
      }
      if (bound && depth <= SHALLOW_BOUND_DEPTH) {
        unlockTtEntry(bucket[i]);
        p.ends = true;
        p.score = ttEntryScore(w.word0);
        return p;
      }
    }
    unlockTtEntry(bucket[i]);
  }
  return p;
}

// Entry of both PV nodes: draws, scored with the contempt of the side to
// move; the node count with its poll; the end of the ply rows. True when the
// node ends there, with its score.
bool endsOnEntry(SearchBlock& b, int& score) {
  b.pvLength[b.ply] = b.ply;
  if (endsInDraw(b, drawScore[b.sideToMove], score)) return true;
  score = 0;
  if (countNodeAndPoll(b)) return true;
  if (b.ply < MAX_PLY) return false;
  score = drawScore[b.sideToMove];
  return true;
}

// The tablebase probe of the PV nodes: five men only with enough depth left;
// a tablebase draw scores the contempt.
bool pvTablebaseScore(SearchBlock& b, int depth, int& score) {
  if (!mayProbeTablebase(b) || (b.menCount == 5 && depth < ONE_PLY * rootState.tbMinDepth)) return false;
  if (!probeTablebaseCounted(b, score)) return false;
  if (score == 0) score = drawScore[b.sideToMove];
  return true;
}

PvNode openPvNode(SearchBlock& b, int depth, int parentEval, Move hashMove) {
  b.checkState[b.gamePly] &= ~SINGULAR_MARK;
  return {depth, parentEval, nodeStaticEval(b), previousMove(b), isInCheck(b), hashMove, 0, 0};
}

// Does the table know too little of the position for the node's depth?
// Then internal iterative deepening finds the hash move.
bool knowsTooLittle(const PvProbe& probe, int depth) {
  return probe.deepest < depth - (probe.hashMove ? IID_GAP_WITH_MOVE : IID_GAP_WITHOUT_MOVE);
}

// A move onto the square where the opponent just captured, after that capture
// cost the side to move more than the tempo margins.
bool isRecapture(const SearchBlock& b, Move m, const PvNode& node) {
  return moveTo(m) == moveTo(node.previous) && -(node.parentEval + node.eval) > 2 * tempoMargin + RECAPTURE_MARGIN;
}

// The move list of a PV node: the ordered evasions in check, else an empty
// list for the picker. Returns the first-move extension it earns: a full ply
// for a single evasion, half a ply for the first of two.
int prepareMoveList(SearchBlock& b, const PvNode& node, uint32_t historySelect) {
  const int ply = b.ply;
  if (!node.inCheck) {
    b.listStart[ply + 1] = b.listStart[ply];
    return 0;
  }
  prepareEvasions(b, node.hashMove, historySelect);
  const uint32_t count = b.listStart[ply + 1] - b.listStart[ply];
  return count == 1 ? 2 : count == 2 ? 1 : 0;
}

// Opens the singular test of the hash move when the node is deep enough and
// its first-move extension not yet a full ply: the hash move is made. Half a
// ply is its due for the usual reasons; a recapture or an advanced passed
// pawn settles a full ply at once, and the move is taken back. True with the
// move still made when the singularity searches must decide.
bool opensSingularTest(SearchBlock& b, PvNode& node) {
  const Move hashMove = node.hashMove;
  if (node.depth < SINGULAR_DEPTH || !hashMove || node.extension >= ONE_PLY || !isMovePlausible(b, hashMove) ||
      !makeMove(b, hashMove, -FULL_WINDOW, FULL_WINDOW))
    return false;
  if (isInCheck(b) || isCaptureNotEnPassant(hashMove) || (node.inCheck && isMiddlegame()) ||
      isHalfwayPassedPush(b, hashMove))
    node.extension = 1;
  if (isRecapture(b, hashMove, node) || isAdvancedPassedPush(b, hashMove)) {
    node.extension = ONE_PLY;
    unmakeMove(b);
    return false;
  }
  return true;
}

// Do the other moves of a PV node all fail clearly below s, the score of its
// hash move at reduced depth? False after a stop.
bool othersFailBelow(SearchBlock& b, const PvNode& node, int s) {
  constexpr uint32_t flags = NODE_SINGULAR_TEST | NODE_ALLOW_NULL;
  if (node.depth >= SINGULAR_WIDE_DEPTH) {
    const int bound = std::min(s - SINGULAR_WIDE_MARGIN, SINGULAR_WIDE_LIMIT);
    const int r =
        searchZeroWindowOfCheckState(b, bound, node.depth - SINGULAR_WIDE_REDUCTION, node.hashMove, flags, ONE_PLY);
    if (isStopRequested(b)) return false;
    if (r < bound) return true;
  }
  const int bound = s - SINGULAR_MARGIN;
  const int r = searchZeroWindowOfCheckState(b, bound, node.depth - SINGULAR_REDUCTION, node.hashMove, flags, ONE_PLY);
  return !isStopRequested(b) && r < bound;
}

// Sets up the node's picker for the move loop.
void setUpPicker(SearchBlock& b, const PvNode& node, uint32_t historySelect) {
  PickerState& picker = b.picker[b.ply];
  picker.cursor = b.listStart[b.ply];
  picker.hashMove = node.hashMove;
  picker.depth = node.depth;
  picker.secondMove = node.second;
  picker.historySelect = historySelect;
  picker.stage = node.inCheck ? PICK_PREPARED : PICK_HASH;
  b.pvLength[b.ply] = b.ply;
}

// The next move of a PV node's loop, made, with the depth its child gets; 0
// when the picker has no more. A quiet move that undoes the side's own last
// move only heads for a repetition: while alpha is at least 0 it is not
// searched, and the node scores at least that draw.
Move makeNextPvMove(SearchBlock& b, PvNode& node, int alpha, int& best, int& childDepth) {
  while (const Move m = pickNextMoveNormal(b)) {
    if (alpha >= 0 && undoesOwnLastMove(b, m)) {
      best = std::max(best, 0);
      continue;
    }
    if (!makeMove(b, m, -FULL_WINDOW, FULL_WINDOW)) continue;
    childDepth = std::max(extendedDepth(b, m, node), node.depth - ONE_PLY + node.extension);
    node.extension = 0;
    return m;
  }
  return 0;
}

// The score of a PV node that searched no move: mated, or a draw.
int noMoveScore(const SearchBlock& b, const PvNode& node) {
  return node.inCheck ? b.ply - MATE_SCORE : drawScore[b.sideToMove];
}

// The stores of both nodes: PV-grade bounds.
void storePvFailLow(const SearchBlock& b, int depth, int best) {
  const int stored = ttStoredUpperBound(best);
  if (stored != TT_NO_STORE) storeTtUpperNormal(b, depth, 0, stored);
}

void storePvFailHigh(const SearchBlock& b, int depth, Move bestMove, int best) {
  const int stored = ttStoredLowerBound(best);
  if (stored != TT_NO_STORE) storeTtLowerPvNormal(b, depth, bestMove, stored);
}

// After a fail high or an exact result: reward a quiet best move.
void rewardBestMove(SearchBlock& b, Move bestMove, int depth) {
  if (!bestMove || isCaptureOrPromotion(bestMove)) return;
  rewardHistory(b, bestMove, b.picker[b.ply].historySelect, depth);
  updateKillers(b, bestMove);
}

}  // namespace

namespace pvnodes {

int extendedDepth(SearchBlock& b, Move m, const PvNode& node) {
  const int depth = node.depth;
  if ((m == node.hashMove && isRecapture(b, m, node)) || isAdvancedPassedPush(b, m)) return depth;
  if (isInCheck(b) || isCaptureNotEnPassant(m) || (node.inCheck && isMiddlegame()) || isHalfwayPassedPush(b, m))
    return depth - 1;
  return depth - ONE_PLY;
}

int searchPvMove(SearchBlock& b, const PvNode& node, bool isHashMove, int alpha, int beta, int c, int pvFlags) {
  if (c < SHALLOW_NODE_MIN_DEPTH) return -quiescePvOfCheckState(b, -beta, -alpha);
  if (isHashMove) return -searchPvNormal(b, -beta, -alpha, c, node.eval, pvFlags);
  int s = -searchZeroWindowChild(b, -alpha, c, node.depth);
  if (!isStopRequested(b) && s > alpha && node.depth >= PV_SCOUT_DEPTH &&
      (pvFlags != 0 || beta >= alpha + PV_SCOUT_WINDOW))
    s = -searchPvScoutNormal(b, -alpha, c, node.eval, PV_SCOUT_FLAG);
  if (!isStopRequested(b) && s > alpha) s = -searchPvNormal(b, -beta, -alpha, c, node.eval, 0);
  return s;
}

int searchPvScoutMove(SearchBlock& b, const PvNode& node, bool isHashMove, int beta, int c, int childScoutFlag) {
  if (c < SHALLOW_NODE_MIN_DEPTH) return -quiescePvOfCheckState(b, -beta, 1 - beta);
  if (isHashMove) return -searchPvScoutNormal(b, 1 - beta, c, node.eval, childScoutFlag);
  int s = -searchZeroWindowChild(b, 1 - beta, c, node.depth);
  if (!isStopRequested(b) && node.depth >= SCOUT_RECHECK_DEPTH && s >= beta)
    s = -searchPvScoutNormal(b, 1 - beta, c, node.eval, childScoutFlag);
  return s;
}

}  // namespace pvnodes

int searchPvNormal(SearchBlock& b, int alpha, int beta, int depth, int parentEval, int pvFlags) {
  if (isStopRequested(b)) return 0;
  const int ply = b.ply;
  if (int score; endsOnEntry(b, score)) return score;

  // Transposition table and tablebases.
  const PvProbe probe = probePv(b, alpha, beta, depth);
  if (probe.ends) return probe.score;
  if (int score; pvTablebaseScore(b, depth, score)) return score;
  if (isStopRequested(b)) return 0;
  PvNode node = openPvNode(b, depth, parentEval, probe.hashMove);

  // Internal iterative deepening when the table knows too little.
  if (knowsTooLittle(probe, depth)) {
    node.hashMove = 0;
    if (depth >= IID_TWO_STEP_DEPTH) {
      const int s1 = searchPvNormal(b, alpha, beta + IID_WIDE_MARGIN, depth - IID_WIDE_REDUCTION, parentEval, 0);
      if (isStopRequested(b)) return 0;
      if (pvRowMove(b)) node.hashMove = pvRowMove(b);
      if (s1 > alpha) {
        const int s2 = searchPvNormal(b, alpha, beta, depth - IID_CONFIRM_REDUCTION, parentEval, 0);
        if (isStopRequested(b)) return 0;
        if (s2 > alpha && pvRowMove(b) && pvRowMove(b) != node.hashMove) {
          node.second = node.hashMove;
          node.hashMove = pvRowMove(b);
        }
      }
    } else {
      if (depth >= IID_SEARCH_MIN_DEPTH) searchPvNormal(b, alpha, beta, depth - ONE_PLY, parentEval, 0);
      else quiescePvOfCheckState(b, alpha, beta);
      if (isStopRequested(b)) return 0;
      if (pvRowMove(b)) node.hashMove = pvRowMove(b);
    }
  }

  // Move list; the singular test of the hash move at the full window.
  node.extension = prepareMoveList(b, node, historyTableFor(node.eval, beta));
  if (opensSingularTest(b, node)) {
    const int s = -searchPvNormal(b, -beta, -alpha, depth - SINGULAR_HASH_REDUCTION, node.eval, 0);
    unmakeMove(b);
    if (isStopRequested(b)) return 0;
    if (s > alpha) {
      const bool singular = searchBehindList(b, [&] { return othersFailBelow(b, node, s); });
      if (isStopRequested(b)) return 0;
      if (singular) node.extension = ONE_PLY;
      if (!node.second) node.second = pvRowMove(b);
    }
  }

  // The moves: a zero window first for all but the hash move; a fail high is
  // verified (by the PV-scout at depth, when the window or the node deserves
  // it) before the full window.
  setUpPicker(b, node, historyTableFor(node.eval, alpha));
  const PickerState& picker = b.picker[ply];
  int best = NO_SCORE, c = 0;
  Move bestMove = 0;
  while (const Move m = makeNextPvMove(b, node, alpha, best, c)) {
    const int s = searchPvMove(b, node, m == picker.hashMove, alpha, beta, c, pvFlags);
    unmakeMove(b);
    if (isStopRequested(b)) return 0;

    // An exact entry deep enough settles the node, its move the PV row.
    if (TtWords w; depth >= SECOND_LOOK_DEPTH && findSettlingEntry(b, depth, exactEntrySettles, w)) {
      const Move stored = ttEntryMove(w.word0);
      if (stored) setPvRowSingle(b, expandMove(b, stored));
      else b.pvLength[ply] = ply;
      return ttEntryScore(w.word0);
    }

    if (s <= alpha && !isCaptureOrPromotion(m)) penaliseHistory(b, m, picker.historySelect, depth);
    if (failsHighInWindow(b, m, s, alpha, beta, best, bestMove)) break;

    if (maySplit(depth)) {
      b.splitEval = node.eval;
      b.splitPv = {.parentEval = parentEval, .previousMove = node.previous};
      if (splitNode(b, SPLIT_KIND_PV, depth, alpha, beta, uint32_t(pvFlags), best)) {
        if (takeSplitResult(b, alpha, best, bestMove)) return 0;
        if (b.splitFlags & SPLIT_CUTOFF) return b.splitBestScore;
        break;
      }
    }
  }

  // Results: none searched, a fail low, exact, a fail high.
  if (best == NO_SCORE) return noMoveScore(b, node);
  if (best < beta && !bestMove) {
    storePvFailLow(b, depth, best);
    return best;
  }
  if (best < beta) storeTtExactResult(b, depth, bestMove, best);
  else storePvFailHigh(b, depth, bestMove, best);
  rewardBestMove(b, bestMove, depth);
  return best;
}

int searchPvScoutNormal(SearchBlock& b, int beta, int depth, int parentEval, int scoutFlag) {
  if (isStopRequested(b)) return 0;
  const int childScoutFlag = scoutFlag == 0 ? 1 : 0;
  if (int score; endsOnEntry(b, score)) return score;

  // Transposition table and tablebases.
  const PvProbe probe = probePvScout(b, beta, depth);
  if (probe.ends) return probe.score;
  if (int score; pvTablebaseScore(b, depth, score)) return score;
  if (isStopRequested(b)) return 0;
  PvNode node = openPvNode(b, depth, parentEval, probe.hashMove);

  // Internal iterative deepening when the table knows too little.
  if (knowsTooLittle(probe, depth)) {
    if (depth >= IID_TWO_STEP_DEPTH) {
      const int s1 = searchPvNormal(b, beta - 1, beta + IID_WIDE_MARGIN, depth - IID_WIDE_REDUCTION, parentEval, 0);
      if (isStopRequested(b)) return 0;
      const Move first = pvRowMove(b);
      if (s1 >= beta) {
        searchPvScoutNormal(b, beta, depth - IID_CONFIRM_REDUCTION, parentEval, scoutFlag);
        if (isStopRequested(b)) return 0;
        const Move confirmed = pvRowMove(b);
        if (confirmed && confirmed != first) {
          node.hashMove = confirmed;
          node.second = first;
        } else {
          node.hashMove = first;
          node.second = 0;
        }
      } else {
        node.hashMove = first;
      }
    } else {
      if (depth >= IID_SEARCH_MIN_DEPTH) searchPvScoutNormal(b, beta, depth - ONE_PLY, parentEval, scoutFlag);
      else quiescePvOfCheckState(b, beta - 1, beta);
      if (isStopRequested(b)) return 0;
      node.hashMove = pvRowMove(b);
    }
  }

  // Move list; the singular test of the hash move at the zero window.
  node.extension = prepareMoveList(b, node, historyTableFor(node.eval, beta));
  if (opensSingularTest(b, node)) {
    constexpr uint32_t flags = NODE_SINGULAR_TEST | NODE_ALLOW_NULL;
    const int s = -searchZeroWindowOfCheckState(b, 1 - beta, depth - SINGULAR_HASH_REDUCTION, 0, flags, ONE_PLY);
    unmakeMove(b);
    if (isStopRequested(b)) return 0;
    if (s >= beta) {
      const int bound = beta - SINGULAR_MARGIN;
      const int r = searchBehindList(b, [&] {
        return searchZeroWindowOfCheckState(b, bound, depth - SINGULAR_REDUCTION, node.hashMove, flags, ONE_PLY);
      });
      if (isStopRequested(b)) return 0;
      if (r < bound) node.extension = ONE_PLY;
      if (!node.second) node.second = pvRowMove(b);
    }
  }

  // The moves: a zero window first for all but the hash move, its fail high
  // re-checked by the PV-scout at depth.
  setUpPicker(b, node, historyTableFor(node.eval, beta));
  const PickerState& picker = b.picker[b.ply];
  int best = NO_SCORE, c = 0;
  Move bestMove = 0;
  while (const Move m = makeNextPvMove(b, node, beta - 1, best, c)) {
    const int s = searchPvScoutMove(b, node, m == picker.hashMove, beta, c, childScoutFlag);
    unmakeMove(b);
    if (isStopRequested(b)) return 0;

    // An exact entry deep enough settles the node, and so does a bound that
    // a PV node stored.
    const auto settles = [beta](TtWords e) { return scoutEntrySettles(e, beta); };
    if (TtWords w; depth >= SECOND_LOOK_DEPTH && findSettlingEntry(b, depth, settles, w)) return ttEntryScore(w.word0);

    if (failsHighWith(b, m, s, beta, best, bestMove)) break;
    if (!isCaptureOrPromotion(m)) penaliseHistory(b, m, picker.historySelect, depth);

    if (maySplit(depth)) {
      b.splitEval = node.eval;
      b.splitPv = {.parentEval = parentEval, .previousMove = node.previous};
      if (splitNode(b, SPLIT_KIND_PV_SCOUT, depth, beta - 1, beta, uint32_t(scoutFlag), best)) {
        if (takeSplitResult(b, beta - 1, best, bestMove)) return 0;
        if (b.splitFlags & SPLIT_CUTOFF) return b.splitBestScore;
        break;
      }
    }
  }

  // Results: none searched, a fail low, a fail high.
  if (best == NO_SCORE) return noMoveScore(b, node);
  if (best < beta) {
    storePvFailLow(b, depth, best);
    return best;
  }
  rewardBestMove(b, bestMove, depth);
  storePvFailHigh(b, depth, bestMove, best);
  return best;
}
