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
#include "search/smp.h"
#include "search/tt.h"

using namespace deepnodes;

namespace {

// Null move: a node at least this deep first searches itself reduced (so a
// zugzwang-like position does not cut on the null move alone), and one at
// least QUICK deep first asks whether the null move keeps the side within
// NULL_QUICK_MARGIN of beta.
constexpr int NULL_PRE_SEARCH_DEPTH = 18;
constexpr int NULL_QUICK_TEST_DEPTH = 12;
constexpr int NULL_QUICK_MARGIN = 40;
constexpr int SINGULAR_DEPTH = 18;
constexpr int SINGULAR_MARGIN = 30;
// Depths at which the node looks into the table again after every move, and
// searches for an alternative to a hash move that failed.
constexpr int SECOND_LOOK_DEPTH = 12;
constexpr int ALTERNATIVE_MOVE_DEPTH = 16;
// The late-move futility base doubles with every half ply; scores stay within
// MATE_SCORE, so beyond this cap it prunes nothing either, and it must fit the
// 32-bit split word that hands it to worker threads.
constexpr int64_t LATE_MOVE_BASE_CAP = int64_t(1) << 20;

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

// factor x 2^(depth - 6), capped.
int lateMoveBase(int factor, int depth) {
  const int shift = std::clamp(depth, 0, 40);
  return int(std::min((int64_t(factor) << shift) >> 6, LATE_MOVE_BASE_CAP));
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
  bool cut = false;            // the node ends with score
  int score = 0;
  Move hashMove = 0;
  int hashMoveDepth = 0;       // entry depth for a lower bound, else 2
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
    const Move stored = ttEntryMove(w.word0);
    const int moveDepth = (w.word0 & TT_LOWER_BOUND) ? ttEntryDepth(w.word0) : 2;
    if (stored && moveDepth > r.hashMoveDepth) {
      r.hashMove = expandMove(b, stored);
      r.hashMoveDepth = moveDepth;
      setPvRowSingle(b, r.hashMove);
    }
    if (entryCutsNode(w, beta, depth, nodeFlags, notInCheckNode)) {
      r.cut = true;
      r.score = ttEntryScore(w.word0);
      refreshTtAgeAndUnlock(bucket[i]);
      return r;
    }
    if (notInCheckNode && ttEntryDepth(w.word0) >= depth - 4 && (w.word0 & TT_UPPER_BOUND) &&
        ttEntryScore(w.word0) < beta)
      r.deepFailLow = true;
    unlockTtEntry(bucket[i]);
  }
  return r;
}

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

// The singular extension of a hash move that proved singular: 2 half plies,
// or the parent's reduction on top of that near the root, or when the same
// side's previous node was singular too.
int singularExtension(const SearchBlock& b, int parentReduction) {
  if (parentReduction > 0 &&
      (b.ply < 3 || (b.ply < 5 && (b.checkState[b.gamePly - 2] & SINGULAR_MARK))))
    return parentReduction + 2;
  return 2;
}

// Plain zero-window search of the child at depth d, by depth: deep node,
// shallow node, or (below 2) quiescence.
int searchQuietChild(SearchBlock& b, int childBeta, int d, uint32_t childFlags, int parentDepth) {
  if (d > 9) return searchZeroWindowNormal(b, childBeta, d, 0, childFlags, parentDepth - d);
  if (d < 2) return quiesceZeroWindowNormal(b, childBeta, 4);
  return searchZeroWindowShallowNormal(b, childBeta, d);
}

