// Deep zero-window nodes of the normal search: the window (beta - 1, beta)
// at 10 half plies and more (and at the smaller depths of the nested
// searches), with the engine's selective machinery: null move with
// verification, internal iterative deepening, the singular extension, futility
// and late-move reductions, and a search for an alternative to a hash move
// that failed.
#include "search/nodes.h"

#include <algorithm>
#include <cstdint>

#include "board/bitboard.h"
#include "board/evasions.h"
#include "board/makemove.h"
#include "board/movetest.h"
#include "eval/evaluate.h"
#include "search/deepnodes_private.h"
#include "search/movepick.h"
#include "search/search.h"
#include "search/see.h"
#include "search/tt.h"
#include "search/zerowindow_private.h"

using namespace deepnodes;
using namespace zwnodes;

namespace {

// An upper bound below beta from an entry at most this much shallower than
// the node tells that the null move would fail: the node does not try it.
constexpr int DEEP_FAIL_LOW_GAP = 2 * ONE_PLY;
// Null move: a node at least PRE_SEARCH deep first searches itself reduced
// (so a zugzwang-like position does not cut on the null move alone), and one
// at least QUICK_TEST deep first asks, at a greater reduction, whether the
// null move keeps the side within NULL_QUICK_MARGIN of beta.
constexpr int NULL_PRE_SEARCH_DEPTH = 9 * ONE_PLY;
constexpr int NULL_PRE_SEARCH_REDUCTION = 6 * ONE_PLY;
constexpr int NULL_QUICK_TEST_DEPTH = 6 * ONE_PLY;
constexpr int NULL_QUICK_REDUCTION = 7 * ONE_PLY;
constexpr int NULL_QUICK_MARGIN = 40;
constexpr int NULL_REDUCTION = 4 * ONE_PLY;
// Internal iterative deepening of an expected cut node without a hash move;
// below the fail-low depth it is skipped when the static score and a tempo
// stay under beta. From the deep depth on the reduced search is a deep node.
constexpr int IID_MIN_DEPTH = 4 * ONE_PLY;
constexpr int IID_FAIL_LOW_DEPTH = 6 * ONE_PLY;
constexpr int IID_DEEP_DEPTH = 7 * ONE_PLY;
constexpr int IID_REDUCTION = 2 * ONE_PLY;
// Singular extension: the node without its hash move must fail this far
// below beta. The extension grows by the parent's reduction below the root
// ply, and below the chain ply when the same side's previous node was
// singular too. Below the re-search ply a node reached by a move reduced by
// more than a ply fails low at once, so that the parent searches that move
// again in full.
constexpr int SINGULAR_DEPTH = 9 * ONE_PLY;
constexpr int SINGULAR_REDUCTION = 5 * ONE_PLY;
constexpr int SINGULAR_MARGIN = 30;
constexpr int SINGULAR_ROOT_PLY = 3;
constexpr int SINGULAR_CHAIN_PLY = 5;
constexpr int SINGULAR_RESEARCH_PLY = 6;
// Below this depth a node far below beta (the per-phase futilityMargin)
// tries only its hash move, captures and checks.
constexpr int FUTILITY_MAX_DEPTH = 10 * ONE_PLY;
// The late-move futility base is factor x 2^(depth - unit depth).
constexpr int CUT_NODE_BASE_FACTOR = 2;
constexpr int LATE_BASE_FACTOR = 4;
constexpr int LATE_BASE_UNIT_DEPTH = 3 * ONE_PLY;
// Scores stay within MATE_SCORE, so beyond this cap the base prunes nothing
// either, and it must fit the 32-bit split word that hands it to worker threads.
constexpr int64_t LATE_BASE_CAP = int64_t(1) << 20;
// Depth from which the node searches for an alternative to a hash move that failed.
constexpr int ALTERNATIVE_MOVE_DEPTH = 8 * ONE_PLY;
constexpr int ALTERNATIVE_REDUCTION = 5 * ONE_PLY;
// The node in check: below the filter depth a quiet evasion of a man other
// than the king that loses material is skipped. Evasions after the first are
// reduced: by a ply once two moves were counted (latemove_private.h), and in
// an expected cut node from the cut depth on by two plies more.
constexpr int EVASION_FILTER_DEPTH = 11;
constexpr int CUT_NODE_EVASION_REDUCTION = 2 * ONE_PLY;
constexpr int CUT_NODE_EVASION_DEPTH = 6 * ONE_PLY;

// The key a node probes and stores under. A node that excludes a move (a
// singularity or alternative-move test) searches a different tree than the
// full position, so its results must never answer the full position's probes:
// the key then also carries the king of the side not to move on the excluded
// move's two squares.
uint64_t probeKey(const SearchBlock& b, Move excludedMove) {
  if (!excludedMove) return b.hashKey;
  const uint64_t* king = zobristPiece[b.otherSide][KING];
  return b.hashKey ^ king[moveTo(excludedMove)] ^ king[moveFrom(excludedMove)];
}

// factor x 2^(depth - unit depth), capped.
int lateMoveBase(int factor, int depth) {
  const int shift = std::clamp(depth, 0, 40);
  return int(std::min((int64_t(factor) << shift) >> LATE_BASE_UNIT_DEPTH, LATE_BASE_CAP));
}

// May the locked entry end a node of this depth, beta and flags? Marked lower
// bounds (stored by nodes of type 0) cut only nodes of that type, marked upper
// bounds (type 8) only those. withNullRule: a lower bound without a move comes
// from a null-move cutoff and serves only nodes that may try the null move.
bool entryCutsNode(TtWords w, int beta, int depth, uint32_t nodeFlags, bool withNullRule) {
  if (ttEntryDepth(w.word0) < depth) return false;
  const int score = ttEntryScore(w.word0);
  const uint32_t nodeType = nodeFlags & (NODE_CUT | NODE_SINGULAR_TEST);
  const bool marked = (w.word1 & TT_NODE_MARK) != 0;
  if ((w.word0 & TT_LOWER_BOUND) && score >= beta && (!marked || nodeType == 0) &&
      (!withNullRule || (nodeFlags & NODE_ALLOW_NULL) || ttEntryMove(w.word0) != 0))
    return true;
  return (w.word0 & TT_UPPER_BOUND) && score < beta && (!marked || nodeType == NODE_CUT);
}

struct ProbeResult {
  bool ends = false;           // the node ends with score
  int score = 0;
  Move hashMove = 0;
  int hashMoveDepth = 0;       // entry depth for a lower bound, else UPPER_BOUND_MOVE_DEPTH
  bool deepFailLow = false;    // a near-deep-enough upper bound below beta: no null move
};

// Walks the key's bucket. The hash move comes from the entry of greatest move
// depth (the first of equals) and becomes the node's PV row; a cut refreshes
// the entry's age.
ProbeResult probeZeroWindow(SearchBlock& b, uint64_t key, int beta, int depth, uint32_t nodeFlags,
                            bool notInCheckNode) {
  ProbeResult r;
  TtEntry* bucket = ttBucket(key);
  for (int i = 0; i < TT_BUCKET_SIZE; i++) {
    TtWords w;
    if (!lockTtEntryIfMatches(bucket[i], key, w)) continue;
    offerHashMove(b, w, r.hashMove, r.hashMoveDepth);
    if (entryCutsNode(w, beta, depth, nodeFlags, notInCheckNode)) {
      r.ends = true;
      r.score = ttEntryScore(w.word0);
      refreshTtAgeAndUnlock(bucket[i]);
      return r;
    }
    if (notInCheckNode && ttEntryDepth(w.word0) >= depth - DEEP_FAIL_LOW_GAP && (w.word0 & TT_UPPER_BOUND) &&
        ttEntryScore(w.word0) < beta)
      r.deepFailLow = true;
    unlockTtEntry(bucket[i]);
  }
  return r;
}

// Entry of both nodes, up to the table under the node's key.
ProbeResult enterNode(SearchBlock& b, uint64_t key, int beta, int depth, uint32_t nodeFlags, bool notInCheckNode) {
  b.pvLength[b.ply] = b.ply;
  ProbeResult ends;
  ends.ends = true;
  if (zeroWindowEndsOnEntry(b, ends.score)) return ends;
  return probeZeroWindow(b, key, beta, depth, nodeFlags, notInCheckNode);
}

// The stores of both nodes: a fail high with its move, marked for nodes of
// type 0; a fail low with the hash move, marked for nodes of type 8.
void storeZeroWindowResult(const SearchBlock& b, uint64_t key, int beta, int depth, uint32_t nodeFlags, int best,
                           Move bestMove, Move hashMove) {
  const uint32_t nodeType = nodeFlags & (NODE_CUT | NODE_SINGULAR_TEST);
  if (best >= beta) {
    const int stored = ttStoredLowerBound(best);
    if (stored != TT_NO_STORE) storeTtLowerKeyedNormal(b, key, depth, bestMove, stored, nodeType == 0);
  } else {
    const int stored = ttStoredUpperBound(best);
    if (stored != TT_NO_STORE) storeTtUpperKeyedNormal(b, key, depth, hashMove, stored, nodeType == NODE_CUT);
  }
}

// The singular extension of a hash move that proved singular: a ply, or
// the parent's reduction on top of that near the root, or when the same
// side's previous node was singular too.
int singularExtension(const SearchBlock& b, int parentReduction) {
  if (parentReduction > 0 &&
      (b.ply < SINGULAR_ROOT_PLY || (b.ply < SINGULAR_CHAIN_PLY && (b.checkState[b.gamePly - 2] & SINGULAR_MARK))))
    return parentReduction + ONE_PLY;
  return ONE_PLY;
}

// Plain zero-window search of the child at depth d, by depth: deep node,
// shallow node, or quiescence.
int searchQuietChild(SearchBlock& b, int childBeta, int d, uint32_t childFlags, int parentDepth) {
  if (d >= DEEP_NODE_MIN_DEPTH) return searchZeroWindowNormal(b, childBeta, d, 0, childFlags, parentDepth - d);
  if (d < SHALLOW_NODE_MIN_DEPTH) return quiesceZeroWindowNormal(b, childBeta, QS_CHECK_PLIES);
  return searchZeroWindowShallowNormal(b, childBeta, d);
}

// The reduced search of a late move, at depth d: true when it settles the
// move, failing low (or stopped), so that no search at full depth follows.
bool reducedSearchSettles(SearchBlock& b, int beta, int d, uint32_t childFlags, int parentDepth, int& s) {
  s = -searchQuietChild(b, 1 - beta, d, childFlags, parentDepth);
  return s < beta || isStopRequested(b);
}

}  // namespace

