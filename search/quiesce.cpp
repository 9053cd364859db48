// Quiescence searches of the normal search: captures, promotions and, for a
// few plies, checks, until the position is quiet. The full-window pair keeps
// exact scores for the principal variation; the zero-window pair evaluates
// lazily close to beta, plays evasions and checks without the own-king test
// and lets an illegal move be refuted by the capture of the king one ply on.
#include "search/nodes.h"

#include <atomic>
#include <cassert>
#include <iterator>

#include "board/captures.h"
#include "board/checks.h"
#include "board/evasions.h"
#include "board/makemove.h"
#include "board/movetest.h"
#include "search/movepick.h"
#include "search/nodecommon.h"
#include "search/search.h"
#include "search/see.h"
#include "search/tt.h"

namespace {

// An in-check node whose evaluation lies this far below the window drops
// pawns, then knights and bishops, from the evasions that capture.
constexpr int EVASION_PAWN_DELTA = 225;
constexpr int EVASION_MINOR_DELTA = 775;
// The zero-window nodes evaluate their children in full within beta -/+
// this, lazily outside.
constexpr int QS_EVAL_WINDOW = 20;
// A quiet check or evasion that undoes the side's last move is skipped while
// beta is at least this: the repetition it heads for scores 0.
constexpr int REVERSAL_BETA_LIMIT = -11;
constexpr uint32_t HASH_MOVE_MARK = 0x40000000;   // lifts the hash move above every capture
constexpr int QS_DEPTH = 1;                       // depth of every quiescence table entry
// In the zero-window node an upper bound from a quiescence entry cuts only
// while the node has at most this many check plies left; an upper bound
// stored by a deeper search always cuts.
constexpr int QS_UPPER_BOUND_MAX_CHECK_PLIES = 4;
// Each capture worth trying, and each quiet check, raises the bound the node
// is sure to reach by this much before it is searched.
constexpr int CAPTURE_BOUND_STEP = 2;
constexpr int CHECK_BOUND_STEP = 1;

// Sort keys of the zero-window evasions (the squares are added): captures by
// [side to move][mover][victim] (victim NO_PIECE: en passant), quiet moves
// by the mover, king steps first.
constexpr uint32_t qsEvasionPieceKey[8] = {0x50000, 0x40000, 0x30000, 0x20000, 0x10000, 0x60000, 0, 0};

constexpr uint32_t qsEvasionCaptureKey[2][8][8] = {
    {
        {0x3D1000, 0x5D1000, 0x7D1000, 0x9D1000, 0xBD1000, 0xDD1000, 0x3D1000, 0},
        {0x3C0000, 0x5C0000, 0x7C0000, 0x9C0000, 0xBC0000, 0xDC0000, 0, 0},
        {0x3B0000, 0x5B0000, 0x7B0000, 0x9B0000, 0xBB0000, 0xDB0000, 0, 0},
        {0x3A0000, 0x5A0000, 0x7A0000, 0x9A0000, 0xBA0000, 0xDA0000, 0, 0},
        {0x390000, 0x590000, 0x790000, 0x990000, 0xB90000, 0xD90000, 0, 0},
        {0x321000, 0x4A1000, 0x621000, 0x7A1000, 0x921000, 0xAA1000, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0},
    },
    {
        {0x301000, 0x501000, 0x701000, 0x901000, 0xB01000, 0xD01000, 0x301000, 0},
        {0x2F0000, 0x4F0000, 0x6F0000, 0x8F0000, 0xAF0000, 0xCF0000, 0, 0},
        {0x2E0000, 0x4E0000, 0x6E0000, 0x8E0000, 0xAE0000, 0xCE0000, 0, 0},
        {0x2D0000, 0x4D0000, 0x6D0000, 0x8D0000, 0xAD0000, 0xCD0000, 0, 0},
        {0x2C0000, 0x4C0000, 0x6C0000, 0x8C0000, 0xAC0000, 0xCC0000, 0, 0},
        {0x291000, 0x411000, 0x591000, 0x711000, 0x891000, 0xA11000, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0},
    },
};

int typeOn(const SearchBlock& b, int square) { return typeOfWord(b.board[square]); }

// Entry steps of every quiescence node: true when it ends with 0 (stopped,
// a repeated position, or the ply limit). A repetition scores 0 here, never
// the contempt draw score.
bool endsOnEntry(SearchBlock& b) {
  b.pvLength[b.ply] = b.ply;
  if (isStopRequested(b)) return true;
  if (b.fiftyCounter >= REPETITION_MIN_PLIES && countRepetitions(b) > 0) return true;
  if (countNodeAndPoll(b)) return true;
  // A statistic every thread raises without a lock; a lost update only
  // lowers the reported selective depth.
  if (b.ply >= selDepth.load(std::memory_order_relaxed) / ONE_PLY)
    selDepth.store(ONE_PLY * b.ply, std::memory_order_relaxed);
  // Whatever the selective depth says, no node searches beyond the ply rows.
  return b.ply >= MAX_PLY;
}

// Table probe: true with the stored score when an entry settles the node
// (exact inside the window, a lower bound at or above beta, an upper bound at
// or below alpha). An upper bound no deeper than a quiescence entry cuts only
// when shallowUpperCuts. hashMove gets the move field (from | to << 6, 0 when
// empty) of the last matching entry that did not cut.
bool probeQuiescence(SearchBlock& b, int alpha, int beta, bool shallowUpperCuts, uint32_t& hashMove, int& score) {
  TtEntry* bucket = ttBucket(b.hashKey);
  for (int i = 0; i < TT_BUCKET_SIZE; i++) {
    TtWords words;
    if (!lockTtEntryIfMatches(bucket[i], b.hashKey, words)) continue;
    unlockTtEntry(bucket[i]);
    const int stored = ttEntryScore(words.word0);
    const uint32_t bounds = words.word0 & TT_EXACT;
    if ((bounds == TT_EXACT && stored > alpha && stored < beta) ||
        ((bounds & TT_LOWER_BOUND) && stored >= beta) ||
        ((bounds & TT_UPPER_BOUND) && stored <= alpha && (shallowUpperCuts || ttEntryDepth(words.word0) > QS_DEPTH))) {
      score = stored;
      return true;
    }
    hashMove = ttEntryMove(words.word0);
  }
  return false;
}

// The enemy men worth capturing when the stand-pat score plus a class's
// delta margin cannot reach bound: pawns, then knights and bishops, then
// rooks drop out. The queen and the king always stay.
Bitboard captureTargets(const SearchBlock& b, int standPat, int bound) {
  const Bitboard* enemy = b.pieceBitboards[b.otherSide];
  Bitboard targets = b.occupiedBy[b.otherSide];
  if (standPat + deltaMarginPawn < bound) {
    targets &= ~enemy[PAWN];
    if (standPat + deltaMarginMinor < bound) {
      targets &= ~(enemy[KNIGHT] | enemy[BISHOP]);
      if (standPat + deltaMarginRook < bound) targets &= ~enemy[ROOK];
    }
  }
  return targets;
}

// The men an in-check node below its bound still takes: the enemy men, less
// the pawns when start + 225 cannot reach the bound, and less the knights
// and bishops too when start + 775 cannot. best becomes the start value, or
// start + 225 once the pawns are left out.
Bitboard capturingEvasionTargets(const SearchBlock& b, int start, int bound, int& best) {
  const Bitboard* enemy = b.pieceBitboards[b.otherSide];
  Bitboard targets = b.occupiedBy[b.otherSide];
  best = start;
  if (start + EVASION_PAWN_DELTA < bound) {
    best = start + EVASION_PAWN_DELTA;
    targets &= ~enemy[PAWN];
    if (start + EVASION_MINOR_DELTA < bound) targets &= ~(enemy[KNIGHT] | enemy[BISHOP]);
  }
  return targets;
}

// The capture to try at list position i: the hash move is marked when it
// stands there, then the best of the rest is selected (score, then the
// picker's tie key), the entry it displaces taking its slot. Slot i itself
// is not rewritten.
Move selectCapture(SearchBlock& b, uint32_t i, uint32_t end, uint32_t hashMove, bool& isHashMove) {
  MoveEntry* list = b.moveStack;
  isHashMove = (list[i].move & 0xfff) == hashMove;
  if (isHashMove) list[i].score |= HASH_MOVE_MARK;
  MoveEntry best = list[i];
  for (uint32_t j = i + 1; j < end; j++) {
    if (list[j].score > best.score ||
        (list[j].score == best.score && captureTieKey(list[j].move) > captureTieKey(best.move))) {
      const MoveEntry displaced = best;
      best = list[j];
      list[j] = displaced;
    }
  }
  return best.move;
}

// Orders the zero-window evasion list by key, highest first, keeping the
// generated order among equal keys.
void sortQsEvasions(SearchBlock& b) {
  const uint32_t first = b.listStart[b.ply], end = b.listStart[b.ply + 1];
  const int side = b.sideToMove;
  for (uint32_t i = first; i < end; i++) {
    MoveEntry& entry = b.moveStack[i];
    const Move m = entry.move;
    const int mover = typeOn(b, moveFrom(m));
    const bool underPromotion = (m & MOVE_PROMOTION) && movePromotion(m) != QUEEN;
    uint32_t key = uint32_t(moveFrom(m)) << 6 | uint32_t(moveTo(m));
    if (!underPromotion)
      key += (m & MOVE_CAPTURE) ? qsEvasionCaptureKey[side][mover][typeOn(b, moveTo(m))] : qsEvasionPieceKey[mover];
    entry.score = key;
  }
  for (uint32_t i = first + 1; i < end; i++) {
    const MoveEntry entry = b.moveStack[i];
    uint32_t j = i;
    for (; j > first && b.moveStack[j - 1].score < entry.score; j--) b.moveStack[j] = b.moveStack[j - 1];
    b.moveStack[j] = entry;
  }
}

// Where a full-window node stands: its window as raised so far, its best
// score and the move that raised alpha.
struct PvBounds {
  int alpha;
  int beta;
  int best;
  Move bestMove;
};

// A score the node is sure to reach (the stand pat or the bound of its
// captures and checks): true when it reaches beta.
bool boundReachesBeta(PvBounds& w, int bound) {
  if (bound > w.best) {
    w.best = bound;
    if (bound > w.alpha) {
      if (bound >= w.beta) return true;
      w.alpha = bound;
    }
  }
  return false;
}

// Takes the score of a move just searched and taken back: true when the node
// ends, with result 0 after a stop or the score of a fail high (stored).
bool endsAfterPvMove(SearchBlock& b, PvBounds& w, Move m, int s, int& result) {
  if (isStopRequested(b)) {
    result = 0;
    return true;
  }
  if (s > w.best) {
    w.best = s;
    if (s > w.alpha) {
      if (s >= w.beta) {
        storeFailHighNormal(b, QS_DEPTH, m, s);
        result = s;
        return true;
      }
      w.alpha = s;
      w.bestMove = m;
    }
  }
  return false;
}

// The same two for the zero window (beta - 1, beta).
bool boundReachesBeta(int& best, int beta, int bound) {
  if (bound > best) {
    if (bound >= beta) return true;
    best = bound;
  }
  return false;
}

bool endsAfterZeroWindowMove(SearchBlock& b, int& best, int beta, Move m, int s, int& result) {
  if (isStopRequested(b)) {
    result = 0;
    return true;
  }
  if (s > best) {
    if (s >= beta) {
      storeFailHighNormal(b, QS_DEPTH, m, s);
      result = s;
      return true;
    }
    best = s;
  }
  return false;
}

// End of a full-window node: exact when a move raised alpha, else an upper bound.
void storePvResult(const SearchBlock& b, int best, Move bestMove) {
  if (bestMove) {
    storeTtExactResult(b, QS_DEPTH, bestMove, best);
    return;
  }
  const int stored = ttStoredUpperBound(best);
  if (stored != TT_NO_STORE) storeTtUpperNormal(b, QS_DEPTH, 0, stored);
}

// The full-window child of a move just made, by its check state.
int searchPvChild(SearchBlock& b, int alpha, int beta, int checkPlies) {
  return isInCheck(b) ? -quiescePvInCheckNormal(b, -beta, -alpha, checkPlies)
                      : -quiescePvNormal(b, -beta, -alpha, checkPlies);
}

}  // namespace

