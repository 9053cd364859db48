// Zero-window nodes of the decisive search, out of check and in check. They
// settle what they can before generating a move: table bounds (a mate bound
// at any depth), recognised draws and tablebases, a static cut near the
// horizon, a margin cut into quiescence, and a null move of fixed reduction.
// Late moves are pruned by move count near the horizon and reduced elsewhere.
#include "search/decisive_nodes.h"

#include <algorithm>
#include <cstdint>

#include "board/evasions.h"
#include "board/makemove.h"
#include "board/movetest.h"
#include "eval/evaluate.h"
#include "search/decisive_nodecommon.h"
#include "search/decisive_zerowindow_private.h"
#include "search/movepick_decisive.h"

using namespace decisive;
using namespace decisivezw;

namespace {

constexpr int FULL_WINDOW = MATE_SCORE;
// Static cut: up to this depth, a static score this far above beta ends the node.
constexpr int STATIC_CUT_MAX_DEPTH = 3;
constexpr int STATIC_CUT_MARGIN = 80;
// Margin cut: up to this depth a static score that even with the depth's
// margin stays below beta asks quiescence (with depth / 2 + 1 plies of quiet
// checks, none deep below a PV move), and trusts it up to the shallow depths.
constexpr int MARGIN_CUT_MAX_DEPTH = 5 * ONE_PLY;
constexpr int MARGIN_CUT_TRUSTED_DEPTH = 5;
constexpr int MARGIN_CUT_TRUSTED_DEPTH_CUT_NODE = 3;
// Null move: a reduction of four plies.
constexpr int NULL_REDUCTION = 4 * ONE_PLY;
// Internal iterative deepening: from this depth, when the table has no move
// and no upper bound within IID_UPPER_GAP of the depth; below the deep depth
// only when the node stands at or above beta.
constexpr int IID_MIN_DEPTH = 4 * ONE_PLY;
constexpr int IID_DEEP_DEPTH = 6 * ONE_PLY;
constexpr int IID_UPPER_GAP = 2 * ONE_PLY;
constexpr int IID_REDUCTION = 2 * ONE_PLY;
// Null move only with a piece that keeps zugzwang away: two minors, a rook or a queen.
bool mayTryNullMove(const SearchBlock& b) {
  const int32_t* count = b.pieceCount[b.sideToMove];
  return count[ROOK] + count[QUEEN] > 0 || count[KNIGHT] + count[BISHOP] >= 2;
}

// A table entry that settles a zero-window node: a lower bound at or above
// beta, or an upper bound below it, of at least the node's depth (a mate
// bound's depth byte is above every depth).
bool probeSettles(const Probe& p, int beta, int depth, int& score) {
  if (!p.hit) return false;
  if (depth <= p.lowerDepth && p.lower >= beta) {
    score = p.lower;
    return true;
  }
  if (depth <= p.upperDepth && p.upper < beta) {
    score = p.upper;
    return true;
  }
  return false;
}

// The margin cut: true with the node's score when the quiescence confirms it
// (stopped: 0).
bool marginCutSettles(SearchBlock& b, int beta, int depth, uint32_t flags, int eval, int& score) {
  if (depth > MARGIN_CUT_MAX_DEPTH) return false;
  const int margin = eval + decisiveState.margins[(depth / ONE_PLY) & 7];
  if (margin >= beta) return false;
  const int checkPlies = (flags & DNODE_CUT) ? 0 : depth / ONE_PLY + 1;
  const int q = quiesceDecisive(b, beta - 1, beta, checkPlies);
  if (isStopRequested(b)) {
    score = 0;
    return true;
  }
  const int trusted = (flags & DNODE_CUT) ? MARGIN_CUT_TRUSTED_DEPTH_CUT_NODE : MARGIN_CUT_TRUSTED_DEPTH;
  if (q >= beta && depth > trusted) return false;
  score = std::max(q, margin);
  return true;
}

// The null move: true with the node's score when it fails high (stopped: 0).
bool nullMoveSettles(SearchBlock& b, int beta, int depth, uint32_t flags, int eval, int& score) {
  if (eval < beta || !mayTryNullMove(b) || !makeNullMoveDecisive(b, eval)) return false;
  const int d = depth - NULL_REDUCTION;
  const int s = d / ONE_PLY >= 1 ? -searchZeroWindowDecisive(b, 1 - beta, d, (~flags & DNODE_CUT) | DNODE_IID)
                                 : -quiesceDecisive(b, -beta, 1 - beta, 0);
  unmakeMove(b);
  if (isStopRequested(b)) {
    score = 0;
    return true;
  }
  if (s < beta) return false;
  storeTtLowerDecisive(b, depth, stored(b, s));
  score = s;
  return true;
}

// A fail high with its move, or a fail low.
void storeResult(const SearchBlock& b, int depth, int best, Move bestMove) {
  if (bestMove) storeTtLowerMoveDecisive(b, depth, bestMove, stored(b, best));
  else storeTtUpperDecisive(b, depth, stored(b, best));
}

// What a zero-window node's offer to split came to: no split (the node goes
// on with its next move), a split that searched every remaining move (the
// node's best score and move took its result), or a block stopped meanwhile.
enum class SplitOutcome { NONE, SEARCHED, STOPPED };

// After a move that did not fail high: the node shares its remaining moves
// at (beta - 1, beta) when it may split, setWords filling its kind's split
// words first.
template <typename SetWords>
SplitOutcome offerSplit(SearchBlock& b, int kind, int depth, int beta, uint32_t flags, int& best, Move& bestMove,
                        SetWords setWords) {
  if (!maySplitDecisive(depth)) return SplitOutcome::NONE;
  setWords();
  if (!splitNode(b, kind, depth, beta - 1, beta, flags, best)) return SplitOutcome::NONE;
  return takeSplitResultDecisive(b, beta - 1, best, bestMove) ? SplitOutcome::STOPPED : SplitOutcome::SEARCHED;
}

}  // namespace

