// The root move loop of the normal search.
#include "search/root.h"

#include <cctype>
#include <cstring>

#include "board/makemove.h"
#include "board/movelist.h"
#include "board/movetest.h"
#include "board/movetext.h"
#include "eval/evaluate.h"
#include "frontend/analysis.h"
#include "frontend/settings.h"
#include "search/history.h"
#include "search/nodes.h"
#include "search/output.h"
#include "search/search.h"
#include "search/see.h"
#include "search/timecontrol.h"
#include "tablebases/probe.h"

namespace {

// Moves that never raise alpha keep the 0 that orderCurrentMoves wrote, so adding this lifts a
// raising score above them whenever the score is above -30000.
constexpr uint32_t ROOT_ALPHA_RAISED = 30000;     // list score of a move that raised alpha: score + this
constexpr uint32_t ORDER_TOP = 0xFFFFFFFF;        // current-move order: first moves and former best moves
constexpr uint32_t ORDER_TACTICAL = 0xFFFFFFFE;   // then captures and promotions
// List positions below this count get ORDER_TOP whatever their score.
constexpr int ORDER_TOP_MOVES = 6;
// After this long since the search started, every zero-window move that fails low is shown as the
// current move, not just every fourth one.
constexpr int32_t CURRMOVE_ALL_MS = 10000;
constexpr int32_t ANALYSIS_SAVE_MOVE_MS = 300000;   // an analysis saves after a root move this long
constexpr int PRINT_FROM_DEPTH = 5 * ONE_PLY;    // half plies; the driver prints shallower lines
// For black the rank is 7 - 6 = 1.
constexpr int SEVENTH_RANK = 6;                  // white's, counted from 0: a safe pawn push there gets a ply more

// "go searchmoves": the root moves the search may play; empty = all.
Move filterMoves[MAX_LIST_MOVES];
// 0 means no filter, so passesFilter admits every move.
int filterCount = 0;

bool passesFilter(Move move) {
  if (!filterCount) return true;
  for (int i = 0; i < filterCount; i++)
    if (filterMoves[i] == move) return true;
  return false;
}

// Whether word (blank-separated, any case) occurs whole in text.
bool containsWord(const char* text, const char* word) {
  const size_t length = std::strlen(word);
  for (const char* p = text; *p;) {
    while (*p == ' ' || *p == '\t') p++;
    const char* end = p;
    while (*end && *end != ' ' && *end != '\t') end++;
    if (size_t(end - p) == length) {
      size_t i = 0;
      while (i < length && std::tolower(static_cast<unsigned char>(p[i])) == word[i]) i++;
      if (i == length) return true;
    }
    p = end;
  }
  return false;
}

// The root move as lower-case coordinate text.
const char* lowerMoveText(Move move) {
  // The result lives in this one buffer, so each call overwrites the text of the previous one.
  static char text[COORDINATE_TEXT_SIZE];
  std::strncpy(text, moveToText(rootBlock, move), COORDINATE_TEXT_SIZE - 1);
  text[COORDINATE_TEXT_SIZE - 1] = '\0';
  for (char* c = text; *c; c++) *c = char(std::tolower(static_cast<unsigned char>(*c)));
  return text;
}

int childCount() { return int(rootBlock.listStart[1] - rootBlock.listStart[0]); }

// Builds rootMoveOrder from the legal root moves and clears the list scores.
void orderCurrentMoves() {
  // Only the legal moves are keyed, so count can be below the list size.
  static MoveEntry keyed[MAX_LIST_MOVES];
  int count = 0;
  const uint32_t start = rootBlock.listStart[0];
  for (uint32_t i = start; i < rootBlock.listStart[1]; i++) {
    const Move move = rootBlock.moveStack[i].move;
    if (!makeMove(rootBlock, move, -MATE_SCORE, MATE_SCORE)) continue;
    unmakeMove(rootBlock);
    // The list score still holds last iteration's alpha-raising marks here, which is how former
    // best moves get ORDER_TOP.
    keyed[count++] = {move, currentMoveKey(move, int(i - start), rootBlock.moveStack[i].score)};
  }
  // Stable insertion sort, highest key first.
  for (int i = 1; i < count; i++) {
    MoveEntry entry = keyed[i];
    int j = i;
    for (; j > 0 && keyed[j - 1].score < entry.score; j--) keyed[j] = keyed[j - 1];
    keyed[j] = entry;
  }
  for (int i = 0; i < count; i++) rootState.rootMoveOrder[i] = keyed[i].move;
  // The 0 ends the order for showAsCurrentMove's scan.
  rootState.rootMoveOrder[count] = 0;
  // Cleared so that only this iteration's alpha raises carry a score into sortMoves.
  for (uint32_t i = start; i < rootBlock.listStart[1]; i++) rootBlock.moveStack[i].score = 0;
}

void printCurrentMove(Move move, int force) {
  // The move is first swapped into its display slot, then the line is printed.
  showAsCurrentMove(rootState, move);
  printCurrMoveNormal(msSince(timeState.searchStartMs), force);
}

// The child's search of a root move with the window (alpha, beta) from the root's view.
int searchChildFullWindow(int alpha, int beta, int childDepth, bool childInCheck) {
  SearchBlock& b = rootBlock;
  // Below the shallow-node depth the child is a quiescence node, chosen by its check state.
  if (childDepth < SHALLOW_NODE_MIN_DEPTH)
    return childInCheck ? -quiescePvInCheckNormal(b, -beta, -alpha, QS_CHECK_PLIES)
                        : -quiescePvNormal(b, -beta, -alpha, QS_CHECK_PLIES);
  return -searchPvNormal(b, -beta, -alpha, childDepth, rootState.rootEval, 1);
}

int searchChildZeroWindow(int alpha, int childDepth, int depth, bool childInCheck) {
  SearchBlock& b = rootBlock;
  // Here depth - childDepth is ONE_PLY for a plain move, 0 for an extended seventh-rank push, and
  // one less when the child is in check.
  if (childDepth < DEEP_NODE_MIN_DEPTH)
    return childInCheck ? -searchZeroWindowShallowInCheckNormal(b, -alpha, childDepth)
                        : -searchZeroWindowShallowNormal(b, -alpha, childDepth);
  const uint32_t flags = NODE_CUT | NODE_ALLOW_NULL;
  return childInCheck ? -searchZeroWindowInCheckNormal(b, -alpha, childDepth, 0, flags, depth - childDepth)
                      : -searchZeroWindowNormal(b, -alpha, childDepth, 0, flags, depth - childDepth);
}

}  // namespace