int quiescePvNormal(SearchBlock& b, int alpha, int beta, int checkPlies) {
  assert(checkPlies <= int(std::size(checkMargin)));
  if (endsOnEntry(b)) return 0;
  uint32_t hashMove = 0;
  int score;
  if (probeQuiescence(b, alpha, beta, true, hashMove, score)) return score;

  // Stand pat.
  const int eval = nodeStaticEval(b);
  const int standPat = eval + tempoMargin;
  if (standPat > alpha) {
    if (standPat >= beta) return standPat;
    alpha = standPat;
  }
  const Bitboard targets = captureTargets(b, standPat, alpha);
  PvBounds w = {alpha, beta, standPat + deltaMarginPawn < alpha ? standPat + deltaMarginPawn : standPat, 0};

  // Captures and promotions. Each one worth trying raises the bound before
  // it is searched; the first two that lose material are kept for the check
  // generator, which plays them when they uncover a check.
  generateCaptures(b, targets, 0, 0);
  const uint32_t end = b.listStart[b.ply + 1];
  Move deferred[2] = {0, 0};
  int count = 0, result;
  for (uint32_t i = b.listStart[b.ply]; i < end; i++) {
    if (isStopRequested(b)) return 0;
    bool isHashMove;
    const Move m = selectCapture(b, i, end, hashMove, isHashMove);
    if (!isSeeSafe(b, m)) {
      if (!deferred[0]) deferred[0] = m;
      else if (!deferred[1]) deferred[1] = m;
      continue;
    }
    count++;
    if (boundReachesBeta(w, standPat + CAPTURE_BOUND_STEP * count)) return w.best;
    if (!makeMove(b, m, -MATE_SCORE, MATE_SCORE)) continue;
    const int s = searchPvChild(b, w.alpha, w.beta, checkPlies - 1);
    unmakeMove(b);
    if (endsAfterPvMove(b, w, m, s, result)) return result;
  }

  // Quiet checks, and captures of the men the delta margins left out when
  // they give check.
  if (checkPlies >= 1 && eval + checkMargin[checkPlies - 1] >= w.alpha) {
    generateChecks(b, b.occupiedBy[b.otherSide] ^ targets, deferred[0], deferred[1]);
    const uint32_t first = b.listStart[b.ply], last = b.listStart[b.ply + 1];
    if (boundReachesBeta(w, standPat + CAPTURE_BOUND_STEP * count + CHECK_BOUND_STEP * int(last - first)))
      return w.best;
    for (uint32_t i = first; i < last; i++) {
      if (isStopRequested(b)) return 0;
      const Move m = b.moveStack[i].move;
      if (!makeMove(b, m, -MATE_SCORE, MATE_SCORE)) continue;
      const int s = searchPvChild(b, w.alpha, w.beta, checkPlies - 1);
      unmakeMove(b);
      if (endsAfterPvMove(b, w, m, s, result)) return result;
    }
  }

  if (isStopRequested(b)) return 0;
  storePvResult(b, w.best, w.bestMove);
  return w.best;
}

