// Make and unmake: every field restored, incremental keys equal to recomputed
// ones along random games, castling (Chess960 squares included), en-passant
// keys, check states, the null move and the history guards.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "board/makemove.h"
#include "board/movetest.h"
#include "move_helpers.h"

namespace {

const int FULL = MATE_SCORE;

// Makes every listed move of the block's position, checks the position after
// it, takes it back and checks that nothing changed. Returns the legal moves.
std::vector<Move> checkEveryMove(SearchBlock& b, const std::string& context) {
  generateMoveList(b, 0);
  const std::vector<Move> list = plyMoves(b);
  std::vector<Move> legal;
  const PositionFields before = positionFields(b);
  for (Move m : list) {
    std::string where = context + " move " + std::to_string(m);
    if (makeMove(b, m, -FULL, FULL)) {
      expectConsistent(b, where.c_str());
      unmakeMove(b);
      legal.push_back(m);
    }
    EXPECT_TRUE(positionFields(b) == before) << where;
  }
  return legal;
}

TEST(MakeMove, EveryMoveRestoresTheBlock) {
  const char* fens[] = {
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
      "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
      "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 1",
      "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1",
      "1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w GBgb - 0 1",
      "5kr1/8/8/8/8/8/8/5KR1 w Gg - 0 1",
      "6kr/8/8/8/8/8/8/6KR b Hh - 0 1",
      "rk6/8/8/8/8/8/8/RK6 w Aa - 0 1",
      "2rk4/8/8/8/8/8/8/2RK4 b Cc - 0 1",
  };
  for (const char* fen : fens) {
    SearchBlock& b = setUpFen(fen);
    EXPECT_FALSE(checkEveryMove(b, fen).empty()) << fen;
  }
}

// Random games with a fixed seed: after every move the incremental fields
// equal the recomputed ones, and every alternative is made and taken back.
TEST(MakeMove, RandomGamesKeepKeysAndFieldsConsistent) {
  const char* starts[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
      "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
      "rkrbnnqb/pppppppp/8/8/8/8/PPPPPPPP/RKRBNNQB w CAca - 0 1",
      "4k3/1P6/8/8/8/8/6p1/4K3 w - - 0 1",
  };
  std::mt19937 random(20240607);
  for (const char* fen : starts) {
    for (int game = 0; game < 4; game++) {
      SearchBlock& b = setUpFen(fen);
      for (int ply = 0; ply < 160; ply++) {
        std::string context = std::string(fen) + " game " + std::to_string(game) + " ply " + std::to_string(ply);
        std::vector<Move> legal = checkEveryMove(b, context);
        if (legal.empty() || b.fiftyCounter >= 100) break;
        ASSERT_EQ(makeMove(b, legal[random() % legal.size()], -FULL, FULL), 1) << context;
        b.ply = 0;   // as the game loop does after each move
        b.listStart[0] = 0;
        expectConsistent(b, context.c_str());
      }
    }
  }
}

struct MadeCase {
  const char* fen;
  Move move;     // made as given, also when no generator would list it
  int made;
  const char* note;
};

Move castle(const char* from, const char* to, Move flag) {
  return makeMoveWord(squareFromText(from), squareFromText(to), flag);
}

TEST(MakeMove, RefusedMovesLeaveTheBlockUnchanged) {
  const MadeCase cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", castle("e1", "g1", MOVE_CASTLE_SHORT), 1, "short castling"},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", castle("e8", "c8", MOVE_CASTLE_LONG), 1, "long castling"},
      {"r3k2r/8/8/8/8/8/4r3/R3K2R w KQkq - 0 1", castle("e1", "g1", MOVE_CASTLE_SHORT), 0, "in check"},
      {"r3kr2/8/8/8/8/8/8/R3K2R w KQq - 0 1", castle("e1", "g1", MOVE_CASTLE_SHORT), 0, "f1 attacked"},
      {"r3kr2/8/8/8/8/8/8/R3K2R w KQq - 0 1", castle("e1", "c1", MOVE_CASTLE_LONG), 1, "other wing free"},
      {"r3k2r/8/8/8/8/8/8/R3KB1R w KQkq - 0 1", castle("e1", "g1", MOVE_CASTLE_SHORT), 0, "f1 occupied"},
      {"r3k2r/8/8/8/8/8/8/RN2K2R w KQkq - 0 1", castle("e1", "c1", MOVE_CASTLE_LONG), 0, "b1 occupied"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w Qkq - 0 1", castle("e1", "g1", MOVE_CASTLE_SHORT), 0, "right gone"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", castle("e1", "g1", MOVE_CASTLE_LONG), 0, "flag of the other wing"},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", castle("e8", "g1", MOVE_CASTLE_SHORT), 0, "other side's square"},
      {"4k3/8/8/8/8/8/8/3rK3 w - - 0 1", makeMoveWord(4, 3, MOVE_CAPTURE), 1, "king takes the checker"},
      {"4k3/8/8/8/8/8/8/3rK3 w - - 0 1", makeMoveWord(4, 5), 0, "king stays on the checking rank"},
      {"4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1", makeMoveWord(12, 21), 0, "pinned bishop"},
      {"8/8/8/8/k2pP2R/8/8/4K3 b - e3 0 1", makeMoveWord(27, 20, MOVE_EP_CAPTURE), 0, "en passant opens the rank"},
  };
  for (const MadeCase& c : cases) {
    SearchBlock& b = setUpFen(c.fen);
    const PositionFields before = positionFields(b);
    EXPECT_EQ(makeMove(b, c.move, -FULL, FULL), c.made) << c.note;
    if (c.made) {
      expectConsistent(b, c.note);
      unmakeMove(b);
    }
    EXPECT_TRUE(positionFields(b) == before) << c.note;
  }
}

