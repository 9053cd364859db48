#pragma once
// What the decisive search's node functions share: the poll, the draws found
// on entry, mate-distance bounds, the endgame knowledge (recognised draws and
// tablebases), the table probe with its scores read back at the node's ply,
// the null move, the choice of a child's function by its check state, and
// split points. Only the decisive node files and its split-point search
// include this.
#include <atomic>
#include <cstdint>

#include "board/makemove.h"
#include "board/position.h"
#include "eval/recognizers.h"
#include "search/decisive.h"
#include "search/decisive_nodes.h"
#include "search/decisive_tt.h"
#include "search/nodecommon.h"
#include "search/timecontrol.h"
#include "tablebases/probe.h"

namespace decisive {

constexpr int MAX_TABLEBASE_MEN = 5;   // no table holds more; the recognisers know nothing beyond either
constexpr int FOUR_MEN = 4;            // four men or fewer are probed at any depth

// On the main thread, every (pollNodeMask + 1) nodes of its block: the time
// check. True when the block has been stopped.
inline bool pollDecisive(SearchBlock& b) {
  if (b.ownerThread != 0 || (b.nodeCount & decisiveState.budget.pollNodeMask) != 0) return false;
  checkTimeAndInputDecisive();
  return isStopRequested(b);
}

// The draws a node can see on entry; looked for only once some plies have
// passed without a pawn move or capture.
enum class EntryDraw { NONE, FIFTY_MOVES, REPETITION };
inline EntryDraw drawOnEntry(const SearchBlock& b) {
  if (b.fiftyCounter < REPETITION_MIN_PLIES) return EntryDraw::NONE;
  if (b.fiftyCounter >= FIFTY_MOVE_LIMIT) return EntryDraw::FIFTY_MOVES;
  return countRepetitions(b) ? EntryDraw::REPETITION : EntryDraw::NONE;
}

// A checkmate given on the hundredth ply still counts; anything else there is a draw.
inline int fiftyMoveScore(SearchBlock& b, int draw) {
  return b.fiftyCounter == FIFTY_MOVE_LIMIT && isCheckmate(b) ? b.ply - MATE_SCORE : draw;
}

// Mate-distance bounds of a node: a side in check can be mated on this ply,
// one not in check two plies on at the earliest; the best is to mate on the
// next ply.
inline int mateLowerBound(const SearchBlock& b, bool inCheck) { return b.ply - MATE_SCORE + (inCheck ? 0 : 2); }
inline int mateUpperBound(const SearchBlock& b) { return MATE_SCORE - 1 - b.ply; }

// The full-window form: narrows (alpha, beta) to the mates still possible.
// True, with the score, when nothing is left between them.
inline bool mateDistanceCloses(const SearchBlock& b, bool inCheck, int& alpha, int& beta, int& score) {
  const int low = mateLowerBound(b, inCheck), high = mateUpperBound(b);
  if (alpha < low) {
    alpha = low;
    if (low >= beta) {
      score = low;
      return true;
    }
  }
  if (beta > high) {
    beta = high;
    if (high <= alpha) {
      score = high;
      return true;
    }
  }
  return false;
}

// The zero-window form: true with the bound that settles (beta - 1, beta).
inline bool mateDistanceSettles(const SearchBlock& b, bool inCheck, int beta, int& score) {
  score = mateLowerBound(b, inCheck);
  if (score > beta - 1) return true;
  score = mateUpperBound(b);
  return score < beta;
}

inline Move previousMove(const SearchBlock& b) { return b.gamePly > 0 ? b.gameHistory[b.gamePly - 1].move : 0; }

inline bool isCaptureOrPromotion(Move m) { return (m & (MOVE_CAPTURE | MOVE_PROMOTION)) != 0; }

// The endgame knowledge of the depth nodes: a recognised draw, then, when
// the tablebases may hold the position, their score (a tablebase draw scores
// draw in every node: the PV node passes its contempt). On the main thread
// every tbPollInterval-th hit polls. True when the node ends, with its score
// (0 when the poll stopped it).
inline bool endgameSettles(SearchBlock& b, int depth, int draw, int& score) {
  if (b.menCount > MAX_TABLEBASE_MEN) return false;
  if (isRecognizedDraw(b)) {
    score = draw;
    return true;
  }
  RootState& root = decisiveState.root;
  if ((b.menCount > FOUR_MEN && depth < ONE_PLY * root.tbMinDepth) || b.menCount > root.tbProbeLimit ||
      b.castleRights != 0 || (!isCaptureOrPromotion(previousMove(b)) && b.ply >= TABLEBASE_ROOT_PLIES))
    return false;
  int found;
  if (!probeTablebase(b, &found)) return false;
  if (b.ownerThread == 0 && ++root.tbProbeCount % decisiveState.budget.tbPollInterval == 0) {
    checkTimeAndInputDecisive();
    if (isStopRequested(b)) {
      score = 0;
      return true;
    }
  }
  tbHitsDecisive.fetch_add(1, std::memory_order_relaxed);
  score = found == 0 ? draw : found;
  return true;
}

// What a node learns from its table entry, scores read back at its ply.
struct Probe {
  bool hit = false;
  Move move = 0;               // from, to, promotion and castling: validate before use
  int lower = 0, upper = 0;
  int lowerDepth = 0;          // the depth bytes, mate mark included
  int upperDepth = 0;
};

// The probe of the nodes; the zero-window and quiescence nodes refresh the
// entry's age on a hit.
inline Probe probe(const SearchBlock& b, bool refreshAge) {
  DecisiveTtFields f;
  Probe p;
  if (!probeTtDecisive(b, f, refreshAge)) return p;
  p.hit = true;
  p.move = decisiveTtMove(f);
  p.lower = decisiveScoreFromTt(f.lowerScore, b.ply);
  p.upper = decisiveScoreFromTt(f.upperScore, b.ply);
  p.lowerDepth = f.lowerDepth;
  p.upperDepth = f.upperDepth;
  return p;
}

// The node's score in the table's form (mates counted from the node).
inline int stored(const SearchBlock& b, int score) { return decisiveScoreToTt(score, b.ply); }

// Makes the null move of a node whose static score is eval: the record
// carries the position's score from the other side's view (no tempo is
// given) and its lazy count. 0 when the block has no room for another ply.
inline int makeNullMoveDecisive(SearchBlock& b, int eval) {
  if (!makeNullMove(b)) return 0;
  HistoryRecord& record = b.gameHistory[b.gamePly - 1];
  record.evalAfter = -eval;
  record.lazyCount = b.gameHistory[b.gamePly - 2].lazyCount;
  return 1;
}

// The zero-window search of the position just reached, by its check state.
inline int searchZeroWindowChild(SearchBlock& b, int childBeta, int depth, uint32_t flags) {
  return isInCheck(b) ? searchZeroWindowInCheckDecisive(b, childBeta, depth, flags)
                      : searchZeroWindowDecisive(b, childBeta, depth, flags);
}

// The quiescence of the position just reached, by its check state.
inline int quiesceChild(SearchBlock& b, int alpha, int beta, int checkPlies) {
  return isInCheck(b) ? quiesceInCheckDecisive(b, alpha, beta, checkPlies)
                      : quiesceDecisive(b, alpha, beta, checkPlies);
}

// A pawn reaching its seventh rank (counted from its own side), after the move was made.
inline bool isPawnToSeventh(const SearchBlock& b, Move m) {
  constexpr int SEVENTH_RANK = 6;
  return (m & MOVE_PAWN) && rankOf(moveTo(m)) == (b.otherSide == WHITE ? SEVENTH_RANK : 7 - SEVENTH_RANK);
}

// Split points: a node shares its remaining moves once it is deep enough for
// the decisive search and some thread looks for work.
inline bool maySplitDecisive(int depth) {
  return depth >= decisiveState.minSplitDepth && helpersLooking.load(std::memory_order_relaxed) != 0;
}

// After a split: the main thread polls once the workers are back; the node
// takes the split point's best score, and its move when it beats alpha. True
// when the block was stopped meanwhile.
inline bool takeSplitResultDecisive(SearchBlock& b, int alpha, int& best, Move& bestMove) {
  return takeSplitResult(b, alpha, best, bestMove, checkTimeAndInputDecisive);
}

}  // namespace decisive
