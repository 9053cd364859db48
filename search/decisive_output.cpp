// Search output lines of the decisive search.
#include "search/decisive_output.h"

#include <algorithm>

#include "board/movetest.h"
#include "board/movetext.h"
#include "board/position.h"
#include "frontend/settings.h"
#include "search/decisive.h"
#include "search/decisive_tt.h"
#include "search/output_lines.h"
#include "search/timecontrol.h"

// Lines kept in descending score order; a depth of -1 marks an empty slot, set for every line at
// the start of a multi-PV search.
MultiPvLine multiPvLinesDecisive[MULTI_PV_LINES];

namespace {

constexpr size_t PV_LINE_SIZE = 1024;
// Must equal the value the driver stores in tbProbeLimit for a drawn tablebase root, or
// tableDrawRoot never matches.
constexpr int TB_DRAW_ROOT = -2;   // tbProbeLimit when the root is a tablebase draw
constexpr int32_t CURRMOVE_AFTER_MS = 1000;

char pvLine[PV_LINE_SIZE];   // the last PV line built; a depth below 1 reprints it

// Iterations below startDepth print nothing; without a hand-over startDepth is ONE_PLY, so the
// first iteration already prints.
bool silent() { return decisiveState.root.iterationDepth < decisiveState.startDepth; }

bool tableDrawRoot() { return decisiveState.root.tbProbeLimit == TB_DRAW_ROOT; }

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

void printDepthLineDecisive(int depth) {
  if (depth >= decisiveState.startDepth) showIterationStart(depth, decisiveState.searchNodes);
}

void printPvLineDecisive(int depth, int score) {
  if (silent()) return;
  if (depth <= 0) {
    showPvLine(pvLine, nullptr, 0);
    return;
  }
  const DecisiveState& d = decisiveState;
  // A tablebase-drawn root is shown as 0, hiding the contempt the PV node adds to draw scores.
  const int shown = tableDrawRoot() ? 0 : score;
  const LineFigures figures = {depth, selDepthDecisive.load(std::memory_order_relaxed),
                               msSince(d.budget.searchStartMs), d.searchNodes,
                               tbHitsDecisive.load(std::memory_order_relaxed)};
  writePvLineHead(pvLine, sizeof pvLine, figures, shown);
  // The ply is saved and restored around appendPvText so the root block is left at the ply it had
  // before the text was built.
  const int ply = rootBlock.ply;
  appendPvText(pvLine, sizeof pvLine, depth, decisiveTableMove);
  rootBlock.ply = ply;
  showPvLine(pvLine, &figures, shown);
}

void printCurrMoveDecisive(int32_t elapsedMs, int force) {
  // Unless forced, the current move goes out only under UCI and only after more than a second of
  // search.
  if (silent() || (!force && (!(engineFlags & FLAG_UCI) || elapsedMs <= CURRMOVE_AFTER_MS))) return;
  const RootState& root = decisiveState.root;
  const int number = root.rootLegalCount - root.rootMoveCount + root.rootMoveNumber;
  // number - 1 indexes rootMoveOrder; a zero number, one past the array or an empty slot prints
  // nothing.
  if (number < 1 || number >= ROOT_MOVE_ORDER_SIZE || !root.rootMoveOrder[number - 1]) return;
  showCurrentMove(root.rootMoveOrder[number - 1], number, decisiveState.searchNodes);
}

void printMultiPvDecisive() {
  if (!silent()) showMultiPvLines(multiPvLinesDecisive, tableDrawRoot());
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
  // The first kept line scoring below the new one gives the slot; equal scores keep the older line
  // first.
  for (int i = 0; i < filledLines; i++)
    if (multiPvLinesDecisive[i].score < score) {
      insertion = i;
      break;
    }
  // E.g. 3 lines, all filled, target 2, a score below all three: insertion is 3, so the move is
  // not kept.
  if (insertion > target) return;
  // Lines from insertion to target - 1 move down one slot, overwriting target.
  if (multiPvLinesDecisive[insertion].depth >= 0)
    for (int i = target; i > insertion; i--) multiPvLinesDecisive[i] = multiPvLinesDecisive[i - 1];

  MultiPvLine& line = multiPvLinesDecisive[insertion];
  // At most depth / ONE_PLY moves, capped so the terminating 0 still fits in pv.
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
