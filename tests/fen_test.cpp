// Setting up positions from FEN and writing them back; keys, signature and
// castling bookkeeping of a fresh set-up.
#include <gtest/gtest.h>

#include <string>

#include "board/bitboard.h"
#include "board/check.h"
#include "board/fen.h"
#include "frontend/settings.h"

namespace {

const char* START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

class FenTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    initBitboards();
    initRayTables();
  }
  void SetUp() override {
    engineFlags = FLAG_XBOARD | FLAG_POST;
    setupPosition();
  }
  static std::string fen() {
    char buffer[FEN_TEXT_SIZE];
    positionToFen(rootBlock, buffer);
    return buffer;
  }
};

// Every incremental field of the root block agrees with a recomputation from its board.
void expectConsistent(const SearchBlock& b) {
  EXPECT_EQ(b.hashKey, computeHashKey(b));
  EXPECT_EQ(b.pawnKey, computePawnKey(b));
  EXPECT_EQ(b.materialSignature, computeMaterialSignature(b));
  Bitboard all = 0;
  int men = 0;
  for (int s = 0; s < 64; s++) {
    uint32_t w = b.board[s];
    if (w == EMPTY) continue;
    all |= squareBit[s];
    men++;
    EXPECT_TRUE(b.pieceBitboards[colourOfWord(w)][typeOfWord(w)] & squareBit[s]) << s;
    if (typeOfWord(w) == PAWN) {
      EXPECT_TRUE(b.pawnFiles[colourOfWord(w)][1 + fileOf(s)] & rankBit[s]);
    }
  }
  EXPECT_EQ(b.occupied, all);
  EXPECT_EQ(b.menCount, men);
  EXPECT_EQ(b.occupiedBy[WHITE] | b.occupiedBy[BLACK], all);
  Bitboard rotFile = 0, rotA1H8 = 0, rotH1A8 = 0;
  for (int s = 0; s < 64; s++) {
    if (!(all & squareBit[s])) continue;
    rotFile |= rotBitFile[s];
    rotA1H8 |= rotBitA1H8[s];
    rotH1A8 |= rotBitH1A8[s];
  }
  EXPECT_EQ(b.occupiedRotFile, rotFile);
  EXPECT_EQ(b.occupiedRotA1H8, rotA1H8);
  EXPECT_EQ(b.occupiedRotH1A8, rotH1A8);
  EXPECT_EQ(b.otherSide, 1 - b.sideToMove);
  EXPECT_EQ(b.checkState[b.gamePly], computeCheckState(b));
}

TEST_F(FenTest, StartPositionRecord) {
  const SearchBlock& b = rootBlock;
  EXPECT_EQ(b.menCount, 32);
  EXPECT_EQ(b.nonPawnMaterial[WHITE], 3200);
  EXPECT_EQ(b.nonPawnMaterial[BLACK], 3200);
  EXPECT_EQ(b.materialSignature >> 24, 0u);
  EXPECT_EQ(b.materialSignature & MAT_INDEX_MASK, 531436u);
  EXPECT_EQ(b.castleRights, 15);
  EXPECT_EQ(shortRookSquare[WHITE], 7);
  EXPECT_EQ(longRookSquare[BLACK], 56);
  EXPECT_EQ(fen(), START_FEN);
  expectConsistent(b);
}

TEST_F(FenTest, RoundTrips) {
  const char* fens[] = {
      START_FEN,
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
      "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 1",
      "4k3/8/8/8/4Pp2/8/8/4K3 b - e3 0 1",
      "r3k2r/8/8/8/8/8/8/R3K2R b Kq - 0 1",
  };
  for (const char* text : fens) {
    ASSERT_EQ(setPositionFromFen(text), 1) << text;
    EXPECT_EQ(fen(), text);
    expectConsistent(rootBlock);
  }
}

TEST_F(FenTest, KeysOfSideAndCastling) {
  setPositionFromFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  uint64_t white = rootBlock.hashKey, pawns = rootBlock.pawnKey;
  setPositionFromFen("r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1");
  EXPECT_EQ(white ^ rootBlock.hashKey, zobristSide);
  EXPECT_EQ(pawns, rootBlock.pawnKey);
  setPositionFromFen("r3k2r/8/8/8/8/8/8/R3K2R b - - 0 1");
  EXPECT_EQ(white ^ rootBlock.hashKey, zobristSide ^ zobristCastle[15] ^ zobristCastle[0]);
}

