#pragma once
// The search for decided positions: a separate alpha-beta search that takes
// over once the game is decided, built to find and keep the shortest win or
// the longest resistance. Scores are exact mate distances, mate bounds survive
// in its own table format, known drawn endgames end a line at once, and the
// tablebases are probed. Iterations run at 2, 4, 6, ... half plies over the
// whole window: the root searches its first move with (-MATE_SCORE,
// MATE_SCORE) and every other move against the best score so far.
#include <atomic>
#include <cstdint>

#include "board/position.h"
#include "search/search.h"
#include "search/timecontrol.h"

constexpr int DECISIVE_SAVED_PV_SIZE = 64;   // moves of the saved root line, its terminating 0 included
constexpr int DECISIVE_MARGIN_COLUMNS = 8;   // by depth / 2, depth in half plies

// The decisive search's own state: the twins of the normal search's root
// bookkeeping and budget, and what only it keeps. Written by its driver and
// root loop on the main thread; the per-search limits (margins, draw scores,
// tbProbeLimit, tbMinDepth) are set before any other thread searches and are
// read-only while it runs.
struct DecisiveState {
  RootState root;            // iteration, fail highs, root counters and move order
  SearchBudget budget;       // time budget, lag average and poll intervals

  // Per search: set by the driver at its start.
  int startDepth = ONE_PLY;                 // first iteration depth that prints: handoverDepth + ONE_PLY
  int minSplitDepth = 2 * ONE_PLY;          // smallest node depth that may split
  int lastIterationScore = 0;               // the last completed iteration's score (scoreHistory[0] before the first)
  int drawScore[2] = {0, 0};                // score of a draw for each side to move, with contempt
  int margins[DECISIVE_MARGIN_COLUMNS] = {};   // margin cut, by depth / 2, less the pruning level
  uint64_t searchNodes = 0;                 // nodes of this search (continues a handed-over count)
  Move savedPv[DECISIVE_SAVED_PV_SIZE] = {};   // root line of the last completed iteration, 0-terminated
};
extern DecisiveState decisiveState;

// Shared by all search threads; lost updates are accepted.
extern std::atomic<int> selDepthDecisive;        // selective depth, half plies
extern std::atomic<uint32_t> tbHitsDecisive;

// One decisive search of rootBlock under the current time control. Leaves
// the best move and reply in the root principal variation, the score in
// scoreHistory[0] (the only slot it writes) and the low 31 bits of its node
// count in rootBlock's nodeCount. A normal search that handed an analysis
// over (handoverDepth > 0) is continued: its node count goes on, and nothing
// is printed before the iteration two half plies beyond it.
void runSearchDecisive();

// One iteration of depth half plies over the root list. Sets
// decisiveState.root.rootTerminal when the root has no move to search or is
// drawn by the fifty-move rule; returns 0 at once when rootBlock is stopped.
int searchRootDecisive(int depth);
