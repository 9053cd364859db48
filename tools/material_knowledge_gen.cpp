// Generates the material table's built-in imbalance knowledge as a C++ source:
//
//   vesk_material_gen <output.cpp>
//
// The values come from the model in tools/material_model.h; this program only
// decides which compact form each piece configuration gets and encodes it in
// the layout of eval/material_knowledge.h:
// - a full pawn table for the reference configurations and, after them, the
//   configurations whose armies are closest in worth (fewest pieces first),
//   where the pawns alone decide;
// - an edge record for the configurations whose values with a side without
//   pawns leave the straight line (pawnless conversion), largest departure
//   first, then the smallest armies;
// - the straight-line formula with correction rows for all others.
// Colour-exchanged configurations always get the same form. The program fails
// when a value does not fit its form, so the engine never carries a value that
// differs from the model.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "eval/material_knowledge.h"
#include "tools/material_model.h"

using material_model::Army;

namespace {

using Row = std::array<int, PAWN_COUNTS>;

struct Configuration {
  Army white, black;
  int mirrorKey;
  int rowNumber;
  int values[PAWN_COUNTS][PAWN_COUNTS];      // [white pawns][black pawns]
  int base, blackSlope, whiteSlope;          // straight line, slopes per pawn
  int remainder[PAWN_COUNTS][PAWN_COUNTS];   // value minus straight line
};

std::vector<Configuration> configurations(PIECE_CONFIGURATIONS);

[[noreturn]] void fail(const char* what, int key) {
  std::fprintf(stderr, "vesk_material_gen: %s (piece set key %d)\n", what, key);
  std::exit(1);
}

bool fitsCorrection(int value) { return value >= -128 && value <= 127; }
bool fitsInt16(int value) { return value >= -32768 && value <= 32767; }

// Decodes every key, evaluates the model and splits off its straight line.
void evaluateModel() {
  for (int key = 0; key < PIECE_CONFIGURATIONS; key++) {
    Configuration& c = configurations[key];
    c.white = {key / 324 % 3, key / 36 % 3, key / 4 % 3, key % 2};
    c.black = {key / 972 % 3, key / 108 % 3, key / 12 % 3, key / 2 % 2};
    c.mirrorKey = pieceSetKey(c.black.knights, c.white.knights, c.black.bishops, c.white.bishops, c.black.rooks,
                              c.white.rooks, c.black.queens, c.white.queens);
    c.rowNumber = SIDE_PIECE_SETS * sidePieceSet(c.white.knights, c.white.bishops, c.white.rooks, c.white.queens) +
                  sidePieceSet(c.black.knights, c.black.bishops, c.black.rooks, c.black.queens);
    auto line = [&](int w, int b) { return material_model::linearImbalance(c.white, c.black, w, b); };
    c.base = line(0, 0);
    c.whiteSlope = line(1, 0) - c.base;
    c.blackSlope = line(0, 1) - c.base;
    for (int w = 0; w < PAWN_COUNTS; w++)
      for (int b = 0; b < PAWN_COUNTS; b++) {
        if (line(w, b) != c.base + w * c.whiteSlope + b * c.blackSlope) fail("linear part is not a straight line", key);
        c.values[w][b] = material_model::modelImbalance(c.white, c.black, w, b);
        c.remainder[w][b] = c.values[w][b] - line(w, b);
        if (!fitsInt16(c.values[w][b])) fail("value outside 16 bits", key);
      }
    if (!fitsInt16(c.base) || !fitsInt16(4 * c.whiteSlope) || !fitsInt16(4 * c.blackSlope))
      fail("straight line outside 16 bits", key);
  }
  for (int key = 0; key < PIECE_CONFIGURATIONS; key++)
    for (int w = 0; w < PAWN_COUNTS; w++)
      for (int b = 0; b < PAWN_COUNTS; b++)
        if (configurations[key].values[w][b] != -configurations[configurations[key].mirrorKey].values[b][w])
          fail("model is not antisymmetric", key);
}

bool interiorFitsCorrections(const Configuration& c) {
  for (int w = 1; w < PAWN_COUNTS; w++)
    for (int b = 1; b < PAWN_COUNTS; b++)
      if (!fitsCorrection(c.remainder[w][b])) return false;
  return true;
}

int edgeDeparture(const Configuration& c) {
  int sum = 0;
  for (int n = 0; n < PAWN_COUNTS; n++) sum += std::abs(c.remainder[0][n]) + (n ? std::abs(c.remainder[n][0]) : 0);
  return sum;
}

int totalUnits(const Configuration& c) {
  return material_model::armyUnits(c.white) + material_model::armyUnits(c.black);
}

// Chooses `count` keys in colour-exchanged pairs from `ranked`, skipping
// configurations of identical armies and those already taken.
std::vector<int> choosePairs(const std::vector<int>& ranked, int count, std::vector<bool>& taken) {
  std::vector<int> chosen;
  for (int key : ranked) {
    int mirror = configurations[key].mirrorKey;
    if (int(chosen.size()) == count) break;
    if (mirror == key || taken[key]) continue;
    taken[key] = taken[mirror] = true;
    chosen.push_back(key);
    chosen.push_back(mirror);
  }
  if (int(chosen.size()) != count) fail("not enough configurations for a list", -1);
  std::sort(chosen.begin(), chosen.end());
  return chosen;
}

std::vector<int> rankedKeys(auto before) {
  std::vector<int> keys(PIECE_CONFIGURATIONS);
  for (int key = 0; key < PIECE_CONFIGURATIONS; key++) keys[key] = key;
  std::stable_sort(keys.begin(), keys.end(), before);
  return keys;
}

std::vector<Row> rows;
std::map<Row, int> rowPositions;

int correctionRow(const Row& row, int key) {
  for (int value : row)
    if (!fitsCorrection(value)) fail("correction outside 8 bits", key);
  auto found = rowPositions.find(row);
  if (found != rowPositions.end()) return found->second;
  if (int(rows.size()) == IMBALANCE_ROW_CAPACITY) fail("too many correction rows", -1);
  rowPositions[row] = int(rows.size());
  rows.push_back(row);
  return int(rows.size()) - 1;
}

void writeKeys(FILE* out, const char* name, const std::vector<int>& keys) {
  std::fprintf(out, "const uint16_t %s[%zu] = {", name, keys.size());
  for (size_t i = 0; i < keys.size(); i++) std::fprintf(out, "%s%d,", i % 16 ? " " : "\n    ", keys[i]);
  std::fprintf(out, "\n};\n\n");
}

void writeSource(FILE* out, const std::vector<int>& explicitKeys, const std::vector<int>& edgeKeys,
                 const std::vector<bool>& isExplicit, const std::vector<bool>& isEdge) {
  std::fprintf(out,
               "// Generated by tools/material_knowledge_gen.cpp from tools/material_model.h; do not edit.\n"
               "#include \"eval/material_knowledge.h\"\n\n");
  writeKeys(out, "imbalanceExplicitKeys", explicitKeys);
  std::fprintf(out, "const int16_t imbalanceExplicit[%d][%d][%d] = {\n", IMBALANCE_EXPLICIT_COUNT, PAWN_COUNTS,
               PAWN_COUNTS);
  for (int key : explicitKeys) {
    std::fprintf(out, "    {");
    for (int w = 0; w < PAWN_COUNTS; w++) {
      std::fprintf(out, "%s{", w ? "     " : "");
      for (int b = 0; b < PAWN_COUNTS; b++) std::fprintf(out, "%s%d", b ? ", " : "", configurations[key].values[w][b]);
      std::fprintf(out, "}%s", w + 1 < PAWN_COUNTS ? ",\n" : "},\n");
    }
  }
  std::fprintf(out, "};\n\n");

  writeKeys(out, "imbalanceEdgeKeys", edgeKeys);
  std::fprintf(out, "const int32_t imbalanceEdges[%d][%d] = {\n", IMBALANCE_EDGE_COUNT, IMBALANCE_EDGE_VALUES);
  for (int key : edgeKeys) {
    const Configuration& c = configurations[key];
    int record[IMBALANCE_EDGE_VALUES];
    for (int n = 1; n < PAWN_COUNTS; n++) {
      record[n - 1] = c.values[0][n];
      record[7 + n] = c.values[n][0];
    }
    record[16] = c.values[0][0];
    record[17] = c.base + c.whiteSlope + c.blackSlope;
    record[18] = 4 * c.blackSlope;
    record[19] = 4 * c.whiteSlope;
    std::fprintf(out, "    {");
    for (int i = 0; i < IMBALANCE_EDGE_VALUES; i++) std::fprintf(out, "%s%d", i ? ", " : "", record[i]);
    std::fprintf(out, "},\n");
  }
  std::fprintf(out, "};\n\n");

  // Correction rows: formula configurations use every cell, edge records only
  // the cells with pawns on both sides; full tables use none.
  correctionRow(Row{}, -1);
  std::vector<std::array<int, PAWN_COUNTS>> rowIndex(PIECE_CONFIGURATIONS);
  for (int key = 0; key < PIECE_CONFIGURATIONS; key++) {
    const Configuration& c = configurations[key];
    for (int w = 0; w < PAWN_COUNTS; w++) {
      Row row{};
      if (isEdge[key] && w > 0) {
        for (int b = 1; b < PAWN_COUNTS; b++) row[b] = c.remainder[w][b];
      } else if (!isEdge[key] && !isExplicit[key]) {
        for (int b = 0; b < PAWN_COUNTS; b++) row[b] = c.remainder[w][b];
      }
      rowIndex[c.rowNumber][w] = correctionRow(row, key);
    }
  }

  std::fprintf(out, "const int16_t imbalanceFormula[%d][3] = {", PIECE_CONFIGURATIONS);
  std::vector<const Configuration*> byRow(PIECE_CONFIGURATIONS);
  for (const Configuration& c : configurations) byRow[c.rowNumber] = &c;
  for (int r = 0; r < PIECE_CONFIGURATIONS; r++)
    std::fprintf(out, "%s{%d, %d, %d},", r % 6 ? " " : "\n    ", byRow[r]->base, 4 * byRow[r]->blackSlope,
                 4 * byRow[r]->whiteSlope);
  std::fprintf(out, "\n};\n\n");

  std::fprintf(out, "const uint16_t imbalanceRowIndex[%d][%d] = {", PIECE_CONFIGURATIONS, PAWN_COUNTS);
  for (int r = 0; r < PIECE_CONFIGURATIONS; r++) {
    std::fprintf(out, "%s{", r % 3 ? " " : "\n    ");
    for (int w = 0; w < PAWN_COUNTS; w++) std::fprintf(out, "%s%d", w ? ", " : "", rowIndex[r][w]);
    std::fprintf(out, "},");
  }
  std::fprintf(out, "\n};\n\n");

  std::fprintf(out, "// %zu rows in use; the rest of the capacity is zero.\n", rows.size());
  std::fprintf(out, "const int8_t imbalanceRows[%d][%d] = {\n", IMBALANCE_ROW_CAPACITY, PAWN_COUNTS);
  for (const Row& row : rows) {
    std::fprintf(out, "    {");
    for (int b = 0; b < PAWN_COUNTS; b++) std::fprintf(out, "%s%d", b ? ", " : "", row[b]);
    std::fprintf(out, "},\n");
  }
  std::fprintf(out, "};\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vesk_material_gen <output.cpp>\n");
    return 2;
  }
  evaluateModel();
  std::vector<bool> taken(PIECE_CONFIGURATIONS, false);