TEST_F(FenTest, OptionalFieldsAndCounters) {
  // Stopping after the castling field equals the full text; counters are not read.
  setPositionFromFen("r3k2r/8/8/8/8/8/8/R3K2R w Kq");
  uint64_t shortKey = rootBlock.hashKey;
  setPositionFromFen("r3k2r/8/8/8/8/8/8/R3K2R w Kq - 37 90");
  EXPECT_EQ(rootBlock.hashKey, shortKey);
  EXPECT_EQ(rootBlock.castleRights, CASTLE_WHITE_SHORT | CASTLE_BLACK_LONG);
  EXPECT_EQ(rootBlock.fiftyCounter, 0);
  EXPECT_EQ(rootBlock.gamePly, 0);
  EXPECT_EQ(castleKeepMask[4], 12u);
  EXPECT_EQ(castleKeepMask[56], 7u);
  // Placement and side only: all four rights.
  setPositionFromFen("r3k2r/8/8/8/8/8/8/R3K2R b");
  EXPECT_EQ(rootBlock.castleRights, 15);
  EXPECT_EQ(rootBlock.sideToMove, BLACK);
  // Ranks need not be separated.
  ASSERT_EQ(setPositionFromFen("4k3888888K7 w - -"), 1);
  EXPECT_EQ(rootBlock.kingSquare[WHITE], 0);
}

TEST_F(FenTest, Chess960CastlingLetters) {
  EXPECT_FALSE(engineFlags & FLAG_CASTLE_BY_FILE);
  setPositionFromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1");
  EXPECT_TRUE(engineFlags & FLAG_CASTLE_BY_FILE);
  EXPECT_EQ(rootBlock.castleRights, 15);
  EXPECT_EQ(shortRookSquare[WHITE], 7);
  EXPECT_EQ(longRookSquare[WHITE], 0);
  EXPECT_EQ(shortRookSquare[BLACK], 63);
  EXPECT_EQ(longRookSquare[BLACK], 56);

  // King on d1, rooks b1 and g1; with two rooks right of the king the outer one castles short.
  setPositionFromFen("1r1k2r1/8/8/8/8/8/8/1R1K1RR1 w KQkq - 0 1");
  EXPECT_EQ(longRookSquare[WHITE], 1);
  EXPECT_EQ(shortRookSquare[WHITE], 6);
  EXPECT_EQ(shortRookSquare[BLACK], 62);
  // A file letter after K names the inner rook instead, without adding a right.
  setPositionFromFen("1r1k2r1/8/8/8/8/8/8/1R1K1RR1 w KF - 0 1");
  EXPECT_EQ(shortRookSquare[WHITE], 5);
  EXPECT_EQ(rootBlock.castleRights, CASTLE_WHITE_SHORT);
}

TEST_F(FenTest, CastlingFileLettersMarkAChess960Position) {
  EXPECT_EQ(namesCastlingRooksByFile(START_FEN), 0);
  EXPECT_EQ(namesCastlingRooksByFile("bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9"), 1);
  EXPECT_EQ(namesCastlingRooksByFile("r3k2r/8/8/8/8/8/8/R3K2R w KQkqA - 0 1"), 1);
  EXPECT_EQ(namesCastlingRooksByFile("4k3/8/8/8/8/8/8/4K3 w - - 0 1"), 0);
  EXPECT_EQ(namesCastlingRooksByFile("4k3/8/8/8/8/8/8/4K3 w"), 0);
  EXPECT_EQ(namesCastlingRooksByFile("4k3/8/8/8/8/8/8/4K3"), 0);
}

TEST_F(FenTest, UnusableRightsAndEnPassantSquaresAreDropped) {
  struct Case {
    const char* text;
    int rights;
    int epSquare;
  } cases[] = {
      {"4k3/8/8/8/8/8/8/4K2R w KQkq - 0 1", CASTLE_WHITE_SHORT, -1},   // only one rook
      {"4k3/8/8/8/8/8/8/R4K2 w KQ - 0 1", CASTLE_WHITE_LONG, -1},      // rook left of the king only
      {"4k3/8/8/8/8/8/4K3/R6R w KQ - 0 1", 0, -1},                     // king off its home rank
      {"r3k3/8/8/8/8/8/8/4K3 w HAha - 0 1", CASTLE_BLACK_LONG, -1},    // letters naming no rook
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", 0, 43},                    // a real double step
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d3 0 1", 0, -1},                    // wrong rank
      {"4k3/8/8/4P3/8/8/8/4K3 w - d6 0 1", 0, -1},                     // no pawn that moved
      {"4k3/3p4/8/3pP3/8/8/8/4K3 w - d6 0 1", 0, -1},                  // start square occupied
      {"4k3/8/8/8/4P3/8/8/4K3 b - e3 0 1", 0, 20},                     // taken without a capturer
  };
  for (const Case& c : cases) {
    ASSERT_EQ(setPositionFromFen(c.text), 1) << c.text;
    EXPECT_EQ(rootBlock.castleRights, c.rights) << c.text;
    EXPECT_EQ(rootBlock.epSquare, c.epSquare) << c.text;
    expectConsistent(rootBlock);
  }
}

