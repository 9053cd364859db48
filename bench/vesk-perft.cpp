// Perft benchmark: vesk-perft [--divide] [--lazy] "<FEN>" <depth>
// Walks the engine's move lists with make and unmake (bishop promotions on, as
// in analysis). --divide prints the leaves below each root move; --lazy makes
// every move with a window far from any score, so that the evaluation's lazy
// exit decides legality. The last line is the total alone; the speed goes to
// standard error.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/bitboard.h"
#include "board/fen.h"
#include "board/makemove.h"
#include "board/movetext.h"
#include "board/perft.h"
#include "eval/evaluate.h"
#include "eval/material.h"
#include "eval/pawns.h"
#include "frontend/settings.h"

int main(int argc, char** argv) {
  bool divide = false, lazy = false;
  int arg = 1;
  for (; arg < argc && argv[arg][0] == '-' && argv[arg][1] == '-'; arg++) {
    if (!std::strcmp(argv[arg], "--divide")) divide = true;
    else if (!std::strcmp(argv[arg], "--lazy")) lazy = true;
    else break;
  }
  if (argc - arg != 2) {
    std::fprintf(stderr, "usage: vesk-perft [--divide] [--lazy] \"<FEN>\" <depth>\n");
    return 2;
  }
  const int depth = std::atoi(argv[arg + 1]);
  if (depth < 1 || depth > MAX_PLY) {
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
  if (!setPositionFromFen(argv[arg])) return 1;
  SearchBlock& block = rootBlock;

  const auto start = std::chrono::steady_clock::now();
  uint64_t total = 0;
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
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%llu\n", (unsigned long long)total);
  std::fprintf(stderr, "%.3f s, %.0f nodes per second\n", seconds, seconds > 0 ? double(total) / seconds : 0.0);
  return 0;
}
