// Shallow zero-window nodes of the normal search: the nodes within a few
// plies of the horizon, searched with a zero window (beta - 1, beta) and
// pruned hard. The node not in check decides from its static evaluation alone
// which moves it will look at; the node in check searches every evasion.
#include "search/nodes.h"

#include <algorithm>
#include <atomic>
#include <cassert>

#include "board/evasions.h"
#include "board/makemove.h"
#include "board/movetest.h"
#include "eval/evaluate.h"
#include "search/history.h"
#include "search/movepick.h"
#include "search/nodecommon.h"
#include "search/search.h"
#include "search/see.h"
#include "search/shallow_private.h"
#include "tablebases/probe.h"

using namespace shallownodes;

namespace {

// Tuned margins of the node not in check (centipawns; depth in half plies).
constexpr int HOPELESS_MARGIN = 1200;          // further below beta: give up at once
constexpr int HOPELESS_SCORE_DROP = 101;       // ... returning beta - 101
constexpr int REVERSE_FUTILITY_PER_DEPTH = 16;
constexpr int REVERSE_FUTILITY_BASE = 75;
constexpr int REDUCED_PER_DEPTH = 8;           // captures and checks only when E + 8 x depth + 50 < beta
constexpr int REDUCED_BASE = 50;
constexpr int NO_PAWN_TARGETS_BASE = 150;      // ... and no pawn captures when E + 8 x depth + 150 <= beta
constexpr int GAIN_SEQUENCE_MAX_DEPTH = 3;     // up to here, just below beta: captures, checks and large gains
constexpr int GAIN_SEQUENCE_MARGIN = 10;
constexpr int LATE_BASE_PER_DEPTH = 2;         // late-move futility base: this x depth
constexpr int LATE_GAIN_MARGIN = 40;
constexpr int LATE_CHILD_MARGIN = 10;
constexpr int PAWN_CAPTURE_MARGIN = 150;       // near the horizon, piece takes pawn is tested when E - 150 < beta
constexpr int PIECE_CAPTURE_MARGIN = 75;       // ... a capture of a piece when E - 75 < beta
constexpr int CAPTURE_TEST_MAX_DEPTH = 2 * ONE_PLY;
constexpr int TABLEBASE_MAX_MEN = 4;

// Table probe of both nodes; the age of an entry is never refreshed. True
// with the stored score when an entry at least as deep settles the node (a
// lower bound at or above beta, an upper bound below it); a lower-bound cut
// with a move makes that move the node's line when cutSetsPv. hashMove gets
// the move of the deepest other entry (the first of equal depths; an entry
// of depth 0 never gives one), rebuilt from the board.
bool probeShallow(SearchBlock& b, int beta, int depth, bool cutSetsPv, Move& hashMove, int& score) {
  TtEntry* bucket = ttBucket(b.hashKey);
  int hashDepth = 0;
  for (int i = 0; i < TT_BUCKET_SIZE; i++) {
    TtWords words;
    if (!lockTtEntryIfMatches(bucket[i], b.hashKey, words)) continue;
    unlockTtEntry(bucket[i]);
    const int entryDepth = ttEntryDepth(words.word0), stored = ttEntryScore(words.word0);
    const uint32_t move = ttEntryMove(words.word0);
    if (entryDepth >= depth) {
      if ((words.word0 & TT_LOWER_BOUND) && stored >= beta) {
        if (cutSetsPv && move) {
          b.pv[b.ply][b.ply] = expandMove(b, move);
          b.pvLength[b.ply] = b.ply + 1;
        }
        score = stored;
        return true;
      }
      if ((words.word0 & TT_UPPER_BOUND) && stored < beta) {
        score = stored;
        return true;
      }
    }
    if (move && entryDepth > hashDepth) {
      hashMove = expandMove(b, move);
      hashDepth = entryDepth;
    }
  }
  return false;
}

// Does moving this man uncover a check, or does the move lose nothing by
// exchange? The shallow node searches a quiet move, or a capture near the
// horizon, only when one holds.
bool passesExchangeFilter(const SearchBlock& b, Move m) {
  return givesDiscoveredCheck(b, m) || isSeeSafe(b, m);
}

// A capture close to the horizon is worth an exchange test unless the node
// stands well above beta: a piece taking a pawn while E - 150 < beta, any
// capture of a piece while E - 75 < beta.
bool needsCaptureTest(const SearchBlock& b, Move m, int eval, int beta) {
  const int mover = typeOfWord(b.board[moveFrom(m)]), victim = typeOfWord(b.board[moveTo(m)]);
  if (victim == PAWN) return mover != PAWN && eval - PAWN_CAPTURE_MARGIN < beta;
  return eval - PIECE_CAPTURE_MARGIN < beta;
}

}  // namespace