TEST_F(FenTest, RefusedPlacementsLeaveTheGameUnchanged) {
  const char* kept = "r3k2r/8/8/8/8/8/8/R3K2R b Kq - 0 1";
  ASSERT_EQ(setPositionFromFen(kept), 1);
  const char* refused[] = {
      "8/8/8 w - - 0 1",                                   // three ranks
      "8/8/8/8/8/8/8/8 w - - 0 1",                         // no kings
      "4k3/8/8/8/8/8/8/4K2K w - - 0 1",                    // two white kings
      "4k3/8/8/8/8/8/8/4K1P1 w - - 0 1",                   // pawn on the first rank
      "4k2p/8/8/8/8/8/8/4K3 w - - 0 1",                    // pawn on the last rank
      "4k3/8/8/8/8/8/8/3K5 w - - 0 1",                     // a digit beyond the board
      "4k3/8/8/8/8/8/8/4R1K1 w - - 0 1",                   // black, not to move, in check
      // Material no game can reach.
      "4k3/8/8/8/8/P7/PPPPPPPP/4K3 w - - 0 1",             // nine pawns
      "rnbqkbnr/pppppppp/8/8/4N3/8/PPPPPPPP/RNBQKBNR w - - 0 1",   // seventeen men a side
      "4k3/8/8/8/8/8/PPPPPPPP/NNN1K3 w - - 0 1",           // a third knight and every pawn
      "4k3/8/8/8/8/8/PPPPPPP1/NNNNK3 w - - 0 1",           // two knights more than one promotion gives
      "4k3/8/8/8/8/Q7/QRRBBNNK/QQQQQQQQ w - - 0 1",        // ten queens
      "qqqqqqqq/qqqqqqqq/qqqqqqqq/qqqqqqqk/QQQQQQQK/QQQQQQQQ/QQQQQQQQ/QQQQQQQQ w - - 0 1",
  };
  for (const char* text : refused) {
    EXPECT_EQ(isFenUsable(text), 0) << text;
    EXPECT_EQ(setPositionFromFen(text), 0) << text;
    EXPECT_EQ(fen(), kept) << text;
    EXPECT_EQ(shortRookSquare[WHITE], 7);
    EXPECT_EQ(castleKeepMask[63], 11u);
  }
  // Promotions account for every piece beyond the starting set.
  const char* reachable[] = {
      "4k3/8/8/8/8/8/PPPPPPP1/NNN1K3 w - - 0 1",           // a third knight for the missing pawn
      "4k3/8/8/8/8/8/QRRBBNNK/QQQQQQQQ w - - 0 1",         // nine queens, nothing left to promote
      "rnbqkbnr/qqqqqqqq/8/8/8/8/QQQQQQQQ/RNBQKBNR w - - 0 1",   // every pawn a queen
  };
  for (const char* text : reachable) EXPECT_EQ(isFenUsable(text), 1) << text;
  // A usable FEN that is only checked changes nothing either.
  EXPECT_EQ(isFenUsable("1r2k1r1/8/8/8/8/8/8/1R2K1R1 w KQkq - 0 1"), 1);
  EXPECT_EQ(fen(), kept);
  EXPECT_EQ(shortRookSquare[WHITE], 7);
  EXPECT_EQ(castleKeepMask[63], 11u);
}

TEST_F(FenTest, CheckStateFromScratch) {
  struct Case {
    const char* text;
    uint32_t state;
  } cases[] = {
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", NOT_IN_CHECK},
      {"4k3/8/8/8/8/8/3p4/4K3 w - - 0 1", 11},                       // pawn on d2
      {"4k3/8/8/8/8/5n2/8/4K3 w - - 0 1", 21},                       // knight on f3
      {"4k3/4r3/8/8/8/8/8/4K3 w - - 0 1", 52},                       // rook on e7
      {"4k3/4r3/8/8/8/3n4/8/4K3 w - - 0 1", 19 | DOUBLE_CHECK},      // knight found first
      {"4k3/4r3/8/8/1b6/8/8/4K3 w - - 0 1", 52 | DOUBLE_CHECK},      // rook found before bishop
  };
  for (const Case& c : cases) {
    ASSERT_EQ(setPositionFromFen(c.text), 1) << c.text;
    EXPECT_EQ(rootBlock.checkState[0], c.state) << c.text;
  }
}

}  // namespace
