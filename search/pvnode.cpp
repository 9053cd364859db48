// PV nodes of the normal search: the full-window node that builds the
// principal variation and stores exact results, and the PV-scout, a
// zero-window node of PV quality that re-checks a move that failed high
// before the full-window re-search. Both evaluate every child in full, extend
// generously and score draws with the contempt of the side to move.
#include "search/nodes.h"

#include <algorithm>
#include <cstdint>

#include "board/evasions.h"
#include "board/makemove.h"
#include "board/movetest.h"
#include "search/deepnodes_private.h"
#include "search/history.h"
#include "search/movepick.h"
#include "search/search.h"
#include "search/smp.h"
#include "search/tt.h"

using namespace deepnodes;

namespace {

constexpr int FULL_WINDOW = MATE_SCORE;
constexpr int SHALLOW_BOUND_DEPTH = 5;      // bounds (not only exact entries) end nodes up to this depth
constexpr int PV_SCOUT_DEPTH = 16;          // fail highs are re-checked by the PV-scout from here
constexpr int PV_SCOUT_WINDOW = 200;        // ... in nodes with pvFlags 0 only when the window is this wide
constexpr int SINGULAR_DEPTH = 16;
constexpr int SECOND_LOOK_DEPTH = 10;
constexpr int PV_SCOUT_FLAG = 0x2000;       // the scout flag a PV node hands its PV-scout children

// What the node learned from the table.
struct PvProbe {
  bool ends = false;
  int score = 0;
  Move hashMove = 0;
  int hashMoveDepth = 0;
  int deepest = -MATE_SCORE;   // greatest depth among the matching entries
};

// Takes the entry's move as the hash move when its move depth (its depth for
// a lower bound, else 2) beats the one taken so far; it becomes the PV row.
void takeHashMove(SearchBlock& b, TtWords w, PvProbe& p) {
  const Move stored = ttEntryMove(w.word0);
  const int moveDepth = (w.word0 & TT_LOWER_BOUND) ? ttEntryDepth(w.word0) : 2;
  if (stored && moveDepth > p.hashMoveDepth) {
    p.hashMove = expandMove(b, stored);
    p.hashMoveDepth = moveDepth;
    setPvRowSingle(b, p.hashMove);
  }
}

bool isLowerOnly(uint32_t word0) { return (word0 & TT_EXACT) == TT_LOWER_BOUND; }
bool isUpperOnly(uint32_t word0) { return (word0 & TT_EXACT) == TT_UPPER_BOUND; }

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
    takeHashMove(b, w, p);
    if (entryDepth >= depth) {
      if ((w.word0 & TT_EXACT) == TT_EXACT) {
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
    const int entryDepth = ttEntryDepth(w.word0), score = ttEntryScore(w.word0);
    p.deepest = std::max(p.deepest, entryDepth);
    takeHashMove(b, w, p);
    if (entryDepth >= depth) {
      const bool exact = (w.word0 & TT_EXACT) == TT_EXACT;
      const bool bound = (isLowerOnly(w.word0) && score >= beta) || (isUpperOnly(w.word0) && score < beta);
      if (exact || (bound && depth > SHALLOW_BOUND_DEPTH && (w.word1 & TT_PV_GRADE))) {
        refreshTtAgeAndUnlock(bucket[i]);
        p.ends = true;
        p.score = score;
        return p;
      }
      if (bound && depth <= SHALLOW_BOUND_DEPTH) {
        unlockTtEntry(bucket[i]);
        p.ends = true;
        p.score = score;
        return p;
      }
    }
    unlockTtEntry(bucket[i]);
  }
  return p;
}

// Draws before anything else: the fifty-move rule (unless the side to move is
// mated on the hundredth ply) and repetitions, both with the contempt score.
bool pvDrawScore(SearchBlock& b, int& score) {
  if (b.fiftyCounter <= 3) return false;
  if (b.fiftyCounter >= 100) {
    score = b.fiftyCounter == 100 && isCheckmate(b) ? b.ply - MATE_SCORE : drawScore[b.sideToMove];
    return true;
  }
  if (!countRepetitions(b)) return false;
  score = drawScore[b.sideToMove];
  return true;
}

// The tablebase probe of the PV nodes: five men only with enough depth left;
// a tablebase draw scores the contempt.
bool pvTablebaseScore(SearchBlock& b, int depth, int& score) {
  if (!mayProbeTablebase(b) || (b.menCount == 5 && depth < 2 * rootState.tbMinDepth)) return false;
  if (!probeTablebaseCounted(b, score)) return false;
  if (score == 0) score = drawScore[b.sideToMove];
  return true;
}

// A move onto the square where the opponent just captured, after that capture
// cost the side to move more than the tempo margins.
bool isRecapture(const SearchBlock& b, Move m, Move previous, int parentEval, int eval) {
  return moveTo(m) == moveTo(previous) && -(parentEval + eval) > 2 * tempoMargin + 50;
}

// The move list of a PV node: the ordered evasions in check (extension 2 for
// a single evasion, 1 for the first of two), else an empty list for the picker.
int prepareMoveList(SearchBlock& b, bool inCheck, Move hashMove, bool lowEval) {
  const int ply = b.ply;
  if (!inCheck) {
    b.listStart[ply + 1] = b.listStart[ply];
    return 0;
  }
  generateEvasions(b, ALL_SQUARES);
  const uint32_t count = b.listStart[ply + 1] - b.listStart[ply];
  if (count == 1) return 2;
  orderEvasionsNormal(b, hashMove, lowEval);
  return count == 2 ? 1 : 0;
}

// Extension of the move just made (c starts at depth - 2): 2 for the hash
// move recapturing and for an advanced passed pawn; 1 for a check, a capture,
// any move of a node in check in the middlegame, a half-way passed pawn.
int extendedDepth(SearchBlock& b, Move m, Move hashMove, bool recapture, bool nodeInCheck, int depth) {
  if ((m == hashMove && recapture) || isAdvancedPassedPush(b, m)) return depth;
  if (isInCheck(b) || isCaptureNotEnPassant(m) || (nodeInCheck && gameStage >= 2) || isHalfwayPassedPush(b, m))
    return depth - 1;
  return depth - 2;
}

// The first-move extension X that the hash move, just made, earns: 1 for the
// usual extension reasons, 2 for a recapture or an advanced passed pawn. The
// latter decides X: the move is taken back and the result is true. Otherwise
// the move stays made and the singularity searches decide.
bool hashMoveExtension(SearchBlock& b, Move hashMove, bool recapture, bool nodeInCheck, int& extension) {
  if (isInCheck(b) || isCaptureNotEnPassant(hashMove) || (nodeInCheck && gameStage >= 2) ||
      isHalfwayPassedPush(b, hashMove))
    extension = 1;
  const bool decided = recapture || isAdvancedPassedPush(b, hashMove);
  if (decided) {
    extension = 2;
    unmakeMove(b);
  }
  return decided;
}

// Sets up the node's picker for the move loop.
void setUpPicker(SearchBlock& b, bool inCheck, Move hashMove, Move second, int depth, bool lowEval) {
  PickerState& picker = b.picker[b.ply];
  picker.cursor = b.listStart[b.ply];
  picker.hashMove = hashMove;
  picker.depth = depth;
  picker.secondMove = second;
  picker.historySelect = lowEval;
  picker.stage = inCheck ? PICK_PREPARED : PICK_HASH;
  b.pvLength[b.ply] = b.ply;
}

// After a fail high or an exact result: reward a quiet best move.
void rewardBestMove(SearchBlock& b, Move bestMove, int depth) {
  if (!bestMove || isCaptureOrPromotion(bestMove)) return;
  rewardHistory(b, bestMove, b.picker[b.ply].historySelect, depth);
  updateKillers(b, bestMove);
}

// After a split: the main thread polls once the workers are back.
void pollAfterSplit(const SearchBlock& b) {
  if (b.ownerThread == 0 && rootBlock.stopFlag.load(std::memory_order_relaxed) == 0) checkTimeAndInputNormal();
}

// The split words common to both PV kinds.
void fillPvSplitWords(SearchBlock& b, int kind, int depth, int alpha, int beta, uint32_t flags, int best, int eval,
                      int parentEval, Move previous) {
  b.splitKind = kind;
  b.splitDepth = depth;
  b.splitAlpha = alpha;
  b.splitBeta = beta;
  b.splitFlags = flags;
  b.splitBestMove = 0;
  b.splitBestScore = best;
  b.splitEval = eval;
  b.splitParentEval = parentEval;
  b.splitPrevMove = int32_t(previous);
  b.splitAux[0] = 0;   // no extension is pending for the moves a split hands out
}

}  // namespace

