// Search output lines of the normal search.
#include "search/output.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "board/movetext.h"
#include "board/position.h"
#include "frontend/settings.h"
#include "search/output_lines.h"
#include "search/search.h"
#include "search/timecontrol.h"

MultiPvLine multiPvLines[MULTI_PV_LINES];

// Printing state: lives from line to line, across searches.
int lastPrintedScore;
Move lastPrintedMove;
int pvLinePrinted;

namespace {

// A PV line holds its header and up to a full PV row of SAN moves with check marks.
constexpr size_t PV_LINE_SIZE = 1024;
constexpr int TB_DRAW_ROOT = -2;   // tbProbeLimit when the root is a tablebase draw
constexpr int CURRMOVE_AFTER_MS = 1000;

// The last PV line built; a depth of 0 reprints it.
char pvLine[PV_LINE_SIZE];

// Edges of the table's score windows: the search returns them when its result
// lies beyond, so such a score is no measurement.
bool isWindowEdge(int score) {
  const int size = std::abs(score);
  return size == 500 || size == 750 || size == 1000;
}

LineFigures figuresNow(int depth) {
  return {depth, selDepth.load(std::memory_order_relaxed), msSince(timeState.searchStartMs), searchNodes,
          tbHits.load(std::memory_order_relaxed)};
}

}  // namespace

void printDepthLineNormal(int depth) { showIterationStart(depth, searchNodes); }

void printPvLineNormal(int depth, int score) {
  if (depth <= 0) {
    showPvLine(pvLine, nullptr, 0);
    return;
  }
  int shown = score;
  if (isWindowEdge(score))
    shown = std::abs(lastPrintedScore - score) > 100 ? (lastPrintedScore + score) / 2 : lastPrintedScore;
  lastPrintedScore = shown;
  lastPrintedMove = rootBlock.pvLength[0] > 0 ? rootBlock.pv[0][0] : 0;
  if (rootState.tbProbeLimit == TB_DRAW_ROOT) shown = 0;

  const LineFigures figures = figuresNow(depth);
  writePvLineHead(pvLine, sizeof pvLine, figures, shown);
  const int ply = rootBlock.ply;
  appendPvText(pvLine, sizeof pvLine, depth);
  rootBlock.ply = ply;
  pvLinePrinted = 1;
  showPvLine(pvLine, &figures, shown);
}

void printFailHighLineNormal() {
  const int shown = rootState.tbProbeLimit == TB_DRAW_ROOT ? 0 : lastPrintedScore + 1;
  const Move move = rootBlock.pv[0][0];
  if (move == lastPrintedMove) return;
  lastPrintedMove = move;
  showFailHighLine(figuresNow(rootState.iterationDepth), shown, move);
}

void printCurrMoveNormal(int32_t elapsedMs, int force) {
  if (!force && (!(engineFlags & FLAG_UCI) || elapsedMs <= CURRMOVE_AFTER_MS)) return;
  const int number = rootState.rootLegalCount - rootState.rootMoveCount + rootState.rootMoveNumber;
  if (number < 1 || number >= ROOT_MOVE_ORDER_SIZE) return;
  showCurrentMove(rootState.rootMoveOrder[number - 1], number, searchNodes);
}

void printMultiPvNormal() { showMultiPvLines(multiPvLines, rootState.tbProbeLimit == TB_DRAW_ROOT); }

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
