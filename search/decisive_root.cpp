// The root move loop of the decisive search: the first move over the whole
// window, every later move against the best score so far with a zero window
// and, when it beats it, again in full.
#include <cstdint>

#include "board/makemove.h"
#include "board/movelist.h"
#include "board/movetext.h"
#include "eval/evaluate.h"
#include "frontend/settings.h"
#include "search/decisive.h"
#include "search/decisive_nodes.h"
#include "search/decisive_output.h"
#include "search/history.h"
#include "search/movepick_decisive.h"
#include "search/root.h"
#include "search/see.h"
#include "search/timecontrol.h"
#include "tablebases/probe.h"

namespace {

constexpr uint32_t ROOT_ALPHA_RAISED = MATE_SCORE;   // list score of a move that raised alpha: score + this
constexpr int PRINT_FROM_DEPTH = 5 * ONE_PLY;        // half plies; the driver prints shallower lines
constexpr int32_t CURRMOVE_ALL_MS = 10000;
constexpr int32_t CURRMOVE_SWAP_MS = 1000;
constexpr int SEVENTH_RANK = 6;
constexpr int TB_DRAW_ROOT = -2;

// Builds rootMoveOrder from the legal root moves (sorted behind the list with
// the decisive sort) and clears the list scores.
void orderCurrentMoves() {
  SearchBlock& b = rootBlock;
  RootState& root = decisiveState.root;
  const uint32_t start = b.listStart[0], end = b.listStart[1];
  // The legal moves with their keys go behind the root list, as the list of
  // ply 1, where the ply's sort orders them.
  uint32_t keyedEnd = end;
  for (uint32_t i = start; i < end; i++) {
    const Move move = b.moveStack[i].move;
    if (!makeMove(b, move, -MATE_SCORE, MATE_SCORE)) continue;
    unmakeMove(b);
    b.moveStack[keyedEnd++] = {move, currentMoveKey(move, int(i - start), b.moveStack[i].score)};
  }
  b.ply = 1;
  b.listStart[2] = keyedEnd;
  sortMoveListDecisive(b);
  int count = 0;
  for (uint32_t i = end; i < keyedEnd && count < ROOT_MOVE_ORDER_SIZE - 1; i++)
    root.rootMoveOrder[count++] = b.moveStack[i].move;
  root.rootMoveOrder[count] = 0;
  b.ply = 0;
  for (uint32_t i = start; i < end; i++) b.moveStack[i].score = 0;
}

bool stopped() { return rootBlock.stopFlag.load(std::memory_order_relaxed) != 0; }

// The searches of one root move made on the board, from the root's view.
int searchRootMove(Move move, int nd, int alpha, bool first, int32_t elapsed) {
  SearchBlock& b = rootBlock;
  RootState& root = decisiveState.root;
  const int rootEval = root.rootEval;
  if (first) {
    printCurrMoveDecisive(elapsed, CURRMOVE_ROUTINE_FORCED);
    return nd / ONE_PLY >= 1 ? -searchPvDecisive(b, -MATE_SCORE, -alpha, nd, rootEval)
                             : -quiesceDecisive(b, -MATE_SCORE, -alpha, DQS_PV_CHECK_PLIES);
  }
  if (nd / ONE_PLY < 1) return -quiesceDecisive(b, -MATE_SCORE, -alpha, DQS_PV_CHECK_PLIES);
  int score = isInCheck(b) ? -searchZeroWindowInCheckDecisive(b, -alpha, nd, DNODE_PV_CHILD)
                           : -searchZeroWindowDecisive(b, -alpha, nd, DNODE_PV_CHILD);
  if (score <= alpha) {
    if (root.rootMoveNumber % 4 == 0 || elapsed > CURRMOVE_ALL_MS)
      printCurrMoveDecisive(elapsed, CURRMOVE_ROUTINE_FORCED);
    return score;
  }
  if (stopped()) return score;
  if ((engineFlags & FLAG_UCI) && elapsed > CURRMOVE_SWAP_MS) {
    showAsCurrentMove(decisiveState.root, move);
    printCurrMoveDecisive(elapsed, 0);
  }
  root.rootFailHigh = 1;
  return -searchPvDecisive(b, -MATE_SCORE, -alpha, nd, rootEval);
}

}  // namespace

