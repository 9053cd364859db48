// Search output lines of the normal search.
#include "search/output.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "board/movetext.h"
#include "board/position.h"
#include "frontend/settings.h"
#include "search/search.h"
#include "search/timecontrol.h"
#ifdef VESK_HANDHELD
#include "handheld/report.h"
#endif

MultiPvLine multiPvLines[MULTI_PV_LINES];

// Printing state: lives from line to line, across searches.
int lastPrintedScore;
Move lastPrintedMove;
int pvLinePrinted;

namespace {

// A PV line holds its header and up to a full PV row of SAN moves with check
// marks; MultiPV lines hold their header and coordinate moves.
constexpr size_t PV_LINE_SIZE = 1024;
constexpr size_t MULTI_PV_LINE_SIZE = 1024;
constexpr int TB_DRAW_ROOT = -2;   // tbProbeLimit when the root is a tablebase draw
constexpr int CURRMOVE_AFTER_MS = 1000;
// The handheld build prints nothing: its host hears of the search through callbacks.
#ifdef VESK_HANDHELD
constexpr bool HANDHELD_OUTPUT = true;
#else
constexpr bool HANDHELD_OUTPUT = false;
#endif

// The last PV line built; a depth of 0 reprints it.
char pvLine[PV_LINE_SIZE];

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

// Edges of the table's score windows: the search returns them when its result
// lies beyond, so such a score is no measurement.
bool isWindowEdge(int score) {
  const int size = std::abs(score);
  return size == 500 || size == 750 || size == 1000;
}

// Nodes per second, clamped to what the line's field holds.
int nodesPerSecond(uint64_t nodes, int64_t elapsedMs) {
  const double rate = double(nodes) / (double(std::max<int64_t>(elapsedMs, 1)) * 0.001);
  return rate >= double(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max() : int(rate);
}

// Appends a blank and text when both fit whole; the line stays terminated.
bool appendWord(char* line, size_t capacity, const char* text) {
  const size_t length = std::strlen(line), size = std::strlen(text);
  if (length + 1 + size >= capacity) return false;
  line[length] = ' ';
  std::memcpy(line + length + 1, text, size + 1);
  return true;
}

void printLine(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

}  // namespace

void printDepthLineNormal(int depth) {
  if (!(engineFlags & FLAG_UCI) || depth < 1 || (multiPV >= 2 && depth < 5 * ONE_PLY)) return;
#ifdef VESK_HANDHELD
  reportProgress(depth / ONE_PLY, depth / ONE_PLY, searchNodes);
#else
  std::printf("info depth %d seldepth %d\n", depth / ONE_PLY, depth / ONE_PLY);
  std::fflush(stdout);
#endif
}

void printPvLineNormal(int depth, int score) {
  if (depth > 0) {
    int shown = score;
    if (isWindowEdge(score))
      shown = std::abs(lastPrintedScore - score) > 100 ? (lastPrintedScore + score) / 2 : lastPrintedScore;
    lastPrintedScore = shown;
    lastPrintedMove = rootBlock.pvLength[0] > 0 ? rootBlock.pv[0][0] : 0;
    if (rootState.tbProbeLimit == TB_DRAW_ROOT) shown = 0;

    const int32_t elapsed = msSince(timeState.searchStartMs);
    if (HANDHELD_OUTPUT) {
      pvLine[0] = '\0';   // the host takes the moves alone
    } else if (engineFlags & FLAG_UCI) {
      const UciScore uci = uciScore(shown);
      std::snprintf(pvLine, sizeof pvLine,
                    "info score %s %d depth %d seldepth %d time %d nodes %" PRIu64 " nps %d tbhits %u pv", uci.kind,
                    uci.value, depth / ONE_PLY, selDepth.load(std::memory_order_relaxed) / ONE_PLY, int(elapsed),
                    searchNodes, nodesPerSecond(searchNodes, elapsed), tbHits.load(std::memory_order_relaxed));
    } else {
      std::snprintf(pvLine, sizeof pvLine, "%2d %5d %6ld %" PRIu64 "  ", depth / ONE_PLY, shown, long(elapsed / 10),
                    searchNodes);
    }
    const int ply = rootBlock.ply;
    appendPvText(pvLine, sizeof pvLine, depth);
    rootBlock.ply = ply;
    pvLinePrinted = 1;
#ifdef VESK_HANDHELD
    reportProgress(depth / ONE_PLY, selDepth.load(std::memory_order_relaxed) / ONE_PLY, searchNodes);
    reportScore(depth / ONE_PLY, 1, shown, pvLine);
#endif
  }
  if (!HANDHELD_OUTPUT && (engineFlags & FLAG_POST) && pvLine[0]) printLine(pvLine);
}

void printFailHighLineNormal() {
  const int shown = rootState.tbProbeLimit == TB_DRAW_ROOT ? 0 : lastPrintedScore + 1;
  const Move move = rootBlock.pv[0][0];
  if (move == lastPrintedMove) return;
  lastPrintedMove = move;
  const int32_t elapsed = msSince(timeState.searchStartMs);
#ifdef VESK_HANDHELD
  char text[COORDINATE_TEXT_SIZE + 1] = "";
  appendWord(text, sizeof text, moveToText(rootBlock, move));
  reportScore(rootState.iterationDepth / ONE_PLY, 1, shown, text);
  return;
#endif
  if (engineFlags & FLAG_UCI) {
    const UciScore uci = uciScore(shown);
    std::printf("info score %s %d depth %d seldepth %d time %d nodes %" PRIu64 " nps %d tbhits %u pv %s\n", uci.kind,
                uci.value, rootState.iterationDepth / ONE_PLY, selDepth.load(std::memory_order_relaxed) / ONE_PLY,
                int(elapsed),
                searchNodes, nodesPerSecond(searchNodes, elapsed), tbHits.load(std::memory_order_relaxed),
                moveToText(rootBlock, move));
  } else if (engineFlags & FLAG_POST) {
    std::printf("%2d %5d %6ld %" PRIu64 "   %s\n", rootState.iterationDepth / ONE_PLY, shown, long(elapsed / 10),
                searchNodes, moveToSan(rootBlock, move));
  } else {
    return;
  }
  std::fflush(stdout);
}

void printCurrMoveNormal(int32_t elapsedMs, int force) {
  if (!force && (!(engineFlags & FLAG_UCI) || elapsedMs <= CURRMOVE_AFTER_MS)) return;
  const int number = rootState.rootLegalCount - rootState.rootMoveCount + rootState.rootMoveNumber;
  if (number < 1 || number >= ROOT_MOVE_ORDER_SIZE) return;
#ifdef VESK_HANDHELD
  reportCurrentMove(moveToText(rootBlock, rootState.rootMoveOrder[number - 1]), number);
#else
  std::printf("info currmove %s currmovenumber %d nodes %" PRIu64 "\n",
              moveToText(rootBlock, rootState.rootMoveOrder[number - 1]), number, searchNodes);
  std::fflush(stdout);
#endif
}

void printMultiPvNormal() {
  const int lines = std::clamp(multiPV, 1, MULTI_PV_LINES);
  for (int i = 0; i < lines && multiPvLines[i].depth >= 1; i++) {
    const MultiPvLine& line = multiPvLines[i];
    const UciScore uci = uciScore(rootState.tbProbeLimit == TB_DRAW_ROOT ? 0 : line.score);
    const int32_t timeMs = int32_t(std::min<uint32_t>(line.timeMs, std::numeric_limits<int32_t>::max()));
    char text[MULTI_PV_LINE_SIZE] = "";
    if (!HANDHELD_OUTPUT)
      std::snprintf(text, sizeof text,
                    "info multipv %d score %s %d depth %d seldepth %d time %d nodes %" PRIu64 " nps %d tbhits %u pv",
                    i + 1, uci.kind, uci.value, line.depth / ONE_PLY, line.seldepth / ONE_PLY, int(timeMs),
                    line.nodes, nodesPerSecond(line.nodes, timeMs), line.tbHits);
    for (int k = 0; k < MULTI_PV_MOVES && line.pv[k]; k++)
      if (!appendWord(text, sizeof text, moveToText(rootBlock, line.pv[k]))) break;
#ifdef VESK_HANDHELD
    reportScore(line.depth / ONE_PLY, i + 1, rootState.tbProbeLimit == TB_DRAW_ROOT ? 0 : line.score, text);
#else
    printLine(text);
#endif
  }
}

void printStat01(uint32_t searchStartMs, uint64_t nodes, const RootState& root) {
  // The root move being searched is the first move made from the root.
  const int record = rootBlock.gamePly - rootBlock.ply;
  const Move move = record >= 0 && record < MAX_HISTORY ? rootBlock.gameHistory[record].move : 0;
  // Workers merge their node counts into a split root block under its lock.
  acquireLock(rootBlock.blockLock);
  const uint64_t rootNodes = rootBlock.nodeCount;
  releaseLock(rootBlock.blockLock);
  std::printf("stat01: %d %" PRIu64 " %d %d %d %s\n", int(msSince(searchStartMs) / 10), nodes + rootNodes,
              root.iterationDepth / ONE_PLY, root.rootMoveCount - root.rootMoveNumber, root.rootMoveCount,
              moveToText(rootBlock, move));
  std::fflush(stdout);
}

void printStat01Normal() { printStat01(timeState.searchStartMs, searchNodes, rootState); }

void insertMultiPvLine(Move move, const Move* continuation, int continuationLength, int score, int depth,
                       int& filledLines) {
  const int lines = std::clamp(multiPV, 1, MULTI_PV_LINES);
  filledLines = std::clamp(filledLines, 0, lines);
  // The move's line from the last iteration is dropped; without one, the last line is.
  int target = lines - 1;
  for (int i = filledLines; i < lines; i++)
    if (multiPvLines[i].pv[0] == move) {
      target = i;
      break;
    }
  int insertion = filledLines;
  for (int i = 0; i < filledLines; i++)
    if (multiPvLines[i].score < score) {
      insertion = i;
      break;
    }
  if (insertion > target) return;   // beats no filled line: the root loop's alpha rules this out
  for (int i = target; i > insertion; i--) multiPvLines[i] = multiPvLines[i - 1];

  MultiPvLine& line = multiPvLines[insertion];
  if (line.pv[0] != move || line.depth != depth) {
    const int most = std::clamp(depth / ONE_PLY, 1, MULTI_PV_MOVES - 1);
    int count = 0;
    line.pv[count++] = move;
    for (int k = 0; k < continuationLength && count < most && continuation[k]; k++) line.pv[count++] = continuation[k];
    line.pv[count] = 0;
  }
  // A window edge is shown a little beyond itself, but never above the line before.
  int shown = score;
  if (isWindowEdge(score)) {
    shown = score + (std::abs(score) / 20) * int((searchNodes & 7) + 1) / 8;
    if (insertion > 0 && shown > multiPvLines[insertion - 1].score) shown = (multiPvLines[insertion - 1].score + score) / 2;
  }
  line.score = shown;
  line.depth = depth;
  line.seldepth = selDepth.load(std::memory_order_relaxed);
  line.timeMs = uint32_t(msSince(timeState.searchStartMs));
  line.nodes = searchNodes;
  line.tbHits = tbHits.load(std::memory_order_relaxed);
  if (filledLines < lines) filledLines++;
  if (depth >= 5 * ONE_PLY) printMultiPvNormal();
}

int multiPvAlpha(int alpha, int filledLines) {
  const int lines = std::clamp(multiPV, 1, MULTI_PV_LINES);
  return filledLines >= lines ? multiPvLines[lines - 1].score : alpha;
}
