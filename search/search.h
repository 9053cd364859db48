#pragma once
// What the normal search's nodes share: node flags, the per-phase margins of
// the running search, draw scores, the repetition count and the counters that
// every search thread updates.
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

// Root results and bookkeeping of the running search (main thread); the time
// check and the output lines read them.
extern int bestScore;                   // best root score so far in this search
extern int rootFailHigh;                // a root move failed high in this iteration
extern int rootFailHighPrev;            // ... in the previous iteration
extern int recaptureSquare;             // square of an expected easy recapture, -1 = none
extern int lastSearchBalance;           // non-pawn balance at the root of the last own search
extern int lastSearchPly;               // root gamePly of that search
extern int rootMoveCount;               // entries of the root list when the iteration started
extern int rootLegalCount;              // rootMoveCount less the illegal and filtered moves
extern int rootMoveNumber;              // 1-based list index of the root move being searched
constexpr int ROOT_MOVE_ORDER_SIZE = MAX_LIST_MOVES + 1;
extern Move rootMoveOrder[ROOT_MOVE_ORDER_SIZE];   // legal root moves for the current-move lines, 0-terminated

// Set by the driver for each search or iteration; read by the nodes.
extern int iterationDepth;              // half plies of the running iteration
extern int tbProbeLimit;                // most men a node may probe the tablebases with; -2 = root is a tablebase draw
extern int tbProbeCount;                // main-thread probes in this iteration (for polling)
extern int tbMinDepth;                  // minEgtbDepth within its announced 2..100, half plies = 2 x this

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
