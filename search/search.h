#pragma once
// What the normal search's nodes share: node flags, the per-phase margins of
// the running search, draw scores, the repetition count and the counters that
// every search thread updates.
#include <atomic>
#include <cstdint>

#include "board/position.h"

// Node flags, passed down the tree and stored in splitFlags.
constexpr uint32_t NODE_ALLOW_NULL = 1;      // a null move may be tried
constexpr uint32_t NODE_SINGULAR_TEST = 4;   // inside a singularity test
constexpr uint32_t NODE_CUT = 8;             // toggled from parent to zero-window child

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

// Set by the driver for each search or iteration; read by the nodes.
extern int iterationDepth;              // half plies of the running iteration
extern int tbProbeLimit;                // most men a node may probe the tablebases with; -2 = root is a tablebase draw
extern int tbProbeCount;                // main-thread probes in this iteration (for polling)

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