// A right whose rook is not on its square (a right kept against the board,
// or a game-wide rook square from another set-up) must not let make-move
// conjure a rook.
TEST(MakeMove, CastlingNeedsItsRookOnItsSquare) {
  SearchBlock& b = setUpFen("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
  b.castleRights = CASTLE_WHITE_SHORT | CASTLE_WHITE_LONG;
  PositionFields before = positionFields(b);
  EXPECT_EQ(makeMove(b, castle("e1", "g1", MOVE_CASTLE_SHORT), -FULL, FULL), 0);
  EXPECT_EQ(makeMove(b, castle("e1", "c1", MOVE_CASTLE_LONG), -FULL, FULL), 0);
  EXPECT_TRUE(positionFields(b) == before);
#ifndef VESK_NO_CHESS960
  SearchBlock& c = setUpFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  before = positionFields(c);
  shortRookSquare[WHITE] = 6;
  EXPECT_EQ(makeMove(c, castle("e1", "g1", MOVE_CASTLE_SHORT), -FULL, FULL), 0);
  EXPECT_TRUE(positionFields(c) == before);
  shortRookSquare[WHITE] = 7;
#endif
}

TEST(MakeMove, CastlingKeepsTheFiftyMoveCounterRunning) {
  SearchBlock& b = setUpFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  ASSERT_EQ(makeMove(b, castle("e1", "g1", MOVE_CASTLE_SHORT), -FULL, FULL), 1);
  EXPECT_EQ(b.fiftyCounter, 1);
  ASSERT_EQ(makeMove(b, listedMove(b, "a8a1"), -FULL, FULL), 1);
  EXPECT_EQ(b.fiftyCounter, 0);
}

struct CastleCase {
  const char* fen;
  const char* move;
  const char* kingTo;
  const char* rookTo;
};

#ifndef VESK_NO_CHESS960
// Chess960: king and rook may start on each other's targets.
TEST(MakeMove, Chess960CastlingSquares) {
  const CastleCase cases[] = {
      {"6k1/8/8/8/8/8/8/6KR w H - 0 1", "g1g1", "g1", "f1"},   // the king stays
      {"k7/8/8/8/8/8/8/5KR1 w G - 0 1", "f1g1", "g1", "f1"},  // king and rook swap
      {"6k1/8/8/8/8/8/8/RK6 w A - 0 1", "b1c1", "c1", "d1"},
      {"6k1/8/8/8/8/8/8/2RK4 w C - 0 1", "d1c1", "c1", "d1"},  // swap on the long side
      {"1r2k1r1/8/8/8/8/8/8/4K3 b gb - 0 1", "e8g8", "g8", "f8"},
      {"1r2k1r1/8/8/8/8/8/8/4K3 b gb - 0 1", "e8c8", "c8", "d8"},
  };
  for (const CastleCase& c : cases) {
    SearchBlock& b = setUpFen(c.fen);
    const PositionFields before = positionFields(b);
    Move m = listedMove(b, c.move, true);
    ASSERT_TRUE(m & MOVE_CASTLE) << c.fen;
    ASSERT_EQ(makeMove(b, m, -FULL, FULL), 1) << c.fen;
    const int side = b.otherSide;
    EXPECT_EQ(b.board[squareFromText(c.kingTo)], pieceWord(side, KING)) << c.fen;
    EXPECT_EQ(b.board[squareFromText(c.rookTo)], pieceWord(side, ROOK)) << c.fen;
    EXPECT_EQ(popCount(b.pieceBitboards[side][ROOK]), b.pieceCount[side][ROOK]) << c.fen;
    expectConsistent(b, c.fen);
    unmakeMove(b);
    EXPECT_TRUE(positionFields(b) == before) << c.fen;
  }
}

// A king left of the c-file crosses nothing; an attacked c1 is caught by the own-king test.
TEST(MakeMove, Chess960LongCastlingFromB1) {
  SearchBlock& b = setUpFen("2r3k1/8/8/8/8/8/8/RK6 w A - 0 1");
  Move m = listedMove(b, "b1c1", true);
  ASSERT_TRUE(m & MOVE_CASTLE_LONG);
  EXPECT_EQ(canCastleLong(b), 1);
  EXPECT_EQ(makeMove(b, m, -FULL, FULL), 0);
}
#else
// Without Chess960 only the corner rooks castle, over empty squares.
TEST(MakeMove, CastlingOnlyWithTheCornerRook) {
  SearchBlock& b = setUpFen("4k3/8/8/8/8/8/8/RR2K3 w Q - 0 1");
  Move m = listedMove(b, "e1c1");
  ASSERT_TRUE(m & MOVE_CASTLE_LONG);
  EXPECT_EQ(makeMove(b, m, -FULL, FULL), 0);
  SearchBlock& c = setUpFen("4k3/8/8/8/8/8/8/R3K3 w Q - 0 1");
  ASSERT_EQ(makeMove(c, listedMove(c, "e1c1"), -FULL, FULL), 1);
  EXPECT_EQ(c.board[3], pieceWord(WHITE, ROOK));
  EXPECT_EQ(c.board[2], pieceWord(WHITE, KING));
}
#endif

TEST(MakeMove, CapturingACornerRookClearsItsRight) {
  SearchBlock& b = setUpFen("r3k2r/1B6/8/8/8/8/8/R3K2R w KQkq - 0 1");
  ASSERT_EQ(makeMove(b, listedMove(b, "b7a8"), -FULL, FULL), 1);
  EXPECT_EQ(b.castleRights, CASTLE_WHITE_SHORT | CASTLE_WHITE_LONG | CASTLE_BLACK_SHORT);
  EXPECT_EQ(b.hashKey, computeHashKey(b));
}

struct EpCase {
  const char* fen;
  const char* move;
  int epSquare;
};

// The en-passant square (and its key) only where an enemy pawn stands beside
// the pawn, even when the capture would be illegal.
TEST(MakeMove, EnPassantSquareOnlyBesideAnEnemyPawn) {
  const EpCase cases[] = {
      {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "e2e4", -1},
      {"4k3/8/8/8/8/5p2/4P3/4K3 w - - 0 1", "e2e4", -1},   // the pawn is not beside e4
      {"4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1", "e2e4", 20},
      {"8/8/8/8/k2p3R/8/4P3/4K3 w - - 0 1", "e2e4", 20},   // d4 is pinned
      {"4k3/p7/8/1P6/8/8/8/4K3 b - - 0 1", "a7a5", 40},
  };
  for (const EpCase& c : cases) {
    SearchBlock& b = setUpFen(c.fen);
    ASSERT_EQ(makeMove(b, listedMove(b, c.move), -FULL, FULL), 1) << c.fen;
    EXPECT_EQ(b.epSquare, c.epSquare) << c.fen;
    EXPECT_EQ(b.hashKey, computeHashKey(b)) << c.fen;
  }
}

struct CheckCase {
  const char* fen;
  const char* move;
  uint32_t state;
};

TEST(MakeMove, CheckStateNamesTheChecker) {
  const CheckCase cases[] = {
      {"8/8/4k3/8/3P4/8/8/4K3 w - - 0 1", "d4d5", 35},                         // pawn check
      {"4k3/8/8/8/4N3/8/8/4K3 w - - 0 1", "e4f6", 45},                         // knight check
      {"4k3/8/8/8/4N3/8/8/K3R3 w - - 0 1", "e4c3", 4},                         // discovered by the rook
      {"4k3/8/8/8/4N3/8/8/K3R3 w - - 0 1", "e4d6", 43 | DOUBLE_CHECK},         // discovered double check
      {"4k3/8/8/8/8/8/4P3/K3R3 w - - 0 1", "e2e4", NOT_IN_CHECK},
      {"8/8/4k3/3pP3/8/1B6/8/4R2K w - d6 0 1", "e5d6", 4 | DOUBLE_CHECK},      // en passant opens two lines
      {"8/4k3/8/3pP3/8/8/8/4R2K w - d6 0 1", "e5d6", 43 | DOUBLE_CHECK},       // pawn check and the file
      {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1c1", NOT_IN_CHECK},
      {"3k4/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1c1", 3},                          // the castling rook checks
  };
  for (const CheckCase& c : cases) {
    SearchBlock& b = setUpFen(c.fen);
    ASSERT_EQ(makeMove(b, listedMove(b, c.move), -FULL, FULL), 1) << c.fen;
    EXPECT_EQ(b.checkState[b.gamePly], c.state) << c.fen << " " << c.move;
  }
}

TEST(MakeMove, NullMoveChangesOnlySideAndEnPassant) {
  SearchBlock& b = setUpFen("4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1");
  b.fiftyCounter = 7;
  const PositionFields before = positionFields(b);
  const uint64_t key = b.hashKey;
  ASSERT_EQ(makeNullMove(b), 1);
  EXPECT_EQ(b.hashKey, key ^ zobristSide ^ zobristEnPassant[20]);
  EXPECT_EQ(b.hashKey, computeHashKey(b));
  EXPECT_EQ(b.epSquare, -1);
  EXPECT_EQ(b.sideToMove, WHITE);
  EXPECT_EQ(b.fiftyCounter, 8);
  EXPECT_EQ(b.checkState[b.gamePly], NOT_IN_CHECK);
  EXPECT_EQ(b.attackMaps[1][BLACK], b.attackMaps[0][BLACK]);
  EXPECT_EQ(b.listStart[1], b.listStart[0]);
  unmakeMove(b);
  EXPECT_TRUE(positionFields(b) == before);
}

// A full game history or per-ply rows refuse the move instead of writing past them.
TEST(MakeMove, FullHistoryRefusesMoves) {
  SearchBlock& b = setUpFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  Move m = listedMove(b, "e2e4");
  b.gamePly = MAX_HISTORY - 1;
  b.checkState[b.gamePly] = NOT_IN_CHECK;
  PositionFields before = positionFields(b);
  EXPECT_EQ(makeMove(b, m, -FULL, FULL), 0);
  EXPECT_EQ(makeLegalMove(b, m, -FULL, FULL), 0);
  EXPECT_EQ(makeNullMove(b), 0);
  EXPECT_TRUE(positionFields(b) == before);
  b.gamePly = MAX_HISTORY - 2;
  b.checkState[b.gamePly] = NOT_IN_CHECK;
  EXPECT_EQ(makeMove(b, m, -FULL, FULL), 1);
  unmakeMove(b);

  b.ply = PLY_ROWS - 1;
  before = positionFields(b);
  EXPECT_EQ(makeMove(b, m, -FULL, FULL), 0);
  EXPECT_EQ(makeNullMove(b), 0);
  EXPECT_TRUE(positionFields(b) == before);
}

// makeLegalMove skips the own-king test: a pinned man's move is made.
TEST(MakeMove, MakeLegalMoveSkipsTheOwnKingTest) {
  SearchBlock& b = setUpFen("4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1");
  const PositionFields before = positionFields(b);
  ASSERT_EQ(makeLegalMove(b, makeMoveWord(12, 21), -FULL, FULL), 1);
  expectConsistent(b);
  unmakeMove(b);
  EXPECT_TRUE(positionFields(b) == before);
}

}  // namespace