int searchZeroWindowDecisive(SearchBlock& b, int beta, int depth, uint32_t flags) {
  const int ply = b.ply;
  b.pvLength[ply] = ply;
  if (pollDecisive(b)) return 0;

  // Draws on entry (a repetition counts the node), the node count and the
  // mate-distance bounds.
  switch (drawOnEntry(b)) {
    case EntryDraw::FIFTY_MOVES: return 0;
    case EntryDraw::REPETITION: b.nodeCount++; return 0;
    case EntryDraw::NONE: break;
  }
  b.nodeCount++;
  if (int score; mateDistanceSettles(b, false, beta, score)) return score;
  if (ply >= MAX_PLY) return 0;

  // The table: a fail high keeps its move as the node's PV.
  const Probe p = probe(b, true);
  Move hashMove = p.move;
  if (int score; probeSettles(p, beta, depth, score)) {
    if (score >= beta && validateMove(b, hashMove)) {
      completeMoveFlags(b, hashMove);
      b.pv[ply][ply] = hashMove;
      b.pvLength[ply] = ply + 1;
    }
    return score;
  }
  if (int score; endgameSettles(b, depth, 0, score)) return score;

  // Cuts before any move is generated.
  const int eval = evaluate(b, -FULL_WINDOW, FULL_WINDOW);
  if (depth <= STATIC_CUT_MAX_DEPTH && eval - STATIC_CUT_MARGIN >= beta) return eval;
  if (int score; marginCutSettles(b, beta, depth, flags, eval, score)) return score;
  if (int score; nullMoveSettles(b, beta, depth, flags, eval, score)) return score;

  // Internal iterative deepening finds a move to start with.
  if (depth >= IID_MIN_DEPTH && !hashMove && depth > p.upperDepth + IID_UPPER_GAP && (flags & DNODE_IID) &&
      (eval >= beta || depth >= IID_DEEP_DEPTH)) {
    const int s = searchZeroWindowDecisive(b, beta, depth - IID_REDUCTION, flags);
    if (isStopRequested(b)) return 0;
    if (s > beta - 1 && b.pvLength[ply] > ply) hashMove = b.pv[ply][ply] & 0xffffff;
  }

  // The moves.
  const int futility = depth < DECISIVE_FUTILITY_DEPTH ? DECISIVE_FUTILITY_MARGIN[depth / ONE_PLY]
                                                       : DECISIVE_FUTILITY_MARGIN[7];
  const int reductionBase = (flags & DNODE_CUT) ? CUT_NODE_REDUCTION : LATE_REDUCTION;
  PickerState& picker = b.picker[ply];
  picker.stage = DPICK_HASH;
  picker.hashMove = hashMove;
  picker.cursor = b.listStart[ply];
  b.pvLength[ply] = ply;
  int best = NO_SCORE, c = 0;
  Move bestMove = 0;
  bool dropped = false;

  while (const Move m = pickNextMoveDecisive(b)) {
    if (!makeMove(b, m, -FULL_WINDOW, FULL_WINDOW)) continue;
    int s;
    if (isInCheck(b)) {
      s = searchCheckingMove(b, beta, depth, flags);
    } else {
      // makeMove evaluated the child with the full window: its static score.
      const int childEval = nodeStaticEval(b);
      if (prunesByFutility(c, picker.stage, futility, childEval, beta)) {
        unmakeMove(b);
        dropped = true;
        continue;
      }
      s = searchQuietChild(b, beta, depth, c, picker.stage, LateMove{eval, childEval, reductionBase}, flags);
    }
    unmakeMove(b);
    if (isStopRequested(b)) return 0;
    c++;
    if (failsHighWith(b, m, s, beta, best, bestMove)) break;

    // Only the first move may start an internal iterative deepening below.
    flags &= ~DNODE_IID;
    const SplitOutcome split = offerSplit(b, DSPLIT_KIND_ZERO_WINDOW, depth, beta, flags, best, bestMove, [&] {
      b.splitEval = eval;
      b.splitDecisiveZeroWindow = {
          .movesSearched = c, .futilityMargin = futility, .reductionBase = reductionBase, .droppedMark = 0};
    });
    if (split == SplitOutcome::STOPPED) return 0;
    if (split == SplitOutcome::SEARCHED) {
      if (b.splitDecisiveZeroWindow.droppedMark == SPLIT_PRUNED) dropped = true;
      break;
    }
  }

  // Results: a stalemate, else stored, and a quiet refutation rewarded. A
  // fail low that dropped moves proves no mate: a dropped move may escape.
  if (best == NO_SCORE) return 0;
  if (dropped && best < beta) {
    bool storable;
    best = failLowAfterUnsearchedMoves(best, beta, storable);
    if (!storable) return best;
  }
  storeResult(b, depth, best, bestMove);
  if (bestMove && !isCaptureOrPromotion(bestMove)) {
    rewardHistoryDecisive(b, bestMove, depth);
    updateKillersDecisive(b, bestMove);
  }
  return best;
}

