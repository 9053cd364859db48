#pragma once
// Shared by the tests of the PV and deep zero-window nodes, on top of the
// node tests' fixture: a position reached as a search would reach it.
#include <gtest/gtest.h>

#include <initializer_list>

#include "eval/evaluate.h"
#include "tests/quiesce_fixture.h"

// The position after the moves (at least one: a node reads its static score
// and the move that led to it from that move's record), with everything a
// search start prepares fresh: the block not stopped, an empty table, history, gains, the margins
// of the position's phase, and draw scores with contempt against the root's
// side to move. The root is the position after the moves (ply 0), or with
// keepPly the FEN's position, so that the moves are plies of the search.
inline SearchBlock& reachPosition(const char* fen, std::initializer_list<const char*> moves, bool keepPly = false,
                                  int contempt = 0) {
  EXPECT_GT(moves.size(), 0u);
  clearHashTables();
  clearGainTables();
  SearchBlock& b = reach(fen, moves);
  if (!keepPly) {
    b.ply = 0;
    b.listStart[0] = 0;
  }
  evaluate(b, -MATE_SCORE, MATE_SCORE);   // the attack maps of the node's ply
  setPhaseMargins(searchPhase(b), 0);
  setDrawScores(keepPly ? b.sideToMove ^ int(moves.size() & 1) : b.sideToMove, contempt);
  b.stopFlag.store(0);
  b.nodeCount = 0;
  rootState.iterationDepth = 2;
  return b;
}
