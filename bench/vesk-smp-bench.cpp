// Thread scaling benchmark: vesk-smp-bench [--runs N] [depth] [thread counts...]
// Searches a set of middlegame positions to a fixed depth with 1, 2, 4 and 8
// threads (or the counts given), each search from a new game and an empty
// table, and prints the time of each, then per thread count the median of
// the speed-ups over one thread, the split points made, the nodes searched,
// and the nodes and the nodes per second over one thread's. Threads make the
// trees differ from run to run, so --runs repeats every count but one (whose
// tree is always the same) and also prints the median of the runs' medians.
// Built with -DVESK_SMP_STATS=ON it also prints, per thread count, where
// each thread's time went.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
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
  std::printf("thread  search  idle  wait  asleep  locks  split lock  lock waits     splits     copies  searched  empty  "
              "nodes/copy  thrown away\n");
  for (int i = 0; i < threads; i++) {
    const SmpThreadStats& s = smpStats[i];
    auto share = [&](uint64_t ns) { return 100.0 * double(ns) / 1e9 / seconds; };
    std::printf("%6d  %5.1f%% %4.1f%% %4.1f%% %5.1f%% %5.1f%% %9.1f%% %11llu %10llu %10llu %9llu %6llu %11.0f %11.1f%%\n", i,
                share(s.stateNs[SMP_SEARCHING]), share(s.stateNs[SMP_IDLE]), share(s.stateNs[SMP_WAITING]),
                share(s.stateNs[SMP_ASLEEP]), share(s.lockWaitNs), share(s.smpLockNs), (unsigned long long)s.lockWaits,
                (unsigned long long)s.splits, (unsigned long long)s.copies, (unsigned long long)s.copiesSearched,
                (unsigned long long)s.emptyCopies,
                s.copiesSearched ? double(s.copyNodes) / double(s.copiesSearched) : 0.0,
                s.copyNodes ? 100.0 * double(s.stoppedCopyNodes) / double(s.copyNodes) : 0.0);
  }
  std::fflush(stdout);
}

static double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One pass over the positions with the given threads: each search's time and
// the pass's split points and nodes.
struct Pass {
  std::vector<double> seconds;
  uint64_t splits = 0, nodes = 0;
};

static Pass runPass(int threads, int depth) {
  maxThreads = threads;
  if (startHelperThreads() < maxThreads) std::fprintf(stderr, "only %d threads could start\n", maxThreads);
  const uint64_t splitsBefore = splitPointCount();
  clearSmpStats();
  Pass pass;
  double total = 0;
  for (const char* fen : MIDDLEGAME_POSITIONS) {
    pass.seconds.push_back(searchSeconds(fen, depth));
    total += pass.seconds.back();
    pass.nodes += searchNodes;
    std::printf("%2d threads  %8.3f s  %12llu nodes  %s\n", threads, pass.seconds.back(),
                (unsigned long long)searchNodes, fen);
    std::fflush(stdout);
  }
  pass.splits = splitPointCount() - splitsBefore;
  if (SMP_STATS) printThreadStats(threads, total);
  return pass;
}

int main(int argc, char** argv) {
  int runs = 1;
  std::vector<char*> words;
  for (int i = 1; i < argc; i++) {
    if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else words.push_back(argv[i]);
  }
  const int depth = words.size() > 0 ? std::atoi(words[0]) : 16;
  std::vector<int> threadCounts;
  for (size_t i = 1; i < words.size(); i++) threadCounts.push_back(std::clamp(std::atoi(words[i]), 1, MAX_THREADS));
  if (threadCounts.empty()) threadCounts = {1, 2, 4, 8};
  if (threadCounts.front() != 1) threadCounts.insert(threadCounts.begin(), 1);

  engineFlags = FLAG_XBOARD;   // no thinking lines
  transMask = hashMaskForMegabytes(64);
  if (!initApp()) return 1;

  // One thread searches the same tree every time: one pass is its reference.
  const Pass alone = runPass(1, depth);
  std::vector<std::vector<Pass>> passes(threadCounts.size());
  for (int run = 0; run < runs; run++)
    for (size_t t = 1; t < threadCounts.size(); t++) passes[t].push_back(runPass(threadCounts[t], depth));

  std::printf("depth %d, %zu positions, %d run%s\n", depth, std::size(MIDDLEGAME_POSITIONS), runs, runs > 1 ? "s" : "");
  const double aloneSeconds = std::accumulate(alone.seconds.begin(), alone.seconds.end(), 0.0);
  std::printf(" 1 thread:  total %8.3f s, nodes %llu\n", aloneSeconds, (unsigned long long)alone.nodes);
  for (size_t t = 1; t < threadCounts.size(); t++) {
    std::vector<double> medians;
    for (const Pass& pass : passes[t]) {
      std::vector<double> speedUps;
      for (size_t p = 0; p < pass.seconds.size(); p++)
        speedUps.push_back(pass.seconds[p] > 0 ? alone.seconds[p] / pass.seconds[p] : 0);
      medians.push_back(median(speedUps));
      // Time to depth splits into nodes per second over one thread's and
      // nodes over one thread's tree (the search overhead).
      const double seconds = std::accumulate(pass.seconds.begin(), pass.seconds.end(), 0.0);
      const double nodeRatio = double(pass.nodes) / double(alone.nodes);
      std::printf("%2d threads: total %8.3f s, median speed-up %5.2f, split points %llu, nodes %llu (x%.2f), "
                  "nodes per second x%.2f\n",
                  threadCounts[t], seconds, medians.back(), (unsigned long long)pass.splits,
                  (unsigned long long)pass.nodes, nodeRatio, nodeRatio * aloneSeconds / seconds);
    }
    if (runs > 1) std::printf("%2d threads: median of the runs' median speed-ups %5.2f\n", threadCounts[t], median(medians));
  }
  return 0;
}
