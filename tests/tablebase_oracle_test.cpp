// The tablebase probe against Gaviota's tables: every legal position of the
// oracle's tables, plain and compressed (see tests/tablebase_oracle.h).
#include "tests/tablebase_oracle.h"

#ifdef VESK_GAVIOTA

namespace {

using namespace oracle;

TEST_F(TablebaseOracle, EveryPositionScoresItsDistanceToMateThroughASmallCache) {
  // Three blocks for tables of up to eleven: the least recently used block
  // is evicted again and again.
  LoadedTables tables(directory->path.string(), 3);
  ASSERT_EQ(tables.maxPieces, 3);
  expectEveryPositionAgrees();
}

TEST_F(TablebaseOracle, CompressedFilesGiveTheSameScores) {
  LoadedTables tables((directory->path / "compressed").string(), 64);
  ASSERT_EQ(tables.maxPieces, 3);
  for (const OracleTable& table : ORACLE_TABLES)
    ASSERT_NE(tableRegistry[tableIdOf(table.name)].fileInfo[1], nullptr) << table.name;
  expectEveryPositionAgrees();
}

}  // namespace

#else

TEST(TablebaseOracle, NeedsGaviota) {
  GTEST_SKIP() << "built without Gaviota's probing library (Debian packages gaviotatb and libgaviotatb-dev)";
}

#endif