namespace zwnodes {

// The look into the table after each move: another thread (or a
// transposition) may have settled the node meanwhile. No age refresh.
bool secondLookCuts(uint64_t key, int beta, int depth, uint32_t nodeFlags, int& score) {
  TtEntry* bucket = ttBucket(key);
  for (int i = 0; i < TT_BUCKET_SIZE; i++) {
    TtWords w;
    if (!lockTtEntryIfMatches(bucket[i], key, w)) continue;
    const bool cuts = entryCutsNode(w, beta, depth, nodeFlags, true);
    unlockTtEntry(bucket[i]);
    if (cuts) {
      score = ttEntryScore(w.word0);
      return true;
    }
  }
  return false;
}

bool prunesLateQuietByGain(const SearchBlock& b, Move m, int depth, int lateBase, int eval, int n, int beta) {
  return depth <= LATE_GAIN_MAX_DEPTH &&
         maxGainTable[b.board[moveFrom(m)]][m & 0xfff].load(std::memory_order_relaxed) + lateBase + eval <
             n + beta + LATE_GAIN_MARGIN &&
         !givesCheck(b, m);
}

bool failsExchangeFilter(const SearchBlock& b, Move m, int depth, Move hashMove) {
  return !(m & MOVE_CAPTURE) && depth <= EXCHANGE_FILTER_MAX_DEPTH && m != hashMove &&
         typeOfWord(b.board[moveFrom(m)]) != KING && !givesCheck(b, m) && !isSeeSafe(b, m);
}

bool prunesLateQuietChild(const SearchBlock& b, int lateBase, int n, int beta) {
  return lateBase - nodeStaticEval(b) < n + beta + LATE_CHILD_MARGIN;
}

bool failsEvasionFilter(const SearchBlock& b, Move m, int depth, Move hashMove) {
  return typeOfWord(b.board[moveFrom(m)]) != KING && depth < EVASION_FILTER_DEPTH && !(m & MOVE_CAPTURE) &&
         m != hashMove && !isSeeSafe(b, m);
}

int searchZeroWindowMove(SearchBlock& b, int beta, int depth, int ext, int pext, bool reduce, int reduction,
                         uint32_t childFlags) {
  if (isInCheck(b)) {
    const int d = depth - ONE_PLY + std::max(ext + pext, 1);
    return -searchZeroWindowInCheckNormal(b, 1 - beta, d, 0, childFlags, depth - d);
  }
  int s;
  if (!reduce || !reducedSearchSettles(b, beta, depth - ONE_PLY - reduction + ext + pext, childFlags, depth, s)) {
    const int d = depth - ONE_PLY + ext + pext;
    s = d < DEEP_NODE_MIN_DEPTH ? -searchZeroWindowShallowNormal(b, 1 - beta, d)
                                : -searchZeroWindowNormal(b, 1 - beta, d, 0, childFlags, depth - d);
  }
  return s;
}

int searchEvasionMove(SearchBlock& b, int beta, int depth, int n, int e, uint32_t nodeFlags) {
  if (isInCheck(b)) {
    const int d = depth - ONE_PLY + std::max(e, 1);
    return d < DEEP_NODE_MIN_DEPTH ? -searchZeroWindowShallowInCheckNormal(b, 1 - beta, d)
                                   : -searchZeroWindowInCheckNormal(b, 1 - beta, d, 0, nodeFlags ^ NODE_CUT, depth - d);
  }
  // Every evasion after the first may be reduced.
  const uint32_t quietChildFlags = (nodeFlags ^ NODE_CUT) | NODE_ALLOW_NULL;
  const bool cutNode = (nodeFlags & (NODE_CUT | NODE_SINGULAR_TEST)) == NODE_CUT;
  const int r = n == 0 ? 0
                       : (n >= EVASION_REDUCTION_FROM_MOVE ? EVASION_REDUCTION : 0) +
                             (cutNode && depth >= CUT_NODE_EVASION_DEPTH ? CUT_NODE_EVASION_REDUCTION : 0);
  const int reduced = depth - ONE_PLY - r + (isMiddlegame() ? 1 : 0);
  int s;
  if (r == 0 || !reducedSearchSettles(b, beta, reduced, quietChildFlags, depth, s)) {
    // In the middlegame a quiet evasion loses only half a ply.
    const int late = e == 0 && isMiddlegame() ? 1 : 0;
    const int d = depth - ONE_PLY + late + e;
    s = d >= DEEP_NODE_MIN_DEPTH ? -searchZeroWindowNormal(b, 1 - beta, d, 0, quietChildFlags, depth - d)
                                 : -searchZeroWindowShallowNormal(b, 1 - beta, d);
  }
  return s;
}

}  // namespace zwnodes

