// Material table: the built-in knowledge, the option terms, the flags and the
// direct computation for material beyond the table.
#include <gtest/gtest.h>

#include <cstring>

#include "eval/material.h"
#include "frontend/settings.h"
#include "tools/material_model.h"

namespace {

// Piece counts [colour][PAWN..QUEEN], written as letters per side ("RBPP").
struct Material {
  int counts[2][6] = {};
};

int typeOfLetter(char letter) { return int(std::strchr("PNBRQ", letter) - "PNBRQ"); }

Material material(const char* white, const char* black) {
  Material m;
  for (const char* p = white; *p; p++) m.counts[WHITE][typeOfLetter(*p)]++;
  for (const char* p = black; *p; p++) m.counts[BLACK][typeOfLetter(*p)]++;
  return m;
}

Material withPawns(Material m, int whitePawns, int blackPawns) {
  m.counts[WHITE][PAWN] = whitePawns;
  m.counts[BLACK][PAWN] = blackPawns;
  return m;
}

Material mirrored(const Material& m) {
  Material r;
  for (int type = PAWN; type <= QUEEN; type++) {
    r.counts[WHITE][type] = m.counts[BLACK][type];
    r.counts[BLACK][type] = m.counts[WHITE][type];
  }
  return r;
}

uint32_t signatureOf(const Material& m) {
  uint32_t signature = 0;
  for (int colour = WHITE; colour <= BLACK; colour++)
    for (int type = PAWN; type <= QUEEN; type++)
      signature += uint32_t(m.counts[colour][type]) * uint32_t(materialSignatureDelta[colour][type]);
  return signature;
}

int balanceOf(const Material& m) { return int8_t(signatureOf(m) >> 24); }
uint32_t wordOf(const Material& m) { return matInfo[signatureOf(m) & MAT_INDEX_MASK]; }
// The built-in part of the imbalance, with the options at their defaults.
int builtInOf(const Material& m) { return matImbalance(wordOf(m)) - 199 * balanceOf(m); }

SearchBlock block;

const SearchBlock& blockOf(const Material& m) {
  for (int colour = WHITE; colour <= BLACK; colour++)
    for (int type = PAWN; type <= QUEEN; type++) block.pieceCount[colour][type] = m.counts[colour][type];
  block.materialSignature = signatureOf(m);
  return block;
}

int* const MATERIAL_SETTINGS[] = {&materialImportance,   &minorVsPawnsScore,      &rookVsPawnsScore,
                                  &rookVsMinorScore,     &twoMinorsVsRookScore,   &threeMinorsVsQueenScore,
                                  &twoRooksVsQueenScore};

void setMaterialSettings(int value) {
  for (int* setting : MATERIAL_SETTINGS) *setting = value;
}

class MaterialTable : public ::testing::Test {
 protected:
  void SetUp() override {
    setMaterialSettings(0);
    ASSERT_EQ(rebuildMatInfo(), 1);
  }
  void TearDown() override {
    setMaterialSettings(0);
    freeMatInfo();
  }
};

// Calls f(material) for every configuration the table holds.
template <typename F>
void forEachConfiguration(F f) {
  Material m;
  auto& c = m.counts;
  for (c[WHITE][QUEEN] = 0; c[WHITE][QUEEN] <= 2; c[WHITE][QUEEN]++)
  for (c[BLACK][QUEEN] = 0; c[BLACK][QUEEN] <= 2; c[BLACK][QUEEN]++)
  for (c[WHITE][ROOK] = 0; c[WHITE][ROOK] <= 2; c[WHITE][ROOK]++)
  for (c[BLACK][ROOK] = 0; c[BLACK][ROOK] <= 2; c[BLACK][ROOK]++)
  for (c[WHITE][BISHOP] = 0; c[WHITE][BISHOP] <= 2; c[WHITE][BISHOP]++)
  for (c[BLACK][BISHOP] = 0; c[BLACK][BISHOP] <= 2; c[BLACK][BISHOP]++)
  for (c[WHITE][KNIGHT] = 0; c[WHITE][KNIGHT] <= 2; c[WHITE][KNIGHT]++)
  for (c[BLACK][KNIGHT] = 0; c[BLACK][KNIGHT] <= 2; c[BLACK][KNIGHT]++)
  for (c[WHITE][PAWN] = 0; c[WHITE][PAWN] <= 8; c[WHITE][PAWN]++)
  for (c[BLACK][PAWN] = 0; c[BLACK][PAWN] <= 8; c[BLACK][PAWN]++)
    f(m);
}

TEST_F(MaterialTable, BuiltInKnowledgeGivesTheReferenceValuesAtEqualPawns) {
  struct Case { const char* white; const char* black; int values[9]; };
  const Case cases[] = {
      {"QRRBBNN", "QRRBBNN", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"QRRBB", "QRRBN", {1423, 1333, 1243, 1153, 1063, 973, 883, 793, 703}},
      {"B", "N", {0, 120, 393, 303, 213, 123, 33, -56, -146}},
      {"BB", "NN", {329, 1229, 2279, 2099, 1919, 1739, 1559, 1379, 1199}},
      {"R", "B", {-5925, 178, 162, 146, 130, 114, 98, 82, 67}},
      {"NN", "R", {-3399, -2818, -878, -683, -488, -293, -99, 96, 291}},
      {"Q", "RR", {3, 48, 70, 93, 115, 138, 160, 183, 205}},
  };
  for (const Case& c : cases)
    for (int pawns = 0; pawns <= 8; pawns++) {
      Material m = withPawns(material(c.white, c.black), pawns, pawns);
      EXPECT_EQ(builtInOf(m), c.values[pawns]) << c.white << " against " << c.black << ", pawns " << pawns;
      EXPECT_EQ(builtInOf(mirrored(m)), -c.values[pawns]) << c.black << " against " << c.white << ", pawns " << pawns;
    }
}

// The compact tables, expanded by the build, give back the model they were
// generated from, for every configuration the knowledge covers.
TEST_F(MaterialTable, ExpandedKnowledgeMatchesItsModel) {
  int mismatches = 0;
  forEachConfiguration([&](const Material& m) {
    const auto& c = m.counts;
    if (c[WHITE][QUEEN] > 1 || c[BLACK][QUEEN] > 1) return;
    material_model::Army white{c[WHITE][KNIGHT], c[WHITE][BISHOP], c[WHITE][ROOK], c[WHITE][QUEEN]};
    material_model::Army black{c[BLACK][KNIGHT], c[BLACK][BISHOP], c[BLACK][ROOK], c[BLACK][QUEEN]};
    int expected = material_model::modelImbalance(white, black, c[WHITE][PAWN], c[BLACK][PAWN]);
    if (builtInOf(m) != expected && ++mismatches <= 5)
      ADD_FAILURE() << "signature " << std::hex << signatureOf(m) << std::dec << ": " << builtInOf(m) << " instead of " << expected;
  });
  EXPECT_EQ(mismatches, 0);
}

TEST_F(MaterialTable, WorkedWords) {
  struct Case { const char* white; const char* black; int imbalance; int phase; uint32_t flags; };
  const Case cases[] = {
      {"", "", 0, 0, MAT_WHITE_WEAK | MAT_BLACK_WEAK},
      {"QRRBBNNPPPPPPPP", "QRRBBNNPPPPPPPP", 0, 64, 0},
      {"P", "", 199, 0, MAT_WHITE_WEAK | MAT_BLACK_WEAK},
  };
  for (const Case& c : cases) {
    uint32_t word = wordOf(material(c.white, c.black));
    EXPECT_EQ(matImbalance(word), c.imbalance) << c.white << " against " << c.black;
    EXPECT_EQ(matPhase(word), c.phase) << c.white << " against " << c.black;
    EXPECT_EQ(matFlags(word), c.flags) << c.white << " against " << c.black;
  }
}

TEST_F(MaterialTable, EndgameFlags) {
  constexpr uint32_t WEAK = MAT_WHITE_WEAK | MAT_BLACK_WEAK;
  struct Case { const char* white; const char* black; uint32_t flags; };
  const Case cases[] = {
      {"BPP", "N", WEAK | MAT_LONE_BISHOP},                 // the bishop side is ahead
      {"RBPP", "N", WEAK},                                  // ... but not alone
      {"BP", "NPPP", WEAK},                                 // the knight side is ahead
      {"N", "BPP", WEAK | MAT_LONE_BISHOP},                 // black's bishop is ahead
      {"BP", "B", WEAK | MAT_LONE_BISHOP | MAT_OPPOSITE_BISHOPS},
      {"B", "B", WEAK | MAT_OPPOSITE_BISHOPS},              // nobody ahead
      {"BN", "", WEAK | MAT_KBN},
      {"BNPP", "PPPPP", WEAK | MAT_KBN},
      {"PP", "BN", WEAK | MAT_KBN},
      {"BN", "N", WEAK},
      {"BNR", "", WEAK},                                    // eleven units, not a lone knight and bishop
      {"BNRR", "", MAT_BLACK_WEAK},
      {"QR", "RRN", WEAK},                                  // fifteen and thirteen units
      {"QRN", "RRB", MAT_BLACK_WEAK},                       // eighteen units
      {"QQ", "QRN", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(matFlags(wordOf(material(c.white, c.black))), c.flags) << c.white << " against " << c.black;
}

TEST(MaterialImportance, FactorPerPawnOfBalance) {
  const int cases[][2] = {{0, 199}, {-100, -121}, {100, 519}, {1000, 519}, {-1000, -121}};
  for (const auto& c : cases) EXPECT_EQ(materialImportanceFactor(c[0]), c[1]) << "importance " << c[0];
}

TEST_F(MaterialTable, OptionTermsFavourTheirSide) {
  struct Case { int* setting; int value; const char* white; const char* black; int change; };
  const Case cases[] = {
      {&rookVsMinorScore, 10, "R", "N", 320},
      {&rookVsMinorScore, 10, "NPP", "RP", -320},
      {&rookVsMinorScore, 1000, "R", "N", 960},              // clamped to 30
      {&rookVsPawnsScore, 10, "RP", "PPPPPP", 320},
      {&rookVsPawnsScore, 10, "Q", "PPPPPPPP", 640},
      {&twoRooksVsQueenScore, 10, "Q", "RR", 320},
      {&twoRooksVsQueenScore, -100, "Q", "RR", -1920},       // clamped to -60
      {&minorVsPawnsScore, 10, "RBB", "RBPPP", 320},
      {&twoMinorsVsRookScore, 10, "BN", "R", 320},
      {&twoMinorsVsRookScore, 10, "R", "BNN", -320},
      {&threeMinorsVsQueenScore, 10, "BNN", "Q", 320},
      {&threeMinorsVsQueenScore, 10, "QBNN", "QRR", 0},      // the minor side keeps a queen
      {&rookVsMinorScore, 10, "RR", "N", 0},                 // no option for a plain rook up
  };
  for (const Case& c : cases) {
    Material m = material(c.white, c.black);
    int before = matImbalance(wordOf(m)), beforeMirrored = matImbalance(wordOf(mirrored(m)));
    *c.setting = c.value;
    ASSERT_EQ(rebuildMatInfo(), 1);
    EXPECT_EQ(matImbalance(wordOf(m)) - before, c.change) << c.white << " against " << c.black;
    EXPECT_EQ(matImbalance(wordOf(mirrored(m))) - beforeMirrored, -c.change) << c.black << " against " << c.white;
    *c.setting = 0;
    ASSERT_EQ(rebuildMatInfo(), 1);
  }
}

TEST_F(MaterialTable, ImportanceWeighsTheBalance) {
  const int cases[][2] = {{-100, -121}, {100, 519}};
  Material m = material("RPP", "N");   // balance 4
  int builtIn = builtInOf(m);
  for (const auto& c : cases) {
    materialImportance = c[0];
    ASSERT_EQ(rebuildMatInfo(), 1);
    EXPECT_EQ(matImbalance(wordOf(m)), builtIn + 4 * c[1]) << "importance " << c[0];
  }
}

// Exchanging the colours negates the imbalance, keeps the phase and swaps the
// weak flags, for every word of the table, with default and with extreme options.
TEST_F(MaterialTable, ColoursAreSymmetric) {
  for (int value : {0, 37, -1000, 1000}) {
    setMaterialSettings(value);
    ASSERT_EQ(rebuildMatInfo(), 1);
    int faults = 0;
    forEachConfiguration([&](const Material& m) {
      uint32_t word = wordOf(m), other = wordOf(mirrored(m));
      uint32_t flags = matFlags(word), swapped = matFlags(other);
      swapped = (swapped & ~(MAT_WHITE_WEAK | MAT_BLACK_WEAK)) | (swapped & MAT_WHITE_WEAK) << 1 |
                (swapped & MAT_BLACK_WEAK) >> 1;
      if ((matImbalance(word) != -matImbalance(other) || matPhase(word) != matPhase(other) || flags != swapped) &&
          ++faults <= 5)
        ADD_FAILURE() << "options " << value << ", signature " << std::hex << signatureOf(m);
    });
    EXPECT_EQ(faults, 0) << "options " << value;
  }
}

// A crushing lead with every option at its strongest must stay a lead: the
// imbalance saturates instead of wrapping round to a losing score.
TEST_F(MaterialTable, ImbalanceSaturates) {
  Material m = material("QQRRPPPPPPPP", "");
  for (int value : {100, 5000}) {
    setMaterialSettings(value);
    ASSERT_EQ(rebuildMatInfo(), 1);
    EXPECT_EQ(matImbalance(wordOf(m)), 32767) << "options " << value;
    EXPECT_EQ(matImbalance(wordOf(mirrored(m))), -32767) << "options " << value;
  }
}

// The knowledge holds one queen a side; a second queen must not read the entry
// of a queen on the other side.
TEST_F(MaterialTable, SecondQueenUsesItsOwnSidesKnowledge) {
  struct Case { const char* white; const char* black; const char* oneQueen; };
  const Case cases[] = {
      {"QQRR", "", "QRR"},
      {"QQRRPPP", "BNPPPP", "QRRPPP"},
      {"QQBB", "QNN", "QBB"},
  };
  for (const Case& c : cases) {
    Material twoQueens = material(c.white, c.black), oneQueen = material(c.oneQueen, c.black);
    EXPECT_EQ(builtInOf(twoQueens), builtInOf(oneQueen)) << c.white << " against " << c.black;
    EXPECT_EQ(builtInOf(mirrored(twoQueens)), builtInOf(mirrored(oneQueen))) << c.black << " against " << c.white;
  }
}

TEST_F(MaterialTable, BuildKeepsAnExistingTableAndRebuildFollowsTheOptions) {
  uint32_t* table = matInfo;
  buildMatInfo();
  EXPECT_EQ(matInfo, table);

  Material m = material("R", "N");
  uint32_t before = wordOf(m);
  rookVsMinorScore = -20;
  EXPECT_EQ(wordOf(m), before);   // the options are baked in until the rebuild
  ASSERT_EQ(rebuildMatInfo(), 1);
  EXPECT_EQ(matImbalance(wordOf(m)), matImbalance(before) - 640);

  freeMatInfo();
  EXPECT_EQ(matInfo, nullptr);
  freeMatInfo();
  EXPECT_EQ(matInfo, nullptr);
}

TEST(DirectMaterialInfo, WordsBeyondTheTable) {
  constexpr uint32_t WEAK = MAT_WHITE_WEAK | MAT_BLACK_WEAK;
  struct Case { const char* white; const char* black; int imbalance; int phase; uint32_t flags; };
  const Case cases[] = {
      // The phase at 64 or above leaves only the balance's weight.
      {"QRRBNNNPPPPPPPP", "QRRBBNNPPPPPPP", 199, 64, 0},
      // Two minors up for nothing with a rook on: 128 x 2, full scale at phase 22.
      {"RNNNP", "RB", 128 * 32 + 199 * 7, 22, WEAK},
      // Minor up with a rook, but black is not behind by the balance: nothing.
      {"RNNN", "RBPPPPPPP", 199 * -1, 22, WEAK},
      // A rook up at phase 31 (scale 212): trunc(212 x 128 / 256) x 32.
      {"RRRN", "RRN", 106 * 32 + 199 * 5, 31, MAT_BLACK_WEAK},
      // Three minors against a queen: 128 at phase 29 (scale 196).
      {"NNNRP", "QR", 98 * 32, 29, WEAK},
      // Nine queens against eight: the phase is past the scale, which stays at 0.
      {"QQQQQQQQQ", "QQQQQQQQ", 199 * 10, 170, 0},
      // Few pieces on either side: both weak, and the queen difference counts 64.
      {"NNN", "B", 0 + 199 * 6, 12, WEAK},
  };
  for (const Case& c : cases) {
    uint32_t word = computeMaterialInfo(blockOf(material(c.white, c.black)));
    EXPECT_EQ(matImbalance(word), c.imbalance) << c.white << " against " << c.black;
    EXPECT_EQ(matPhase(word), c.phase) << c.white << " against " << c.black;
    EXPECT_EQ(matFlags(word), c.flags) << c.white << " against " << c.black;
  }
}

TEST(DirectMaterialInfo, ReadsTheImportanceAtEveryCall) {
  const SearchBlock& b = blockOf(material("NNNPP", "NN"));   // balance 5, nothing else counts
  materialImportance = 100;
  EXPECT_EQ(matImbalance(computeMaterialInfo(b)), 5 * 519);
  materialImportance = 0;
  EXPECT_EQ(matImbalance(computeMaterialInfo(b)), 5 * 199);
}

// A third knight makes the index name other material (one black knight); a
// ninth pawn would run past the table: both are computed directly.
TEST_F(MaterialTable, MaterialBeyondTheTableIsComputed) {
  const Material cases[] = {material("NNN", ""), material("", "BBB"), material("RRR", "Q"),
                            material("PPPPPPPPP", "PPPPPPPP"), material("QQQ", "QQQ")};
  for (const Material& m : cases) {
    const SearchBlock& b = blockOf(m);
    EXPECT_TRUE(isBeyondMaterialTable(b));
    EXPECT_EQ(materialInfo(b), computeMaterialInfo(b));
  }
  const SearchBlock& b = blockOf(material("QQRRBBNNPPPPPPPP", "RRBBNNPPPPPPPP"));
  EXPECT_FALSE(isBeyondMaterialTable(b));
  EXPECT_EQ(materialInfo(b), wordOf(material("QQRRBBNNPPPPPPPP", "RRBBNNPPPPPPPP")));
}

}  // namespace