  auto isReference = [](int key) {
    return material_model::isReferenceConfiguration(configurations[key].white, configurations[key].black);
  };
  auto leadUnits = [](int key) {
    return std::abs(material_model::armyUnits(configurations[key].white) -
                    material_model::armyUnits(configurations[key].black));
  };
  std::vector<int> explicitKeys = choosePairs(rankedKeys([&](int a, int b) {
    if (isReference(a) != isReference(b)) return isReference(a);
    if (leadUnits(a) != leadUnits(b)) return leadUnits(a) < leadUnits(b);
    return totalUnits(configurations[a]) < totalUnits(configurations[b]);
  }), IMBALANCE_EXPLICIT_COUNT, taken);
  std::vector<bool> isExplicit(PIECE_CONFIGURATIONS, false);
  for (int key : explicitKeys) isExplicit[key] = true;

  std::vector<int> edgeKeys = choosePairs(rankedKeys([&](int a, int b) {
    int departureA = edgeDeparture(configurations[a]), departureB = edgeDeparture(configurations[b]);
    if (departureA != departureB) return departureA > departureB;
    return totalUnits(configurations[a]) < totalUnits(configurations[b]);
  }), IMBALANCE_EDGE_COUNT, taken);
  std::vector<bool> isEdge(PIECE_CONFIGURATIONS, false);
  for (int key : edgeKeys) isEdge[key] = true;

  for (int key = 0; key < PIECE_CONFIGURATIONS; key++)
    if (!isExplicit[key] && !interiorFitsCorrections(configurations[key]))
      fail("configuration needs a full pawn table", key);

  FILE* out = std::fopen(argv[1], "w");
  if (!out) {
    std::fprintf(stderr, "vesk_material_gen: cannot write %s\n", argv[1]);
    return 1;
  }
  writeSource(out, explicitKeys, edgeKeys, isExplicit, isEdge);
  return std::fclose(out) == 0 ? 0 : 1;
}
