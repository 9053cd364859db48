#pragma once
// What the decisive search's PV node shares with its split-point search: the
// depth a move's child gets and the search of a move after the first.
#include <cstdint>

#include "search/decisive_nodecommon.h"

namespace decisivepv {

using namespace decisive;

constexpr int FULL_WINDOW = MATE_SCORE;   // every child is evaluated in full
// A recapture is extended when the opponent's capture gained more than this.
constexpr int RECAPTURE_GAIN = 50;

// The child's depth: a full ply is kept for a check, a single evasion, a pawn
// reaching its seventh rank, and a recapture after a capture that gained
// more than RECAPTURE_GAIN.
inline int childDepth(const SearchBlock& b, Move m, int depth, bool single, Move previous, int parentEval, int eval) {
  const bool recapture = previous && moveTo(m) == moveTo(previous) && -(parentEval + eval) > RECAPTURE_GAIN;
  if (isInCheck(b) || single || isPawnToSeventh(b, m) || recapture) return depth;
  return depth - ONE_PLY;
}

// The search of a later move: a zero window around alpha first (quiescence
// below a ply), and the full window when it beats alpha. Score from the
// node's view; 0 with the stop flag set when stopped in between.
inline int searchLaterMove(SearchBlock& b, int alpha, int beta, int nd, int eval) {
  if (nd / ONE_PLY < 1) {
    const int s = -quiesceDecisive(b, -alpha - 1, -alpha, DQS_SCOUT_CHECK_PLIES);
    if (s <= alpha || isStopRequested(b)) return s;
    return -quiesceDecisive(b, -beta, -alpha, DQS_PV_CHECK_PLIES);
  }
  const int s = -searchZeroWindowChild(b, -alpha, nd, DNODE_PV_CHILD);
  if (s <= alpha || isStopRequested(b)) return s;
  return -searchPvDecisive(b, -beta, -alpha, nd, eval);
}

}  // namespace decisivepv
