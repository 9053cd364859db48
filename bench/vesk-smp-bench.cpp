// Thread scaling benchmark: vesk-smp-bench [depth] [thread counts...]
// Searches a set of middlegame positions to a fixed depth with 1, 2, 4 and 8
// threads (or the counts given), each search from a new game and an empty
// table, and prints the time of each, then per thread count the median of
// the speed-ups over one thread, and the split points made. Built with
// -DVESK_SMP_STATS=ON it also prints, per thread count, where each thread's
// time went.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "board/fen.h"
#include "frontend/init.h"
#include "frontend/newgame.h"
#include "frontend/settings.h"
#include "search/driver.h"
#include "search/search.h"
#include "search/smp.h"
#include "search/smp_stats.h"
#include "search/timecontrol.h"
#include "search/tt.h"

static const char* const MIDDLEGAME_POSITIONS[] = {
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R w KQ - 0 8",
    "r2q1rk1/1b1nbppp/p2ppn2/1p6/3NP3/1BN1BP2/PPPQ2PP/2KR3R w - - 0 11",
    "2rq1rk1/pp1bppbp/3p1np1/4n3/3NP3/1BN1BP2/PPPQ2PP/2KR3R w - - 7 12",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "r1bqk2r/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQK2R w KQkq - 0 7",
    "r2qr1k1/pp1nbppp/2p1pn2/3p1b2/2PP4/1PN1PN2/PB2BPPP/R2Q1RK1 w - - 1 10",
    "rnbq1rk1/ppp1ppbp/3p1np1/8/2PPP3/2N2N2/PP2BPPP/R1BQK2R b KQ - 3 6",
    "r1b2rk1/2q1bppp/p2ppn2/1p6/3BPP2/2NB4/PPP3PP/R2Q1R1K w - - 2 13",
};

static double searchSeconds(const char* fen, int depth) {
  startNewGame(1);
  clearHashTables();
  setPositionFromFen(fen);
  timeState.baseTime = timeState.moveTime = 0;
  timeState.maxDepth = depth;
  const auto start = std::chrono::steady_clock::now();
  runSearchNormal();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Where each thread's time went, as shares of the searches' wall time.
static void printThreadStats(int threads, double seconds) {
  enterSmpState(SMP_SEARCHING);   // brings the main thread's own record up to now
  std::printf("thread  search  idle  wait  asleep  locks  lock waits     splits     copies  searched  empty  nodes/copy\n");
  for (int i = 0; i < threads; i++) {
    const SmpThreadStats& s = smpStats[i];
    auto share = [&](uint64_t ns) { return 100.0 * double(ns) / 1e9 / seconds; };
    std::printf("%6d  %5.1f%% %4.1f%% %4.1f%% %5.1f%% %5.1f%% %11llu %10llu %10llu %9llu %6llu %11.0f\n", i,
                share(s.stateNs[SMP_SEARCHING]), share(s.stateNs[SMP_IDLE]), share(s.stateNs[SMP_WAITING]),
                share(s.stateNs[SMP_ASLEEP]), share(s.lockWaitNs), (unsigned long long)s.lockWaits,
                (unsigned long long)s.splits, (unsigned long long)s.copies, (unsigned long long)s.copiesSearched,
                (unsigned long long)s.emptyCopies,
                s.copiesSearched ? double(s.copyNodes) / double(s.copiesSearched) : 0.0);
  }
  std::fflush(stdout);
}

int main(int argc, char** argv) {
  const int depth = argc > 1 ? std::atoi(argv[1]) : 16;
  std::vector<int> threadCounts;
  for (int i = 2; i < argc; i++) threadCounts.push_back(std::clamp(std::atoi(argv[i]), 1, MAX_THREADS));
  if (threadCounts.empty()) threadCounts = {1, 2, 4, 8};
  if (threadCounts.front() != 1) threadCounts.insert(threadCounts.begin(), 1);

  engineFlags = FLAG_XBOARD;   // no thinking lines
  transMask = hashMaskForMegabytes(64);
  if (!initApp()) return 1;

  const size_t positions = std::size(MIDDLEGAME_POSITIONS);
  std::vector<std::vector<double>> seconds(threadCounts.size(), std::vector<double>(positions));
  std::vector<uint64_t> splits(threadCounts.size()), nodes(threadCounts.size());
  for (size_t t = 0; t < threadCounts.size(); t++) {
    maxThreads = threadCounts[t];
    if (startHelperThreads() < maxThreads) std::fprintf(stderr, "only %d threads could start\n", maxThreads);
    const uint64_t splitsBefore = splitPointCount();
    clearSmpStats();
    double total = 0;
    for (size_t p = 0; p < positions; p++) {
      seconds[t][p] = searchSeconds(MIDDLEGAME_POSITIONS[p], depth);
      total += seconds[t][p];
      nodes[t] += searchNodes;
      std::printf("%2d threads  %8.3f s  %12llu nodes  %s\n", threadCounts[t], seconds[t][p],
                  (unsigned long long)searchNodes, MIDDLEGAME_POSITIONS[p]);
      std::fflush(stdout);
    }
    splits[t] = splitPointCount() - splitsBefore;
    if (SMP_STATS) printThreadStats(threadCounts[t], total);
  }

  std::printf("depth %d, %zu positions\n", depth, positions);
  for (size_t t = 0; t < threadCounts.size(); t++) {
    std::vector<double> speedUps(positions);
    double total = 0;
    for (size_t p = 0; p < positions; p++) {
      speedUps[p] = seconds[t][p] > 0 ? seconds[0][p] / seconds[t][p] : 0;
      total += seconds[t][p];
    }
    std::sort(speedUps.begin(), speedUps.end());
    const double median = positions % 2 ? speedUps[positions / 2]
                                        : (speedUps[positions / 2 - 1] + speedUps[positions / 2]) / 2;
    std::printf("%2d threads: total %8.3f s, median speed-up %5.2f, split points %llu, nodes %llu\n",
                threadCounts[t], total, median, (unsigned long long)splits[t], (unsigned long long)nodes[t]);
  }
  return 0;
}
