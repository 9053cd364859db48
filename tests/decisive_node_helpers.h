#pragma once
// Shared by the tests of the decisive search's nodes, on top of the node
// tests' helpers: the decisive search's per-search state around a reached
// position.
#include <initializer_list>

#include "search/decisive.h"
#include "search/decisive_nodes.h"
#include "search/decisive_tt.h"
#include "search/movepick_decisive.h"
#include "tests/node_search_helpers.h"

// The position after the moves, as reachPosition gives it, with the decisive
// search's own table over the cleared memory, flat history, no tablebases,
// no splitting, and contempt against the root's side.
inline SearchBlock& reachDecisive(const char* fen, std::initializer_list<const char*> moves, bool keepPly = false,
                                  int contempt = 0) {
  SearchBlock& b = reachPosition(fen, moves, keepPly, contempt);
  attachDecisiveTable();
  advanceDecisiveAge();
  resetHistoryDecisive();
  DecisiveState& d = decisiveState;
  const int rootSide = keepPly ? b.sideToMove ^ int(moves.size() & 1) : b.sideToMove;
  d.drawScore[rootSide] = -contempt;
  d.drawScore[rootSide ^ 1] = contempt;
  for (int i = 0; i < DECISIVE_MARGIN_COLUMNS; i++) d.margins[i] = DECISIVE_MARGIN_BASE[i];
  d.root.tbProbeLimit = -1;
  d.root.tbMinDepth = 3;
  d.budget.pollNodeMask = 0xffff;
  d.minSplitDepth = 1000;
  selDepthDecisive.store(0);
  b.nodeCount = 0;
  return b;
}
