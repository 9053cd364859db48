#pragma once
// What the split-point searches of both searches share: a worker's result
// so far, the hold on the splitting block's lock while a worker takes its
// next move, the worker's two ways to end, and the next evasion of a node in
// check. Only search/splitpoint_normal.cpp and search/splitpoint_decisive.cpp
// include this.
#include <cstdint>

#include "board/position.h"
#include "platform/spinlock.h"
#include "search/smp.h"

namespace splitpoints {

// A worker's state at its split point: its own best score and move, and
// (the full-window kinds) its own alpha.
struct WorkerResult {
  int alpha;
  int best;
  Move bestMove = 0;
};

// Holds the splitting block's lock while a worker takes its next move.
class ParentLock {
 public:
  explicit ParentLock(SearchBlock& parent) : parent_(parent) { acquireLock(parent_.blockLock); }
  ~ParentLock() { releaseLock(parent_.blockLock); }
  ParentLock(const ParentLock&) = delete;
  ParentLock& operator=(const ParentLock&) = delete;

 private:
  SearchBlock& parent_;
};

// The worker's result once the node has no move left.
inline int finishWorker(SearchBlock& w, const WorkerResult& r) {
  w.splitBestMove = r.bestMove;
  return r.best;
}

// A beta cutoff: the other copies of the split point stop, the cutoff move
// becomes the worker's best.
inline int cutOffWorker(SearchBlock& w, Move m, int score) {
  stopSiblingBlocks(w);
  w.splitBestMove = m;
  return score;
}

// Takes the next evasion from the splitting block's prepared list, or 0 when
// the list is used up. The caller holds the parent's lock.
inline Move nextEvasion(SearchBlock& parent) {
  uint32_t& next = parent.splitEvasions.nextEvasion;
  if (next >= parent.listStart[parent.ply + 1] || next >= uint32_t(MOVE_STACK_SIZE)) return 0;
  return parent.moveStack[next++].move;
}

}  // namespace splitpoints