namespace {

// Null move of a node whose side has pieces and stands at or above beta.
// Returns the null search's score from the node's view (at least beta for a
// cutoff), or beta - 1 when no null move could be made.
int searchNullMove(SearchBlock& b, int beta, int depth, int eval, uint32_t nodeFlags) {
  if (!makeNullMoveNormal(b, eval)) return beta - 1;
  const uint32_t childFlags = (nodeFlags & ~NODE_ALLOW_NULL) ^ NODE_CUT;
  int s = beta;
  if (depth >= NULL_QUICK_TEST_DEPTH) {
    // The quick test: does the null move keep the side within the margin of beta?
    const int d1 = depth - NULL_QUICK_REDUCTION, quickBeta = NULL_QUICK_MARGIN + 1 - beta;
    const int r1 = d1 >= DEEP_NODE_MIN_DEPTH      ? -searchZeroWindowNormal(b, quickBeta, d1, 0, childFlags, ONE_PLY)
                   : d1 >= SHALLOW_NODE_MIN_DEPTH ? -searchZeroWindowShallowNormal(b, quickBeta, d1)
                                                  : -quiesceZeroWindowNormal(b, quickBeta, QS_CHECK_PLIES);
    if (isStopRequested(b)) {
      unmakeMove(b);
      return 0;
    }
    s = r1 + NULL_QUICK_MARGIN;
  }
  if (s >= beta) {
    // A child of half a ply left is searched as a shallow node all the same.
    const int d2 = depth - NULL_REDUCTION;
    s = d2 >= DEEP_NODE_MIN_DEPTH ? -searchZeroWindowNormal(b, 1 - beta, d2, 0, childFlags, ONE_PLY)
        : d2 > 0 ? -searchZeroWindowShallowNormal(b, 1 - beta, std::max(d2, SHALLOW_NODE_MIN_DEPTH))
                 : -quiesceZeroWindowNormal(b, 1 - beta, QS_CHECK_PLIES);
  }
  unmakeMove(b);
  return s;
}

}  // namespace

