// Search benchmark: vesk-bench [depth]
// Searches a fixed set of positions to a fixed depth on one thread, each after
// a new game, and prints the nodes of each and their total on the last line.
// The total is the engine's search signature: a change that only makes the
// engine faster leaves it unchanged. The speed goes to standard error.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "board/fen.h"
#include "frontend/init.h"
#include "frontend/newgame.h"
#include "frontend/settings.h"
#include "search/driver.h"
#include "search/search.h"
#include "search/timecontrol.h"

static const char* const BENCH_POSITIONS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "2r3k1/pp3ppp/2n1p3/3pP3/3P4/P1q2N2/2Q2PPP/R5K1 w - - 0 1",
    "8/8/4k3/8/2p5/8/B2K4/8 w - - 0 1",
    "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1",
};

int main(int argc, char** argv) {
  const int depth = argc > 1 ? std::atoi(argv[1]) : 12;
  engineFlags = FLAG_XBOARD;   // no thinking lines
  if (!initApp()) return 1;

  const auto start = std::chrono::steady_clock::now();
  uint64_t total = 0;
  for (const char* fen : BENCH_POSITIONS) {
    startNewGame(1);
    setPositionFromFen(fen);
    timeState.baseTime = timeState.moveTime = 0;
    timeState.maxDepth = depth;
    runSearchNormal();
    std::printf("%10llu  %s\n", (unsigned long long)searchNodes, fen);
    total += searchNodes;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%llu\n", (unsigned long long)total);
  std::fprintf(stderr, "%.3f s, %.0f nodes per second\n", seconds, seconds > 0 ? double(total) / seconds : 0.0);
  return 0;
}