// Null move of a node whose side has pieces and stands at or above beta.
// Returns the null search's score from the node's view (at least beta for a
// cutoff), or beta - 1 when no null move could be made.
int searchNullMove(SearchBlock& b, int beta, int depth, int eval, uint32_t nodeFlags) {
  if (!makeNullMoveNormal(b, eval)) return beta - 1;
  const uint32_t childFlags = (nodeFlags & ~NODE_ALLOW_NULL) ^ NODE_CUT;
  int s = beta;
  if (depth >= NULL_QUICK_TEST_DEPTH) {
    // The quick test: does the null move keep the side at least at beta - 40?
    const int d1 = depth - 14, quickBeta = NULL_QUICK_MARGIN + 1 - beta;
    const int r1 = d1 > 9  ? -searchZeroWindowNormal(b, quickBeta, d1, 0, childFlags, 2)
                   : d1 > 1 ? -searchZeroWindowShallowNormal(b, quickBeta, d1)
                            : -quiesceZeroWindowNormal(b, quickBeta, 4);
    if (isStopRequested(b)) {
      unmakeMove(b);
      return 0;
    }
    s = r1 + NULL_QUICK_MARGIN;
  }
  if (s >= beta) {
    const int d2 = depth - 8;
    s = d2 > 9   ? -searchZeroWindowNormal(b, 1 - beta, d2, 0, childFlags, 2)
        : d2 >= 1 ? -searchZeroWindowShallowNormal(b, 1 - beta, std::max(d2, 2))
                  : -quiesceZeroWindowNormal(b, 1 - beta, 4);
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
  b.pvLength[ply] = ply;

  // Step 1: fifty-move rule and repetitions score 0 here (no contempt).
  if (b.fiftyCounter > 3 && (b.fiftyCounter >= 100 || countRepetitions(b))) return 0;

  // Step 2: node count, poll, the end of the ply rows.
  if (countNodeAndPoll(b)) return 0;
  if (ply >= MAX_PLY) return 0;

  // Step 3: transposition table under the node's key.
  const uint64_t key = probeKey(b, excludedMove);
  const ProbeResult probe = probeZeroWindow(b, key, beta, depth, nodeFlags, true);
  if (probe.cut) return probe.score;
  Move hashMove = probe.hashMove;

  // Step 4: tablebases (five men only deep enough, and with white to move).
  if (mayProbeTablebase(b) &&
      (b.menCount < 5 || (depth >= std::max(2 * rootState.tbMinDepth, 14) && b.sideToMove == WHITE))) {
    int score;
    const int found = probeTablebaseCounted(b, score);
    if (isStopRequested(b)) return 0;
    if (found) return score;
  }

  // Step 5.
  b.checkState[b.gamePly] &= ~SINGULAR_MARK;
  const int eval = nodeStaticEval(b);

  // Step 6: null move, verified at depth by a reduced search of the node itself.
  if (!probe.deepFailLow && (nodeFlags & NODE_ALLOW_NULL) && eval >= beta && b.nonPawnMaterial[b.sideToMove] > 0) {
    bool tryNull = true;
    if (depth >= NULL_PRE_SEARCH_DEPTH) {
      const int s0 = searchZeroWindowNormal(b, beta, depth - 12, excludedMove, nodeFlags & ~NODE_ALLOW_NULL, 2);
      if (isStopRequested(b)) return 0;
      if (s0 < beta) tryNull = false;
      else if (depth - 12 >= probe.hashMoveDepth && pvRowMove(b)) hashMove = pvRowMove(b);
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

  // Step 7: internal iterative deepening for an expected cut node without a move.
  if (depth >= 8 && !hashMove && (nodeFlags & NODE_CUT) && !(eval + tempoMargin < beta && depth < 12)) {
    int s = beta - 1;
    if (depth > 13) s = searchZeroWindowNormal(b, beta, depth - 4, excludedMove, nodeFlags, 2);
    else if (!excludedMove) s = searchZeroWindowShallowNormal(b, beta, depth - 4);
    if (isStopRequested(b)) return 0;
    if (s >= beta && pvRowMove(b)) hashMove = pvRowMove(b);
  }

  // Step 8: singular extension: does every other move fail well below beta?
  int ext = 0;
  Move second = 0;
  if (depth >= SINGULAR_DEPTH && hashMove && (nodeFlags & NODE_CUT) && !excludedMove &&
      isMovePlausible(b, hashMove)) {
    const int s = searchZeroWindowNormal(b, beta - SINGULAR_MARGIN, depth - 10, hashMove,
                                         NODE_SINGULAR_TEST | NODE_ALLOW_NULL, 2);
    if (isStopRequested(b)) return 0;
    if (s < beta - SINGULAR_MARGIN) {
      b.checkState[b.gamePly] |= SINGULAR_MARK;
      ext = singularExtension(b, parentReduction);
      // Reached by a move reduced by more than a ply near the root: fail low
      // at once, so the parent searches that move again unreduced.
      if (parentReduction > 2 && ply < 6) return beta - 1;
    } else {
      second = pvRowMove(b);
    }
  }

  // Step 9: picker set-up; a node far below beta tries captures and checks only.
  const uint32_t hs = eval + 100 < beta;
  const int row = (nodeFlags & (NODE_CUT | NODE_SINGULAR_TEST)) == NODE_CUT;
  PickerState& picker = b.picker[ply];
  picker.cursor = b.listStart[ply];
  picker.hashMove = hashMove;
  picker.depth = depth;
  picker.secondMove = second;
  int n;
  if (depth < 20 && eval + futilityMargin[row][depth / 2] <= beta) {
    picker.stage = PICK_REDUCED_HASH;
    picker.historySelect = eval + historySelectMargin[row][depth / 2] <= beta;
    n = 1;
  } else {
    picker.stage = PICK_HASH;
    picker.historySelect = hs;
    n = 0;
  }
  int lateReduction, lateBase;
  if (row == 1 && !excludedMove) {
    lateReduction = 6;
    lateBase = lateMoveBase(2, depth);
  } else {
    lateReduction = 2;
    lateBase = lateMoveBase(4, depth);
  }
  b.pvLength[ply] = ply;
  int best = NO_SCORE;
  Move bestMove = 0;
  bool pruned = false, split = false;
  const uint32_t childFlags = (nodeFlags ^ NODE_CUT) | NODE_ALLOW_NULL;

  // Step 10: the moves.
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
    const bool quietStage = picker.stage == PICK_QUIETS;
    const uint32_t mover = b.board[moveFrom(m)];
    if (n > 5 && quietStage && depth <= 16 &&
        maxGainTable[mover][m & 0xfff].load(std::memory_order_relaxed) + lateBase + eval < n + beta + 40 &&
        !givesCheck(b, m)) {
      pruned = true;
      continue;
    }
    if (!(m & MOVE_CAPTURE) && depth <= 12 && m != hashMove && typeOfWord(mover) != KING && !givesCheck(b, m) &&
        !isSeeSafe(b, m)) {
      pruned = true;
      continue;
    }
    if (!makeMove(b, m, beta - 150, beta + 150)) continue;
    const bool childInCheck = isInCheck(b);
    if (n > 5 && quietStage && !childInCheck && lateBase - nodeStaticEval(b) < n + beta + 10) {
      pruned = true;
      unmakeMove(b);
      continue;
    }

    if (m != hashMove) ext = 0;
    const int pext = isAdvancedPassedPush(b, m) ? 1 : 0;
    int s;
    if (childInCheck) {
      const int d = depth - 2 + std::max(ext + pext, 1);
      s = -searchZeroWindowInCheckNormal(b, 1 - beta, d, 0, childFlags, depth - d);
    } else {
      bool settled = false;
      if (!excludedMove && quietStage && n >= (lateReduction == 6 ? 0 : 3)) {
        const int d = depth - 2 - lateReduction - (n >= 12 ? 1 : 0) + ext + pext;
        s = -searchQuietChild(b, 1 - beta, d, childFlags, depth);
        if (isStopRequested(b)) {
          unmakeMove(b);
          return 0;
        }
        settled = s < beta;
      }
      if (!settled) {
        const int d = depth - 2 + ext + pext;
        s = d <= 9 ? -searchZeroWindowShallowNormal(b, 1 - beta, d)
                   : -searchZeroWindowNormal(b, 1 - beta, d, 0, childFlags, depth - d);
      }
    }
    unmakeMove(b);
    if (isStopRequested(b)) return 0;
    n++;

    if (depth >= SECOND_LOOK_DEPTH) {
      int settledScore;
      if (secondLookCuts(key, beta, depth, nodeFlags, settledScore)) return settledScore;
    }
    if (s > best) {
      best = s;
      if (best >= beta) {
        setPvRow(b, m);
        bestMove = m;
        break;
      }
    }
    if (!isCaptureOrPromotion(m)) penaliseHistory(b, m, hs, depth);

    // The hash move failed: search for the move that would have refuted the
    // node in its place, and have the picker try it next.
    if (depth >= ALTERNATIVE_MOVE_DEPTH && (nodeFlags & NODE_CUT) && !excludedMove && m == hashMove && !second &&
        ext == 0) {
      const PickerState saved = picker;
      const uint32_t listBegin = b.listStart[ply], listEnd = b.listStart[ply + 1];
      b.listStart[ply] = listEnd;   // the nested search's lists go behind this one
      const int s2 = searchZeroWindowNormal(b, beta, depth - 10, m, nodeFlags, 2);
      b.listStart[ply] = listBegin;
      b.listStart[ply + 1] = listEnd;
      picker = saved;
      if (isStopRequested(b)) return 0;
      if (s2 >= beta && pvRowMove(b)) picker.secondMove = pvRowMove(b);
    }

    if (depth >= minSplitDepth && helpersLooking.load(std::memory_order_relaxed) != 0) {
      b.splitKind = SPLIT_KIND_ZERO_WINDOW;
      b.splitDepth = depth;
      b.splitAlpha = beta - 1;
      b.splitBeta = beta;
      b.splitFlags = nodeFlags;
      b.splitBestMove = 0;
      b.splitBestScore = best;
      b.splitEval = eval;
      b.splitParentEval = n;
      b.splitPrevMove = lateBase;
      b.splitAux[0] = lateReduction;
      b.splitAux[1] = int32_t(hs);
      // In: the excluded move. Each worker reads it from its own copy of this
      // word, made when the block was handed out; this block's word is the
      // pruned mark that workers overwrite with SPLIT_PRUNED, and this node
      // keeps its excluded move in its argument.
      b.splitAux[2] = int32_t(excludedMove);
      b.splitAux[3] = int32_t(uint32_t(key));
      b.splitAux[4] = int32_t(uint32_t(key >> 32));
      if (trySplit(b)) {
        split = true;
        break;
      }
    }
  }

  // Step 11: after a split, take over what the workers found.
  if (split) {
    if (b.ownerThread == 0 && rootBlock.stopFlag.load(std::memory_order_relaxed) == 0) checkTimeAndInputNormal();
    if (isStopRequested(b)) return 0;
    if (b.splitFlags & SPLIT_CUTOFF) return b.splitBestScore;
    if (b.splitBestScore > best) {
      best = b.splitBestScore;
      if (best >= beta) bestMove = b.splitBestMove;
    }
    if (b.splitAux[2] == SPLIT_PRUNED) pruned = true;
  }

  // Step 12.
  if (n == 0 && !pruned) return 0;   // stalemate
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
  b.pvLength[ply] = ply;

  // Step 1: at the fifty-move limit a mate still counts.
  if (b.fiftyCounter > 3) {
    if (b.fiftyCounter >= 100) return b.fiftyCounter == 100 && isCheckmate(b) ? ply - MATE_SCORE : 0;
    if (countRepetitions(b)) return 0;
  }

  // Step 2.
  if (countNodeAndPoll(b)) return 0;
  if (ply >= MAX_PLY) return 0;
  const uint64_t key = probeKey(b, excludedMove);
  const ProbeResult probe = probeZeroWindow(b, key, beta, depth, nodeFlags, false);
  if (probe.cut) return probe.score;

  // Step 3: a table move whose squares do not fit here (a key collision) is dropped.
  const Move hashMove = isMovePlausible(b, probe.hashMove) ? probe.hashMove : 0;

  // Step 4.
  b.checkState[b.gamePly] &= ~SINGULAR_MARK;
  const int eval = nodeStaticEval(b);
  const uint32_t hs = eval + 100 < beta;

  // Step 5: singular extension (no early return in this node).
  int ext = 0;
  if (depth >= SINGULAR_DEPTH && hashMove && (nodeFlags & NODE_CUT) && !excludedMove) {
    const int s = searchZeroWindowInCheckNormal(b, beta - SINGULAR_MARGIN, depth - 10, hashMove,
                                                NODE_SINGULAR_TEST | NODE_ALLOW_NULL, 2);
    if (isStopRequested(b)) return 0;
    if (s < beta - SINGULAR_MARGIN) {
      b.checkState[b.gamePly] |= SINGULAR_MARK;
      ext = singularExtension(b, parentReduction);
    }
  }

  // Step 6: the evasions, hash move first.
  generateEvasions(b, ALL_SQUARES);
  if (b.listStart[ply + 1] - b.listStart[ply] != 1) orderEvasionsNormal(b, hashMove, hs);

  // Step 7.
  b.pvLength[ply] = ply;
  int best = ply - MATE_SCORE, n = 0;
  Move bestMove = 0;
  bool split = false, skipped = false;
  const uint32_t quietChildFlags = (nodeFlags ^ NODE_CUT) | NODE_ALLOW_NULL;

  // Step 8.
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
    if (typeOfWord(b.board[moveFrom(m)]) != KING && depth < 11 && !(m & MOVE_CAPTURE) && m != hashMove &&
        !isSeeSafe(b, m)) {
      n++;
      skipped = true;
      continue;
    }
    if (!makeMove(b, m, beta - 150, beta + 150)) continue;
    const int e = m == hashMove ? ext : 0;
    int s;
    if (isInCheck(b)) {
      const int d = depth - 2 + std::max(e, 1);
      s = d <= 9 ? -searchZeroWindowShallowInCheckNormal(b, 1 - beta, d)
                 : -searchZeroWindowInCheckNormal(b, 1 - beta, d, 0, nodeFlags ^ NODE_CUT, depth - d);
    } else {
      bool settled = false;
      if (n > 0) {
        const int r = (n >= 2 ? 2 : 0) + ((nodeFlags & (NODE_CUT | NODE_SINGULAR_TEST)) == NODE_CUT && depth >= 12 ? 4 : 0);
        if (r > 0) {
          const int d = depth - 2 - r + (gameStage >= 2 ? 1 : 0);
          s = -searchQuietChild(b, 1 - beta, d, quietChildFlags, depth);
          if (isStopRequested(b)) {
            unmakeMove(b);
            return 0;
          }
          settled = s < beta;
        }
      }
      if (!settled) {
        const int late = e == 0 && gameStage >= 2 ? 1 : 0;
        const int d = depth - 2 + late + e;
        s = d > 9 ? -searchZeroWindowNormal(b, 1 - beta, d, 0, quietChildFlags, 2 - (late + e))
                  : -searchZeroWindowShallowNormal(b, 1 - beta, d);
      }
    }
    unmakeMove(b);
    if (isStopRequested(b)) return 0;
    n++;

    if (s > best) {
      best = s;
      if (best >= beta) {
        setPvRow(b, m);
        bestMove = m;
        break;
      }
    }
    // The hash evasion failed: order the rest again with the history its
    // search left. The list is rebuilt in place with the hash move first, so
    // the loop goes on behind it.
    if (m == hashMove) {
      generateEvasions(b, ALL_SQUARES);
      orderEvasionsNormal(b, hashMove, hs);
    }

    if (depth >= minSplitDepth && helpersLooking.load(std::memory_order_relaxed) != 0) {
      b.splitKind = SPLIT_KIND_ZERO_WINDOW_IN_CHECK;
      b.splitDepth = depth;
      b.splitAlpha = beta - 1;
      b.splitBeta = beta;
      b.splitFlags = nodeFlags;
      b.splitBestMove = 0;
      b.splitBestScore = best;
      b.splitParentEval = n;
      b.splitPrevMove = int32_t(i + 1);
      b.splitAux[0] = int32_t(excludedMove);
      if (trySplit(b)) {
        split = true;
        break;
      }
    }
  }

  if (split) {
    if (b.ownerThread == 0 && rootBlock.stopFlag.load(std::memory_order_relaxed) == 0) checkTimeAndInputNormal();
    if (isStopRequested(b)) return 0;
    if (b.splitBestScore > best) {
      best = b.splitBestScore;
      if (best >= beta) bestMove = b.splitBestMove;
    }
  }

  // Step 9: no history or killer updates in this node.
  if (skipped && best < beta) {
    bool storable;
    best = failLowAfterSkippedEvasions(best, beta, storable);
    if (!storable) return best;
  }
  storeZeroWindowResult(b, key, beta, depth, nodeFlags, best, bestMove, hashMove);
  return best;
}
