// The table registry, the material tree, table names, the path list and the
// men of a position as the tablebase code takes them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "move_helpers.h"
#include "tablebase_men.h"
#include "tablebases/material_tree.h"
#include "tablebases/piece_lists.h"

namespace {

TEST(TableRegistry, OnlyTablesWithTheSamePiecesOnBothSidesAreSymmetric) {
  std::vector<std::string> symmetric;
  for (int id = 0; id < TABLE_COUNT; id++) {
    EXPECT_EQ(tableRegistry[id].id, id);
    if (tableRegistry[id].flags & TABLE_SYMMETRIC) symmetric.push_back(tableRegistry[id].name);
  }
  EXPECT_EQ(symmetric, (std::vector<std::string>{"kk", "knkn", "kbkb", "krkr", "kqkq"}));
}

// Material keys: white's P N B R Q, then black's.
struct MaterialCase {
  const char* white;
  const char* black;
  int id;
};

TEST(MaterialTree, FindsTheRegisteredTableForEitherColours) {
  initMaterialTree();
  for (const char* name : {"kqrkr", "krkr", "kpkp", "kbnk"})
    ASSERT_TRUE(registerTableMaterial(tableRegistry[tableIdOf(name)])) << name;
  const MaterialCase cases[] = {
      {"qr", "r", 104},     // kqrkr as it stands
      {"r", "qr", -104},    // kqrkr with the colours exchanged
      {"r", "r", 15},       // krkr is symmetric: one entry
      {"p", "p", -6},       // kpkp: the exchanged entry overwrites the other
      {"bn", "", 25},
      {"", "bn", -25},
      {"qr", "qb", 0},      // four men besides the kings
      {"qqqq", "", 0},      // more than the tree holds
  };
  for (const MaterialCase& c : cases) {
    int counts[MATERIAL_KEY_SIZE];
    parseSidePieces(counts, c.white);
    parseSidePieces(counts + 5, c.black);
    EXPECT_EQ(lookupMaterialKey(counts), c.id) << "K" << c.white << " against K" << c.black;
  }
}

TEST(MaterialTree, RefusesKeysBeyondThreeMen) {
  initMaterialTree();
  const int fourMen[MATERIAL_KEY_SIZE] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0};
  const int negative[MATERIAL_KEY_SIZE] = {-1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(insertMaterialKey(1, fourMen), 0);
  EXPECT_EQ(lookupMaterialKey(fourMen), 0);
  EXPECT_EQ(lookupMaterialKey(negative), 0);
}

TEST(TableNames, ParseIntoMaterialCounts) {
  const struct {
    const char* name;
    int counts[MATERIAL_KEY_SIZE];
    size_t stop;
  } cases[] = {
      {"kbnkp", {0, 1, 1, 0, 0, 1, 0, 0, 0, 0}, 5},
      {"kqqkq", {0, 0, 0, 0, 2, 0, 0, 0, 0, 1}, 5},
      {"kppk", {2, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 4},
      {"kxk", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 3},   // an unknown letter counts as a pawn
      {"kq", {0, 0, 0, 0, 1, 0, 0, 0, 0, 0}, 2},    // no second king: nothing read past the end
      {"", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
  };
  for (const auto& c : cases) {
    int counts[MATERIAL_KEY_SIZE];
    const char* stop = parseTableName(counts, c.name);
    EXPECT_EQ(std::vector<int>(counts, counts + 10), std::vector<int>(c.counts, c.counts + 10)) << c.name;
    EXPECT_EQ(size_t(stop - c.name), c.stop) << c.name;
  }
}

std::vector<std::string> directoriesOf(const char* list) {
  std::vector<std::string> directories;
  const char* rest = list;
  do {
    char directory[TB_DIRECTORY_SIZE];
    int fits;
    rest = nextPathElement(rest, directory, &fits);
    directories.push_back(fits ? directory : "<too long>");
  } while (rest);
  return directories;
}

TEST(TablePathList, SplitsAtCommasAndSemicolons) {
  using List = std::vector<std::string>;
  EXPECT_EQ(directoriesOf("/tb/3;/tb/4,/tb/5"), (List{"/tb/3", "/tb/4", "/tb/5"}));
  EXPECT_EQ(directoriesOf("/tb;"), (List{"/tb", ""}));   // the current directory last
  EXPECT_EQ(directoriesOf(""), (List{""}));
  EXPECT_EQ(directoriesOf(",;"), (List{"", "", ""}));
  const std::string tooLong(TB_DIRECTORY_SIZE, 'd');
  EXPECT_EQ(directoriesOf((tooLong + ";/tb").c_str()), (List{"<too long>", "/tb"}));
  EXPECT_EQ(directoriesOf(tooLong.substr(1).c_str()), (List{tooLong.substr(1)}));
}

TEST(TableRegistry, NothingRegisteredWithoutTableFiles) {
  EXPECT_EQ(loadTablebases("/nonexistent;"), 0);
  for (int id = 1; id < TABLE_COUNT; id++) {
    EXPECT_FALSE(isTableRegistered(id, 0));
    EXPECT_FALSE(isTableRegistered(id, 1));
  }
  EXPECT_FALSE(isTableRegistered(0, 0));
  EXPECT_FALSE(isTableRegistered(TABLE_COUNT, 0));
}

// The files leave out the last entries of some index spaces (positions no
// game reaches); an index there is no index.
TEST(TableRegistry, IndexBeyondTheFileIsNone) {
  initIndexTables();
  const int id = tableIdOf("krkp");
  // White to move giving check along the last rank: the last block of the space.
  const PieceList white = menFromText("Kd8 Rf8"), black = menFromText("Kh8 Pe7");
  EXPECT_GE(tableRegistry[id].indexFunctions[0](white, black, TB_NO_EP, 0), tableRegistry[id].expectedEntries[0]);
  EXPECT_EQ(tableIndex(id, 0, white, black, TB_NO_EP, 0), TB_NO_INDEX);
  EXPECT_EQ(tableIndex(id, 2, white, black, TB_NO_EP, 0), TB_NO_INDEX);
  EXPECT_EQ(tableIndex(0, 0, white, black, TB_NO_EP, 0), TB_NO_INDEX);
}

TEST(TableMen, CountedBeforeTheListsAreFilled) {
  PieceList lists[2];
  int counts[MATERIAL_KEY_SIZE];
  SearchBlock& b = setUpFen("4k3/8/8/3p4/8/8/1P3N2/4K2N w - - 0 1");
  ASSERT_EQ(collectTableMen(b, counts, lists), 1);
  EXPECT_EQ(std::vector<int>(counts, counts + 10), (std::vector<int>{1, 2, 0, 0, 0, 1, 0, 0, 0, 0}));
  EXPECT_EQ(lists[WHITE].squares[KIND_KNIGHT - 1][0], squareOf("f2"));   // the higher square first
  EXPECT_EQ(lists[WHITE].squares[KIND_KNIGHT - 1][1], squareOf("h1"));
  EXPECT_EQ(lists[WHITE].squares[KIND_PAWN - 1][0], squareOf("b2"));
  EXPECT_EQ(lists[BLACK].squares[KIND_PAWN - 1][0], squareOf("d5"));
  EXPECT_EQ(lists[WHITE].king, squareOf("e1"));
  EXPECT_EQ(lists[BLACK].king, squareOf("e8"));

  // Five queens: a row holds three. Nothing is written.
  setUpFen("k7/8/8/8/8/8/8/QQQQQ1K1 b - - 0 1");
  PieceList untouched[2];
  std::memset(untouched, 0x5a, sizeof untouched);
  std::memcpy(lists, untouched, sizeof lists);
  EXPECT_EQ(collectTableMen(b, counts, lists), 0);
  EXPECT_EQ(std::memcmp(lists, untouched, sizeof lists), 0);
}

// From a position to its index as a probe finds it: with the colours as the
// table has them, and exchanged (the table's first side is black: its side to
// move is the other one, and its first list black's).
TEST(TableMen, LeadThroughTheMaterialTreeToTheIndex) {
  initIndexTables();
  initMaterialTree();
  ASSERT_TRUE(registerTableMaterial(tableRegistry[tableIdOf("kqk")]));
  const struct {
    const char* fen;
    uint32_t index;
  } cases[] = {
      {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", 11181},
      {"4k3/8/8/8/8/8/8/3QK3 b - - 0 1", 12582},
      {"3qk3/8/8/8/8/8/8/4K3 b - - 0 1", 11181},
      {"3qk3/8/8/8/8/8/8/4K3 w - - 0 1", 12582},
  };
  for (const auto& c : cases) {
    SearchBlock& b = setUpFen(c.fen);
    PieceList lists[2];
    int counts[MATERIAL_KEY_SIZE];
    ASSERT_EQ(collectTableMen(b, counts, lists), 1);
    const int id = lookupMaterialKey(counts);
    const bool swapped = id < 0;
    const int side = swapped ? b.otherSide : b.sideToMove;
    const PieceList& first = lists[swapped ? BLACK : WHITE];
    const PieceList& second = lists[swapped ? WHITE : BLACK];
    EXPECT_EQ(tableIndex(swapped ? -id : id, side, first, second, b.epSquare, swapped), c.index) << c.fen;
  }
}

}  // namespace
