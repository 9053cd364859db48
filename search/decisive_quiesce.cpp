// Quiescence searches of the decisive search: captures that do not lose
// material, and while the budget of check plies lasts, quiet checks; a side
// in check tries every evasion. Check plies fall by one after a move that
// passes the exchange test and by four after one that does not, so unsound
// sacrifices die out quickly while forcing lines are followed to the mate.
#include "search/decisive_nodes.h"

#include <cstdint>

#include "board/captures.h"
#include "board/checks.h"
#include "board/evasions.h"
#include "board/makemove.h"
#include "eval/evaluate.h"
#include "eval/recognizers.h"
#include "frontend/settings.h"
#include "search/decisive_nodecommon.h"
#include "search/movepick_decisive.h"
#include "search/see.h"

using namespace decisive;

namespace {

constexpr int FULL_WINDOW = MATE_SCORE;
constexpr int QS_STORE_DEPTH = ONE_PLY;     // the depth of every quiescence entry, and what its probe needs
constexpr int PAWN_CAPTURE_DELTA = 210;     // below alpha by more, no pawn capture can help
constexpr int ALL_UNDER_PROMOTIONS = 1;
// Check plies a child costs: a move that passes the exchange test, one that does not.
constexpr int SAFE_MOVE_COST = 1;
constexpr int UNSAFE_MOVE_COST = 4;
// An unsafe capture is tried while more check plies than this are left; an
// unsafe quiet check while more than UNSAFE_CHECK_PLIES.
constexpr int UNSAFE_CAPTURE_PLIES = 1;
constexpr int UNSAFE_CHECK_PLIES = 4;

// Where a node stands: its window as raised so far, its best score and the
// capture or check that reached beta.
struct Window {
  int alpha;
  int beta;
  int best;
  Move cutoff = 0;
};

// The entry steps both quiescence searches share after their draws: the
// selective depth (a statistic every thread raises without a lock; a lost
// update only lowers the reported figure) and the ply limit.
bool reachesPlyLimit(const SearchBlock& b) {
  if (b.ply >= selDepthDecisive.load(std::memory_order_relaxed) / ONE_PLY)
    selDepthDecisive.store(ONE_PLY * b.ply, std::memory_order_relaxed);
  return b.ply >= MAX_PLY;
}

// Searches the move (made by the caller and taken back here) with the
// child's budget and takes its score. True when it reaches beta.
bool searchesToCutoff(SearchBlock& b, Window& w, Move m, int childPlies) {
  const int s = -quiesceChild(b, -w.beta, -w.alpha, childPlies);
  unmakeMove(b);
  if (s <= w.best) return false;
  w.best = s;
  if (s <= w.alpha) return false;
  if (s >= w.beta) {
    w.cutoff = m;
    return true;
  }
  w.alpha = s;
  return false;
}

// The quiet checks of the node (and the captures of the excluded men that
// give check), listed behind its captures, each once: a move the capture list
// already held, or that the check generator lists twice, is left out. Returns
// the index of the first check.
uint32_t generateChecksBehindCaptures(SearchBlock& b, Bitboard targets) {
  const int ply = b.ply;
  const uint32_t capturesStart = b.listStart[ply], checksStart = b.listStart[ply + 1];
  b.listStart[ply] = checksStart;
  generateChecks(b, targets, 0, 0);
  b.listStart[ply] = capturesStart;
  uint32_t end = checksStart;
  for (uint32_t i = checksStart; i < b.listStart[ply + 1]; i++) {
    const Move m = b.moveStack[i].move;
    bool listed = false;
    for (uint32_t j = (m & MOVE_CAPTURE) ? capturesStart : checksStart; j < end && !listed; j++)
      listed = b.moveStack[j].move == m;
    if (!listed) b.moveStack[end++].move = m;
  }
  b.listStart[ply + 1] = end;
  return checksStart;
}

}  // namespace