void setRootMoveFilter(const char* text) {
  // Reset first, so an empty or null text clears an earlier filter.
  filterCount = 0;
  if (!text || !*text) return;
  SearchBlock& b = rootBlock;
  for (uint32_t i = b.listStart[0]; i < b.listStart[1]; i++) {
    const Move move = b.moveStack[i].move;
    if (!containsWord(text, lowerMoveText(move))) continue;
    // Only legal moves enter the filter.
    if (!makeMove(b, move, -MATE_SCORE, MATE_SCORE)) continue;
    unmakeMove(b);
    filterMoves[filterCount++] = move;
  }
  // A filter naming no legal move is ignored: the engine must not claim it has no moves.
}

bool rootMovePassesFilter(Move move) { return passesFilter(move); }

uint32_t currentMoveKey(Move move, int listIndex, uint32_t listScore) {
  // A nonzero list score marks a move that raised alpha in the last iteration.
  if (listIndex < ORDER_TOP_MOVES || listScore) return ORDER_TOP;
  if (move & (MOVE_CAPTURE | MOVE_PROMOTION)) return ORDER_TACTICAL;
  const int side = rootBlock.sideToMove;
  const uint32_t word = rootBlock.board[moveFrom(move)];
  const int type = typeOfWord(word);
  // History is shifted past seven bits and the square-table gain is offset by 64. While that gain
  // stays within -64..63, history decides the order and the gain only breaks ties. For example,
  // history 3 and gain -10 give 384 + 54 = 438.
  return (historyTable[0][moveTo(move)][word].load(std::memory_order_relaxed) << 7) +
         uint32_t(orderPst[side][type][moveTo(move)] - orderPst[side][type][moveFrom(move)] + 64);
}

bool prefersCaptures(const RootState& root) {
  const int side = rootBlock.sideToMove;
  // Holds only at a tablebase-drawn root (-2) in a timed game with moves per control, when neither
  // pondering nor analyzing, and only for a side without pawns.
  return root.tbProbeLimit == -2 && timeState.movesPerControl > 0 && !timeState.pondering &&
         !analyzing.load(std::memory_order_relaxed) && rootBlock.pieceCount[side][PAWN] == 0 &&
         (rootBlock.nonPawnMaterial[side] == 300 || rootBlock.nonPawnMaterial[side] <= rootBlock.nonPawnMaterial[side ^ 1]);
}