int isPassedPawnPush(const SearchBlock& b, int square, int side) {
  const int enemy = side ^ 1, file = fileOf(square), rank = rankOf(square);
  // Ranks at or beyond a given one, in the direction the pawn runs.
  auto ranksAhead = [side](int from) -> unsigned {
    if (side == WHITE) return from > 7 ? 0u : (0xffu << std::max(from, 0)) & 0xffu;
    return from < 0 ? 0u : (2u << std::min(from, 7)) - 1u;
  };
  const int step = side == WHITE ? 1 : -1;
  const uint8_t* enemyFiles = b.pawnFiles[enemy];   // index 1 + file, zero beside the board
  if (enemyFiles[1 + file] & ranksAhead(rank + step)) return 0;
  if ((enemyFiles[file] | enemyFiles[2 + file]) & ranksAhead(rank + 2 * step)) return 0;

  const Bitboard attackers = pawnAttackers[enemy][square] & b.pieceBitboards[enemy][PAWN];
  if (!attackers) return 1;
  const Bitboard defenders = pawnAttackers[side][square] & b.pieceBitboards[side][PAWN];
  if (!defenders) return 0;
  // Attacked from every square an enemy pawn could attack it from: it holds
  // only when defended from every square too. One attacker where two could
  // stand is answered by any defender.
  if (attackers == pawnAttackers[enemy][square]) return defenders == pawnAttackers[side][square];
  return 1;
}

