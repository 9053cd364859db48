#pragma once
// The decisive search's progress lines: the formats of the normal search's
// lines over the decisive counters. All of them stay silent while the
// iteration is below decisiveState.startDepth, so that a handed-over analysis
// goes on without repeating the depths the normal search has shown. Only the
// main thread prints.
#include <cstdint>

#include "board/types.h"
#include "search/output.h"

// The decisive search's MultiPV lines, sorted by score, best first; depth -1
// marks an empty line.
extern MultiPvLine multiPvLinesDecisive[MULTI_PV_LINES];

// "info depth %d seldepth %d" at the start of an iteration of depth half
// plies, from the first reported depth on: in UCI mode only, when depth >= 1
// and there is one PV line or depth >= 10.
void printDepthLineDecisive(int depth);
// Builds and prints the PV line of an iteration of depth half plies, and
// makes it the line a depth below 1 reprints (with FLAG_POST). A root line
// shorter than depth / 2 moves is extended from the decisive table.
void printPvLineDecisive(int depth, int score);
// The root move being searched; unless force is set, only in UCI mode and
// after more than 1000 ms.
void printCurrMoveDecisive(int32_t elapsedMs, int force);
// The filled MultiPV lines, in UCI form.
void printMultiPvDecisive();
// The xboard "." answer while the decisive search analyses.
void printStat01Decisive();

// Enters move, whose score beat alpha, into the MultiPV lines by score, with
// continuation (the child's PV) behind it, cut to depth / 2 moves in all.
// filledLines counts the lines filled in this iteration.
void insertMultiPvLineDecisive(Move move, const Move* continuation, int continuationLength, int score, int depth,
                               int& filledLines);
