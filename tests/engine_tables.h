#pragma once
// Brings up the tables every position operation needs (attack tables, the
// material table, the pawn hash tables, ordering values), once per test program.
#include <gtest/gtest.h>

#include "board/bitboard.h"
#include "eval/evaluate.h"
#include "eval/material.h"
#include "eval/pawns.h"

inline void initEngineTables() {
  static bool done = false;
  if (done) return;
  initBitboards();
  initRayTables();
  buildMatInfo();
  ASSERT_NE(matInfo, nullptr);
  ASSERT_EQ(allocPawnHashTables(), 1);
  clearPawnHashTables();
  initOrderPst();
  done = true;
}