int searchRootDecisive(int depth) {
  SearchBlock& b = rootBlock;
  DecisiveState& d = decisiveState;
  RootState& root = d.root;
  printDepthLineDecisive(depth);
  orderCurrentMoves();
  const bool captureFirst = prefersCaptures(root);

  const uint32_t start = b.listStart[0], end = b.listStart[1];
  const int n = int(end - start);
  // Not NO_SCORE as in the nodes: best starts at the full window's low edge
  // with alpha. No searched root move scores that (the side to move is mated
  // on the root only without a legal move), so root.bestScore above it tells
  // that the iteration has a move.
  int best = -MATE_SCORE, alpha = -MATE_SCORE;
  Move bestMove = 0;
  int filledLines = 0;
  bool searchedAny = false;
  root.rootMoveCount = root.rootLegalCount = n;
  root.rootMoveNumber = 1;

  for (uint32_t index = start; index < end; index++, root.rootMoveNumber++) {
    const Move move = b.moveStack[index].move;
    int nd = depth - ONE_PLY;

    // Poll, so that a long root move cannot starve the time check.
    const uint32_t mask = d.budget.pollNodeMask;
    if (index == start || (b.nodeCount > mask / uint32_t(n) && b.nodeCount < mask && d.searchNodes > mask))
      checkTimeAndInputDecisive();
    b.nodeCount = 0;
    if (stopped()) return 0;

    if (!rootMovePassesFilter(move)) {
      root.rootLegalCount--;
      continue;
    }
    const bool pawnToSeventh =
        (move & MOVE_PAWN) && rankOf(moveTo(move)) == (b.sideToMove == WHITE ? SEVENTH_RANK : 7 - SEVENTH_RANK);
    if (pawnToSeventh && isSeeSafe(b, move)) nd = depth;
    if (!makeMove(b, move, -MATE_SCORE, MATE_SCORE)) {
      root.rootLegalCount--;
      continue;
    }
    // Drawn tablebase root: a move that gives up the draw is not searched and
    // does not count as a legal root move.
    if (root.tbProbeLimit == TB_DRAW_ROOT) {
      int tableScore;
      if (!probeTablebase(b, &tableScore)) {
        root.tbProbeLimit = egtbMaxPieces;
      } else if (tableScore != 0) {
        unmakeMove(b);
        root.rootLegalCount--;
        continue;
      }
    }
    const int32_t elapsed = msSince(d.budget.searchStartMs);
    if (isInCheck(b)) nd = depth;

    int score;
    int tableScore;
    if (b.menCount <= root.tbProbeLimit && b.castleRights == 0 && probeTablebase(b, &tableScore)) {
      printCurrMoveDecisive(elapsed, 0);
      score = -tableScore;
      b.pvLength[1] = 1;
      searchedAny = true;
    } else {
      score = searchRootMove(move, nd, alpha, !searchedAny, elapsed);
      searchedAny = true;
    }
    unmakeMove(b);
    d.searchNodes += b.nodeCount;   // 64-bit counts: no estimate is ever needed
    if (stopped()) return 0;

    if (captureFirst && bestMove) {
      const bool bestCaptures = bestMove & MOVE_CAPTURE, moveCaptures = move & MOVE_CAPTURE;
      if (bestCaptures && !moveCaptures) score = alpha;
      else if (!bestCaptures && moveCaptures && score < alpha + 1) score = alpha + 1;
    }
    const bool newBest = score > best;
    if (newBest) {
      best = score;
      root.bestScore = score;
      bestMove = move;
    }
    if (score > alpha) {
      b.moveStack[index].score = uint32_t(score + int(ROOT_ALPHA_RAISED));
      if (newBest) setRootPv(move, depth);
      if (multiPV <= 1) {
        if (root.iterationDepth >= PRINT_FROM_DEPTH) printPvLineDecisive(depth, score);
        alpha = score;
      } else {
        insertMultiPvLineDecisive(move, &b.pv[1][1], b.pvLength[1] > 1 ? b.pvLength[1] - 1 : 0, score, depth,
                                  filledLines);
        if (root.iterationDepth >= PRINT_FROM_DEPTH) printMultiPvDecisive();
        const int lines = multiPV < MULTI_PV_LINES ? multiPV : MULTI_PV_LINES;
        if (filledLines >= lines) alpha = multiPvLinesDecisive[lines - 1].score;
      }
    }
  }

  if (!searchedAny) {
    root.rootTerminal = 1;
    return isInCheck(b) ? -MATE_SCORE : d.drawScore[b.sideToMove];
  }
  if (b.fiftyCounter >= 100) {
    root.rootTerminal = 1;
    return d.drawScore[b.sideToMove];
  }
  sortMoveListDecisive(b);
  return best;
}