int quiescePvInCheckNormal(SearchBlock& b, int alpha, int beta, int checkPlies) {
  if (endsOnEntry(b)) return 0;
  uint32_t unusedHashMove = 0;
  int score;
  if (probeQuiescence(b, alpha, beta, true, unusedHashMove, score)) return score;

  // Far below alpha only captures that can still reach it are generated: of
  // the checker, or by the king.
  const int start = nodeStaticEval(b) + evasionMargin;
  int best = b.ply - MATE_SCORE;
  generateEvasions(b, start >= alpha ? ALL_SQUARES : capturingEvasionTargets(b, start, alpha, best));
  const uint32_t first = b.listStart[b.ply], last = b.listStart[b.ply + 1];
  // A forced reply does not use up a check ply.
  int childPlies = checkPlies;
  if (last - first >= 2) {
    sortEvasionsByCapture(b);
    childPlies--;
  }

  PvBounds w = {alpha, beta, best, 0};
  int result;
  for (uint32_t i = first; i < last; i++) {
    if (isStopRequested(b)) return 0;
    const Move m = b.moveStack[i].move;
    if (!makeMove(b, m, -MATE_SCORE, MATE_SCORE)) continue;
    const int s = searchPvChild(b, w.alpha, w.beta, childPlies);
    unmakeMove(b);
    if (endsAfterPvMove(b, w, m, s, result)) return result;
  }
  if (isStopRequested(b)) return 0;
  storePvResult(b, w.best, w.bestMove);
  return w.best;
}

