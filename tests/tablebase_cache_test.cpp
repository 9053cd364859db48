// The block cache of the table files: its size, the order in which it
// evicts, several threads reading through a cache smaller than the files
// (run under the thread sanitizer in CI), table sides whose blocks cannot be
// read, and loading, unloading and a cache that cannot be allocated.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "frontend/init.h"
#include "frontend/settings.h"
#include "tablebases/probe.h"
#include "tests/move_helpers.h"
#include "tests/tablebase_files.h"
#include "tests/tablebase_men.h"
#include "tests/tb_encoder.h"

namespace {

// Table bytes that tell every entry from its neighbours and blocks apart.
int8_t firstPattern(uint32_t i) { return int8_t(i * 37 + i / TB_BLOCK_SIZE); }
int8_t secondPattern(uint32_t i) { return int8_t(~firstPattern(i)); }

template <typename Pattern>
std::vector<uint8_t> patternBytes(uint32_t size, Pattern pattern) {
  std::vector<uint8_t> bytes(size);
  for (uint32_t i = 0; i < size; i++) bytes[i] = uint8_t(pattern(i));
  return bytes;
}

const int KPK = 1;
uint32_t kpkEntries(int side) { return tableRegistry[KPK].expectedEntries[side]; }

// A 32 MB cache: 8284 bytes a slot with 64-bit pointers, 8260 with 32-bit ones.
const int ENTRIES_IN_32_MB = sizeof(void*) == 8 ? 4050 : 4062;

int readEntry(int side, uint32_t index) { return readCachedValue(KPK, side, index / TB_BLOCK_SIZE, index % TB_BLOCK_SIZE); }

TEST(BlockCache, HoldsAsManyBlocksAsItsMemoryHasSlots) {
  std::vector<uint8_t> memory(32 << 20);
  EXPECT_EQ(setTableCache(memory.data(), memory.size()), 1);
  EXPECT_EQ(cacheEntryCount, ENTRIES_IN_32_MB);
  EXPECT_EQ(setTableCache(memory.data(), CACHE_SLOT_SIZE - 1), 0);
  EXPECT_EQ(cacheEntryCount, 0);

  // Without a cache a registered table reads nothing.
  TableDirectory directory;
  directory.write("kpk.nbw", patternBytes(kpkEntries(0), firstPattern));
  LoadedTables tables(directory.path.string(), 0);
  ASSERT_TRUE(isTableRegistered(KPK, 0));
  EXPECT_EQ(probeTableValue(KPK, 0, 5), TB_UNKNOWN);
  EXPECT_EQ(readEntry(0, 5), TB_UNKNOWN);
}

// The file is rewritten behind the cache: a block read from the cache keeps
// the old bytes, one read again from the file has the new ones.
TEST(BlockCache, EvictsTheLeastRecentlyUsedBlock) {
  TableDirectory directory;
  directory.write("kpk.nbw", patternBytes(kpkEntries(0), firstPattern));
  LoadedTables tables(directory.path.string(), 3);
  auto readBlock = [](uint32_t block) { return readEntry(0, block * TB_BLOCK_SIZE + 77); };
  auto old = [](uint32_t block) { return int(firstPattern(block * TB_BLOCK_SIZE + 77)); };
  auto fresh = [](uint32_t block) { return int(secondPattern(block * TB_BLOCK_SIZE + 77)); };

  for (uint32_t block : {0, 1, 2, 0}) EXPECT_EQ(readBlock(block), old(block)) << block;
  // From the most recently used: 0, 2, 1.
  std::fstream file(directory / "kpk.nbw", std::ios::binary | std::ios::in | std::ios::out);
  const std::vector<uint8_t> rewritten = patternBytes(kpkEntries(0), secondPattern);
  file.write(reinterpret_cast<const char*>(rewritten.data()), std::streamsize(rewritten.size()));
  file.close();

  const struct {
    uint32_t block;
    bool cached;
  } reads[] = {
      {3, false},   // evicts 1
      {0, true}, {2, true},
      {1, false},   // evicts 3: 0 and 2 were used since
      {0, true},
      {3, false},   // evicts 2
      {2, false},
  };
  for (const auto& r : reads) EXPECT_EQ(readBlock(r.block), r.cached ? old(r.block) : fresh(r.block)) << r.block;
}

// Threads read an uncompressed and a compressed file through a cache of
// fewer blocks than threads, so blocks are evicted and loaded all the time,
// also while other threads read them.
TEST(BlockCache, ThreadsReadTheRightBytesThroughASmallCache) {
  TableDirectory directory;
  directory.write("kpk.nbw", patternBytes(kpkEntries(0), firstPattern));
  directory.write("kpk.nbb.emd", encodeTableFile(patternBytes(kpkEntries(1), firstPattern)).file);
  LoadedTables tables(directory.path.string(), 3);
  ASSERT_NE(tableRegistry[KPK].fileInfo[1], nullptr);

  constexpr int THREADS = 4, READS = 3000;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; t++)
    threads.emplace_back([t, &wrong] {
      uint32_t seed = 2654435761u * uint32_t(t + 1);
      for (int n = 0; n < READS; n++) {
        seed = seed * 1103515245 + 12345;
        const int side = (seed >> 20) & 1;
        const uint32_t index = (seed >> 1) % kpkEntries(side);
        if (readEntry(side, index) != firstPattern(index)) wrong.fetch_add(1);
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_TRUE(isTableRegistered(KPK, 0));
  EXPECT_TRUE(isTableRegistered(KPK, 1));
}

// A side whose block cannot be read is dropped: its later probes fail at
// once. Its file name stays (another thread may be opening it) until the
// next load, which registers the side again.
TEST(BlockCache, ASideThatCannotBeReadIsDroppedUntilTheNextLoad) {
  const struct {
    const char* file;
    bool compressed;
  } cases[] = {{"kpk.nbw", false}, {"kpk.nbw.emd", true}};
  for (const auto& c : cases) {
    TableDirectory directory;
    const std::vector<uint8_t> bytes = patternBytes(kpkEntries(0), firstPattern);
    const std::vector<uint8_t> file = c.compressed ? encodeTableFile(bytes).file : bytes;
    directory.write(c.file, file);
    directory.write("kpk.nbb", patternBytes(kpkEntries(1), firstPattern));
    {
      LoadedTables tables(directory.path.string(), 3);
      // A file removed before its first read; a compressed one cut short
      // (its header promised more).
      if (c.compressed) fs::resize_file(directory / c.file, file.size() / 2);
      else fs::remove(directory / c.file);
      EXPECT_EQ(readEntry(0, kpkEntries(0) - 1), TB_UNKNOWN) << c.file;
      EXPECT_FALSE(isTableRegistered(KPK, 0)) << c.file;
      EXPECT_NE(tableRegistry[KPK].fileName[0], nullptr) << c.file;
      EXPECT_EQ(readEntry(1, 1000), firstPattern(1000)) << c.file;   // the other side is still read
      EXPECT_TRUE(isTableRegistered(KPK, 1)) << c.file;
    }
    directory.write(c.file, file);
    LoadedTables tables(directory.path.string(), 3);
    EXPECT_TRUE(isTableRegistered(KPK, 0)) << c.file;
    EXPECT_EQ(readEntry(0, kpkEntries(0) - 1), firstPattern(kpkEntries(0) - 1)) << c.file;
  }
}

// The tables of the egtbPath setting, loaded and unloaded as the start-up
// and the protocols' options do it.
class EngineTablebases : public ::testing::Test {
 protected:
  // No tables loaded (an earlier load, even one that found none, would keep
  // initTablebases from loading), the path of the test's directory and the
  // default cache size.
  void SetUp() override {
    initEngineTables();
    releaseTablebases();
    directory.writeSparse("kqk.nbw", tableRegistry[tableIdOf("kqk")].expectedEntries[0]);
    setTextSetting(egtbPath, directory.path.c_str());
    egtbCacheMB = 32;
  }
  // Only the settings the tests change go back: the defaults would also
  // give transMask the default size, without a table of that size behind it.
  void TearDown() override {
    releaseTablebases();
    egtbPath[0] = '\0';
    egtbCacheMB = 32;
  }
  static std::string status() {
    testing::internal::CaptureStdout();
    printStatus();
    return testing::internal::GetCapturedStdout();
  }
  static int probe() {
    int score;
    SearchBlock& b = setUpFen("4k3/8/8/8/8/8/8/3QK3 w - - 0 1");
    return probeTablebase(b, &score);
  }
  TableDirectory directory;
};

TEST_F(EngineTablebases, UnloadingLeavesNothingBehind) {
  for (int round = 0; round < 2; round++) {
    initTablebases();
    EXPECT_EQ(egtbMaxPieces, 3);
    EXPECT_EQ(cacheEntryCount, ENTRIES_IN_32_MB);
    EXPECT_EQ(probe(), 1);
    EXPECT_NE(status().find("Endgame Tablebase  : 32 MB\n\nEGTB Status: Maximum 3 piece tablebases found\n"),
              std::string::npos);
    releaseTablebases();
    EXPECT_EQ(egtbMaxPieces, -1);
    EXPECT_EQ(egtbCache, nullptr);
    EXPECT_EQ(cacheEntryCount, 0);
    EXPECT_EQ(tableRegistry[tableIdOf("kqk")].fileName[0], nullptr);
    EXPECT_EQ(probe(), 0);
  }
}

// Without a cache nothing can be read: nothing stays registered, and the
// status block says why there are no tables.
TEST_F(EngineTablebases, ACacheThatCannotBeAllocatedIsReported) {
  egtbCacheMB = 4096;   // beyond the signed 32-bit size the cache is allocated with
  initTablebases();
  EXPECT_EQ(egtbMaxPieces, 0);
  EXPECT_EQ(egtbCacheFailed, 1);
  EXPECT_EQ(egtbCache, nullptr);
  EXPECT_FALSE(isTableRegistered(tableIdOf("kqk"), 0));
  EXPECT_EQ(probe(), 0);
  EXPECT_NE(status().find("Endgame Tablebase  : 0 MB\n\nEGTB Status: Tables found, but no memory for a 4096 MB "
                          "cache\n"),
            std::string::npos);

  releaseTablebases();
  egtbCacheMB = 32;
  initTablebases();
  EXPECT_EQ(egtbMaxPieces, 3);
  EXPECT_EQ(egtbCacheFailed, 0);
  EXPECT_EQ(probe(), 1);
}

}  // namespace
