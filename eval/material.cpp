// Material table: expansion of the built-in imbalance knowledge, the option
// terms, and the material word of every configuration with at most two pieces
// of a kind and eight pawns a side; the direct computation for the rest.
#include "eval/material.h"

#include <cstdio>
#include <cstring>

#include "eval/material_knowledge.h"
#include "frontend/settings.h"
#include "platform/table_memory.h"

// Built by buildMatInfo, freed by freeMatInfo; read-only while a search runs.
uint32_t* matInfo = nullptr;

namespace {

// The expanded knowledge, [black pawns][white pawns][pieceSetKey]; alive
// only while buildMatInfo runs.
constexpr size_t IMBALANCE_TABLE_BYTES = 0x80000;
constexpr int PAWNS_STRIDE_WHITE = PIECE_CONFIGURATIONS;
constexpr int PAWNS_STRIDE_BLACK = PIECE_CONFIGURATIONS * PAWN_COUNTS;
static_assert(sizeof(int16_t) * PAWNS_STRIDE_BLACK * PAWN_COUNTS <= IMBALANCE_TABLE_BYTES);
static_assert(sizeof(uint32_t) * MAT_INFO_ENTRIES <= MAT_INFO_BYTES);

constexpr int PAWN_SCORE = 3200;     // one pawn in 1/32 centipawn
constexpr int WEAK_UNITS = 15;       // at most this many piece units: no attack on the king
constexpr int MAX_IMBALANCE = 32767; // saturation keeps the sign of a crushing lead and the colour symmetry

// Scale of the direct computation's raw value by phase, 128 = 1.0: full in
// the endgame, growing through the middlegame, nothing with many pieces.
constexpr int MATERIAL_SCALE_PHASES = 128;
constexpr int MIDDLEGAME_SCALE[16] = {144, 158, 170, 180, 188, 196, 204, 212, 216, 220, 224, 228, 230, 232, 234, 236};

constexpr int materialScaleAt(int phase) {
  if (phase < 24) return 128;
  if (phase < 40) return MIDDLEGAME_SCALE[phase - 24];
  if (phase < 64) return 237 + (phase - 40);
  return 0;
}

struct MaterialScale {
  int32_t value[MATERIAL_SCALE_PHASES];
  constexpr MaterialScale() : value() {
    for (int phase = 0; phase < MATERIAL_SCALE_PHASES; phase++) value[phase] = materialScaleAt(phase);
  }
};
constexpr MaterialScale materialScale;

// Piece counts of a configuration, [colour][PAWN..QUEEN].
using Counts = int[2][5];

int pieceUnits(const Counts& c, int colour) {
  return 3 * (c[colour][KNIGHT] + c[colour][BISHOP]) + 5 * c[colour][ROOK] + 10 * c[colour][QUEEN];
}
int minorPieces(const Counts& c, int colour) { return c[colour][KNIGHT] + c[colour][BISHOP]; }
int majorUnits(const Counts& c, int colour) { return c[colour][ROOK] + 2 * c[colour][QUEEN]; }

int phaseOf(const Counts& c) {
  return 3 * (minorPieces(c, WHITE) + minorPieces(c, BLACK)) + 5 * (majorUnits(c, WHITE) + majorUnits(c, BLACK));
}

uint32_t weakFlags(const Counts& c) {
  return (pieceUnits(c, WHITE) <= WEAK_UNITS ? MAT_WHITE_WEAK : 0) | (pieceUnits(c, BLACK) <= WEAK_UNITS ? MAT_BLACK_WEAK : 0);
}

int saturateImbalance(int value) {
  return value > MAX_IMBALANCE ? MAX_IMBALANCE : value < -MAX_IMBALANCE ? -MAX_IMBALANCE : value;
}

uint32_t makeWord(int imbalance, int phase, uint32_t flags) {
  return uint32_t(uint16_t(imbalance)) | uint32_t(phase & 0xff) << 16 | flags << 24;
}

int clampOption(int value, int limit) { return value > limit ? limit : value < -limit ? -limit : value; }

// Step 1: the built-in knowledge, expanded to every configuration and pawn count.

int findKey(const uint16_t* keys, int count, int key) {
  for (int i = 0; i < count; i++)
    if (keys[i] == key) return i;
  return -1;
}

int edgeValue(const int32_t* record, int row, int whitePawns, int blackPawns) {
  if (whitePawns == 0 && blackPawns == 0) return record[16];
  if (whitePawns == 0) return record[blackPawns - 1];
  if (blackPawns == 0) return record[7 + whitePawns];
  return record[17] + (blackPawns - 1) * record[18] / 4 + (whitePawns - 1) * record[19] / 4 +
         imbalanceRows[imbalanceRowIndex[row][whitePawns]][blackPawns];
}

int formulaValue(int row, int whitePawns, int blackPawns) {
  const int16_t* formula = imbalanceFormula[row];
  return formula[0] + blackPawns * formula[1] / 4 + whitePawns * formula[2] / 4 +
         imbalanceRows[imbalanceRowIndex[row][whitePawns]][blackPawns];
}

void expandImbalanceKnowledge(int16_t* table) {
  for (int key = 0; key < PIECE_CONFIGURATIONS; key++) {
    int white = sidePieceSet(key / 324 % 3, key / 36 % 3, key / 4 % 3, key % 2);
    int black = sidePieceSet(key / 972 % 3, key / 108 % 3, key / 12 % 3, key / 2 % 2);
    int row = SIDE_PIECE_SETS * white + black;
    int explicitAt = findKey(imbalanceExplicitKeys, IMBALANCE_EXPLICIT_COUNT, key);
    int edgeAt = explicitAt < 0 ? findKey(imbalanceEdgeKeys, IMBALANCE_EDGE_COUNT, key) : -1;
    for (int w = 0; w < PAWN_COUNTS; w++)
      for (int b = 0; b < PAWN_COUNTS; b++) {
        int value = explicitAt >= 0 ? imbalanceExplicit[explicitAt][w][b]
                    : edgeAt >= 0   ? edgeValue(imbalanceEdges[edgeAt], row, w, b)
                                    : formulaValue(row, w, b);
        table[key + PAWNS_STRIDE_WHITE * w + PAWNS_STRIDE_BLACK * b] = int16_t(value);
      }
  }
}

// Step 2: the material options, read once per build in 1/32 centipawn.
struct MaterialOptions {
  int importanceFactor;
  int minorVsPawns, rookVsPawns, rookVsMinor, twoMinorsVsRook, threeMinorsVsQueen, twoRooksVsQueen;
};

MaterialOptions readMaterialOptions() {
  return {materialImportanceFactor(materialImportance),
          32 * clampOption(minorVsPawnsScore, MATERIAL_OPTION_LIMIT),
          32 * clampOption(rookVsPawnsScore, MATERIAL_OPTION_LIMIT),
          32 * clampOption(rookVsMinorScore, ROOK_VS_MINOR_LIMIT),
          32 * clampOption(twoMinorsVsRookScore, MATERIAL_OPTION_LIMIT),
          32 * clampOption(threeMinorsVsQueenScore, MATERIAL_OPTION_LIMIT),
          32 * clampOption(twoRooksVsQueenScore, TWO_ROOKS_VS_QUEEN_LIMIT)};
}

// A positive option favours the side with more major units (rook against
// pawns), more queens (queen against two rooks), more minor pieces (minor
// against pawns), the rook side (rook against minor) and the minor-piece side
// (two minors against rook, three minors against queen).
int optionTerm(const Counts& c, const MaterialOptions& o) {
  int dMinor = minorPieces(c, WHITE) - minorPieces(c, BLACK);
  int dMajor = majorUnits(c, WHITE) - majorUnits(c, BLACK);
  if (dMinor == 0) return dMajor != 0 ? o.rookVsPawns * dMajor : (c[WHITE][QUEEN] - c[BLACK][QUEEN]) * o.twoRooksVsQueen;
  if (dMajor == 0) return o.minorVsPawns * dMinor;
  if (dMajor == -1) return dMinor == 1 ? -o.rookVsMinor : dMinor >= 2 ? o.twoMinorsVsRook : 0;
  if (dMajor == 1) return dMinor == -1 ? o.rookVsMinor : dMinor <= -2 ? -o.twoMinorsVsRook : 0;
  if (dMajor == -2 && dMinor >= 3) return c[WHITE][QUEEN] == 0 ? o.threeMinorsVsQueen : 0;
  if (dMajor == 2 && dMinor <= -3) return c[BLACK][QUEEN] == 0 ? -o.threeMinorsVsQueen : 0;
  return 0;
}

bool hasOnlyOneBishop(const Counts& c, int colour) {
  return c[colour][BISHOP] == 1 && c[colour][KNIGHT] == 0 && c[colour][ROOK] == 0 && c[colour][QUEEN] == 0;
}

bool hasNoPiece(const Counts& c, int colour) {
  return c[colour][KNIGHT] + c[colour][BISHOP] + c[colour][ROOK] + c[colour][QUEEN] == 0;
}

bool hasKnightAndBishopOnly(const Counts& c, int colour) {
  return c[colour][KNIGHT] == 1 && c[colour][BISHOP] == 1 && c[colour][ROOK] == 0 && c[colour][QUEEN] == 0;
}

uint32_t endgameFlags(const Counts& c, int materialScore) {
  uint32_t flags = weakFlags(c);
  if ((materialScore > 0 && hasOnlyOneBishop(c, WHITE)) || (materialScore < 0 && hasOnlyOneBishop(c, BLACK)))
    flags |= MAT_LONE_BISHOP;
  if (hasOnlyOneBishop(c, WHITE) && hasOnlyOneBishop(c, BLACK)) flags |= MAT_OPPOSITE_BISHOPS;
  if ((hasKnightAndBishopOnly(c, WHITE) && hasNoPiece(c, BLACK)) ||
      (hasKnightAndBishopOnly(c, BLACK) && hasNoPiece(c, WHITE)))
    flags |= MAT_KBN;
  return flags;
}

uint32_t signatureOf(const Counts& c) {
  uint32_t signature = 0;
  for (int colour = WHITE; colour <= BLACK; colour++)
    for (int type = PAWN; type <= QUEEN; type++)
      signature += uint32_t(c[colour][type]) * uint32_t(materialSignatureDelta[colour][type]);
  return signature;
}

// Step 3: the word of one configuration. The knowledge holds at most one queen
// a side: a second queen takes the value of its side's one-queen configuration,
// so that it never reads the entry of a queen on the other side.
void storeConfiguration(uint32_t* table, const Counts& c, const int16_t* knowledge, const MaterialOptions& options) {
  uint32_t signature = signatureOf(c);
  uint32_t index = signature & MAT_INDEX_MASK;
  int balance = int8_t(signature >> 24);
  int key = pieceSetKey(c[WHITE][KNIGHT], c[BLACK][KNIGHT], c[WHITE][BISHOP], c[BLACK][BISHOP], c[WHITE][ROOK],
                        c[BLACK][ROOK], c[WHITE][QUEEN] ? 1 : 0, c[BLACK][QUEEN] ? 1 : 0);
  int builtIn = knowledge[key + PAWNS_STRIDE_WHITE * c[WHITE][PAWN] + PAWNS_STRIDE_BLACK * c[BLACK][PAWN]];
  int imbalance =
      saturateImbalance(optionTerm(c, options) + builtIn + options.importanceFactor * balance);
  if (table[index] != 0) std::printf("ERROR: matInfo array collision\n");
  table[index] = makeWord(imbalance, phaseOf(c), endgameFlags(c, balance * PAWN_SCORE + imbalance));
}

void fillMatInfo(uint32_t* table, const int16_t* knowledge) {
  MaterialOptions options = readMaterialOptions();
  Counts c = {};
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
    storeConfiguration(table, c, knowledge, options);
}

// A complete table from the built-in knowledge and the material settings, or
// null when memory runs out (nothing is then held). The temporary knowledge
// table is taken after the table itself and given back before returning.
uint32_t* newMatInfo() {
  auto* table = static_cast<uint32_t*>(allocateTableMemory(MAT_INFO_BYTES));
  if (!table) return nullptr;
  std::memset(table, 0, MAT_INFO_BYTES);
  auto* knowledge = static_cast<int16_t*>(allocateTableMemory(IMBALANCE_TABLE_BYTES));
  if (!knowledge) {
    releaseTableMemory(table);
    return nullptr;
  }
  std::memset(knowledge, 0, IMBALANCE_TABLE_BYTES);
  expandImbalanceKnowledge(knowledge);
  fillMatInfo(table, knowledge);
  releaseTableMemory(knowledge);
  return table;
}

}  // namespace

