// The PV node of the decisive search: the full-window node that builds the
// principal variation, stores exact results and scores draws with contempt.
// Its later moves are tested with a zero window first and searched again in
// full when they beat alpha.
#include "search/decisive_nodes.h"

#include <cstdint>

#include "board/evasions.h"
#include "board/makemove.h"
#include "eval/evaluate.h"
#include "search/decisive_nodecommon.h"
#include "search/decisive_pvnode_private.h"
#include "search/movepick_decisive.h"

using namespace decisive;
using namespace decisivepv;

namespace {

constexpr int IID_MIN_DEPTH = 2 * ONE_PLY;   // without a hash move, a search a ply shallower finds one
constexpr int IID_REDUCTION = ONE_PLY;

// The stores of the node: a fail high with its move, an exact score with its
// move, or an upper bound.
void storeResult(const SearchBlock& b, int depth, int beta, int best, Move bestMove) {
  if (best >= beta) storeTtLowerMoveDecisive(b, depth, bestMove, stored(b, best));
  else if (bestMove) storeTtExactDecisive(b, depth, bestMove, stored(b, best));
  else storeTtUpperDecisive(b, depth, stored(b, best));
}

}  // namespace

int searchPvDecisive(SearchBlock& b, int alpha, int beta, int depth, int parentEval) {
  const int ply = b.ply;
  const int draw = decisiveState.drawScore[b.sideToMove];
  b.pvLength[ply] = ply;

  // Draws on entry; a repetition counts the node.
  switch (drawOnEntry(b)) {
    case EntryDraw::FIFTY_MOVES: return fiftyMoveScore(b, draw);
    case EntryDraw::REPETITION: b.nodeCount++; return draw;
    case EntryDraw::NONE: break;
  }
  b.nodeCount++;
  if (pollDecisive(b)) return 0;

  const bool inCheck = isInCheck(b);
  if (int score; mateDistanceCloses(b, inCheck, alpha, beta, score)) return score;
  if (int score; endgameSettles(b, depth, draw, score)) return score;
  if (ply >= MAX_PLY) return draw;

  // The table gives the move only: its bounds do not end a PV node.
  Move hashMove = probe(b, false).move;
  const int eval = evaluate(b, -FULL_WINDOW, FULL_WINDOW);

  // Internal iterative deepening finds a move to start with.
  if (depth >= IID_MIN_DEPTH && !hashMove) {
    const int s = searchPvDecisive(b, alpha, beta, depth - IID_REDUCTION, parentEval);
    if (isStopRequested(b)) return 0;
    if (s > alpha && b.pvLength[ply] > ply) hashMove = b.pv[ply][ply] & 0xffffff;
  }

  // The moves: in check the ordered evasions, else the staged picker.
  PickerState& picker = b.picker[ply];
  picker.cursor = b.listStart[ply];
  bool single = false;
  if (inCheck) {
    generateEvasions(b, ALL_SQUARES);
    single = b.listStart[ply + 1] - b.listStart[ply] == 1;
    orderMovesDecisive(b, hashMove);
    picker.stage = DPICK_PREPARED;
  } else {
    picker.stage = DPICK_HASH;
    picker.hashMove = hashMove;
  }
  const Move previous = previousMove(b);
  b.pvLength[ply] = ply;
  int best = NO_SCORE;
  Move bestMove = 0;
  bool first = true;

  while (const Move m = pickNextMoveDecisive(b)) {
    if (!makeMove(b, m, -FULL_WINDOW, FULL_WINDOW)) continue;
    const int nd = childDepth(b, m, depth, single, previous, parentEval, eval);
    int s;
    if (first) {
      s = nd / ONE_PLY < 1 ? -quiesceDecisive(b, -beta, -alpha, DQS_PV_CHECK_PLIES)
                           : -searchPvDecisive(b, -beta, -alpha, nd, eval);
      first = false;
    } else {
      s = searchLaterMove(b, alpha, beta, nd, eval);
    }
    unmakeMove(b);
    if (isStopRequested(b)) return 0;

    if (failsHighInWindow(b, m, s, alpha, beta, best, bestMove)) break;

    // Share the remaining moves with idle threads.
    if (maySplitDecisive(depth)) {
      b.splitEval = eval;
      b.splitPv = {.parentEval = parentEval, .previousMove = previous};
      if (splitNode(b, DSPLIT_KIND_PV, depth, alpha, beta, 0, best)) {
        if (takeSplitResultDecisive(b, alpha, best, bestMove)) return 0;
        break;
      }
    }
  }

  // Results: mated or stalemated, else stored, and a quiet best move rewarded.
  if (best == NO_SCORE) return inCheck ? ply - MATE_SCORE : draw;
  storeResult(b, depth, beta, best, bestMove);
  if (bestMove && !isCaptureOrPromotion(bestMove)) {
    rewardHistoryDecisive(b, bestMove, depth);
    updateKillersDecisive(b, bestMove);
  }
  return best;
}
