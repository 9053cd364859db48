#pragma once
// Built-in imbalance knowledge of the material table, in compact form. The
// values are generated at build time by tools/material_knowledge_gen.cpp from
// the model in tools/material_model.h; buildMatInfo (eval/material.cpp)
// expands them. All values are in 1/32 centipawn, white's point of view, and
// antisymmetric: the configuration with the colours exchanged has the negated
// value.
//
// A side's piece set (knights, bishops, rooks 0-2, queens 0-1) is numbered
// sidePieceSet; a configuration of both sides has the row number
// 54 x white's set + black's set, which indexes imbalanceFormula and
// imbalanceRowIndex, and the pieceSetKey, which the two key lists hold.
#include <cstdint>

constexpr int SIDE_PIECE_SETS = 54;
constexpr int PIECE_CONFIGURATIONS = SIDE_PIECE_SETS * SIDE_PIECE_SETS;
constexpr int PAWN_COUNTS = 9;   // 0-8 pawns a side
constexpr int IMBALANCE_EXPLICIT_COUNT = 182;
constexpr int IMBALANCE_EDGE_COUNT = 412;
constexpr int IMBALANCE_EDGE_VALUES = 20;
constexpr int IMBALANCE_ROW_CAPACITY = 1392;

constexpr int sidePieceSet(int knights, int bishops, int rooks, int queens) {
  return 18 * knights + 6 * bishops + 2 * rooks + queens;
}

constexpr int pieceSetKey(int whiteKnights, int blackKnights, int whiteBishops, int blackBishops, int whiteRooks,
                          int blackRooks, int whiteQueens, int blackQueens) {
  return whiteQueens + 2 * blackQueens + 4 * whiteRooks + 12 * blackRooks + 36 * whiteBishops + 108 * blackBishops +
         324 * whiteKnights + 972 * blackKnights;
}

// Full pawn tables, [key position][white pawns][black pawns].
extern const uint16_t imbalanceExplicitKeys[IMBALANCE_EXPLICIT_COUNT];
extern const int16_t imbalanceExplicit[IMBALANCE_EXPLICIT_COUNT][PAWN_COUNTS][PAWN_COUNTS];

// Edge records: 0-7 white without pawns against 1-8 black pawns, 8-15 black
// without pawns against 1-8 white pawns, 16 no pawns at all (low 16 bits of
// each used); 17 base, 18 black pawn slope, 19 white pawn slope (quarters).
extern const uint16_t imbalanceEdgeKeys[IMBALANCE_EDGE_COUNT];
extern const int32_t imbalanceEdges[IMBALANCE_EDGE_COUNT][IMBALANCE_EDGE_VALUES];

// Per row number: base, black pawn slope, white pawn slope (slopes in quarters).
extern const int16_t imbalanceFormula[PIECE_CONFIGURATIONS][3];
// Per row number and white pawn count: the correction row in imbalanceRows.
extern const uint16_t imbalanceRowIndex[PIECE_CONFIGURATIONS][PAWN_COUNTS];
// Correction rows over the black pawn count, shared between configurations.
extern const int8_t imbalanceRows[IMBALANCE_ROW_CAPACITY][PAWN_COUNTS];