int searchPvNormal(SearchBlock& b, int alpha, int beta, int depth, int parentEval, int pvFlags) {
  if (isStopRequested(b)) return 0;
  const int ply = b.ply;

  // Steps 1-2: draws, node count, the end of the ply rows.
  b.pvLength[ply] = ply;
  if (int score; pvDrawScore(b, score)) return score;
  if (countNodeAndPoll(b)) return 0;
  if (ply >= MAX_PLY) return drawScore[b.sideToMove];

  // Step 3: table.
  const PvProbe probe = probePv(b, alpha, beta, depth);
  if (probe.ends) return probe.score;
  Move hashMove = probe.hashMove, second = 0;

  // Step 4: tablebases.
  if (int score; pvTablebaseScore(b, depth, score)) return score;
  if (isStopRequested(b)) return 0;

  // Step 5.
  b.checkState[b.gamePly] &= ~SINGULAR_MARK;
  const bool inCheck = isInCheck(b);
  const int eval = nodeStaticEval(b);
  const Move previous = previousMove(b);

  // Step 6: internal iterative deepening when the table knows too little.
  if (probe.deepest < depth - (hashMove ? 10 : 2)) {
    hashMove = 0;
    if (depth >= 12) {
      const int s1 = searchPvNormal(b, alpha, beta + 500, depth - 8, parentEval, 0);
      if (isStopRequested(b)) return 0;
      if (pvRowMove(b)) hashMove = pvRowMove(b);
      if (s1 > alpha) {
        const int s2 = searchPvNormal(b, alpha, beta, depth - 4, parentEval, 0);
        if (isStopRequested(b)) return 0;
        if (s2 > alpha && pvRowMove(b) && pvRowMove(b) != hashMove) {
          second = hashMove;
          hashMove = pvRowMove(b);
        }
      }
    } else {
      if (depth >= 4) searchPvNormal(b, alpha, beta, depth - 2, parentEval, 0);
      else quiescePvOfCheckState(b, alpha, beta);
      if (isStopRequested(b)) return 0;
      if (pvRowMove(b)) hashMove = pvRowMove(b);
    }
  }

  // Step 7.
  int extension = prepareMoveList(b, inCheck, hashMove, eval + 100 < beta);

  // Step 8: singular test of the hash move at full window.
  if (depth >= SINGULAR_DEPTH && hashMove && extension < 2 && isMovePlausible(b, hashMove) &&
      makeMove(b, hashMove, -FULL_WINDOW, FULL_WINDOW)) {
    const bool recapture = isRecapture(b, hashMove, previous, parentEval, eval);
    if (!hashMoveExtension(b, hashMove, recapture, inCheck, extension)) {
      const int s = -searchPvNormal(b, -beta, -alpha, depth - 12, eval, 0);
      unmakeMove(b);
      if (isStopRequested(b)) return 0;
      if (s > alpha) {
        // In check the tests build their lists behind the evasion list.
        const uint32_t listBegin = b.listStart[ply], listEnd = b.listStart[ply + 1];
        if (inCheck) b.listStart[ply] = listEnd;
        bool singular = false;
        if (depth >= 26) {
          const int t = std::min(s - 80, 20000);
          const int r = searchZeroWindowOfCheckState(b, t, depth - 14, hashMove, NODE_SINGULAR_TEST | NODE_ALLOW_NULL, 2);
          singular = !isStopRequested(b) && r < t;
        }
        if (!singular && !isStopRequested(b)) {
          const int r = searchZeroWindowOfCheckState(b, s - 16, depth - 10, hashMove,
                                                     NODE_SINGULAR_TEST | NODE_ALLOW_NULL, 2);
          singular = !isStopRequested(b) && r < s - 16;
        }
        if (inCheck) {
          b.listStart[ply] = listBegin;
          b.listStart[ply + 1] = listEnd;
        }
        if (isStopRequested(b)) return 0;
        if (singular) extension = 2;
        if (!second) second = pvRowMove(b);
      }
    }
  }

  // Step 9.
  setUpPicker(b, inCheck, hashMove, second, depth, eval + 100 < alpha);
  const PickerState& picker = b.picker[ply];
  int best = NO_SCORE;
  Move bestMove = 0;
  bool split = false;

  // Step 10: the moves.
  while (Move m = pickNextMoveNormal(b)) {
    if (alpha >= 0 && undoesOwnLastMove(b, m)) {
      best = std::max(best, 0);
      continue;
    }
    if (!makeMove(b, m, -FULL_WINDOW, FULL_WINDOW)) continue;
    const bool recapture = isRecapture(b, m, previous, parentEval, eval);
    const int c = std::max(extendedDepth(b, m, hashMove, recapture, inCheck, depth), depth - 2 + extension);
    extension = 0;   // the first-move extension serves the first move searched only

    int s;
    if (c < 2) {
      s = isInCheck(b) ? -quiescePvInCheckNormal(b, -beta, -alpha, 4) : -quiescePvNormal(b, -beta, -alpha, 4);
    } else if (m != picker.hashMove) {
      // A zero window first; a fail high is verified (by the PV-scout at
      // depth, when the window or the node deserves it) before the full window.
      s = -searchZeroWindowChild(b, -alpha, c, depth);
      if (!isStopRequested(b) && s > alpha && depth >= PV_SCOUT_DEPTH && (pvFlags != 0 || beta >= alpha + PV_SCOUT_WINDOW))
        s = -searchPvScoutNormal(b, -alpha, c, eval, PV_SCOUT_FLAG);
      if (!isStopRequested(b) && s > alpha) s = -searchPvNormal(b, -beta, -alpha, c, eval, 0);
    } else {
      s = -searchPvNormal(b, -beta, -alpha, c, eval, pvFlags);
    }
    unmakeMove(b);
    if (isStopRequested(b)) return 0;

    // Another thread, or a transposition, may have settled the node meanwhile.
    if (depth >= SECOND_LOOK_DEPTH) {
      TtEntry* bucket = ttBucket(b.hashKey);
      for (int i = 0; i < TT_BUCKET_SIZE; i++) {
        TtWords w;
        if (!lockTtEntryIfMatches(bucket[i], b.hashKey, w)) continue;
        const bool settles = (w.word0 & TT_EXACT) == TT_EXACT && ttEntryDepth(w.word0) >= depth;
        unlockTtEntry(bucket[i]);
        if (settles) {
          const Move stored = ttEntryMove(w.word0);
          if (stored) setPvRowSingle(b, expandMove(b, stored));
          else b.pvLength[ply] = ply;
          return ttEntryScore(w.word0);
        }
      }
    }

    if (s <= alpha && !isCaptureOrPromotion(m)) penaliseHistory(b, m, picker.historySelect, depth);
    if (s > best) {
      best = s;
      if (s > alpha) {
        alpha = s;
        bestMove = m;
        setPvRow(b, m);
        if (s >= beta) break;
      }
    }

    if (depth >= minSplitDepth && helpersLooking.load(std::memory_order_relaxed) != 0) {
      fillPvSplitWords(b, SPLIT_KIND_PV, depth, alpha, beta, uint32_t(pvFlags), best, eval, parentEval, previous);
      if (trySplit(b)) {
        split = true;
        break;
      }
    }
  }

  if (split) {
    pollAfterSplit(b);
    if (isStopRequested(b)) return 0;
    if (b.splitFlags & SPLIT_CUTOFF) return b.splitBestScore;
    if (b.splitBestScore > best) {
      best = b.splitBestScore;
      if (best > alpha) bestMove = b.splitBestMove;
    }
  }

  // Step 11.
  if (best == NO_SCORE) return inCheck ? ply - MATE_SCORE : drawScore[b.sideToMove];
  if (best < beta && !bestMove) {
    const int stored = ttStoredUpperBound(best);
    if (stored != TT_NO_STORE) storeTtUpperNormal(b, depth, 0, stored);
    return best;
  }
  if (best < beta) {
    storeTtExactResult(b, depth, bestMove, best);
  } else {
    const int stored = ttStoredLowerBound(best);
    if (stored != TT_NO_STORE) storeTtLowerPvNormal(b, depth, bestMove, stored);
  }
  rewardBestMove(b, bestMove, depth);
  return best;
}