namespace shallownodes {

bool prunesLateQuietByGain(const SearchBlock& b, Move m, int depth, int eval, int moves, int beta) {
  return maxGainTable[b.board[moveFrom(m)]][m & 0xfff].load(std::memory_order_relaxed) + LATE_BASE_PER_DEPTH * depth +
             eval <
         moves + beta + LATE_GAIN_MARGIN && !givesCheck(b, m);
}

bool failsExchangeFilters(const SearchBlock& b, Move m, int depth, int eval, int beta, Move hashMove) {
  if (m == hashMove || typeOfWord(b.board[moveFrom(m)]) == KING) return false;
  const bool tested = !(m & MOVE_CAPTURE) || (!(m & MOVE_EN_PASSANT) && depth <= CAPTURE_TEST_MAX_DEPTH &&
                                              needsCaptureTest(b, m, eval, beta));
  return tested && !passesExchangeFilter(b, m);
}

bool prunesLateChild(const SearchBlock& b, int depth, int moves, int beta) {
  return moves >= LATE_MOVE_COUNT && LATE_BASE_PER_DEPTH * depth - nodeStaticEval(b) < moves + beta + LATE_CHILD_MARGIN;
}

bool failsEvasionFilter(const SearchBlock& b, Move m, Move hashMove) {
  return !(m & MOVE_CAPTURE) && m != hashMove && typeOfWord(b.board[moveFrom(m)]) != KING && !isSeeSafe(b, m);
}

int searchShallowMove(SearchBlock& b, int beta, int depth) {
  return depth - ONE_PLY < SHALLOW_NODE_MIN_DEPTH ? -quiesceZeroWindowNormal(b, 1 - beta, QS_CHECK_PLIES)
                                                  : -searchZeroWindowShallowNormal(b, 1 - beta, depth - ONE_PLY);
}

int searchShallowEvasion(SearchBlock& b, int beta, int depth) {
  if (isInCheck(b)) return -searchZeroWindowShallowInCheckNormal(b, 1 - beta, isMiddlegame() ? depth : depth - 1);
  const int d = isMiddlegame() ? depth - 1 : depth - ONE_PLY;
  return d >= SHALLOW_NODE_MIN_DEPTH ? -searchZeroWindowShallowNormal(b, 1 - beta, d)
                                     : -quiesceZeroWindowNormal(b, 1 - beta, QS_CHECK_PLIES);
}

}  // namespace shallownodes

