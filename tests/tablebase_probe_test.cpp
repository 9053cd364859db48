// The tablebase probe on files whose bytes the test places: the value scale
// at its edges, tables read with the colours exchanged, symmetric tables, the
// en-passant square, the fixed entries of kppkp, and positions no table holds.
// (The oracle test checks every position of three tables against Gaviota.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tablebases/piece_lists.h"
#include "tablebases/probe.h"
#include "tests/move_helpers.h"
#include "tests/tablebase_files.h"
#include "tests/tablebase_men.h"

namespace {

// The index a probe of the FEN's position reads, and in which table side.
struct ProbedEntry {
  int id, side;
  uint32_t index;
};

ProbedEntry entryOf(const char* fen, int epSquare) {
  SearchBlock& b = setUpFen(fen);
  PieceList lists[2] = {};
  int counts[MATERIAL_KEY_SIZE];
  EXPECT_EQ(collectTableMen(b, counts, lists), 1);
  const int id = lookupMaterialKey(counts);
  const int swapped = id < 0;
  const int side = swapped ? b.otherSide : b.sideToMove;
  return {swapped ? -id : id, side,
          tableIndex(swapped ? -id : id, side, lists[swapped], lists[!swapped], epSquare, swapped)};
}

int probeAt(const char* fen, int ply, int* score) {
  SearchBlock& b = setUpFen(fen);
  b.ply = ply;
  return probeTablebase(b, score);
}

class TablebaseProbe : public ::testing::Test {
 protected:
  void SetUp() override {
    initEngineTables();
    initIndexTables();
  }
};

TEST_F(TablebaseProbe, StoredBytesScoreFromTheRoot) {
  const char* fen = "4k3/8/8/8/8/8/8/3QK3 w - - 0 1";   // kqk, white to move: index 11181
  const struct {
    int8_t stored;
    int found;
    int score;   // at ply 3
  } cases[] = {
      {126, 1, 29995},     // mates in 1: two plies, 3 plies below the root
      {1, 1, 29745},       // mates in 126
      {0, 1, 0},           // a draw is found
      {-126, 1, -29997},   // mated on the board, 3 plies from the root
      {-1, 1, -29747},     // mated in 125
      {-127, 1, -29745},
      {-128, 1, 29743},
      {127, 0, 0},         // unknown: not found
  };
  for (const auto& c : cases) {
    TableDirectory directory;
    directory.writeSparse("kqk.nbw", tableRegistry[tableIdOf("kqk")].expectedEntries[0], {{11181, c.stored}});
    LoadedTables tables(directory.path.string(), 2);
    int score = 12345;
    EXPECT_EQ(probeAt(fen, 3, &score), c.found) << int(c.stored);
    EXPECT_EQ(score, c.found ? c.score : 12345) << int(c.stored);
  }
}

// Each position's byte is put where its probe must read it, and only there:
// the file of the table side to move, at the index of the colours as the
// table has them.
TEST_F(TablebaseProbe, ReadsTheTableSideOfTheSideToMoveInTheTable) {
  const struct {
    const char* fen;
    const char* file;   // the only file of the table
    uint64_t entries;
    int epSquare;       // of the index the probe must read
  } cases[] = {
      // White king and rook against king, queen and rook: kqrkr with the
      // colours exchanged, so white to move reads black to move's file.
      {"4k3/8/8/8/8/8/3q4/K2R3r w - - 0 1", "kqrkr.nbb", 98951760, TB_NO_EP},
      {"4k3/8/8/8/8/8/3q4/K2R3r b - - 0 1", "kqrkr.nbw", 90038460, TB_NO_EP},
      // kqkq has one file for both sides to move, indexed for each.
      {"3qk3/8/8/8/8/8/8/3QK3 b - - 0 1", "kqkq.nbw", 1563735, TB_NO_EP},
      {"3qk3/8/8/8/8/8/8/3QK3 w - - 0 1", "kqkq.nbw", 1563735, TB_NO_EP},
      // En passant: the square counts when a pawn of the side to move can
      // take. kpkp is the same material either way round and is read with the
      // colours exchanged: white to move reads black to move's file.
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "kpkp.nbb", 3863492, squareOf("d6")},
      {"4k3/8/8/3p3P/8/8/8/4K3 w - d6 0 1", "kpkp.nbb", 3863492, TB_NO_EP},
      {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1", "kpkp.nbw", 3863492, squareOf("d3")},
      // Both at once: black's two pawns make kppkp with the colours exchanged.
      {"4k3/p7/8/8/3Pp3/8/8/4K3 b - d3 0 1", "kppkp.nbw", 84219361, squareOf("d3")},
      {"4k3/pp6/8/8/8/8/7P/4K3 w - - 0 1", "kppkp.nbb", 89391280, TB_NO_EP},
  };
  for (const auto& c : cases) {
    // Every other entry is a draw.
    TableDirectory directory;
    directory.writeSparse(c.file, c.entries);
    LoadedTables tables(directory.path.string(), 4);
    const ProbedEntry entry = entryOf(c.fen, c.epSquare);
    ASSERT_NE(entry.index, TB_NO_INDEX) << c.fen;
    directory.store(c.file, entry.index, 127 - 27);
    int score = 0;
    EXPECT_EQ(probeAt(c.fen, 0, &score), 1) << c.fen;
    EXPECT_EQ(score, MATE_SCORE - 2 * 27) << c.fen << ": a mate in 27 at index " << entry.index;
  }
}

TEST_F(TablebaseProbe, OnlyARegisteredTableSideHoldingThePositionIsFound) {
  TableDirectory directory;
  directory.writeSparse("kqk.nbw", tableRegistry[tableIdOf("kqk")].expectedEntries[0]);
  LoadedTables tables(directory.path.string(), 2);
  const struct {
    const char* fen;
    int found;
  } cases[] = {
      {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", 1},
      {"4k3/8/8/8/8/8/8/3QK3 b - - 0 1", 0},    // kqk.nbb is missing
      {"3qk3/8/8/8/8/8/8/4K3 b - - 0 1", 1},    // the colours exchanged
      {"4k3/8/8/8/8/8/8/2QQK3 w - - 0 1", 0},   // kqqk is not registered
      {"k7/8/8/8/8/8/8/QQQQQ1K1 b - - 0 1", 0},   // more queens than a table holds
  };
  for (const auto& c : cases) {
    int score = 12345;
    EXPECT_EQ(probeAt(c.fen, 0, &score), c.found) << c.fen;
    EXPECT_EQ(score, c.found ? 0 : 12345) << c.fen;
  }
}

// Seven entries of kppkp with black to move are not read: they count as the
// farthest loss, whatever the file holds.
TEST_F(TablebaseProbe, FixedEntriesOfKppkp) {
  constexpr uint32_t FIXED = 56802428, OTHER = 56802429;
  TableDirectory directory;
  directory.writeSparse("kppkp.nbw", 84219361, {{FIXED, 5}});
  directory.writeSparse("kppkp.nbb", 89391280, {{FIXED, 5}, {OTHER, 5}});
  LoadedTables tables(directory.path.string(), 2);
  const int kppkp = tableIdOf("kppkp");
  EXPECT_EQ(probeTableValue(kppkp, 1, FIXED), -32639);
  EXPECT_EQ(probeTableValue(kppkp, 1, OTHER), TB_VALUE_BASE + 5);
  EXPECT_EQ(probeTableValue(kppkp, 0, FIXED), TB_VALUE_BASE + 5);
}

}  // namespace
