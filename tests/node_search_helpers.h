#pragma once
// Shared by the tests of the PV and deep zero-window nodes, on top of the
// node tests' fixture: a position reached as a search would reach it, and
// what a split point hands a worker.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iterator>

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

// The worker's own copy of the splitting block, as the split hands it out.
inline SearchBlock& copyForWorker(SearchBlock& parent) {
  static SearchBlock workerBlock;
  std::memcpy(static_cast<void*>(&workerBlock), static_cast<const void*>(&parent), sizeof(SearchBlock));
  workerBlock.ownerThread = 1;
  workerBlock.parentBlock = &parent;
  workerBlock.stopFlag.store(0);
  workerBlock.nodeCount = 0;
  std::fill(std::begin(workerBlock.childBlocks), std::end(workerBlock.childBlocks), nullptr);
  return workerBlock;
}

// Leaves the move alone in the list of the node's ply and a fresh picker at
// the stage that hands it out: nothing handed out before, no losing captures
// kept for the end.
inline void pickOnly(SearchBlock& b, Move m, int stage) {
  const int ply = b.ply;
  b.listStart[ply + 1] = b.listStart[ply] + 1;
  b.moveStack[b.listStart[ply]] = {m, 0};
  PickerState& picker = b.picker[ply];
  picker = PickerState{};
  picker.stage = stage;
  picker.cursor = b.listStart[ply];
}
