#pragma once
// Index functions of the endgame tables: where a position's byte lies in a
// table file. The files are external data, so every index must be exactly
// the one their generator used.
//
// There are four families, by the men besides the kings: KxK (one man), KxKy
// (one man a side), KxyK (two men against the bare king) and KxyKz (two men
// against one). Each table's two index functions (white to move, black to
// move) are instances of tableIndexForwarder, which hand the arguments on to
// their family's computation with the table's piece kinds.
#include <cstdint>

#include "tablebases/index_tables.h"

constexpr int TB_NO_EP = 127;                   // no en-passant square
constexpr uint32_t TB_NO_INDEX = 0xffffffffu;   // the position has no index in the table
constexpr int TB_MEN_PER_KIND = 3;              // a table has at most three men of one kind

// The men of one side: squares[kind - 1] lists its pawns, knights, bishops,
// rooks and queens (kinds KIND_PAWN to KIND_QUEEN), as many of each as the
// table has.
struct PieceList {
  int32_t squares[5][TB_MEN_PER_KIND];
  int32_t king;
};

// first: the men of the side the table's name lists first (white in the
// table), second: the other side's; epSquare: the position's en-passant
// square or TB_NO_EP; swapped: 1 when the first side is black in the position.
// Result: the index, or TB_NO_INDEX for a position no table holds (kings side
// by side, a man of the side to move attacking the other king at contact, a
// pawn on the first or last rank). Every square must lie on the board.
// An en-passant square counts only when a pawn of the side to move can
// capture onto it; otherwise the position is indexed as if there were none.
using TableIndexFunction = uint32_t (*)(const PieceList& first, const PieceList& second, int epSquare,
                                        int swapped);

// Family computations, for white to move (Wtm) and black to move (Btm) in the
// table; x >= y are the first side's kinds, z (or y in KxKy) the second side's.
uint32_t indexKxKWtm(int x, const PieceList& first, const PieceList& second, int epSquare, int swapped);
uint32_t indexKxKBtm(int x, const PieceList& first, const PieceList& second, int epSquare, int swapped);
uint32_t indexKxKyWtm(int x, int y, const PieceList& first, const PieceList& second, int epSquare, int swapped);
uint32_t indexKxKyBtm(int x, int y, const PieceList& first, const PieceList& second, int epSquare, int swapped);
uint32_t indexKxyKWtm(int x, int y, const PieceList& first, const PieceList& second, int epSquare, int swapped);
uint32_t indexKxyKBtm(int x, int y, const PieceList& first, const PieceList& second, int epSquare, int swapped);
uint32_t indexKxyKzWtm(int x, int y, int z, const PieceList& first, const PieceList& second, int epSquare,
                       int swapped);
uint32_t indexKxyKzBtm(int x, int y, int z, const PieceList& first, const PieceList& second, int epSquare,
                       int swapped);

// The shape of table number id (1-110) from its place in the registry:
// 1-5 KxK, 6-20 KxKy, 21-35 KxyK, 36-110 KxyKz, each family in the order of
// its kinds (pairs pp, np, nn, bp, ..., qq; a single man p, n, b, r, q).
enum TableFamily { FAMILY_NONE, FAMILY_KXK, FAMILY_KXKY, FAMILY_KXYK, FAMILY_KXYKZ };
struct TableShape {
  TableFamily family;
  int x, y, z;   // kinds, 0 where the family has no such man
};

constexpr TableShape tableShape(int id) {
  // Pair i of the order pp, np, nn, bp, bn, bb, ...: kinds (x, y) with x >= y.
  auto pair = [](int i, int& x, int& y) {
    x = KIND_PAWN;
    while (i >= x) i -= x++;
    y = KIND_PAWN + i;
  };
  TableShape shape{FAMILY_NONE, 0, 0, 0};
  if (id >= 1 && id <= 5) {
    shape = {FAMILY_KXK, id, 0, 0};
  } else if (id >= 6 && id <= 20) {
    shape.family = FAMILY_KXKY;
    pair(id - 6, shape.x, shape.y);
  } else if (id >= 21 && id <= 35) {
    shape.family = FAMILY_KXYK;
    pair(id - 21, shape.x, shape.y);
  } else if (id >= 36 && id <= 110) {
    shape.family = FAMILY_KXYKZ;
    pair((id - 36) / 5, shape.x, shape.y);
    shape.z = KIND_PAWN + (id - 36) % 5;
  }
  return shape;
}

// The index function of table id for one side to move (0 white, 1 black).
template <int Id, int Side>
uint32_t tableIndexForwarder(const PieceList& first, const PieceList& second, int epSquare, int swapped) {
  constexpr TableShape s = tableShape(Id);
  constexpr bool wtm = Side == 0;
  if constexpr (s.family == FAMILY_KXK)
    return wtm ? indexKxKWtm(s.x, first, second, epSquare, swapped)
               : indexKxKBtm(s.x, first, second, epSquare, swapped);
  else if constexpr (s.family == FAMILY_KXKY)
    return wtm ? indexKxKyWtm(s.x, s.y, first, second, epSquare, swapped)
               : indexKxKyBtm(s.x, s.y, first, second, epSquare, swapped);
  else if constexpr (s.family == FAMILY_KXYK)
    return wtm ? indexKxyKWtm(s.x, s.y, first, second, epSquare, swapped)
               : indexKxyKBtm(s.x, s.y, first, second, epSquare, swapped);
  else if constexpr (s.family == FAMILY_KXYKZ)
    return wtm ? indexKxyKzWtm(s.x, s.y, s.z, first, second, epSquare, swapped)
               : indexKxyKzBtm(s.x, s.y, s.z, first, second, epSquare, swapped);
  else
    return TB_NO_INDEX;
}