int searchZeroWindowInCheckDecisive(SearchBlock& b, int beta, int depth, uint32_t flags) {
  const int ply = b.ply;
  b.pvLength[ply] = ply;
  b.nodeCount++;
  if (pollDecisive(b)) return 0;

  // Draws on entry: a mate on the hundredth ply still counts.
  switch (drawOnEntry(b)) {
    case EntryDraw::FIFTY_MOVES: return fiftyMoveScore(b, 0);
    case EntryDraw::REPETITION: return 0;
    case EntryDraw::NONE: break;
  }
  if (int score; mateDistanceSettles(b, true, beta, score)) return score;
  if (ply >= MAX_PLY) return 0;

  const Probe p = probe(b, true);
  if (int score; probeSettles(p, beta, depth, score)) return score;
  if (int score; endgameSettles(b, depth, 0, score)) return score;

  // Every evasion, ordered; a single one is extended below a PV move's
  // second level.
  generateEvasions(b, ALL_SQUARES);
  const bool single = b.listStart[ply + 1] - b.listStart[ply] == 1 && (flags & DNODE_CUT);
  orderMovesDecisive(b, p.move);
  b.pvLength[ply] = ply;
  int best = ply - MATE_SCORE, c = 0;
  Move bestMove = 0;

  for (uint32_t i = b.listStart[ply]; i < b.listStart[ply + 1]; i++) {
    const Move m = b.moveStack[i].move;
    if (!makeMove(b, m, -FULL_WINDOW, FULL_WINDOW)) continue;
    const int s = searchEvasion(b, beta, depth, c, single, flags);
    unmakeMove(b);
    if (isStopRequested(b)) return 0;
    c++;
    if (failsHighWith(b, m, s, beta, best, bestMove)) break;

    flags &= ~DNODE_IID;
    const SplitOutcome split = offerSplit(b, DSPLIT_KIND_ZERO_WINDOW_IN_CHECK, depth, beta, flags, best, bestMove, [&] {
      b.splitEvasions = {.nextEvasion = i + 1, .movesSearched = c, .excludedMove = 0};
    });
    if (split == SplitOutcome::STOPPED) return 0;
    if (split == SplitOutcome::SEARCHED) break;
  }

  // A node without a legal evasion stores its mate as an upper bound. No
  // history or killers here.
  storeResult(b, depth, best, bestMove);
  return best;
}