int quiesceZeroWindowNormal(SearchBlock& b, int beta, int checkPlies) {
  assert(checkPlies <= int(std::size(checkMargin)));
  if (endsOnEntry(b)) return 0;
  uint32_t hashMove = 0;
  int score;
  if (probeQuiescence(b, beta - 1, beta, checkPlies <= QS_UPPER_BOUND_MAX_CHECK_PLIES, hashMove, score)) return score;

  const int eval = nodeStaticEval(b);
  const int standPat = eval + tempoMargin;
  if (standPat >= beta) return standPat;
  const Bitboard targets = captureTargets(b, standPat, beta);
  const Bitboard ownAttacks = b.attackMaps[b.ply][b.sideToMove];
  int best = standPat;
  if (standPat + deltaMarginPawn < beta && (ownAttacks & b.pieceBitboards[b.otherSide][PAWN]))
    best = standPat + deltaMarginPawn;

  generateCaptures(b, targets, 0, 0);
  const uint32_t end = b.listStart[b.ply + 1];
  int count = 0, result;
  for (uint32_t i = b.listStart[b.ply]; i < end; i++) {
    if (isStopRequested(b)) return 0;
    bool isHashMove;
    const Move m = selectCapture(b, i, end, hashMove, isHashMove);
    // The move before this node left its own king in check.
    if (typeOn(b, moveTo(m)) == KING) return MATE_SCORE;
    if (!isHashMove && !givesDiscoveredCheck(b, m) && !isSeeSafe(b, m)) continue;
    count++;
    const int bound = standPat + CAPTURE_BOUND_STEP * count;
    if (boundReachesBeta(best, beta, bound)) return bound;
    if (!makeMove(b, m, beta - QS_EVAL_WINDOW, beta + QS_EVAL_WINDOW)) continue;
    const int s = isInCheck(b) ? -quiesceZeroWindowInCheckNormal(b, 1 - beta, checkPlies - 1, 0)
                               : -quiesceZeroWindowNormal(b, 1 - beta, checkPlies - 1);
    unmakeMove(b);
    if (endsAfterZeroWindowMove(b, best, beta, m, s, result)) return result;
  }

  // Forcing checks, made without the own-king test: an illegal one is
  // refuted by the capture of the king in the child.
  if (checkPlies >= 1 && eval + checkMargin[checkPlies - 1] >= beta) {
    generateForcingChecks(b, b.occupiedBy[b.otherSide] ^ targets, ownAttacks);
    const uint32_t first = b.listStart[b.ply], last = b.listStart[b.ply + 1];
    const int bound = standPat + CAPTURE_BOUND_STEP * count + CHECK_BOUND_STEP * int(last - first);
    if (boundReachesBeta(best, beta, bound)) return bound;
    for (uint32_t i = first; i < last; i++) {
      if (isStopRequested(b)) return 0;
      const Move m = b.moveStack[i].move;
      if (beta >= REVERSAL_BETA_LIMIT && undoesOwnLastMove(b, m)) continue;
      if (!makeLegalMove(b, m, beta - QS_EVAL_WINDOW, beta + QS_EVAL_WINDOW)) continue;
      // The generator lists checks only; the test keeps the evasion
      // generators from ever seeing a side that is not in check.
      const int s = isInCheck(b) ? -quiesceZeroWindowInCheckNormal(b, 1 - beta, checkPlies - 1, ownAttacks)
                                 : -quiesceZeroWindowNormal(b, 1 - beta, checkPlies - 1);
      unmakeMove(b);
      if (endsAfterZeroWindowMove(b, best, beta, m, s, result)) return result;
    }
  }

  if (isStopRequested(b)) return 0;
  storeFailLowNormal(b, QS_DEPTH, hashMove, best);
  return best;
}

