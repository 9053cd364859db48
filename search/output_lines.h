#pragma once
// Where the output lines of both searches go. The console program prints
// them on standard output, in UCI form or as thinking lines; the handheld
// library prints nothing and tells its host through the callbacks of
// handheld/report.h instead. Each search family decides when a line is due
// and gathers its own counters; these functions decide what becomes of it.
// Main thread only; search/output.cpp and search/decisive_output.cpp call them.
#include <cstddef>
#include <cstdint>

#include "board/types.h"
#include "search/output.h"

// The figures of a PV line, as the family's counters stood when it was built.
struct LineFigures {
  int depth;           // iteration depth, half plies
  int selDepth;        // selective depth, half plies
  int32_t elapsedMs;   // since the family's search start
  uint64_t nodes;
  unsigned tbHits;
};

// The start of an iteration of depth half plies, with the family's node
// count: in UCI mode only, when depth >= 1 and there is one PV line or
// depth >= 10.
void showIterationStart(int depth, uint64_t nodes);
// Writes the head of a PV line for figures and the shown score into line
// (capacity bytes): the "info" form in UCI mode, the thinking-line form
// otherwise. The handheld library's line has no head: its host takes the
// moves alone, each after a blank, which the caller appends.
void writePvLineHead(char* line, size_t capacity, const LineFigures& figures, int score);
// A PV line with its head and moves. fresh holds the figures of a line just
// built with the shown score, null asks for the last line again. The console
// prints either with FLAG_POST; the host hears of a fresh line's progress
// and score.
void showPvLine(const char* line, const LineFigures* fresh, int score);
// The one-move line of a root fail high, for figures, the shown score and
// the move: in UCI mode always, otherwise with FLAG_POST.
void showFailHighLine(const LineFigures& figures, int score, Move move);
// The filled lines of a family's MultiPV lines, numbered from 1; every score
// shows as 0 when tableDraw (the root is a tablebase draw).
void showMultiPvLines(const MultiPvLine* lines, bool tableDraw);
// The root move being searched, with its number in the current-move order
// and the family's node count.
void showCurrentMove(Move move, int number, uint64_t nodes);