void showAsCurrentMove(RootState& root, Move move) {
  // Skipped moves lower rootLegalCount below rootMoveCount, so number is the count of unskipped
  // moves so far. For example, the third list move with one move skipped gives 2.
  const int number = root.rootLegalCount - root.rootMoveCount + root.rootMoveNumber;
  if (number < 1 || number >= ROOT_MOVE_ORDER_SIZE) return;
  // The scan starts at the move's own slot and stops at the 0 terminator; a move not found leaves
  // the order alone.
  for (int i = number - 1; root.rootMoveOrder[i]; i++) {
    if (root.rootMoveOrder[i] != move) continue;
    root.rootMoveOrder[i] = root.rootMoveOrder[number - 1];
    root.rootMoveOrder[number - 1] = move;
    return;
  }
}

void setRootPv(Move move, int depth) {
  SearchBlock& b = rootBlock;
  // The line is at least one move and at most depth / ONE_PLY moves long, and never fills the
  // whole row.
  const int limit = depth / ONE_PLY > 1 ? depth / ONE_PLY : 1;
  int length = 1;
  b.pv[0][0] = move;
  for (int i = 1; i < b.pvLength[1] && length < limit && length < PV_ROW_LENGTH - 1; i++) b.pv[0][length++] = b.pv[1][i];
  b.pvLength[0] = length;
}

// Returns the first legal move that passes the filter, in list order, or 0 when there is none.
Move firstRootMove() {
  SearchBlock& b = rootBlock;
  for (uint32_t i = b.listStart[0]; i < b.listStart[1]; i++) {
    const Move move = b.moveStack[i].move;
    if (!passesFilter(move) || !makeMove(b, move, -MATE_SCORE, MATE_SCORE)) continue;
    unmakeMove(b);
    return move;
  }
  return 0;
}

