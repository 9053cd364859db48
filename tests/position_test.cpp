// Keys and material signature of the position record, and the check that
// every incremental field agrees with the board words.
#include <gtest/gtest.h>

#include <functional>

#include "board/bitboard.h"
#include "board/consistency.h"
#include "board/makemove.h"
#include "board/position.h"
#include "tests/move_helpers.h"

namespace {

TEST(MaterialSignature, DeltasSumToZeroForMirroredMaterial) {
  for (int type = 0; type < 6; type++)
    EXPECT_EQ(uint32_t(materialSignatureDelta[WHITE][type] + materialSignatureDelta[BLACK][type]) >> 24, 0u);
}

// Castling rights, an en-passant square and every kind of man.
const char* const BUSY = "r3k2r/p2pqpb1/bn2pnp1/2pPN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq c6 0 2";

// Each field that drifts from the board words is the one named; a position
// as set up, and as left by a move made and taken back, has none.
TEST(PositionConsistency, NamesTheFieldThatDisagreesWithTheBoard) {
  struct Case {
    const char* field;
    std::function<void(SearchBlock&)> corrupt;
  } cases[] = {
      {"sideToMove", [](SearchBlock& b) { b.sideToMove = 2; }},
      {"otherSide", [](SearchBlock& b) { b.otherSide = b.sideToMove; }},
      {"castleRights", [](SearchBlock& b) { b.castleRights = 16; }},
      {"epSquare", [](SearchBlock& b) { b.epSquare = 64; }},
      {"board beyond the squares", [](SearchBlock& b) { b.board[100] = pieceWord(WHITE, PAWN); }},
      {"board word", [](SearchBlock& b) { b.board[20] = pieceWord(WHITE, 7); }},
      {"kingSquare", [](SearchBlock& b) { b.kingSquare[BLACK] = 59; }},
      {"occupied", [](SearchBlock& b) { b.occupied ^= squareBit[35]; }},
      {"occupiedRotFile", [](SearchBlock& b) { b.occupiedRotFile ^= rotBitFile[35]; }},
      {"occupiedRotA1H8", [](SearchBlock& b) { b.occupiedRotA1H8 ^= rotBitA1H8[35]; }},
      {"occupiedRotH1A8", [](SearchBlock& b) { b.occupiedRotH1A8 ^= rotBitH1A8[35]; }},
      {"occupiedBy", [](SearchBlock& b) { b.occupiedBy[BLACK] ^= squareBit[6]; }},
      {"pieceBitboards",
       [](SearchBlock& b) {
         b.pieceBitboards[WHITE][BISHOP] ^= squareBit[11];   // the bishop on d2 listed as a knight
         b.pieceBitboards[WHITE][KNIGHT] ^= squareBit[11];
       }},
      {"pieceCount", [](SearchBlock& b) { b.pieceCount[BLACK][QUEEN]++; }},
      {"nonPawnMaterial", [](SearchBlock& b) { b.nonPawnMaterial[WHITE] += pieceValue[KNIGHT]; }},
      {"pawnFiles", [](SearchBlock& b) { b.pawnFiles[BLACK][1 + 7] ^= uint8_t(rankBit[23]); }},
      {"menCount", [](SearchBlock& b) { b.menCount--; }},
      {"materialSignature", [](SearchBlock& b) { b.materialSignature += 1; }},
      {"hashKey", [](SearchBlock& b) { b.hashKey ^= zobristSide; }},
      {"pawnKey", [](SearchBlock& b) { b.pawnKey ^= zobristPiece[WHITE][PAWN][28]; }},
  };
  for (const Case& c : cases) {
    SearchBlock& b = setUpFen(BUSY);
    ASSERT_STREQ(positionInconsistency(b), nullptr);
    c.corrupt(b);
    EXPECT_STREQ(positionInconsistency(b), c.field);
    EXPECT_FALSE(isPositionConsistent(b)) << c.field;
  }

  SearchBlock& b = setUpFen(BUSY);
  // En passant, both castlings, captures and a double push beside an enemy pawn.
  for (const char* text : {"d5c6", "e1c1", "e1g1", "e5f7", "f3f6", "a2a4"}) {
    const Move move = listedMove(b, text, text[0] == 'e' && text[1] == '1');
    ASSERT_NE(move, 0u) << text;
    ASSERT_EQ(makeMove(b, move, -MATE_SCORE, MATE_SCORE), 1) << text;
    EXPECT_STREQ(positionInconsistency(b), nullptr) << text;
    unmakeMove(b);
    EXPECT_STREQ(positionInconsistency(b), nullptr) << text;
  }
}

// The assert-enabled build stops at the first make or unmake that leaves a
// field out of step with the board words; the release build never checks.
TEST(PositionConsistencyDeathTest, AssertEnabledBuildStopsAtTheNextMake) {
  SearchBlock& b = setUpFen(BUSY);
  const Move move = listedMove(b, "a2a3");
  b.hashKey ^= zobristSide;
  EXPECT_DEBUG_DEATH(makeMove(b, move, -MATE_SCORE, MATE_SCORE), "isPositionConsistent");
}

}  // namespace
