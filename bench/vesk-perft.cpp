// Perft benchmark: vesk-perft [--divide] [--lazy] "<FEN>" <depth>
//              or: vesk-perft [--lazy] --epd <file>
// Walks the engine's move lists with make and unmake (bishop promotions on, as
// in analysis). --divide prints the leaves below each root move; --lazy makes
// every move with a window far from any score, so that the evaluation's lazy
// exit decides legality. --epd runs a suite: each line a FEN followed by
// fields ";D<depth> <count>", every depth checked against its count; it ends
// with exit code 1 when a count differs or a line cannot be used. The last
// line is the total alone; the speed goes to standard error.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "board/bitboard.h"
#include "board/fen.h"
#include "board/makemove.h"
#include "board/movetext.h"
#include "board/perft.h"
#include "eval/evaluate.h"
#include "eval/material.h"
#include "eval/pawns.h"
#include "frontend/settings.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: vesk-perft [--divide] [--lazy] \"<FEN>\" <depth>\n"
                       "       vesk-perft [--lazy] --epd <file>\n");
  return 2;
}

// Runs every depth of every line of the suite. Returns the exit code.
int runSuite(const char* path, bool lazy, uint64_t& total) {
  std::ifstream file(path);
  if (!file) {
    std::fprintf(stderr, "cannot read %s\n", path);
    return 1;
  }
  int failures = 0, positions = 0;
  for (std::string line; std::getline(file, line);) {
    const size_t field = line.find(';');
    if (field == std::string::npos) continue;
    const std::string fen = line.substr(0, line.find_last_not_of(' ', field - 1) + 1);
#ifdef VESK_NO_CHESS960
    // A Chess960 position, which this build cannot play.
    if (namesCastlingRooksByFile(fen.c_str())) {
      std::printf("skipped (Chess960): %s\n", fen.c_str());
      continue;
    }
#endif
    if (!setPositionFromFen(fen.c_str())) {
      failures++;
      continue;
    }
    positions++;
    std::istringstream fields(line.substr(field));
    std::string tag;
    unsigned long long expected;
    while (fields >> tag >> expected) {
      const int depth = tag.size() > 2 ? std::atoi(tag.c_str() + 2) : 0;
      if (tag.compare(0, 2, ";D") != 0 || depth < 1 || depth > MAX_PLY) {
        std::printf("FAIL %s: unreadable field %s\n", fen.c_str(), tag.c_str());
        failures++;
        continue;
      }
      const uint64_t leaves = perft(rootBlock, depth, lazy);
      total += leaves;
      const bool ok = leaves == expected;
      failures += !ok;
      std::printf("%s %s D%d %llu", ok ? "ok  " : "FAIL", fen.c_str(), depth, (unsigned long long)leaves);
      if (!ok) std::printf(" (expected %llu)", expected);
      std::printf("\n");
    }
  }
  std::printf("%d positions, %d failures\n", positions, failures);
  return failures || positions == 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool divide = false, lazy = false;
  const char* suite = nullptr;
  int arg = 1;
  for (; arg < argc && argv[arg][0] == '-' && argv[arg][1] == '-'; arg++) {
    if (!std::strcmp(argv[arg], "--divide")) divide = true;
    else if (!std::strcmp(argv[arg], "--lazy")) lazy = true;
    else if (!std::strcmp(argv[arg], "--epd") && arg + 1 < argc) suite = argv[++arg];
    else return usage();
  }
  if (suite ? arg != argc || divide : argc - arg != 2) return usage();
  const int depth = suite ? 0 : std::atoi(argv[arg + 1]);
  if (!suite && (depth < 1 || depth > MAX_PLY)) {
    std::fprintf(stderr, "depth must be 1 to %d\n", MAX_PLY);
    return 2;
  }

  initBitboards();
  initRayTables();
  initOrderPst();
  buildMatInfo();
  if (!matInfo || !allocPawnHashTables()) {
    std::fprintf(stderr, "not enough memory\n");
    return 1;
  }
  clearPawnHashTables();

  const auto start = std::chrono::steady_clock::now();
  uint64_t total = 0;
  int exitCode = 0;
  if (suite) {
    exitCode = runSuite(suite, lazy, total);
  } else {
    if (!setPositionFromFen(argv[arg])) return 1;
    SearchBlock& block = rootBlock;
    if (divide) {
      analyzing.store(1, std::memory_order_relaxed);
      buildPerftList(block, PERFT_MOVE_LIST);
      for (uint32_t i = block.listStart[0]; i < block.listStart[1]; i++) {
        const Move move = block.moveStack[i].move;
        if (!makePerftMove(block, move, lazy)) continue;
        const uint64_t leaves = perft(block, depth - 1, lazy);
        unmakeMove(block);
        std::printf("%s: %llu\n", moveToText(block, move), (unsigned long long)leaves);
        total += leaves;
      }
    } else {
      total = perft(block, depth, lazy);
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%llu\n", (unsigned long long)total);
  std::fprintf(stderr, "%.3f s, %.0f nodes per second\n", seconds, seconds > 0 ? double(total) / seconds : 0.0);
  return exitCode;
}
