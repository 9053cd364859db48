// The table registry, the material tree, table names and the path list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tablebase_men.h"
#include "tablebases/material_tree.h"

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

}  // namespace
