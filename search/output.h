#pragma once
// The normal search's progress lines on standard output: "info" lines in UCI
// mode, thinking lines (depth, score, centiseconds, nodes, PV) otherwise, and
// the "stat01:" answer of xboard analysis. Every line is flushed at once.
// The handheld library hands the same lines to its host instead
// (search/output_lines.h). Only the main thread prints.
#include <cstdint>

#include "board/types.h"

constexpr int MULTI_PV_LINES = 5;
constexpr int MULTI_PV_MOVES = 64;   // moves of one line, its terminating 0 included

// One result line of the MultiPV mode.
struct MultiPvLine {
  Move pv[MULTI_PV_MOVES];   // the line's moves, 0-terminated
  int32_t score;             // side to move's view
  int32_t depth;             // iteration depth in half plies; -1 = empty line
  int32_t seldepth;          // selective depth in half plies
  uint32_t timeMs;           // since the search start, when the line was found
  uint64_t nodes;            // search nodes when the line was found
  uint32_t tbHits;           // tablebase hits when the line was found
};

// Kept sorted by score, best first; the driver empties them (depth -1) at the
// start of a MultiPV search and the root loop fills them.
extern MultiPvLine multiPvLines[MULTI_PV_LINES];

// Printing state of the running search (main thread).
extern int lastPrintedScore;   // score shown on the last PV line, after smoothing
extern Move lastPrintedMove;   // best move of the last PV or fail-high line
extern int pvLinePrinted;      // 1 once a PV line was built for the current best move

// "info depth %d seldepth %d" at the start of an iteration of depth half plies:
// in UCI mode only, when depth >= 1 and there is one PV line or depth >= 10.
void printDepthLineNormal(int depth);
// Builds and prints the PV line of an iteration of depth half plies, and
// makes it the line a depth of 0 or less reprints. rootBlock must stand at
// its root (ply 0) when depth > 0: the PV is played on it to write its text.
// A score on an edge of the table's score window is smoothed against the last
// shown score. Printed only with FLAG_POST.
void printPvLineNormal(int depth, int score);
// The one-move line of a root fail high, when its move is not the one shown last.
void printFailHighLineNormal();
// The root move being searched; unless force is set, only in UCI mode and
// after more than 1000 ms.
void printCurrMoveNormal(int32_t elapsedMs, int force);
// The filled MultiPV lines, in UCI form.
void printMultiPvNormal();
// The xboard "." answer while analysing.
void printStat01Normal();
// Its form, for either search: the time since searchStartMs, nodes (plus the
// root block's own count), and root's iteration and move counters.
struct RootState;
void printStat01(uint32_t searchStartMs, uint64_t nodes, const RootState& root);

// Enters move, whose score beat alpha, into the MultiPV lines by score, with
// continuation (the child's PV) behind it, cut to depth / 2 moves in all.
// filledLines counts the lines filled in this iteration and grows up to
// multiPV. From depth 10 on the lines are printed.
void insertMultiPvLine(Move move, const Move* continuation, int continuationLength, int score, int depth,
                       int& filledLines);
// The root loop's alpha after a MultiPV line was entered: the worst line's
// score once all multiPV lines are filled, else alpha unchanged.
int multiPvAlpha(int alpha, int filledLines);
