#pragma once
// Tables behind the tablebase index functions: the numbering of king pairs,
// the numbering of a man's squares relative to a king, and the running
// offsets that place each king pair's block of positions in a table file.
// Their values fix where every position lies in the external table files.
#include <cstdint>

// Piece kinds of the tablebase code. KIND_DOWN_PAWN is a pawn moving down the
// board: the first side's pawns are numbered so when the second side is to move.
constexpr int KIND_DOWN_PAWN = 0;
constexpr int KIND_PAWN = 1;
constexpr int KIND_KNIGHT = 2;
constexpr int KIND_BISHOP = 3;
constexpr int KIND_ROOK = 4;
constexpr int KIND_QUEEN = 5;
constexpr int KIND_COUNT = 6;

constexpr int PAWN_KING_PAIRS = 1806;       // king pairs of tables with pawns
constexpr int PAWNLESS_KING_PAIRS = 462;    // king pairs of tables without pawns
constexpr uint16_t NO_KING_PAIR = 4000;     // kings on one square or side by side
constexpr uint8_t NOT_NUMBERED = 255;       // a square a man of the kind cannot stand on

// Built once by initIndexTables; read-only afterwards.
// Pair numbers: [reference king][other king]. Tables with pawns put the
// reference king on files a-d; tables without pawns in the triangle a1-d1-d4,
// the other king on or below the a1-h8 diagonal when it stands on it.
extern uint16_t pawnKingPairs[64][64];
extern uint16_t pawnlessKingPairs[64][64];
// [kind][king][square]: the number of a man's square, counted over the squares
// the kind can stand on without the king's own square and without the squares
// from which the man would attack the king at contact.
extern uint8_t pieceSquareIndex[KIND_COUNT][64][64];
extern uint8_t pieceSquareCount[KIND_COUNT][64];
// [kind][pair]: positions before the pair's block in a table of one man of the kind.
extern uint32_t singleOffsets[KIND_COUNT][PAWN_KING_PAIRS];
extern uint32_t singleTotal[KIND_COUNT];
extern uint32_t singleOffsetsPawnless[KIND_COUNT][PAWNLESS_KING_PAIRS];   // kinds knight to queen
extern uint32_t singleTotalPawnless[KIND_COUNT];
// [a][b][pair], a >= b: the same for two men of kinds a and b of one side.
// With pawns: (0, 0) and 1 <= b <= a; without: 2 <= b <= a.
extern uint32_t pairOffsets[KIND_COUNT][KIND_COUNT][PAWN_KING_PAIRS];
extern uint32_t pairTotal[KIND_COUNT][KIND_COUNT];
extern uint32_t pairOffsetsPawnless[KIND_COUNT][KIND_COUNT][PAWNLESS_KING_PAIRS];

// Fills every table above; later calls do nothing.
void initIndexTables();

// Symmetries the index functions fold a position with.
inline int quadrantMask(int square) { return ((square & 7) >= 4 ? 7 : 0) + (square >= 32 ? 56 : 0); }
inline int fileMask(int square) { return (square & 7) >= 4 ? 7 : 0; }
inline int diagonalFlip(int square) { return 8 * (square & 7) + (square >> 3); }