int quiesceZeroWindowInCheckNormal(SearchBlock& b, int beta, int checkPlies, uint64_t afterCheck) {
  if (endsOnEntry(b)) return 0;
  uint32_t unusedHashMove = 0;
  int score;
  if (probeQuiescence(b, beta - 1, beta, true, unusedHashMove, score)) return score;

  // Start value and evasions. Below beta only evasions that capture are
  // tried (all captures after a check; after a capture, fewer the further
  // below beta), and the start value stands for the quiet ones.
  const int start = nodeStaticEval(b) + evasionMargin;
  int best;
  if (!afterCheck) {
    best = -MATE_SCORE;
    generateQsEvasions(b, start >= beta ? ALL_SQUARES : capturingEvasionTargets(b, start, beta, best));
  } else if (start < beta) {
    best = start;
    generateQsEvasionsAfterCheck(b, b.occupiedBy[b.otherSide]);
  } else {
    best = -MATE_SCORE;
    generateQsEvasionsAfterCheck(b, ALL_SQUARES);
  }
  const uint32_t first = b.listStart[b.ply], last = b.listStart[b.ply + 1];
  int childPlies = checkPlies;
  if (last - first >= 2) {
    sortQsEvasions(b);
    childPlies--;
  }

  int result;
  bool skipped = false;
  for (uint32_t i = first; i < last; i++) {
    if (isStopRequested(b)) return 0;
    const Move m = b.moveStack[i].move;
    // The move before this node left its own king in check.
    if (typeOn(b, moveTo(m)) == KING) return MATE_SCORE;
    if ((beta >= REVERSAL_BETA_LIMIT && undoesOwnLastMove(b, m)) ||
        (!(m & MOVE_CAPTURE) && typeOn(b, moveFrom(m)) != KING && !isSeeSafe(b, m))) {
      skipped = true;
      continue;
    }
    if (!makeLegalMove(b, m, beta - QS_EVAL_WINDOW, beta + QS_EVAL_WINDOW)) continue;
    // The reply is searched as not in check even when the evasion checks.
    b.checkState[b.gamePly] = NOT_IN_CHECK;
    const int s = -quiesceZeroWindowNormal(b, 1 - beta, childPlies);
    unmakeMove(b);
    if (endsAfterZeroWindowMove(b, best, beta, m, s, result)) return result;
  }

  if (isStopRequested(b)) return 0;
  bool storable = true;
  if (skipped) best = failLowAfterUnsearchedMoves(best, beta, storable);
  if (storable) storeFailLowNormal(b, QS_DEPTH, 0, best);
  return best;
}