int searchZeroWindowShallowNormal(SearchBlock& b, int beta, int depth) {
  b.pvLength[b.ply] = b.ply;
  if (isStopRequested(b)) return 0;
  const int eval = nodeStaticEval(b);

  // Hopeless positions, then draws, the node count, the end of the ply rows
  // and the table.
  if (eval + HOPELESS_MARGIN < beta) return beta - HOPELESS_SCORE_DROP;
  Move hashMove = 0;
  int score;
  if (zeroWindowEndsOnEntry(b, score) || probeShallow(b, beta, depth, true, hashMove, score)) return score;

  // Far above beta the node takes its static score.
  if (eval - REVERSE_FUTILITY_PER_DEPTH * depth - REVERSE_FUTILITY_BASE >= beta) return eval + tempoMargin;

  // Tablebases, for the few men left after a capture or promotion.
  if (b.menCount <= TABLEBASE_MAX_MEN && b.menCount <= rootState.tbProbeLimit && b.castleRights == 0 &&
      (!isQuiet(b.gameHistory[b.gamePly - 1].move) || b.ply < TABLEBASE_ROOT_PLIES)) {
    int tableScore;
    if (probeTablebase(b, &tableScore)) {
      if (b.ownerThread == 0 && timeState.tbPollInterval > 0 && ++rootState.tbProbeCount % timeState.tbPollInterval == 0) {
        checkTimeAndInputNormal();
        if (isStopRequested(b)) return 0;
      }
      tbHits.fetch_add(1, std::memory_order_relaxed);
      return tableScore;
    }
  }

  int best = std::min(beta - 1, eval + tempoMargin);

  // Null move, straight into quiescence.
  if (eval >= beta && makeNullMoveNormal(b, eval)) {
    const int s = -quiesceZeroWindowNormal(b, 1 - beta, QS_CHECK_PLIES);
    unmakeMove(b);
    if (isStopRequested(b)) return 0;
    if (s >= beta) {
      storeFailHighNormal(b, depth, hashMove, s);
      return s;
    }
  }

  // The move sequence, chosen from the static score: captures and checks
  // only well below beta, captures, checks and quiet moves of large recorded
  // gain just below it, else the main sequence.
  const uint32_t hs = historyTableFor(eval, beta);
  PickerState& picker = b.picker[b.ply];
  picker.cursor = b.listStart[b.ply];
  picker.hashMove = hashMove;
  if (eval + REDUCED_PER_DEPTH * depth + REDUCED_BASE < beta) {
    picker.stage = PICK_REDUCED_HASH;
    if (eval + REDUCED_PER_DEPTH * depth + NO_PAWN_TARGETS_BASE <= beta) {
      picker.historySelect = 1;
      best = std::min(beta - 1, eval + REDUCED_PER_DEPTH * depth + NO_PAWN_TARGETS_BASE);
    } else {
      picker.historySelect = 0;
    }
  } else if (depth <= GAIN_SEQUENCE_MAX_DEPTH && eval + GAIN_SEQUENCE_MARGIN < beta) {
    picker.stage = PICK_GAIN_HASH;
    picker.gainThreshold = beta - eval - GAIN_SEQUENCE_MARGIN;
  } else {
    picker.stage = PICK_HASH;
    picker.historySelect = hs;
  }
  picker.depth = depth;
  picker.secondMove = 0;
  b.pvLength[b.ply] = b.ply;

  // The moves: repetitions, futility and exchange filters before a move is
  // made, futility by the child's static score after.
  int moves = 0;
  Move bestMove = 0;
  bool pruned = false;
  for (Move m; (m = pickNextMoveNormal(b)) != 0;) {
    // A quiet move that takes back the side's own last move heads for a repetition.
    if (beta >= REVERSAL_BETA_LIMIT && undoesOwnLastMove(b, m)) {
      best = std::max(best, REVERSAL_SCORE);
      continue;
    }
    // Late quiet moves whose best recorded gain cannot reach beta; quiet
    // moves that lose the man, and near the horizon captures that lose material.
    if ((moves >= LATE_MOVE_COUNT && picker.stage == PICK_QUIETS &&
         prunesLateQuietByGain(b, m, depth, eval, moves, beta)) ||
        failsExchangeFilters(b, m, depth, eval, beta, hashMove)) {
      pruned = true;
      continue;
    }

    if (!makeMove(b, m, beta - SHALLOW_EVAL_WINDOW, beta + SHALLOW_EVAL_WINDOW)) continue;
    int s;
    if (isInCheck(b)) {
      // The gain sequence comes after the checks, which tried this move already.
      if (picker.stage == PICK_GAIN_QUIETS) {
        unmakeMove(b);
        continue;
      }
      s = -searchZeroWindowShallowInCheckNormal(b, 1 - beta, depth - 1);
    } else {
      if (prunesLateChild(b, depth, moves, beta)) {
        pruned = true;
        unmakeMove(b);
        continue;
      }
      s = searchShallowMove(b, beta, depth);
    }
    unmakeMove(b);
    if (isStopRequested(b)) return 0;
    moves++;

    if (failsHighWith(b, m, s, beta, best, bestMove)) break;
    if (isQuiet(m)) penaliseHistory(b, m, hs, depth);

    // Share the remaining moves with idle threads.
    if (maySplit(depth)) {
      b.splitEval = eval;
      b.splitShallow = {.movesSearched = moves, .historySelect = hs, .prunedMark = 0};
      if (splitNode(b, SPLIT_KIND_SHALLOW, depth, beta - 1, beta, 0, best)) {
        if (takeSplitResult(b, beta - 1, best, bestMove)) return 0;
        if (b.splitShallow.prunedMark == SPLIT_PRUNED) pruned = true;
        break;
      }
    }
  }

  // Fail high. A node stopped meanwhile stores nothing.
  if (isStopRequested(b)) return 0;
  if (best >= beta) {
    if (bestMove && isQuiet(bestMove)) {
      rewardHistory(b, bestMove, hs, depth);
      updateKillers(b, bestMove);
    }
    storeFailHighNormal(b, depth, bestMove, best);
    return best;
  }

  // Fail low. With moves pruned the bound is only known to lie below beta;
  // outside the middlegame it is kept at beta - 1.
  if (pruned && !isMiddlegame()) best = beta - 1;
  storeFailLowNormal(b, depth, hashMove, best);
  return best;
}