int materialImportanceFactor(int importance) {
  return int(3.2 * (clampOption(importance, MATERIAL_OPTION_LIMIT) + 62.1875));
}

void buildMatInfo() {
  if (!matInfo) matInfo = newMatInfo();
}

void freeMatInfo() {
  releaseTableMemory(matInfo);
  matInfo = nullptr;
}

int rebuildMatInfo() {
  // The new table is complete before the old one goes: refused memory
  // leaves the engine the table it has.
  uint32_t* table = newMatInfo();
  if (!table) return 0;
  freeMatInfo();
  matInfo = table;
  return 1;
}

// The raw value V follows the option term's cases, with fixed weights and
// conditions on who is ahead and has pawns; the phase scale fades it out as
// pieces come on. Only materialImportance of the options takes part.
uint32_t computeMaterialInfo(const SearchBlock& block) {
  Counts c;
  for (int colour = WHITE; colour <= BLACK; colour++)
    for (int type = PAWN; type <= QUEEN; type++) c[colour][type] = block.pieceCount[colour][type];
  int balance = int8_t(block.materialSignature >> 24);
  int dMinor = minorPieces(c, WHITE) - minorPieces(c, BLACK);
  int dMajor = majorUnits(c, WHITE) - majorUnits(c, BLACK);
  bool whiteHasPawn = c[WHITE][PAWN] > 0, blackHasPawn = c[BLACK][PAWN] > 0;
  int raw = 0;
  if (dMinor == 0) {
    raw = dMajor != 0 ? 128 * dMajor : 64 * (c[WHITE][QUEEN] - c[BLACK][QUEEN]);
  } else if (dMajor == 0) {
    bool heavyPieces = c[WHITE][ROOK] + c[WHITE][QUEEN] > 0;
    if (dMinor > 0) raw = heavyPieces && balance >= 1 && whiteHasPawn ? 128 * dMinor : 0;
    else raw = heavyPieces && balance < 0 && blackHasPawn ? 128 * dMinor : 0;
  } else if (dMajor == -1) {
    raw = dMinor == 1 ? (balance < 0 && blackHasPawn ? -32 : 0) : dMinor >= 2 ? 128 : 0;
  } else if (dMajor == 1) {
    raw = dMinor == -1 ? (balance >= 1 && whiteHasPawn ? 32 : 0) : dMinor <= -2 ? -128 : 0;
  } else if (dMajor == -2 && dMinor >= 3) {
    raw = c[WHITE][QUEEN] == 0 ? 128 : 0;
  } else if (dMajor == 2 && dMinor <= -3) {
    raw = c[BLACK][QUEEN] == 0 ? -128 : 0;
  }
  // Many promotions can lift the phase past the scale: it stays at its last entry.
  int phase = phaseOf(c);
  int scale = materialScale.value[phase < MATERIAL_SCALE_PHASES ? phase : MATERIAL_SCALE_PHASES - 1];
  int imbalance = saturateImbalance(scale * raw / 256 * 32 + materialImportanceFactor(materialImportance) * balance);
  return makeWord(imbalance, phase, weakFlags(c));
}
