// Search output lines of the decisive search.
#include "search/decisive_output.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>

#include "board/movetest.h"
#include "board/movetext.h"
#include "board/position.h"
#include "frontend/settings.h"
#include "search/decisive.h"
#include "search/decisive_tt.h"
#include "search/timecontrol.h"

MultiPvLine multiPvLinesDecisive[MULTI_PV_LINES];

namespace {

constexpr size_t PV_LINE_SIZE = 1024;
constexpr size_t MULTI_PV_LINE_SIZE = 1024;
constexpr int TB_DRAW_ROOT = -2;   // tbProbeLimit when the root is a tablebase draw
constexpr int32_t CURRMOVE_AFTER_MS = 1000;
// The handheld build prints nothing.
#ifdef VESK_HANDHELD
constexpr bool PRINTS = false;
#else
constexpr bool PRINTS = true;
#endif

char pvLine[PV_LINE_SIZE];   // the last PV line built; a depth below 1 reprints it

bool silent() { return decisiveState.root.iterationDepth < decisiveState.startDepth; }

// "mate" with the moves to mate (negative when mated), else "cp" and centipawns.
void uciScore(int score, const char*& kind, int& value) {
  if (score > MATE_BOUND || score < -MATE_BOUND) {
    kind = "mate";
    value = score >= 1 ? (MATE_SCORE + 1 - score) / 2 : (-MATE_SCORE - 1 - score) / 2;
  } else {
    kind = "cp";
    value = score;
  }
}

int shownScore(int score) { return decisiveState.root.tbProbeLimit == TB_DRAW_ROOT ? 0 : score; }

int nodesPerSecond(uint64_t nodes, int64_t elapsedMs) {
  const double rate = double(nodes) / (double(std::max<int64_t>(elapsedMs, 1)) * 0.001);
  return rate >= double(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max() : int(rate);
}

// The PV's continuation from the decisive table at rootBlock's position: the
// first entry of the bucket with the position's check word, read without its
// lock, so the move is validated before use.
Move decisiveTableMove() {
  if (!decisiveTable) return 0;
  const DecisiveTtEntry* entry = findTtEntryDecisive(rootBlock);
  if (!entry) return 0;
  Move move = decisiveTtMove(readTtEntryDecisive(*entry));
  if (!move || !validateMove(rootBlock, move)) return 0;
  completeMoveFlags(rootBlock, move);
  return move;
}

}  // namespace

void printPvLineDecisive(int depth, int score) {
  if (silent()) return;
  if (depth > 0) {
    const DecisiveState& d = decisiveState;
    const int32_t elapsed = msSince(d.budget.searchStartMs);
    const int shown = shownScore(score);
    const unsigned hits = tbHitsDecisive.load(std::memory_order_relaxed);
    if (engineFlags & FLAG_UCI) {
      const char* kind;
      int value;
      uciScore(shown, kind, value);
      std::snprintf(pvLine, sizeof pvLine,
                    "info score %s %d depth %d seldepth %d time %d nodes %" PRIu64 " nps %d tbhits %u pv", kind, value,
                    depth / ONE_PLY, selDepthDecisive.load(std::memory_order_relaxed) / ONE_PLY, int(elapsed),
                    d.searchNodes, nodesPerSecond(d.searchNodes, elapsed), hits);
    } else {
      std::snprintf(pvLine, sizeof pvLine, "%2d %5d %6ld %" PRIu64 "  ", depth / ONE_PLY, shown, long(elapsed / 10),
                    d.searchNodes);
    }
    const int ply = rootBlock.ply;
    appendPvText(pvLine, sizeof pvLine, depth, decisiveTableMove);
    rootBlock.ply = ply;
  }
  if (PRINTS && (engineFlags & FLAG_POST) && pvLine[0]) {
    std::printf("%s\n", pvLine);
    std::fflush(stdout);
  }
}

void printCurrMoveDecisive(int32_t elapsedMs) {
  if (!PRINTS || silent() || !(engineFlags & FLAG_UCI) || elapsedMs <= CURRMOVE_AFTER_MS) return;
  const RootState& root = decisiveState.root;
  const int number = root.rootLegalCount - root.rootMoveCount + root.rootMoveNumber;
  if (number < 1 || number >= ROOT_MOVE_ORDER_SIZE || !root.rootMoveOrder[number - 1]) return;
  std::printf("info currmove %s currmovenumber %d nodes %" PRIu64 "\n",
              moveToText(rootBlock, root.rootMoveOrder[number - 1]), number, decisiveState.searchNodes);
  std::fflush(stdout);
}

void printMultiPvDecisive() {
  if (!PRINTS || silent()) return;
  const int lines = std::clamp(multiPV, 1, MULTI_PV_LINES);
  for (int i = 0; i < lines && multiPvLinesDecisive[i].depth >= 1; i++) {
    const MultiPvLine& line = multiPvLinesDecisive[i];
    const char* kind;
    int value;
    uciScore(shownScore(line.score), kind, value);
    const int32_t timeMs = int32_t(std::min<uint32_t>(line.timeMs, std::numeric_limits<int32_t>::max()));
    char text[MULTI_PV_LINE_SIZE];
    int length = std::snprintf(text, sizeof text,
                               "info multipv %d score %s %d depth %d seldepth %d time %d nodes %" PRIu64
                               " nps %d tbhits %u pv",
                               i + 1, kind, value, line.depth / ONE_PLY, line.seldepth / ONE_PLY, int(timeMs),
                               line.nodes, nodesPerSecond(line.nodes, timeMs), line.tbHits);
    for (int k = 0; k < MULTI_PV_MOVES && line.pv[k]; k++) {
      const char* move = moveToText(rootBlock, line.pv[k]);
      const size_t size = std::strlen(move);
      if (size_t(length) + 1 + size >= sizeof text) break;
      text[length] = ' ';
      std::memcpy(text + length + 1, move, size + 1);
      length += int(size) + 1;
    }
    std::printf("%s\n", text);
  }
  std::fflush(stdout);
}

void printStat01Decisive() {
  if (silent()) return;
  printStat01(decisiveState.budget.searchStartMs, decisiveState.searchNodes, decisiveState.root);
}

void insertMultiPvLineDecisive(Move move, const Move* continuation, int continuationLength, int score, int depth,
                               int& filledLines) {
  const int lines = std::clamp(multiPV, 1, MULTI_PV_LINES);
  filledLines = std::clamp(filledLines, 0, lines);
  // The move's line from the last iteration is dropped; without one, the last line is.
  int target = lines - 1;
  for (int i = filledLines; i < lines; i++)
    if (multiPvLinesDecisive[i].depth >= 0 && multiPvLinesDecisive[i].pv[0] == move) {
      target = i;
      break;
    }
  int insertion = filledLines;
  for (int i = 0; i < filledLines; i++)
    if (multiPvLinesDecisive[i].score < score) {
      insertion = i;
      break;
    }
  if (insertion > target) return;
  if (multiPvLinesDecisive[insertion].depth >= 0)
    for (int i = target; i > insertion; i--) multiPvLinesDecisive[i] = multiPvLinesDecisive[i - 1];

  MultiPvLine& line = multiPvLinesDecisive[insertion];
  const int most = std::clamp(depth / ONE_PLY, 1, MULTI_PV_MOVES - 1);
  int count = 0;
  line.pv[count++] = move;
  for (int k = 0; k < continuationLength && count < most && continuation[k]; k++) line.pv[count++] = continuation[k];
  line.pv[count] = 0;
  line.score = score;
  line.depth = depth;
  line.seldepth = selDepthDecisive.load(std::memory_order_relaxed);
  line.timeMs = uint32_t(msSince(decisiveState.budget.searchStartMs));
  line.nodes = decisiveState.searchNodes;
  line.tbHits = tbHitsDecisive.load(std::memory_order_relaxed);
  if (filledLines < lines) filledLines++;
}
