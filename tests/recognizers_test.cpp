// Draw recognisers and the built-in bitbases: worked positions with their
// colour-exchanged rotated twins and file-mirrored twins, the distance rules of
// opposite bishops, the KBPK layout without a bishop square, and guards on the
// generated tables (symmetry, empty ranks, draw counts).
#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/makemove.h"
#include "eval/bitbases.h"
#include "eval/recognizers.h"
#include "tests/move_helpers.h"

namespace {

using Men = std::vector<std::string>;   // "Kc3", "Pa4", "ka8": upper case white, lower case black

int squareOf(const std::string& man) { return squareFromText(man.c_str() + 1); }
std::string withSquare(char piece, int square) {
  return std::string{piece, char('a' + (square & 7)), char('1' + (square >> 3))};
}

std::string fenOf(const Men& men, char stm) {
  char board[64];
  std::fill(board, board + 64, '.');
  for (const std::string& man : men) board[squareOf(man)] = man[0];
  std::string placement;
  for (int rank = 7; rank >= 0; rank--) {
    int empty = 0;
    for (int file = 0; file < 8; file++) {
      const char c = board[8 * rank + file];
      if (c == '.') {
        empty++;
        continue;
      }
      if (empty) placement += char('0' + empty);
      empty = 0;
      placement += c;
    }
    if (empty) placement += char('0' + empty);
    if (rank) placement += '/';
  }
  return placement + ' ' + stm + " - - 0 1";
}

// The same position with the colours exchanged and the board turned by 180
// degrees, the other side to move.
std::string rotatedTwin(const Men& men, char stm) {
  Men twin;
  for (const std::string& man : men) {
    const char c = man[0];
    twin.push_back(withSquare(char(std::isupper(c) ? std::tolower(c) : std::toupper(c)), squareOf(man) ^ 63));
  }
  return fenOf(twin, stm == 'w' ? 'b' : 'w');
}

// The same position with the files mirrored (a-file <-> h-file).
std::string mirroredTwin(const Men& men, char stm) {
  Men twin;
  for (const std::string& man : men) twin.push_back(withSquare(man[0], squareOf(man) ^ 7));
  return fenOf(twin, stm);
}

int recognised(const std::string& fen) {
  initMoveTables();
  EXPECT_EQ(setPositionFromFen(fen.c_str()), 1) << fen;
  return isRecognizedDraw(rootBlock);
}

struct Case {
  Men men;
  char stm;
  int draw;
};

// Each case, its colour-exchanged rotated twin and its file-mirrored twin.
void expectCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    for (const std::string& fen : {fenOf(c.men, c.stm), rotatedTwin(c.men, c.stm), mirroredTwin(c.men, c.stm)})
      EXPECT_EQ(recognised(fen), c.draw) << fen;
  }
}

TEST(Recognizers, PawnEndingsFromTheBitbases) {
  expectCases({
      {{"Ka1", "Pa2", "ka8"}, 'w', 1},
      {{"Ka1", "Pa2", "ka8"}, 'b', 1},
      {{"Ke6", "Pe5", "ke8"}, 'w', 0},
      {{"Ke6", "Pe5", "ke8"}, 'b', 0},
      {{"Ke1", "Pe2", "ke8"}, 'w', 0},
      {{"Ke1", "Pe2", "ke8"}, 'b', 1},
      // The wrong bishop for the corner draws, the right one wins, wherever
      // it stands on its colour.
      {{"Kc3", "Pa4", "Bb2", "ka8"}, 'w', 1},
      {{"Kc3", "Pa4", "Bh6", "ka8"}, 'b', 1},
      {{"Kc3", "Pa4", "Bd1", "ka8"}, 'w', 0},
      {{"Kc3", "Pa4", "Bg6", "ka8"}, 'b', 0},
      // Only rook pawns have a bishop bitbase; two pawns or a second piece none.
      {{"Kc3", "Pb4", "Bb2", "ka8"}, 'w', 0},
      {{"Ka1", "Pa2", "Pb2", "ka8"}, 'w', 0},
      {{"Kc3", "Pa4", "Nb2", "ka8"}, 'w', 0},
      {{"Kc3", "Pa4", "ka8", "pa5"}, 'w', 0},
      {{"Kc3", "Pa4", "ka8", "nh1"}, 'w', 0},
  });
}

TEST(Recognizers, PawnlessEndingsByMaterial) {
  expectCases({
      {{"Ke1", "ke8"}, 'w', 1},
      {{"Kb1", "Nc3", "kh8"}, 'w', 1},
      {{"Kb1", "Bc2", "kh8"}, 'b', 1},
      {{"Kb1", "Rc3", "kh8"}, 'w', 0},
      {{"Kb1", "Nc3", "Nd3", "kh8"}, 'w', 0},
      {{"Kb1", "Nc3", "kh8", "nh1"}, 'w', 0},
      {{"Ke1", "Pa2", "Pb2", "Pc2", "Pd2", "ke8"}, 'b', 0},
  });
}

