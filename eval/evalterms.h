#pragma once
// The working record of one full evaluation, shared by the files that add its
// terms (pieces.cpp, kingsafety.cpp) and by evaluate.cpp, which runs them in
// order. Scores are in evaluation units (a pawn of material is 7000), white's
// point of view.
#include <array>
#include <cstdint>

#include "board/bitboard.h"
#include "board/position.h"
#include "eval/pawns.h"

// A piece-square table, a1 first, white's view (black reads square ^ 56).
using SquareTable = std::array<int32_t, 64>;

// value[square] = byRank[rank] + byFile[file].
constexpr SquareTable rankFileTable(const int32_t (&byRank)[8], const int32_t (&byFile)[8]) {
  SquareTable t{};
  for (int s = 0; s < 64; s++) t[s] = byRank[s >> 3] + byFile[s & 7];
  return t;
}

// A king-attack tally counts the pieces bearing on the enemy king's zone in
// its high half and sums their weights in its low half.
constexpr int32_t TALLY_ATTACKER = 1 << 16;
inline int tallyCount(int32_t tally) { return tally >> 16; }
inline int tallyWeight(int32_t tally) { return tally & 0xffff; }

struct EvalState {
  int32_t mg;                    // middlegame score
  int32_t eg;                    // endgame score
  uint32_t flags;                // MAT_* flags of the material word
  Bitboard pawnAttacks[2];       // squares the colour's pawns attack
  Bitboard attacks[2];           // the colour's attack map so far
  int32_t kingAttackTally[2];    // the colour's attack on the enemy king
  int32_t threatCount[2];        // the colour's threats: pieces it attacks or drives away
  int32_t queenSquare[2];        // the queen that decides the queen record; NO_SQUARE without a queen
  int32_t queenDistance[2];      // its distance to the enemy king when it bears on its zone, else 0
};

// Squares attacked by the pawns of colour c.
inline Bitboard pawnAttackSet(const SearchBlock& block, int c) {
  constexpr Bitboard NOT_FILE_A = 0xfefefefefefefefeULL, NOT_FILE_H = 0x7f7f7f7f7f7f7f7fULL;
  const Bitboard pawns = block.pieceBitboards[c][PAWN];
  if (c == WHITE) return (pawns & NOT_FILE_H) << 9 | (pawns & NOT_FILE_A) << 7;
  return (pawns & NOT_FILE_A) >> 9 | (pawns & NOT_FILE_H) >> 7;
}

// King distance: the larger of the file and rank differences.
inline int squareDistance(int a, int b) {
  const int df = fileOf(a) > fileOf(b) ? fileOf(a) - fileOf(b) : fileOf(b) - fileOf(a);
  const int dr = rankOf(a) > rankOf(b) ? rankOf(a) - rankOf(b) : rankOf(b) - rankOf(a);
  return df > dr ? df : dr;
}

// The direction d seen on the board flipped top to bottom (north <-> south).
constexpr int32_t flippedDirection[8] = {SOUTH, NORTH, EAST, WEST, SOUTH_WEST, NORTH_EAST, SOUTH_EAST, NORTH_WEST};

// kingRayInfo for colour c's view of the board: black reads the table on the
// flipped board, so that the first direction in the table's order is the
// mirror of white's. Square and direction of the result are given back on
// the real board.
inline int32_t relativeKingRayInfo(int c, int kingSquare, int square) {
  if (c == WHITE) return kingRayInfo[kingSquare][square];
  const int32_t info = kingRayInfo[kingSquare ^ 56][square ^ 56];
  if (info < 0) return info;
  return ((info >> 8) ^ 56) << 8 | flippedDirection[info >> 4 & 15] << 4 | (info & 15);
}

// Adds the knight, bishop, rook and queen terms of both colours (white first),
// completes st.attacks, the tallies, the threat counts and the queen records.
// st must hold the pawn and king attacks, the tallies' pawn part and the flags.
void evaluatePieces(const SearchBlock& block, EvalState& st);

// The king term of colour c in the middlegame, from c's point of view
// (piece-square value less attack and shelter penalties, raised by the
// queen danger). Fills the entry's shelter values on first need.
int32_t evaluateKingSafety(const SearchBlock& block, PawnHashEntry& entry, const EvalState& st, int c);