int searchPvScoutNormal(SearchBlock& b, int beta, int depth, int parentEval, int scoutFlag) {
  if (isStopRequested(b)) return 0;
  const int ply = b.ply;
  const int childScoutFlag = scoutFlag == 0 ? 1 : 0;

  // Step 1.
  b.pvLength[ply] = ply;
  if (int score; pvDrawScore(b, score)) return score;
  if (countNodeAndPoll(b)) return 0;
  if (ply >= MAX_PLY) return drawScore[b.sideToMove];

  // Step 2.
  const PvProbe probe = probePvScout(b, beta, depth);
  if (probe.ends) return probe.score;
  Move hashMove = probe.hashMove, second = 0;

  // Step 3.
  if (int score; pvTablebaseScore(b, depth, score)) return score;
  if (isStopRequested(b)) return 0;

  // Step 4.
  b.checkState[b.gamePly] &= ~SINGULAR_MARK;
  const bool inCheck = isInCheck(b);
  const int eval = nodeStaticEval(b);
  const Move previous = previousMove(b);

  // Step 5: internal iterative deepening.
  if (probe.deepest < depth - (hashMove ? 10 : 2)) {
    if (depth >= 12) {
      const int s1 = searchPvNormal(b, beta - 1, beta + 500, depth - 8, parentEval, 0);
      if (isStopRequested(b)) return 0;
      const Move first = pvRowMove(b);
      if (s1 >= beta) {
        searchPvScoutNormal(b, beta, depth - 4, parentEval, scoutFlag);
        if (isStopRequested(b)) return 0;
        const Move confirmed = pvRowMove(b);
        if (confirmed && confirmed != first) {
          hashMove = confirmed;
          second = first;
        } else {
          hashMove = first;
          second = 0;
        }
      } else {
        hashMove = first;
      }
    } else {
      if (depth >= 4) searchPvScoutNormal(b, beta, depth - 2, parentEval, scoutFlag);
      else quiescePvOfCheckState(b, beta - 1, beta);
      if (isStopRequested(b)) return 0;
      hashMove = pvRowMove(b);
    }
  }

  // Step 6.
  int extension = prepareMoveList(b, inCheck, hashMove, eval + 100 < beta);

  // Step 7: singular test of the hash move at the zero window.
  if (depth >= SINGULAR_DEPTH && hashMove && extension < 2 && isMovePlausible(b, hashMove) &&
      makeMove(b, hashMove, -FULL_WINDOW, FULL_WINDOW)) {
    const bool recapture = isRecapture(b, hashMove, previous, parentEval, eval);
    if (!hashMoveExtension(b, hashMove, recapture, inCheck, extension)) {
      const int s = -searchZeroWindowOfCheckState(b, 1 - beta, depth - 12, 0, NODE_SINGULAR_TEST | NODE_ALLOW_NULL, 2);
      unmakeMove(b);
      if (isStopRequested(b)) return 0;
      if (s >= beta) {
        const uint32_t listBegin = b.listStart[ply], listEnd = b.listStart[ply + 1];
        if (inCheck) b.listStart[ply] = listEnd;
        const int r = searchZeroWindowOfCheckState(b, beta - 16, depth - 10, hashMove,
                                                   NODE_SINGULAR_TEST | NODE_ALLOW_NULL, 2);
        if (inCheck) {
          b.listStart[ply] = listBegin;
          b.listStart[ply + 1] = listEnd;
        }
        if (isStopRequested(b)) return 0;
        if (r < beta - 16) extension = 2;
        if (!second) second = pvRowMove(b);
      }
    }
  }

  // Step 8.
  setUpPicker(b, inCheck, hashMove, second, depth, eval + 100 < beta);
  const PickerState& picker = b.picker[ply];
  int best = NO_SCORE;
  Move bestMove = 0;
  bool split = false;

  // Step 9: the moves.
  while (Move m = pickNextMoveNormal(b)) {
    if (beta >= 1 && undoesOwnLastMove(b, m)) {
      best = std::max(best, 0);
      continue;
    }
    if (!makeMove(b, m, -FULL_WINDOW, FULL_WINDOW)) continue;
    const bool recapture = isRecapture(b, m, previous, parentEval, eval);
    const int c = std::max(extendedDepth(b, m, hashMove, recapture, inCheck, depth), depth - 2 + extension);
    extension = 0;

    int s;
    if (c < 2) {
      s = isInCheck(b) ? -quiescePvInCheckNormal(b, -beta, 1 - beta, 4) : -quiescePvNormal(b, -beta, 1 - beta, 4);
    } else if (m != picker.hashMove) {
      s = -searchZeroWindowChild(b, 1 - beta, c, depth);
      if (!isStopRequested(b) && depth > 9 && s >= beta) s = -searchPvScoutNormal(b, 1 - beta, c, eval, childScoutFlag);
    } else {
      s = -searchPvScoutNormal(b, 1 - beta, c, eval, childScoutFlag);
    }
    unmakeMove(b);
    if (isStopRequested(b)) return 0;

    if (depth >= SECOND_LOOK_DEPTH) {
      TtEntry* bucket = ttBucket(b.hashKey);
      for (int i = 0; i < TT_BUCKET_SIZE; i++) {
        TtWords w;
        if (!lockTtEntryIfMatches(bucket[i], b.hashKey, w)) continue;
        const int score = ttEntryScore(w.word0);
        const bool bound = (isLowerOnly(w.word0) && score >= beta) || (isUpperOnly(w.word0) && score < beta);
        const bool settles = ttEntryDepth(w.word0) >= depth &&
                             ((w.word0 & TT_EXACT) == TT_EXACT || (bound && (w.word1 & TT_PV_GRADE)));
        unlockTtEntry(bucket[i]);
        if (settles) return score;
      }
    }

    if (s > best) {
      best = s;
      if (s >= beta) {
        setPvRow(b, m);
        bestMove = m;
        break;
      }
    }
    if (!isCaptureOrPromotion(m)) penaliseHistory(b, m, picker.historySelect, depth);

    if (depth >= minSplitDepth && helpersLooking.load(std::memory_order_relaxed) != 0) {
      fillPvSplitWords(b, SPLIT_KIND_PV_SCOUT, depth, beta - 1, beta, uint32_t(scoutFlag), best, eval, parentEval,
                       previous);
      if (trySplit(b)) {
        split = true;
        break;
      }
    }
  }

  if (split) {
    pollAfterSplit(b);
    if (isStopRequested(b)) return 0;
    if (b.splitFlags & SPLIT_CUTOFF) return b.splitBestScore;
    if (b.splitBestScore > best) {
      best = b.splitBestScore;
      if (best >= beta) bestMove = b.splitBestMove;
    }
  }

  // Step 10.
  if (best == NO_SCORE) return inCheck ? ply - MATE_SCORE : drawScore[b.sideToMove];
  if (best < beta) {
    const int stored = ttStoredUpperBound(best);
    if (stored != TT_NO_STORE) storeTtUpperNormal(b, depth, 0, stored);
    return best;
  }
  rewardBestMove(b, bestMove, depth);
  const int stored = ttStoredLowerBound(best);
  if (stored != TT_NO_STORE) storeTtLowerPvNormal(b, depth, bestMove, stored);
  return best;
}
