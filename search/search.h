#pragma once
// What the normal search's nodes share: node flags, the per-phase margins of
// the running search, draw scores, the repetition count, the counters that
// every search thread updates, and the root bookkeeping of the driver.
#include <atomic>
#include <cstdint>

#include "board/movelist.h"
#include "board/position.h"

// Node flags, passed down the tree and stored in splitFlags.
constexpr uint32_t NODE_ALLOW_NULL = 1;      // a null move may be tried
constexpr uint32_t NODE_SINGULAR_TEST = 4;   // inside a singularity test
constexpr uint32_t NODE_CUT = 8;             // toggled from parent to zero-window child

// Split points: which node function split (splitKind), and the marks that
// workers leave in the splitting block.
constexpr int SPLIT_KIND_PV = 0;                      // searchPvNormal
constexpr int SPLIT_KIND_PV_SCOUT = 1;                // searchPvScoutNormal
constexpr int SPLIT_KIND_ZERO_WINDOW = 2;             // searchZeroWindowNormal
constexpr int SPLIT_KIND_ZERO_WINDOW_IN_CHECK = 3;    // searchZeroWindowInCheckNormal
constexpr int SPLIT_KIND_SHALLOW = 4;                 // searchZeroWindowShallowNormal
constexpr int SPLIT_KIND_SHALLOW_IN_CHECK = 5;        // searchZeroWindowShallowInCheckNormal
constexpr uint32_t SPLIT_CUTOFF = 0x1000000;          // splitFlags: a worker settled the node from the table
constexpr int32_t SPLIT_PRUNED = -1;                  // prunedMark: a thread skipped or pruned a move of the node

constexpr int MAX_PHASE = 24;

// Margins of the running search, copied from the row of the root's phase at
// every search start, before any other thread searches; read-only while it runs.
extern int futilityMargin[2][10];       // [row by (flags & 12) == 8][depth / 2]
extern int historySelectMargin[2][10];
extern int tempoMargin;
extern int deltaMarginPawn;
extern int deltaMarginMinor;
extern int deltaMarginRook;
extern int checkMargin[8];
extern int evasionMargin;
extern int gameStage;                   // 3 for phase >= 18, 2 >= 12, 1 >= 6, else 0
extern int drawScore[2];                // score of a draw for each side to move

// 1 while a search runs (set and cleared by the drivers, main thread).
extern int searching;
// Root scores of the last searches, newest first; 30000 in entry 0 = none yet this game.
constexpr int SCORE_HISTORY_SIZE = 8;
extern int32_t scoreHistory[SCORE_HISTORY_SIZE];
// Nodes of the running or last search.
extern uint64_t searchNodes;
// Iteration depth at which an analysis was handed to the decisive search, 0 = none.
extern int handoverDepth;

// The root bookkeeping of the normal search, written on the main thread by
// the driver and the root loop. The nodes of every thread read the
// per-search limits, which the driver sets before any other thread searches;
// the time check and the output lines read the rest.
constexpr int ROOT_MOVE_ORDER_SIZE = MAX_LIST_MOVES + 1;
struct RootState {
  // Carried from search to search: the easy-recapture reference of the last own search.
  int lastSearchBalance = 0;   // non-pawn balance at its root (driver; a ponder hit takes the ponder search's)
  int lastSearchPly = 0;       // root gamePly of that search

  // Per search: set by the driver at its start.
  int bestScore = 0;           // best root score so far (root loop)
  int rootEval = 0;            // static score of the root, the children's parent evaluation
  int recaptureSquare = -1;    // square of an expected easy recapture, -1 = none
  int rootStable = 1;          // the best move held through the iterations so far
  int lowClock = 0;            // sudden death with little time left
  int ponderStartScore = 0;    // scoreHistory[0] when a ponder search began
  int tbProbeLimit = 0;        // most men a node may probe the tablebases with; -2 = root is a tablebase draw
  int tbMinDepth = 3;          // minEgtbDepth within its announced 2..100, half plies = 2 x this

  // Per iteration: set by the driver and the root loop.
  int iterationDepth = 0;      // half plies of the running iteration
  int rootFailHigh = 0;        // a root move failed high in this iteration
  int rootFailHighPrev = 0;    // ... in the previous iteration
  int rootTerminal = 0;        // 1: no move to search, or the root is drawn by the fifty-move rule
  int tbProbeCount = 0;        // main-thread tablebase probes (for polling)
  int rootMoveCount = 0;       // entries of the root list when the iteration started
  int rootLegalCount = 0;      // rootMoveCount less the illegal and filtered moves
  int rootMoveNumber = 0;      // 1-based list index of the root move being searched
  Move rootMoveOrder[ROOT_MOVE_ORDER_SIZE] = {};   // legal root moves for the current-move lines, 0-terminated
};
extern RootState rootState;

// Clears the per-search and per-iteration fields and keeps the easy-recapture
// reference. Runs at the start of every search, before any other thread searches.
void resetRootStateForSearch();

// Shared by all search threads; lost updates are accepted.
extern std::atomic<int> selDepth;
extern std::atomic<uint32_t> tbHits;

// knights + bishops + 2 x rooks + 4 x queens of both sides, capped at MAX_PHASE.
int searchPhase(const SearchBlock& block);
// Copies the margin row of phase (0..24), the pruned margins scaled by
// pruningLevel (clamped to its announced -1000..100), and sets gameStage.
void setPhaseMargins(int phase, int pruningLevel);
// drawScore[rootSide] = -contempt, the other side +contempt; contempt clamped to -100..100.
void setDrawScores(int rootSide, int contempt);
// Earlier positions with the same side to move, inside the fifty-move window,
// whose key's low half equals the block's.
int countRepetitions(const SearchBlock& block);
