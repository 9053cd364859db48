// Perft through the engine's list builders and make-move: the suite of
// tests/data/perft.epd with the full window and with a window that makes
// every evaluation exit lazily, and the evasion generators against the full
// pseudo-legal list.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "board/fen.h"
#include "board/perft.h"
#include "tests/move_helpers.h"
#include "tests/perft_suite.h"

namespace {

// Depths whose counts exceed this run only in the benchmark.
constexpr uint64_t TEST_NODE_LIMIT = 200000;

TEST(Perft, Suite) {
  const std::vector<PerftSuiteLine> suite = readPerftSuite();
  ASSERT_GE(suite.size(), 7u);
  for (const PerftSuiteLine& c : suite) {
#ifdef VESK_NO_CHESS960
    if (namesCastlingRooksByFile(c.fen.c_str())) continue;
#endif
    for (auto [depth, count] : c.counts) {
      if (count > TEST_NODE_LIMIT) continue;
      for (int lazy = 0; lazy <= 1; lazy++) {
        SearchBlock& b = setUpFen(c.fen.c_str());
        EXPECT_EQ(perft(b, depth, lazy), count) << c.fen << " depth " << depth << (lazy ? " lazy" : "");
        EXPECT_EQ(b.ply, 0);
        EXPECT_EQ(b.hashKey, computeHashKey(b));
      }
    }
  }
}

// The evasion generators replace the full list when in check: whichever of
// them builds the in-check lists, the legal moves and so the counts are the
// same as with every pseudo-legal move.
TEST(Perft, EvasionsAgreeWithTheFullList) {
  struct {
    const char* fen;
    int depth;
  } cases[] = {
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 3},
      {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 3},
      {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 3},
      {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 4},
      // Checks by promotions, en passant and discovered double checks.
      {"n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1", 3},
      {"8/8/1k6/2b5/2pP4/8/5K2/8 b - d3 0 1", 4},
      {"3k4/8/8/K1pP3r/8/8/8/8 w - c6 0 1", 4},
      {"r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5Q2/PPPP1PPP/RNB1K1NR w KQkq - 0 1", 3},
  };
  const int kinds[] = {PERFT_MOVE_LIST, PERFT_QS_EVASIONS, PERFT_QS_EVASIONS_AFTER_CHECK};
  for (const auto& c : cases) {
    SearchBlock& b = setUpFen(c.fen);
    const uint64_t full = perft(b, c.depth, 0, PERFT_BOARD_WALK);
    for (int kind : kinds) EXPECT_EQ(perft(b, c.depth, 0, kind), full) << c.fen << " list kind " << kind;
  }
}

}  // namespace
