#pragma once
// The engine as a start-up without a configuration file leaves it, for
// suites that search or dispatch commands, with a transposition table of a
// size the suite chooses.
#include <gtest/gtest.h>

#include "eval/material.h"
#include "frontend/init.h"
#include "frontend/settings.h"
#include "search/tt.h"
#include "tablebases/registry.h"

// The default settings and no tablebases: a settings test leaves what its
// last line set (more threads, another pruning level), and a search on
// several threads no longer gives repeatable results. Tables another test
// made are kept, but never a transposition table of another size: a settings
// test may have changed transMask without a table behind it, and the buckets
// of that mask would lie beyond the table's end. Such a table is made anew
// and emptied; a material table another test freed is built again.
inline void startEngineWithTable(int megabytes) {
  setDefaultSettings();
  releaseTablebases();
  transMask = hashMaskForMegabytes(megabytes);
  if (!engineTablesExist()) {
    ASSERT_EQ(initApp(), 1);
    return;
  }
  ASSERT_EQ(allocHashTables(), 1);
  clearHashTables();
  buildMatInfo();
  ASSERT_NE(matInfo, nullptr);
}
