#pragma once
// The engine as initApp leaves it, for suites that search or dispatch
// commands, with a transposition table of a size the suite chooses.
#include <gtest/gtest.h>

#include "frontend/init.h"
#include "frontend/settings.h"
#include "search/tt.h"

// Tables another test made are kept, but never one of another size: a
// settings test may have changed transMask without a table behind it, and
// the buckets of that mask would lie beyond the table's end. Such a table is
// made anew, and empty.
inline void startEngineWithTable(int megabytes) {
  transMask = hashMaskForMegabytes(megabytes);
  if (!engineTablesExist()) {
    ASSERT_EQ(initApp(), 1);
    return;
  }
  ASSERT_EQ(allocHashTables(), 1);
  clearHashTables();
}
