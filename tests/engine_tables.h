#pragma once
// Brings up the tables every position operation needs (attack tables, the
// material table, the pawn hash tables, ordering values), once per test program.
#include <gtest/gtest.h>

#include "board/bitboard.h"
#include "eval/evaluate.h"
#include "eval/material.h"
#include "eval/pawns.h"

// Tables another test freed are made again, so tests may run in any order.
inline void initEngineTables() {
  static bool attackTablesBuilt = false;
  if (!attackTablesBuilt) {
    initBitboards();
    initRayTables();
    initOrderPst();
    attackTablesBuilt = true;
  }
  if (!matInfo) buildMatInfo();
  ASSERT_NE(matInfo, nullptr);
  if (!pawnHashTables[0]) {
    ASSERT_EQ(allocPawnHashTables(), 1);
    clearPawnHashTables();
  }
}
