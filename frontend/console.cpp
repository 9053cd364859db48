// Commands for a person at the console: the board, the static evaluation and
// the speed benchmark.
#include "frontend/console.h"

#include <cctype>
#include <cstdio>

#include "board/fen.h"
#include "board/position.h"
#include "eval/evaluate.h"
#include "frontend/clock.h"
#include "frontend/game.h"
#include "frontend/newgame.h"
#include "frontend/settings.h"
#include "frontend/words.h"
#include "search/driver.h"
#include "search/search.h"
#include "search/timecontrol.h"
#include "tablebases/probe.h"
#include "tablebases/registry.h"

namespace {

// The benchmark: positions searched to fixed depths, with what the reference
// machine (a 1.7 GHz P4) needed for each.
struct BenchmarkPosition {
  const char* fen;
  int depth;              // plies
  uint64_t referenceNodes;
  uint64_t referenceMs;
};

constexpr int BENCHMARK_POSITIONS = 4;
const BenchmarkPosition BENCHMARK[BENCHMARK_POSITIONS] = {
    {"r1b2rk1/pp3ppp/2n1pn2/q1bp4/2P2B2/P1N1PN2/1PQ2PPP/R3KB1R w KQ -", 11, 8563901, 23359},
    {"r2qrb1k/1p1b2p1/p2ppn1p/8/3NP3/1BN5/PPP3QP/1K3RR1 w - -", 12, 10913874, 27708},
    {"5r1k/pb2r1bp/1p2B1p1/n7/4qNQ1/4B3/P4PPP/2RR2K1 w - -", 12, 11602712, 23979},
    {"r5k1/p4n1p/6p1/3Pp3/2p1P3/1r6/2B3PP/R4R1K b - -", 15, 8964885, 21088},
};

// Nodes per millisecond, which is kilo-nodes per second, in single precision.
// A total below one millisecond counts as one, so the figure stays finite.
float kiloNodesPerSecond(uint64_t nodes, uint64_t milliseconds) {
  return float(nodes) / float(milliseconds > 0 ? milliseconds : 1);
}

}  // namespace

void printBoard() {
  for (int rank = 7; rank >= 0; rank--) {
    char line[2 * 8 + 1];
    for (int file = 0; file < 8; file++) {
      const uint32_t word = rootBlock.board[makeSquare(file, rank)];
      char letter = '.';
      if (word != EMPTY) {
        letter = pieceLetters[typeOfWord(word)];
        if (colourOfWord(word) == BLACK) letter = char(std::tolower(letter));
      }
      line[2 * file] = letter;
      line[2 * file + 1] = file < 7 ? ' ' : '\n';
    }
    line[2 * 8] = '\0';
    std::fputs(line, stdout);
  }
  std::fflush(stdout);
}

void printEvaluation(char* arguments) {
  char* cursor = arguments;
  const char* word = takeWord(cursor, " ");
  if (!word || word[0] != 'e' || searching) return;
  // "ei" is reserved for another report; it shows 0.
  const int score = word[1] == 'i' ? 0 : evaluate(rootBlock, -MATE_SCORE, MATE_SCORE);
  std::printf("Eval: %d\n", score);
  std::fflush(stdout);
}

void printTablebaseProbe() {
  initTablebases();
  rootBlock.ply = 0;
  int score = 0;
  if (probeTablebase(rootBlock, &score))
    std::printf("Max %d , Score %d\n", egtbMaxPieces, score);
  else
    std::printf(egtbMaxPieces < 0 ? "EGTB not found\n" : "Position not in EGTB\n");
  std::fflush(stdout);
}

void printBenchmarkSummary(uint64_t nodes, uint64_t milliseconds) {
  uint64_t referenceNodes = 0, referenceMs = 0;
  for (const BenchmarkPosition& position : BENCHMARK) {
    referenceNodes += position.referenceNodes;
    referenceMs += position.referenceMs;
  }
  const float reference = kiloNodesPerSecond(referenceNodes, referenceMs);
  const float thisMachine = kiloNodesPerSecond(nodes, milliseconds);
  std::printf("\nAvg KNPS on P4 1.7GHz is %.3f  ,  Avg KNPS for this machine is %.3f\n", reference, thisMachine);
  std::printf("\n*** Speed Index is %.3f ***\n", thisMachine / reference);
  std::fflush(stdout);
}

void runBenchmark() {
  const uint32_t savedFlags = engineFlags;
  engineFlags &= ~FLAG_POST;
  // The benchmark's searches are no analysis: they neither read nor write the
  // analysis file, nor wait for input at their end.
  const int wasAnalyzing = analyzing.exchange(0);
  // Nor do they take input: a line they dispatched could stop them (a
  // "quit", an xboard "ping") and cut a position short, which would falsify
  // the speed index. The lines wait in the input buffer until the end.
  setSearchTakesInput(false);
  timeState.increment = timeState.baseTime = timeState.movesPerControl = timeState.moveTime = 0;

  uint64_t totalNodes = 0, totalMs = 0;
  for (int i = 0; i < BENCHMARK_POSITIONS; i++) {
    startNewGame(1);
    copyGameText(gameState.startFen, COMMAND_TEXT_SIZE, BENCHMARK[i].fen);
    setPositionFromFen(gameState.startFen);
    timeState.maxDepth = BENCHMARK[i].depth;
    handoverDepth = 0;
    const uint32_t start = readClockMs();
    timeState.moveStartMs = start;
    runSearchNormal();
    const uint32_t elapsed = readClockMs() - start;
    std::printf("Position %d ->  Time: %ums, Nodes: %llu\n", i + 1, elapsed, (unsigned long long)searchNodes);
    std::fflush(stdout);
    totalMs += elapsed;
    totalNodes += searchNodes;
  }
  printBenchmarkSummary(totalNodes, totalMs);

  setSearchTakesInput(true);
  analyzing.store(wasAnalyzing);
  engineFlags = savedFlags;
}