int quiesceDecisive(SearchBlock& b, int alpha, int beta, int checkPlies) {
  const int ply = b.ply;
  if (pollDecisive(b)) return 0;
  b.pvLength[ply] = ply;
  switch (drawOnEntry(b)) {
    case EntryDraw::FIFTY_MOVES: return 0;
    case EntryDraw::REPETITION: b.nodeCount++; return 0;
    case EntryDraw::NONE: break;
  }
  b.nodeCount++;
  if (int score; mateDistanceCloses(b, false, alpha, beta, score)) return score;
  if (isRecognizedDraw(b)) return 0;
  if (reachesPlyLimit(b)) return 0;

  // Bounds of quiescence depth or deeper settle the node: a lower bound at or
  // above beta, an upper bound below beta. Inside a full window the caller
  // takes the returned bound as the exact score. That is harmless for every
  // upper bound but one that says the side mates: such a bound may be a zero
  // window's fail-soft result, a mate in 2 where the truth is a mate in 4,
  // and as the score it would announce a mate shorter than exists. Inside the
  // window it settles nothing. Any other upper bound taken as the score can
  // make a mate only longer (a mated bound) or hide one, never shorten it.
  // The move is not used.
  const Probe p = probe(b, true);
  if (p.hit && p.lowerDepth >= QS_STORE_DEPTH && p.lower >= beta) return p.lower;
  if (p.hit && p.upperDepth >= QS_STORE_DEPTH && p.upper < beta && (p.upper <= alpha || p.upper <= MATE_BOUND))
    return p.upper;

  // Stand pat: the side may decline every capture. The window allows a lazy evaluation.
  const int eval = evaluate(b, alpha, beta);
  if (eval > alpha) {
    if (eval >= beta) return eval;
    alpha = eval;
  }
  Window w = {alpha, beta, eval};

  // Captures that keep the material, best victim first; far below alpha
  // the pawns are not worth taking, and the node claims what they could bring.
  Bitboard targets = b.occupiedBy[b.otherSide];
  Bitboard pawnsLeftOut = 0;
  if (eval + PAWN_CAPTURE_DELTA < w.alpha) {
    pawnsLeftOut = b.pieceBitboards[b.otherSide][PAWN];
    targets &= ~pawnsLeftOut;
    w.best = eval + PAWN_CAPTURE_DELTA;
  }
  generateCaptures(b, targets, ALL_UNDER_PROMOTIONS, analyzing.load(std::memory_order_relaxed));
  bool cutoff = false;
  for (uint32_t i = b.listStart[ply]; i < b.listStart[ply + 1] && !cutoff; i++) {
    // The selected capture takes slot i, so the list stays whole for the checks' test.
    const Move m = b.moveStack[i].move = pickBestMoveDecisive(b, i);
    const bool safe = isSeeSafe(b, m);
    if (!safe && checkPlies <= UNSAFE_CAPTURE_PLIES) continue;
    if (!makeMove(b, m, -FULL_WINDOW, FULL_WINDOW)) continue;
    cutoff = searchesToCutoff(b, w, m, checkPlies - (safe ? SAFE_MOVE_COST : UNSAFE_MOVE_COST));
    if (isStopRequested(b)) return 0;
  }

  // Quiet checks while the budget lasts; a node without budget stores nothing.
  if (!cutoff) {
    if (checkPlies < 0) return w.best;
    const uint32_t first = generateChecksBehindCaptures(b, pawnsLeftOut);
    for (uint32_t i = first; i < b.listStart[ply + 1] && !cutoff; i++) {
      const Move m = b.moveStack[i].move;
      const bool safe = isSeeSafe(b, m);
      if (!safe && checkPlies <= UNSAFE_CHECK_PLIES) continue;
      if (!makeMove(b, m, -FULL_WINDOW, FULL_WINDOW)) continue;
      cutoff = searchesToCutoff(b, w, m, checkPlies - (safe ? SAFE_MOVE_COST : UNSAFE_MOVE_COST));
      if (isStopRequested(b)) return 0;
    }
  }

  if (cutoff) storeTtLowerMoveDecisive(b, QS_STORE_DEPTH, w.cutoff, stored(b, w.best));
  else storeTtUpperDecisive(b, QS_STORE_DEPTH, stored(b, w.best));
  return w.best;
}

int quiesceInCheckDecisive(SearchBlock& b, int alpha, int beta, int checkPlies) {
  const int ply = b.ply;
  b.nodeCount++;
  if (pollDecisive(b)) return 0;
  b.pvLength[ply] = ply;
  if (drawOnEntry(b) == EntryDraw::REPETITION) return 0;
  if (int score; mateDistanceCloses(b, true, alpha, beta, score)) return score;
  if (isRecognizedDraw(b)) return 0;
  if (reachesPlyLimit(b)) return 0;

  // Every evasion. On the hundredth ply without a pawn move or capture a
  // mate still counts: the position is a draw once any evasion is legal.
  generateEvasions(b, ALL_SQUARES);
  const uint32_t first = b.listStart[ply], end = b.listStart[ply + 1];
  if (b.fiftyCounter > FIFTY_MOVE_LIMIT) return 0;
  if (b.fiftyCounter == FIFTY_MOVE_LIMIT) {
    for (uint32_t i = first; i < end; i++) {
      if (!makeMove(b, b.moveStack[i].move, -FULL_WINDOW, FULL_WINDOW)) continue;
      unmakeMove(b);
      return 0;
    }
  }

  // A single evasion costs one check ply; otherwise a quiet child costs four.
  const int cost = end - first == 1 ? SAFE_MOVE_COST : UNSAFE_MOVE_COST;
  orderEvasionsDecisive(b);
  Window w = {alpha, beta, ply - MATE_SCORE};
  for (uint32_t i = first; i < end; i++) {
    if (isStopRequested(b)) return 0;
    const Move m = b.moveStack[i].move;
    if (!makeMove(b, m, -FULL_WINDOW, FULL_WINDOW)) continue;
    if (searchesToCutoff(b, w, m, isInCheck(b) ? checkPlies - SAFE_MOVE_COST : checkPlies - cost)) break;
  }
  if (isStopRequested(b)) return 0;
  return w.best;
}