int searchZeroWindowNormal(SearchBlock& b, int beta, int depth, Move excludedMove, uint32_t nodeFlags,
                           int parentReduction) {
  if (isStopRequested(b)) return 0;
  const int ply = b.ply;
  const uint64_t key = probeKey(b, excludedMove);
  const ProbeResult probe = enterNode(b, key, beta, depth, nodeFlags, true);
  if (probe.ends) return probe.score;
  Move hashMove = probe.hashMove;

  // Tablebases (five men only deep enough, and with white to move).
  if (mayProbeTablebase(b) &&
      (b.menCount < 5 || (depth >= std::max(ONE_PLY * rootState.tbMinDepth, 7 * ONE_PLY) && b.sideToMove == WHITE))) {
    int score;
    const int found = probeTablebaseCounted(b, score);
    if (isStopRequested(b)) return 0;
    if (found) return score;
  }

  b.checkState[b.gamePly] &= ~SINGULAR_MARK;
  const int eval = nodeStaticEval(b);

  // Null move, verified at depth by a reduced search of the node itself.
  if (!probe.deepFailLow && (nodeFlags & NODE_ALLOW_NULL) && eval >= beta && b.nonPawnMaterial[b.sideToMove] > 0) {
    bool tryNull = true;
    if (depth >= NULL_PRE_SEARCH_DEPTH) {
      const int reduced = depth - NULL_PRE_SEARCH_REDUCTION;
      const int s0 = searchZeroWindowNormal(b, beta, reduced, excludedMove, nodeFlags & ~NODE_ALLOW_NULL, ONE_PLY);
      if (isStopRequested(b)) return 0;
      if (s0 < beta) tryNull = false;
      else if (reduced >= probe.hashMoveDepth && pvRowMove(b)) hashMove = pvRowMove(b);
    }
    if (tryNull) {
      b.pvLength[ply] = ply;
      const int s = searchNullMove(b, beta, depth, eval, nodeFlags);
      if (isStopRequested(b)) return 0;
      if (s >= beta) {
        // A cutoff with a hash move is not stored: the entry holding that
        // move is worth more than a bound without one.
        if (hashMove) return s;
        const int stored = ttStoredLowerBound(s);
        if (stored != TT_NO_STORE)
          storeTtLowerKeyedNormal(b, key, depth, 0, stored, (nodeFlags & (NODE_CUT | NODE_SINGULAR_TEST)) == 0);
        return s;
      }
    }
  }

  // Internal iterative deepening for an expected cut node without a move.
  if (depth >= IID_MIN_DEPTH && !hashMove && (nodeFlags & NODE_CUT) &&
      !(eval + tempoMargin < beta && depth < IID_FAIL_LOW_DEPTH)) {
    const int reduced = depth - IID_REDUCTION;
    int s = beta - 1;
    if (depth >= IID_DEEP_DEPTH) s = searchZeroWindowNormal(b, beta, reduced, excludedMove, nodeFlags, ONE_PLY);
    else if (!excludedMove) s = searchZeroWindowShallowNormal(b, beta, reduced);
    if (isStopRequested(b)) return 0;
    if (s >= beta && pvRowMove(b)) hashMove = pvRowMove(b);
  }

  // Singular extension: does every other move fail well below beta?
  int ext = 0;
  Move second = 0;
  if (depth >= SINGULAR_DEPTH && hashMove && (nodeFlags & NODE_CUT) && !excludedMove &&
      isMovePlausible(b, hashMove)) {
    const int s = searchZeroWindowNormal(b, beta - SINGULAR_MARGIN, depth - SINGULAR_REDUCTION, hashMove,
                                         NODE_SINGULAR_TEST | NODE_ALLOW_NULL, ONE_PLY);
    if (isStopRequested(b)) return 0;
    if (s < beta - SINGULAR_MARGIN) {
      b.checkState[b.gamePly] |= SINGULAR_MARK;
      ext = singularExtension(b, parentReduction);
      // Reached by a move reduced by more than a ply near the root: fail low
      // at once, so the parent searches that move again unreduced.
      if (parentReduction > ONE_PLY && ply < SINGULAR_RESEARCH_PLY) return beta - 1;
    } else {
      second = pvRowMove(b);
    }
  }

  // Picker set-up; a node far below beta tries captures and checks only.
  const uint32_t hs = historyTableFor(eval, beta);
  const int row = (nodeFlags & (NODE_CUT | NODE_SINGULAR_TEST)) == NODE_CUT;
  PickerState& picker = b.picker[ply];
  picker.cursor = b.listStart[ply];
  picker.hashMove = hashMove;
  picker.depth = depth;
  picker.secondMove = second;
  int n;
  if (depth < FUTILITY_MAX_DEPTH && eval + futilityMargin[row][depth / ONE_PLY] <= beta) {
    picker.stage = PICK_REDUCED_HASH;
    picker.historySelect = eval + historySelectMargin[row][depth / ONE_PLY] <= beta;
    n = 1;
  } else {
    picker.stage = PICK_HASH;
    picker.historySelect = hs;
    n = 0;
  }
  int lateReduction, lateBase;
  if (row == 1 && !excludedMove) {
    lateReduction = CUT_NODE_REDUCTION;
    lateBase = lateMoveBase(CUT_NODE_BASE_FACTOR, depth);
  } else {
    lateReduction = LATE_REDUCTION;
    lateBase = lateMoveBase(LATE_BASE_FACTOR, depth);
  }
  const int reduceFrom = lateReductionFromMove(lateReduction);
  b.pvLength[ply] = ply;
  int best = NO_SCORE;
  Move bestMove = 0;
  bool pruned = false;
  const uint32_t childFlags = (nodeFlags ^ NODE_CUT) | NODE_ALLOW_NULL;

  // The moves: filters before making a move, futility after, then late-move
  // reductions and the extensions.
  while (Move m = pickNextMoveNormal(b)) {
    if (excludedMove && hasSameSquares(m, excludedMove)) {
      pruned = true;
      continue;
    }
    if (beta > 0 && undoesOwnLastMove(b, m)) {
      n++;
      best = std::max(best, 0);
      continue;
    }
    const bool lateQuiet = n >= LATE_MOVE_COUNT && picker.stage == PICK_QUIETS;
    if ((lateQuiet && prunesLateQuietByGain(b, m, depth, lateBase, eval, n, beta)) ||
        failsExchangeFilter(b, m, depth, hashMove)) {
      pruned = true;
      continue;
    }
    if (!makeMove(b, m, beta - DEEP_EVAL_WINDOW, beta + DEEP_EVAL_WINDOW)) continue;
    if (lateQuiet && !isInCheck(b) && prunesLateQuietChild(b, lateBase, n, beta)) {
      pruned = true;
      unmakeMove(b);
      continue;
    }

    if (m != hashMove) ext = 0;
    const int pext = isAdvancedPassedPush(b, m) ? 1 : 0;
    const bool reduce = !excludedMove && picker.stage == PICK_QUIETS && n >= reduceFrom;
    const int s =
        searchZeroWindowMove(b, beta, depth, ext, pext, reduce, lateMoveReduction(lateReduction, n), childFlags);
    unmakeMove(b);
    if (isStopRequested(b)) return 0;
    n++;

    if (depth >= SECOND_LOOK_DEPTH) {
      int settledScore;
      if (secondLookCuts(key, beta, depth, nodeFlags, settledScore)) return settledScore;
    }
    if (failsHighWith(b, m, s, beta, best, bestMove)) break;
    if (!isCaptureOrPromotion(m)) penaliseHistory(b, m, hs, depth);

    // The hash move failed: search for the move that would have refuted the
    // node in its place, and have the picker try it next.
    if (depth >= ALTERNATIVE_MOVE_DEPTH && (nodeFlags & NODE_CUT) && !excludedMove && m == hashMove && !second &&
        ext == 0) {
      const PickerState saved = picker;
      const int s2 = searchBehindList(
          b, [&] { return searchZeroWindowNormal(b, beta, depth - ALTERNATIVE_REDUCTION, m, nodeFlags, ONE_PLY); });
      picker = saved;
      if (isStopRequested(b)) return 0;
      if (s2 >= beta && pvRowMove(b)) picker.secondMove = pvRowMove(b);
    }

    // Share the remaining moves with idle threads. Each worker reads the
    // excluded move from its own copy of the block; the pruned mark is
    // shared in this one.
    if (maySplit(depth)) {
      b.splitEval = eval;
      b.splitZeroWindow = {.movesSearched = n,
                           .lateMoveBase = lateBase,
                           .lateReduction = lateReduction,
                           .historySelect = hs,
                           .excludedMove = excludedMove,
                           .prunedMark = 0,
                           .probeKey = key};
      if (splitNode(b, SPLIT_KIND_ZERO_WINDOW, depth, beta - 1, beta, nodeFlags, best)) {
        if (takeSplitResult(b, beta - 1, best, bestMove)) return 0;
        if (b.splitFlags & SPLIT_CUTOFF) return b.splitBestScore;
        if (b.splitZeroWindow.prunedMark == SPLIT_PRUNED) pruned = true;
        break;
      }
    }
  }

  // Results: a stalemate, a fail high, a fail low.
  if (n == 0 && !pruned) return 0;
  if (best >= beta) {
    if (!isCaptureOrPromotion(bestMove)) {
      rewardHistory(b, bestMove, hs, depth);
      updateKillers(b, bestMove);
    }
  } else if (pruned) {
    // Some move was not searched: the node can claim no more than a fail low.
    best = beta - 1;
  }
  storeZeroWindowResult(b, key, beta, depth, nodeFlags, best, bestMove, hashMove);
  return best;
}