int searchZeroWindowShallowInCheckNormal(SearchBlock& b, int beta, int depth) {
  b.pvLength[b.ply] = b.ply;
  if (isStopRequested(b)) return 0;

  // Draws (a mate on the last ply of the fifty-move rule still counts), the
  // node count, the end of the ply rows, the table; the hash move must fit
  // the position.
  Move hashMove = 0;
  int score;
  if (zeroWindowEndsOnEntry(b, score) || probeShallow(b, beta, depth, false, hashMove, score)) return score;
  if (!isMovePlausible(b, hashMove)) hashMove = 0;

  // Every evasion, ordered.
  const uint32_t hs = historyTableFor(nodeStaticEval(b), beta);
  prepareEvasions(b, hashMove, hs);
  b.pvLength[b.ply] = b.ply;
  int best = b.ply - MATE_SCORE;
  Move bestMove = 0;
  bool skipped = false;

  // The moves. Outside the middlegame the node spends a full ply per
  // evasion, in it half a ply.
  for (uint32_t i = b.listStart[b.ply]; i < b.listStart[b.ply + 1]; i++) {
    const Move m = b.moveStack[i].move;
    if (beta >= REVERSAL_BETA_LIMIT && undoesOwnLastMove(b, m)) {
      best = std::max(best, REVERSAL_SCORE);
      continue;
    }
    if (failsEvasionFilter(b, m, hashMove)) {
      skipped = true;
      continue;
    }
    if (!makeMove(b, m, beta - SHALLOW_EVAL_WINDOW, beta + SHALLOW_EVAL_WINDOW)) continue;
    const int s = searchShallowEvasion(b, beta, depth);
    unmakeMove(b);
    if (isStopRequested(b)) return 0;

    if (failsHighWith(b, m, s, beta, best, bestMove)) break;
    if (m == hashMove) reorderEvasionsAfterHashMove(b, hashMove, hs);

    if (maySplit(depth)) {
      b.splitEvasions = {.nextEvasion = i + 1, .movesSearched = 0, .excludedMove = 0};
      if (splitNode(b, SPLIT_KIND_SHALLOW_IN_CHECK, depth, beta - 1, beta, 0, best)) {
        if (takeSplitResult(b, beta - 1, best, bestMove)) return 0;
        if (b.splitEvasions.excludedMove == SPLIT_SKIPPED_EVASION) skipped = true;
        break;
      }
    }
  }

  // Store. This node changes neither history nor killers.
  if (isStopRequested(b)) return 0;
  const int storeDepth = std::max(depth, 1);
  if (best >= beta) {
    storeFailHighNormal(b, storeDepth, bestMove, best);
    return best;
  }
  bool storable = true;
  if (skipped) best = failLowAfterUnsearchedMoves(best, beta, storable);
  if (storable) storeFailLowNormal(b, storeDepth, hashMove, best);
  return best;
}
