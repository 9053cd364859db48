// Static exchange test: the cheap exits, the shortcuts of cheap enemy men
// and their pins, x-rays behind the mover and behind used sliders, and the
// values of the two kings.
#include <gtest/gtest.h>

#include "search/see.h"
#include "tests/move_helpers.h"

namespace {

struct SeeCase {
  const char* fen;
  const char* move;
  int safe;
  const char* why;
};

TEST(StaticExchange, Cases) {
  const SeeCase cases[] = {
      // Cheap exits.
      {"4k3/8/4p3/3n4/8/1B6/8/4K3 w - - 0 1", "b3d5", 1, "the victim is worth the mover"},
      {"4k3/2p5/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 1, "en passant onto a defended square"},
      {"4k3/8/8/3p4/8/8/8/3RK3 w - - 0 1", "d1d5", 1, "nothing attacks the square"},
      {"4k3/8/4p3/8/8/2N5/8/4K3 w - - 0 1", "c3d5", 0, "a knight onto a square a pawn attacks"},

      // A pawn defends: it must be pinned, and not by the mover.
      {"4k3/8/4p3/8/2PP4/8/8/4K3 w - - 0 1", "d4d5", 1, "a pawn for a pawn: the exchange decides"},
      {"4k3/8/4p3/3p4/8/1B6/8/4K3 w - - 0 1", "b3d5", 0, "bishop takes a pawn the e6 pawn defends"},
      {"4k3/8/4p3/3p4/8/1B6/8/4R1K1 w - - 0 1", "b3d5", 1, "the e6 pawn is pinned to its king"},
      {"4k3/8/2p5/3p4/B7/1Q6/8/4K3 w - - 0 1", "b3d5", 1, "the c6 pawn is pinned by the a4 bishop"},
      {"4k3/8/2p5/1Q1p4/8/8/8/4K3 w - - 0 1", "b5d5", 0, "the pinning queen is the mover"},
      {"4k3/8/2p1p3/3p4/B7/1Q6/8/4K3 w - - 0 1", "b3d5", 0, "the second defending pawn is free"},
      {"4k3/8/2p5/3p4/B7/1Q6/6n1/4K3 w - - 0 1", "b3d5", 0, "in check no pin holds"},

      // Knights and bishops.
      {"4k3/4n3/8/3n4/8/8/8/3QR2K w - - 0 1", "d1d5", 1, "the only defender is a pinned knight"},
      {"4k3/4n3/8/3n4/8/8/8/3Q3K w - - 0 1", "d1d5", 0, "the defending knight is free"},
      {"4k3/4n3/8/3n4/4P3/8/8/3R2K1 w - - 0 1", "d1d5", 1, "the exchange for a knight: our pawn takes back"},

      // The exchange: pins, x-rays behind the mover and behind used rooks.
      {"8/R2r3k/8/3n4/8/8/8/3R2K1 w - - 0 1", "d1d5", 1, "the defending rook is pinned along its rank"},
      {"8/3r3k/8/3n4/8/8/8/3R2K1 w - - 0 1", "d1d5", 0, "the defending rook takes back"},
      {"3r2k1/8/8/3n4/8/8/3R4/3R2K1 w - - 0 1", "d2d5", 1, "the rook behind the mover takes back"},
      {"3r2k1/8/8/3n4/8/8/3R4/6K1 w - - 0 1", "d2d5", 0, "no rook behind the mover"},
      {"3r2k1/3r4/8/3n4/8/8/3R4/3R2K1 w - - 0 1", "d2d5", 0, "a second enemy rook behind the defender"},

      // The kings: the enemy king takes last, ours only when nothing retakes.
      {"8/8/8/3pk3/8/8/8/3R2K1 w - - 0 1", "d1d5", 0, "the enemy king takes the rook"},
      {"8/8/2K5/3pk3/8/8/8/3R4 w - - 0 1", "d1d5", 1, "our king would take the enemy king's capturer"},
      {"3r3k/8/2K5/3p4/5N2/8/8/8 w - - 0 1", "f4d5", 1, "our king takes the rook, nothing takes back"},
      {"3r3k/3r4/2K5/3p4/5N2/8/8/8 w - - 0 1", "f4d5", 0, "a second rook would take our king"},

      // Black to move mirrors it.
      {"3rk3/8/8/8/3P4/8/8/3R2K1 b - - 0 1", "d8d4", 0, "black rook takes a pawn the d1 rook defends"},
      {"3rk3/3r4/8/8/3P4/8/8/3R2K1 b - - 0 1", "d7d4", 1, "the black rook behind the mover takes back"},
  };
  for (const SeeCase& c : cases) {
    SearchBlock& b = setUpFen(c.fen);
    Move move = listedMove(b, c.move);
    ASSERT_NE(move, 0u) << c.fen << " " << c.move;
    EXPECT_EQ(isSeeSafe(b, move), c.safe) << c.why << ": " << c.fen << " " << c.move;
  }
}

}  // namespace