int searchZeroWindowInCheckNormal(SearchBlock& b, int beta, int depth, Move excludedMove, uint32_t nodeFlags,
                                  int parentReduction) {
  if (isStopRequested(b)) return 0;
  const int ply = b.ply;
  const uint64_t key = probeKey(b, excludedMove);
  const ProbeResult probe = enterNode(b, key, beta, depth, nodeFlags, false);
  if (probe.ends) return probe.score;

  // A table move whose squares do not fit here (a key collision) is dropped.
  const Move hashMove = isMovePlausible(b, probe.hashMove) ? probe.hashMove : 0;

  b.checkState[b.gamePly] &= ~SINGULAR_MARK;
  const int eval = nodeStaticEval(b);
  const uint32_t hs = historyTableFor(eval, beta);

  // Singular extension (no early return in this node).
  int ext = 0;
  if (depth >= SINGULAR_DEPTH && hashMove && (nodeFlags & NODE_CUT) && !excludedMove) {
    const int s = searchZeroWindowInCheckNormal(b, beta - SINGULAR_MARGIN, depth - SINGULAR_REDUCTION, hashMove,
                                                NODE_SINGULAR_TEST | NODE_ALLOW_NULL, ONE_PLY);
    if (isStopRequested(b)) return 0;
    if (s < beta - SINGULAR_MARGIN) {
      b.checkState[b.gamePly] |= SINGULAR_MARK;
      ext = singularExtension(b, parentReduction);
    }
  }

  // The evasions, hash move first.
  prepareEvasions(b, hashMove, hs);
  b.pvLength[ply] = ply;
  int best = ply - MATE_SCORE, n = 0;
  Move bestMove = 0;
  bool skipped = false;

  for (uint32_t i = b.listStart[ply]; i < b.listStart[ply + 1]; i++) {
    const Move m = b.moveStack[i].move;
    if (excludedMove && hasSameSquares(m, excludedMove)) {
      n++;
      continue;
    }
    if (beta > 0 && undoesOwnLastMove(b, m)) {
      n++;
      best = std::max(best, 0);
      continue;
    }
    if (failsEvasionFilter(b, m, depth, hashMove)) {
      n++;
      skipped = true;
      continue;
    }
    if (!makeMove(b, m, beta - DEEP_EVAL_WINDOW, beta + DEEP_EVAL_WINDOW)) continue;
    const int s = searchEvasionMove(b, beta, depth, n, m == hashMove ? ext : 0, nodeFlags);
    unmakeMove(b);
    if (isStopRequested(b)) return 0;
    n++;

    if (failsHighWith(b, m, s, beta, best, bestMove)) break;
    if (m == hashMove) reorderEvasionsAfterHashMove(b, hashMove, hs);

    if (maySplit(depth)) {
      b.splitEvasions = {.nextEvasion = i + 1, .movesSearched = n, .excludedMove = excludedMove};
      if (splitNode(b, SPLIT_KIND_ZERO_WINDOW_IN_CHECK, depth, beta - 1, beta, nodeFlags, best)) {
        if (takeSplitResult(b, beta - 1, best, bestMove)) return 0;
        if (b.splitEvasions.excludedMove == SPLIT_SKIPPED_EVASION) skipped = true;
        break;
      }
    }
  }

  // Results; no history or killer updates in this node.
  if (skipped && best < beta) {
    bool storable;
    best = failLowAfterUnsearchedMoves(best, beta, storable);
    if (!storable) return best;
  }
  storeZeroWindowResult(b, key, beta, depth, nodeFlags, best, bestMove, hashMove);
  return best;
}
