#pragma once
// Codes shared by every subsystem: squares, colours, pieces, board words,
// castling rights and the 32-bit move word.
#include <cstdint>

// Castling only between the standard king and rook squares: the build
// without Chess960 and the handheld core.
#if defined(VESK_NO_CHESS960) || defined(VESK_HANDHELD)
#define VESK_STANDARD_CASTLING 1
#endif

using Move = uint32_t;       // see the MOVE_* layout below; 0 = no move / null move
using Bitboard = uint64_t;   // bit n = square n

// Squares run a1 = 0, b1 = 1, ..., h8 = 63.
constexpr int NO_SQUARE = 64;   // an empty ray, no checker; tables indexed by square have a 65th entry
inline int fileOf(int square) { return square & 7; }
inline int rankOf(int square) { return square >> 3; }
inline int makeSquare(int file, int rank) { return 8 * rank + file; }

constexpr int WHITE = 0;
constexpr int BLACK = 1;

constexpr int PAWN = 0;
constexpr int KNIGHT = 1;
constexpr int BISHOP = 2;
constexpr int ROOK = 3;
constexpr int QUEEN = 4;
constexpr int KING = 5;
constexpr int NO_PIECE = 6;

// A board word is colour << 4 | type; an empty square holds NO_PIECE in both nibbles.
constexpr uint32_t EMPTY = 0x66;
inline uint32_t pieceWord(int colour, int type) { return uint32_t(colour << 4 | type); }
inline int colourOfWord(uint32_t word) { return int(word >> 4); }   // 6 when empty
inline int typeOfWord(uint32_t word) { return int(word & 15); }     // 6 when empty

constexpr int CASTLE_WHITE_SHORT = 1;
constexpr int CASTLE_WHITE_LONG = 2;
constexpr int CASTLE_BLACK_SHORT = 4;
constexpr int CASTLE_BLACK_LONG = 8;

// Move word: bits 0-5 from, 6-11 to, 16-18 promotion type, then the flags.
constexpr Move MOVE_CASTLE_LONG = 0x00400000;
constexpr Move MOVE_CASTLE_SHORT = 0x00800000;
constexpr Move MOVE_CASTLE = MOVE_CASTLE_LONG | MOVE_CASTLE_SHORT;
constexpr Move MOVE_CAPTURE = 0x01000000;      // also set on en passant
constexpr Move MOVE_PROMOTION = 0x02000000;
constexpr Move MOVE_EN_PASSANT = 0x04000000;
constexpr Move MOVE_DOUBLE_PUSH = 0x08000000;  // always with MOVE_PAWN
constexpr Move MOVE_PAWN = 0x10000000;         // a pawn moves
constexpr Move MOVE_EP_CAPTURE = MOVE_PAWN | MOVE_EN_PASSANT | MOVE_CAPTURE;

inline int moveFrom(Move m) { return int(m & 63); }
inline int moveTo(Move m) { return int((m >> 6) & 63); }
inline int movePromotion(Move m) { return int((m >> 16) & 7); }   // 0 when none
inline Move makeMoveWord(int from, int to, Move flags = 0) { return Move(from) | Move(to) << 6 | flags; }
inline Move promotionBits(int type) { return Move(type) << 16 | MOVE_PROMOTION; }

// Check state of one game ply: the checker's square in the low byte, or NOT_IN_CHECK.
constexpr uint32_t NOT_IN_CHECK = 64;
constexpr uint32_t CHECK_FREE_BIT = 0x40;          // set exactly when not in check
constexpr uint32_t SINGULAR_MARK = 0x100;          // owned by the normal search
constexpr uint32_t DOUBLE_CHECK = 0x80000000u;
inline bool isInCheckState(uint32_t state) { return (state & CHECK_FREE_BIT) == 0; }
inline int checkerSquare(uint32_t state) { return int(state & 0xff); }

// Search-wide units: depths in half plies, scores in centipawns for the side to move.
constexpr int ONE_PLY = 2;
constexpr int MAX_PLY = 62;
constexpr int MATE_SCORE = 30000;
constexpr int MATE_BOUND = 29000;
constexpr int NO_SCORE = -30500;