int searchRootNormal(int alpha, int beta, int depth) {
  SearchBlock& b = rootBlock;
  printDepthLineNormal(depth);
  orderCurrentMoves();
  const bool captureFirst = prefersCaptures(rootState);
  // Both counts start at the list size; each skipped move lowers only rootLegalCount.
  rootState.rootMoveCount = rootState.rootLegalCount = childCount();
  rootState.rootMoveNumber = 1;

  // NO_SCORE means no move has been searched yet, which gives the next move the full window.
  int best = NO_SCORE;
  Move bestMove = 0;
  bool lineBelowAlpha = false;
  int filledLines = 0;
  const uint32_t start = b.listStart[0];
  for (uint32_t index = start; index < b.listStart[1]; index++, rootState.rootMoveNumber++) {
    const Move move = b.moveStack[index].move;

    // Step 1: polling, so that a long root move cannot starve the time check.
    if (index == start) {
      checkTimeAndInputNormal();
    } else {
      // Nodes per thread of the previous root move. A poll happens when that count lies below the
      // mask but above its share per root move, once the whole search is past the mask. For
      // example, with a mask of 65535 and 32 moves, a move of 2048..65534 nodes qualifies.
      const uint64_t threads = uint64_t(maxThreads > 0 ? maxThreads : 1);
      const uint64_t n = b.nodeCount / threads;
      if (n < timeState.pollNodeMask && n > timeState.pollNodeMask / uint64_t(rootState.rootMoveCount) &&
          searchNodes / threads > timeState.pollNodeMask)
        checkTimeAndInputNormal();
    }
    // Zeroed so that after the move it holds just this move's nodes, which are added to
    // searchNodes.
    b.nodeCount = 0;
    if (b.stopFlag.load(std::memory_order_relaxed)) return best;

    if (!passesFilter(move)) {
      rootState.rootLegalCount--;
      continue;
    }
    int childDepth = depth - ONE_PLY;
    const bool pawnToSeventh =
        (move & MOVE_PAWN) && rankOf(moveTo(move)) == (b.sideToMove == WHITE ? SEVENTH_RANK : 7 - SEVENTH_RANK);
    // An unsafe push to the seventh rank gets no extra ply.
    if (pawnToSeventh && isSeeSafe(b, move)) childDepth = depth;

    const uint32_t moveStartedMs = searchClockMs();
    if (!makeMove(b, move, -MATE_SCORE, MATE_SCORE)) {
      rootState.rootLegalCount--;
      continue;
    }
    // Drawn tablebase root: only moves that keep the draw are searched.
    if (rootState.tbProbeLimit == -2) {
      int tableScore;
      // When the child cannot be probed, probing resumes up to egtbMaxPieces; a child that is not
      // a draw is skipped without lowering rootLegalCount.
      if (!probeTablebase(b, &tableScore)) {
        rootState.tbProbeLimit = egtbMaxPieces;
      } else if (tableScore != 0) {
        unmakeMove(b);
        continue;
      }
    }
    const bool childInCheck = isInCheck(b);
    if (childInCheck) childDepth++;

    int score;
    int tableScore;
    if (b.menCount <= rootState.tbProbeLimit && b.castleRights == 0 && probeTablebase(b, &tableScore)) {
      score = -tableScore;
      // A probed score has no child line, so setRootPv copies nothing after the move.
      b.pvLength[1] = 1;
      printCurrentMove(move, 0);
    } else if (best == NO_SCORE) {
      printCurrentMove(move, CURRMOVE_ROUTINE_FORCED);
      score = searchChildFullWindow(alpha, beta, childDepth, childInCheck);
    } else if (childDepth < SHALLOW_NODE_MIN_DEPTH) {
      score = searchChildFullWindow(alpha, beta, childDepth, childInCheck);
    } else {
      score = searchChildZeroWindow(alpha, childDepth, depth, childInCheck);
      // A stopped child returns 0, which may exceed alpha, so the flag is tested before each
      // re-search.
      if (score > alpha) {
        if (b.stopFlag.load(std::memory_order_relaxed)) {
          unmakeMove(b);
          return best;
        }
        printCurrentMove(move, 0);
        rootState.rootFailHigh = 1;
        // The zero-window fail high is first confirmed at a PV node with the window (alpha, alpha
        // + 1). Only if it holds there is the full window searched.
        score = -searchPvNormal(b, -alpha - 1, -alpha, childDepth, rootState.rootEval, 1);
        if (score > alpha) {
          if (b.stopFlag.load(std::memory_order_relaxed)) {
            unmakeMove(b);
            return best;
          }
          score = searchChildFullWindow(alpha, beta, childDepth, childInCheck);
        }
      } else if (rootState.rootMoveNumber % 4 == 0 || msSince(timeState.searchStartMs) > CURRMOVE_ALL_MS) {
        printCurrentMove(move, CURRMOVE_ROUTINE_FORCED);
      }
    }
    unmakeMove(b);
    searchNodes += b.nodeCount;   // 64-bit counts: no estimate is ever needed
    // An analysis saves its table after a long root move, so little is lost if it never ends cleanly.
    if (analyzing.load(std::memory_order_relaxed) && msSince(moveStartedMs) > ANALYSIS_SAVE_MOVE_MS) saveAnalysis();
    if (b.stopFlag.load(std::memory_order_relaxed)) return best;

    if (captureFirst && bestMove) {
      const bool bestCaptures = bestMove & MOVE_CAPTURE, moveCaptures = move & MOVE_CAPTURE;
      // Once a capture is best, no quiet move may raise alpha. Once a quiet move is best, a
      // capture is lifted to alpha + 1. For example, with alpha 0 a capture scoring -5 becomes 1
      // and displaces it.
      if (bestCaptures && !moveCaptures) score = alpha;
      else if (!bestCaptures && moveCaptures && score < alpha + 1) score = alpha + 1;
    }
    const bool newBest = score > best;
    if (newBest) best = score;
    if (score > alpha) {
      b.moveStack[index].score = uint32_t(score + int(ROOT_ALPHA_RAISED));
      if (newBest) {
        bestMove = move;
        rootState.bestScore = score;
        setRootPv(move, depth);
        pvLinePrinted = 0;
      }
      if (multiPV <= 1) {
        if (depth >= PRINT_FROM_DEPTH && score < beta) printPvLineNormal(depth, score);
        // A fail high leaves the loop with this move's score and line.
        if (score >= beta) break;
        alpha = score;
      } else {
        insertMultiPvLine(move, &b.pv[1][1], b.pvLength[1] > 1 ? b.pvLength[1] - 1 : 0, score, depth, filledLines);
        if (score >= beta) break;
        // In multi-PV the window's alpha follows the filled lines, not just this score.
        alpha = multiPvAlpha(alpha, filledLines);
      }
    } else if (multiPV > 1) {
      lineBelowAlpha = true;
      // An existing line of this move, from filledLines on, is marked as falling to alpha.
      for (int k = filledLines; k < multiPV && k < MULTI_PV_LINES; k++)
        if (multiPvLines[k].depth >= 0 && multiPvLines[k].pv[0] == move) multiPvLines[k].score = alpha;
      if (depth >= PRINT_FROM_DEPTH) printMultiPvNormal();
    }
  }

  if (best > NO_SCORE) {
    // With the fifty-move count at 100 or more, the root ends as a draw whatever was searched.
    if (b.fiftyCounter >= 100) {
      rootState.rootTerminal = 1;
      return drawScore[b.sideToMove];
    }
    sortMoves(b);
    // Alpha is returned when some multi-PV line fell below alpha while lines remain unfilled.
    return lineBelowAlpha && filledLines < multiPV ? alpha : best;
  }
  // No move was searched, so the root scores as mated when in check and as a draw otherwise.
  rootState.rootTerminal = 1;
  return isInCheck(b) ? -MATE_SCORE : drawScore[b.sideToMove];
}
