// Where the output lines of both searches go: standard output in the console
// program, the host's callbacks in the handheld library.
#include "search/output_lines.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>

#include "board/movetext.h"
#include "board/position.h"
#include "frontend/settings.h"
#ifdef VESK_HANDHELD
#include "handheld/report.h"
#endif

namespace {

// The size bounds the text, not the moves: appendWord refuses a move that no longer fits, so a
// long PV is cut short and never overflows.
constexpr size_t MULTI_PV_LINE_SIZE = 1024;   // a header and a full line of coordinate moves

bool showsIterationStart(int depth) {
  // Depth is in half plies. With a multiPV of 2 or more, iterations below 5 * ONE_PLY are not
  // announced; for example, multiPV 3 at 4 * ONE_PLY prints nothing.
  return (engineFlags & FLAG_UCI) && depth >= 1 && (multiPV < 2 || depth >= 5 * ONE_PLY);
}

#ifndef VESK_HANDHELD
struct UciScore {
  const char* kind;
  int value;
};

// "mate" with the moves to mate (negative when mated), else "cp" and centipawns.
UciScore uciScore(int score) {
  if (score > MATE_BOUND || score < -MATE_BOUND)
    return {"mate", score >= 1 ? (MATE_SCORE + 1 - score) / 2 : (-MATE_SCORE - 1 - score) / 2};
  return {"cp", score};
}

// Nodes per second, clamped to what the line's field holds.
int nodesPerSecond(uint64_t nodes, int64_t elapsedMs) {
  // An elapsed time of 0 or less counts as 1 ms, so there is no division by zero; 5000 nodes at 0
  // ms report 5000000.
  const double rate = double(nodes) / (double(std::max<int64_t>(elapsedMs, 1)) * 0.001);
  // The clamp happens on the double, before the conversion, because converting an out-of-range
  // double to int is undefined.
  return rate >= double(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max() : int(rate);
}

void printLine(const char* line) {
  std::printf("%s\n", line);
  // The flush lets a reader on a pipe, where stdout is fully buffered, see each line as soon as it
  // is written.
  std::fflush(stdout);
}
#endif

// Appends a blank and text when both fit whole; the line stays terminated.
bool appendWord(char* line, size_t capacity, const char* text) {
  const size_t length = std::strlen(line), size = std::strlen(text);
  // The line, the blank, the text and the terminator must fit in capacity. With capacity 8 and
  // line "abc", text "de" fits (7 bytes) and "defg" is refused (8 >= 8). An empty line gets a
  // leading blank.
  if (length + 1 + size >= capacity) return false;
  line[length] = ' ';
  // size + 1 also copies the text's terminator.
  std::memcpy(line + length + 1, text, size + 1);
  return true;
}

}  // namespace

#ifdef VESK_HANDHELD

void showIterationStart(int depth, uint64_t nodes) {
  // The host gets the iteration depth twice, as depth and as selective depth.
  if (showsIterationStart(depth)) reportProgress(depth / ONE_PLY, depth / ONE_PLY, nodes);
}

void writePvLineHead(char* line, size_t capacity, const LineFigures&, int) {
  // An empty head lets the caller's appendWord start each move with a blank. Capacity 0 leaves
  // line untouched.
  if (capacity) line[0] = '\0';
}

void showPvLine(const char* line, const LineFigures* fresh, int score) {
  if (!fresh) return;   // the host has the last line already
  reportProgress(fresh->depth / ONE_PLY, fresh->selDepth / ONE_PLY, fresh->nodes);
  reportScore(fresh->depth / ONE_PLY, 1, score, line);
}

void showFailHighLine(const LineFigures& figures, int score, Move move) {
  // The move goes in after a blank, the same form the PV lines give the host.
  char text[COORDINATE_TEXT_SIZE + 1] = "";
  appendWord(text, sizeof text, moveToText(rootBlock, move));
  reportScore(figures.depth / ONE_PLY, 1, score, text);
}

void showCurrentMove(Move move, int number, uint64_t) { reportCurrentMove(moveToText(rootBlock, move), number); }

#else

void showIterationStart(int depth, uint64_t) {
  if (!showsIterationStart(depth)) return;
  std::printf("info depth %d seldepth %d\n", depth / ONE_PLY, depth / ONE_PLY);
  std::fflush(stdout);
}

void writePvLineHead(char* line, size_t capacity, const LineFigures& f, int score) {
  if (engineFlags & FLAG_UCI) {
    const UciScore uci = uciScore(score);
    std::snprintf(line, capacity,
                  "info score %s %d depth %d seldepth %d time %d nodes %" PRIu64 " nps %d tbhits %u pv", uci.kind,
                  uci.value, f.depth / ONE_PLY, f.selDepth / ONE_PLY, int(f.elapsedMs), f.nodes,
                  nodesPerSecond(f.nodes, f.elapsedMs), f.tbHits);
  } else {
    // The thinking line shows time in centiseconds; the long cast matches %ld.
    std::snprintf(line, capacity, "%2d %5d %6ld %" PRIu64 "  ", f.depth / ONE_PLY, score, long(f.elapsedMs / 10),
                  f.nodes);
  }
}

void showPvLine(const char* line, const LineFigures*, int) {
  // A line with no head written stays empty and is not printed.
  if ((engineFlags & FLAG_POST) && line[0]) printLine(line);
}

void showFailHighLine(const LineFigures& f, int score, Move move) {
  if (engineFlags & FLAG_UCI) {
    const UciScore uci = uciScore(score);
    std::printf("info score %s %d depth %d seldepth %d time %d nodes %" PRIu64 " nps %d tbhits %u pv %s\n", uci.kind,
                uci.value, f.depth / ONE_PLY, f.selDepth / ONE_PLY, int(f.elapsedMs), f.nodes,
                nodesPerSecond(f.nodes, f.elapsedMs), f.tbHits, moveToText(rootBlock, move));
  } else if (engineFlags & FLAG_POST) {
    std::printf("%2d %5d %6ld %" PRIu64 "   %s\n", f.depth / ONE_PLY, score, long(f.elapsedMs / 10), f.nodes,
                moveToSan(rootBlock, move));
  } else {
    // Without UCI or FLAG_POST nothing was printed, so the flush is skipped as well.
    return;
  }
  std::fflush(stdout);
}

void showCurrentMove(Move move, int number, uint64_t nodes) {
  std::printf("info currmove %s currmovenumber %d nodes %" PRIu64 "\n", moveToText(rootBlock, move), number, nodes);
  std::fflush(stdout);
}

#endif

void showMultiPvLines(const MultiPvLine* lines, bool tableDraw) {
  // The clamp keeps the loop inside the lines array whatever multiPV holds, and shows at least one
  // line.
  const int count = std::clamp(multiPV, 1, MULTI_PV_LINES);
  // The loop stops at the first empty line (depth -1), since filled lines come first.
  for (int i = 0; i < count && lines[i].depth >= 1; i++) {
    const MultiPvLine& line = lines[i];
    // A tablebase-draw root shows 0, whatever score the line stored.
    const int score = tableDraw ? 0 : line.score;
    char text[MULTI_PV_LINE_SIZE] = "";
#ifndef VESK_HANDHELD
    const UciScore uci = uciScore(score);
    // The uint32 time is capped at the int32 maximum before it is printed with %d and used for the
    // node rate.
    const int32_t timeMs = int32_t(std::min<uint32_t>(line.timeMs, std::numeric_limits<int32_t>::max()));
    std::snprintf(text, sizeof text,
                  "info multipv %d score %s %d depth %d seldepth %d time %d nodes %" PRIu64 " nps %d tbhits %u pv",
                  i + 1, uci.kind, uci.value, line.depth / ONE_PLY, line.seldepth / ONE_PLY, int(timeMs), line.nodes,
                  nodesPerSecond(line.nodes, timeMs), line.tbHits);
#endif
    // The move loop ends at the 0 terminator or at MULTI_PV_MOVES, and stops at the first move
    // that does not fit.
    for (int k = 0; k < MULTI_PV_MOVES && line.pv[k]; k++)
      if (!appendWord(text, sizeof text, moveToText(rootBlock, line.pv[k]))) break;
#ifdef VESK_HANDHELD
    reportScore(line.depth / ONE_PLY, i + 1, score, text);
#else
    printLine(text);
#endif
  }
}