// White has bishop and pawn, black the bishop of the other colour and the move.
TEST(Recognizers, OppositeBishopsDistanceRules) {
  expectCases({
      // A far-off king: drawn when the defending bishop watches the path.
      {{"Kc2", "Bd3", "Pe4", "kg8", "bh2"}, 'b', 1},
      {{"Kc2", "Bd3", "Pe4", "kg8", "bg2"}, 'b', 0},   // bishops of one colour
      {{"Kc2", "Bd3", "Pe4", "kg8", "ba5"}, 'b', 0},   // the bishop misses the path
      {{"Kc2", "Bd3", "Pe4", "kg8", "bc3"}, 'b', 0},   // the king is at the bishop
      {{"Kc2", "Bd3", "Pe4", "kg8", "bd4"}, 'b', 0},   // ... two away, and the pawn near it
      {{"Kc2", "Bd3", "Pe4", "kg8", "bb4"}, 'b', 1},   // ... two away, the pawn three
      // The king blockades the stop square, off the attacking bishop's colour.
      {{"Kc2", "Bd3", "Pe4", "ke5", "bb8"}, 'b', 1},
      // A blockade next to a cornered attacking king is left to the later
      // rules, and the kings stand too close.
      {{"Kh1", "Bd1", "Pg2", "kg3", "be5"}, 'b', 0},
      {{"Kb6", "Bd3", "Pe4", "ka8", "bh2"}, 'b', 0},   // cornered defender, attacker near
      {{"Kc5", "Bd3", "Pe4", "ka8", "bh2"}, 'b', 1},
      {{"Kc1", "Bd3", "Pe4", "ka2", "bh2"}, 'b', 0},   // edge king near the defender
      {{"Kc1", "Bd1", "Pb2", "kg8", "bb4"}, 'b', 0},   // edge king beside bishop and pawn
      {{"Kb1", "Bd1", "Pb2", "kg8", "bb4"}, 'b', 1},
      // Never with the pawn's side to move or the defender in check.
      {{"Kc2", "Bd3", "Pe4", "kg8", "bh2"}, 'w', 0},
      {{"Kc2", "Bd3", "Pe4", "ke5", "bb8"}, 'w', 0},
      {{"Kc2", "Bc4", "Pe4", "kh8", "bh2"}, 'b', 1},
      {{"Kc2", "Bc4", "Pe4", "kg8", "bh2"}, 'b', 0},
  });
}

// The KBPK layout has no bishop square: a bishop square that loses the bishop
// to a drawn king and pawn ending does not make the entry a draw while other
// squares of its colour win, so the recogniser never calls a won position
// drawn.
TEST(Recognizers, OneWinningBishopSquareKeepsTheEntryUndecided) {
  const Men men = {"Ke4", "Pa5", "Bc8", "kb8"};
  for (const std::string& fen : {fenOf(men, 'b'), rotatedTwin(men, 'b')}) {
    EXPECT_EQ(recognised(fen), 0) << fen;
    const Move takesBishop = listedMove(rootBlock, rootBlock.sideToMove == BLACK ? "b8c8" : "g1f1");
    ASSERT_TRUE(takesBishop & MOVE_CAPTURE) << fen;
    ASSERT_EQ(makeMove(rootBlock, takesBishop, -MATE_SCORE, MATE_SCORE), 1) << fen;
    EXPECT_EQ(isRecognizedDraw(rootBlock), 1) << "the king and pawn ending left is drawn: " << fen;
  }
}

int setBits(const uint8_t* bytes, int count) {
  int bits = 0;
  for (int i = 0; i < count; i++) bits += std::popcount(unsigned(bytes[i]));
  return bits;
}

// Bit f becomes bit 7 - f: the files of a KPK byte mirrored.
uint8_t reversedBits(uint8_t bits) {
  uint8_t reversed = 0;
  for (int i = 0; i < 8; i++)
    if (bits & (1 << i)) reversed |= uint8_t(1 << (7 - i));
  return reversed;
}

// Guards on the generated tables: chess has no left and right, so mirroring
// the files (which changes a square's colour) keeps every answer; pawns never
// stand on the first or last rank; and the number of draws stays what the
// checked generator produced.
TEST(Bitbases, MirroredFilesKeepEveryAnswer) {
  for (int stm = 0; stm < 2; stm++)
    for (int strong = 0; strong < 64; strong++)
      for (int weak = 0; weak < 64; weak++) {
        for (int rank = 0; rank < 8; rank++) {
          const uint8_t bits = kpkBitbase[kpkBitbaseByte(stm, strong, weak, rank)];
          const uint8_t mirrored = kpkBitbase[kpkBitbaseByte(stm, strong ^ 7, weak ^ 7, rank)];
          ASSERT_EQ(bits, reversedBits(mirrored))
              << stm << " " << strong << " " << weak << " " << rank;
          if (rank == 0 || rank == 7) {
            ASSERT_EQ(bits, 0);
          }
        }
        for (int colour = 0; colour < 2; colour++) {
          const uint8_t aPawn = kbpkBitbase[kbpkBitbaseByte(stm, strong, weak, colour, 0)];
          ASSERT_EQ(aPawn, kbpkBitbase[kbpkBitbaseByte(stm, strong ^ 7, weak ^ 7, colour ^ 1, 1)]);
          ASSERT_EQ(aPawn & 0x81, 0);
        }
      }
}

TEST(Bitbases, DrawCounts) {
  EXPECT_EQ(setBits(kpkBitbase, KPK_BITBASE_BYTES / 2), 38368) << "pawn side to move";
  EXPECT_EQ(setBits(kpkBitbase + KPK_BITBASE_BYTES / 2, KPK_BITBASE_BYTES / 2), 70420) << "defender to move";
  EXPECT_EQ(setBits(kbpkBitbase, KBPK_BITBASE_BYTES / 2), 7990) << "pawn side to move";
  EXPECT_EQ(setBits(kbpkBitbase + KBPK_BITBASE_BYTES / 2, KBPK_BITBASE_BYTES / 2), 14342) << "defender to move";
}

}  // namespace
