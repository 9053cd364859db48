// Piece-square values for ordering quiet moves: a move scores the value of
// its target square less that of its origin. Small integers, so that they
// only break ties between moves of equal history.
#include "eval/evaluate.h"

// Built by every new game; read by the move generators.
int32_t orderPst[2][6][64];

namespace {

// White's view, rank 1 first; black reads square ^ 56. Rooks have none.
constexpr int32_t orderPstPawn[64] = {
    0, 0,  0,  0,   0,   0,  0,  0,
    0, 0,  0,  -16, -20, 0,  0,  0,
    0, 0,  4,  4,   4,   2,  0,  0,
    0, 2,  6,  12,  12,  4,  0,  0,
    2, 4,  8,  14,  14,  8,  4,  2,
    4, 8,  12, 16,  16,  12, 8,  4,
    5, 10, 15, 20,  20,  15, 10, 5,
    0, 0,  0,  0,   0,   0,  0,  0,
};
constexpr int32_t orderPstKnight[64] = {
    -10, -10, -8, -8, -8, -8, -10, -10,
    -8,  -4,  0,  2,  2,  0,  -4,  -8,
    -6,  0,   6,  6,  6,  6,  0,   -6,
    -4,  0,   8,  10, 10, 8,  0,   -4,
    -4,  0,   9,  12, 12, 9,  0,   -4,
    -6,  0,   6,  8,  8,  6,  0,   -6,
    -8,  -4,  0,  0,  0,  0,  -4,  -8,
    -10, -8,  -6, -6, -6, -6, -8,  -10,
};
constexpr int32_t orderPstBishop[64] = {
    -4, -4, -4, -4, -4, -4, -4, -4,
    -2, 4,  0,  2,  2,  0,  4,  -2,
    -2, 2,  5,  4,  4,  5,  2,  -2,
    -2, 4,  6,  8,  8,  6,  4,  -2,
    -2, 2,  5,  8,  8,  5,  2,  -2,
    -2, 0,  4,  4,  4,  4,  0,  -2,
    -4, 0,  0,  0,  0,  0,  0,  -4,
    -6, -4, -4, -4, -4, -4, -4, -6,
};
constexpr int32_t orderPstQueen[64] = {
    0,  0,  0,  0,  0,  0,  0,  0,
    -4, 0,  2,  2,  2,  2,  0,  -4,
    -4, 2,  4,  4,  4,  4,  2,  -4,
    -6, 2,  5,  8,  8,  5,  2,  -6,
    -6, 2,  5,  8,  8,  5,  2,  -6,
    -6, 0,  4,  4,  4,  4,  0,  -6,
    -6, 0,  0,  0,  0,  0,  0,  -6,
    -8, -6, -6, -6, -6, -6, -6, -8,
};
// The king stays home until the endgame, and prefers the castled squares.
constexpr int32_t orderPstKing[64] = {
    -4,  0,   -4,  -8,  -8,  -8,  0,   -4,
    -16, -16, -20, -24, -24, -20, -16, -16,
    -28, -28, -32, -32, -32, -32, -28, -28,
    -36, -36, -36, -36, -36, -36, -36, -36,
    -40, -40, -40, -40, -40, -40, -40, -40,
    -40, -40, -40, -40, -40, -40, -40, -40,
    -40, -40, -40, -40, -40, -40, -40, -40,
    -40, -40, -40, -40, -40, -40, -40, -40,
};

const int32_t* const orderPstSource[6] = {orderPstPawn, orderPstKnight, orderPstBishop, nullptr, orderPstQueen,
                                          orderPstKing};

}  // namespace

void initOrderPst() {
  for (int type = PAWN; type <= KING; type++)
    for (int sq = 0; sq < 64; sq++) {
      const int32_t* source = orderPstSource[type];
      orderPst[WHITE][type][sq] = source ? source[sq] : 0;
      orderPst[BLACK][type][sq] = source ? source[sq ^ 56] : 0;
    }
}
