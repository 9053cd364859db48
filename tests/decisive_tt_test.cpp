// Transposition table of the decisive search: the entry layout of each store,
// updates that never clear a bound, mate scores by ply and their marks,
// replacement by age and depth, the bucket of the last entries, the lock bit,
// and concurrent use.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "frontend/settings.h"
#include "search/decisive_tt.h"
#include "search/tt.h"

namespace {

constexpr uint32_t SMALLEST_MASK = (1u << 20) - 4;   // 8 MB
constexpr uint32_t BUCKET_LOW = 0x00012344;          // low key half: one fixed bucket

uint64_t keyOf(uint32_t position) { return uint64_t(position) << 32 | BUCKET_LOW; }

DecisiveTtEntry* testBucket() { return decisiveTable + (BUCKET_LOW & decisiveMask); }
DecisiveTtFields entryAt(int i) { return readTtEntryDecisive(testBucket()[i]); }

// The entry's 16 bytes in memory order.
std::vector<uint8_t> bytesOf(const DecisiveTtEntry& entry) {
  std::vector<uint8_t> bytes(16);
  std::memcpy(bytes.data(), &entry, 16);
  return bytes;
}

// The fields of an entry as one text, for comparisons that show every field.
std::string fieldsText(const DecisiveTtFields& f) {
  char text[160];
  std::snprintf(text, sizeof text,
                "check %u move %u lower %d upper %d deepest %#x age %u depths move %#x lower %#x upper %#x flags %#x",
                unsigned(f.check), unsigned(f.moveLow), int(f.lowerScore), int(f.upperScore), unsigned(f.deepest),
                unsigned(f.age), unsigned(f.moveDepth), unsigned(f.lowerDepth), unsigned(f.upperDepth),
                unsigned(f.moveFlags));
  return text;
}

// Promotion to a knight on b8 from a7 (promotion type in move bits 16-18) and
// short castling (bit 23), so that every stored move bit shows.
const Move PROMOTION = makeMoveWord(48, 57, MOVE_PAWN | MOVE_CAPTURE) | promotionBits(KNIGHT);
const Move CASTLING = makeMoveWord(4, 6, MOVE_CASTLE_SHORT);
const Move QUIET = makeMoveWord(6, 21);

class DecisiveTable : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    savedMask = transMask;
    transMask = SMALLEST_MASK;
    ASSERT_EQ(allocHashTables(), 1);
  }
  static void TearDownTestSuite() {
    freeHashTables();
    transMask = savedMask;
  }
  // Every test starts from an empty table at age 5.
  void SetUp() override {
    clearHashTables();
    attachDecisiveTable();
    while (decisiveAge != 4) advanceDecisiveAge();
    advanceDecisiveAge();
    block = std::make_unique<SearchBlock>();
    block->hashKey = keyOf(7);
  }

  static inline uint32_t savedMask;
  std::unique_ptr<SearchBlock> block;
};

TEST_F(DecisiveTable, LaysSixteenByteEntriesOverTheNormalTable) {
  EXPECT_EQ(static_cast<void*>(decisiveTable), static_cast<void*>(transTable));
  EXPECT_EQ(decisiveMask, (SMALLEST_MASK + 4) / 2 - 4);
  // A key whose low bits are all ones selects the last bucket, which ends
  // exactly at the end of the table.
  block->hashKey = 0x00000abcffffffffULL;
  storeTtLowerDecisive(*block, 6, 120);
  DecisiveTtEntry* last = decisiveTable + decisiveMask;
  EXPECT_EQ(readTtEntryDecisive(last[0]).check, 0xabcu);
  EXPECT_EQ(reinterpret_cast<char*>(last + 4), reinterpret_cast<char*>(transTable + SMALLEST_MASK + 4));
}

// Every store into an empty bucket, read back field by field.
TEST_F(DecisiveTable, EachStoreWritesItsFields) {
  struct {
    const char* name;
    void (*store)(const SearchBlock&, int, Move, int);
    int score;
    // check, moveLow, lowerScore, upperScore, deepest, age, moveDepth, lowerDepth, upperDepth, moveFlags
    DecisiveTtFields expected;
  } cases[] = {
      {"exact", [](const SearchBlock& b, int d, Move m, int s) { storeTtExactDecisive(b, d, m, s); }, 29990,
       {7, 48 | 57 << 6, 29990, 29990, 9, 5, 9, 9, 9, KNIGHT}},
      {"upper", [](const SearchBlock& b, int d, Move, int s) { storeTtUpperDecisive(b, d, s); }, -150,
       {7, 0, 0, -150, 9, 5, 0, 0, 9, 0}},
      {"upper mate", [](const SearchBlock& b, int d, Move, int s) { storeTtUpperDecisive(b, d, s); }, -29995,
       {7, 0, 0, -29995, 0x89, 5, 0, 0, 0x89, 0}},
      {"lower", [](const SearchBlock& b, int d, Move, int s) { storeTtLowerDecisive(b, d, s); }, 29001,
       {7, 0, 29001, 0, 0x89, 5, 0, 0x89, 0, 0}},
      {"lower with move", [](const SearchBlock& b, int d, Move m, int s) { storeTtLowerMoveDecisive(b, d, m, s); },
       29000, {7, 48 | 57 << 6, 29000, 0, 9, 5, 9, 9, 0, KNIGHT}},
  };
  for (const auto& c : cases) {
    clearHashTables();
    c.store(*block, 9, PROMOTION, c.score);
    const DecisiveTtFields& e = c.expected;
    const DecisiveTtFields f = entryAt(0);
    EXPECT_EQ(fieldsText(f), fieldsText(e)) << c.name;
    EXPECT_EQ(decisiveTtMove(entryAt(0)), e.moveDepth ? (PROMOTION & 0x0007ffff) : 0u) << c.name;
  }
  // Castling keeps its flag (bits 22-23 of the move in bits 6-7 of moveFlags).
  clearHashTables();
  storeTtExactDecisive(*block, 4, CASTLING, 0);
  EXPECT_EQ(entryAt(0).moveFlags, 0x80);
  EXPECT_EQ(decisiveTtMove(entryAt(0)), CASTLING);
}

// A depth past its seven bits keeps the deepest they hold and never turns
// into the mate mark.
TEST_F(DecisiveTable, DepthBeyondItsBitsIsClamped) {
  storeTtLowerDecisive(*block, 200, 100);
  EXPECT_EQ(entryAt(0).lowerDepth, DECISIVE_TT_MAX_DEPTH);
  storeTtLowerDecisive(*block, 300, 29500);
  EXPECT_EQ(entryAt(0).lowerDepth, DECISIVE_TT_MATE | DECISIVE_TT_MAX_DEPTH);
}

TEST_F(DecisiveTable, UpdatesNeverClearABound) {
  // A mate lower bound of depth 4 outlives a deeper unmarked one and answers
  // every probe depth.
  storeTtLowerMoveDecisive(*block, 4, QUIET, 29990);
  storeTtLowerDecisive(*block, 30, 500);
  DecisiveTtFields f;
  ASSERT_TRUE(probeTtDecisive(*block, f, false));
  EXPECT_EQ(f.lowerDepth, 0x84);
  EXPECT_EQ(f.lowerScore, 29990);
  EXPECT_EQ(f.deepest, 0x84);
  EXPECT_EQ(decisiveTtMove(f), QUIET);

  // An exact store of depth 6 over a lower bound of depth 10: the upper bound
  // takes it, the lower side stays, the move follows its own depth.
  for (int moveDepth : {10, 4}) {
    clearHashTables();
    storeTtLowerMoveDecisive(*block, moveDepth, QUIET, 300);
    storeTtLowerDecisive(*block, 10, 300);
    storeTtUpperDecisive(*block, 5, 400);
    storeTtExactDecisive(*block, 6, PROMOTION, 250);
    ASSERT_TRUE(probeTtDecisive(*block, f, false));
    EXPECT_EQ(f.lowerDepth, 10);
    EXPECT_EQ(f.lowerScore, 300);
    EXPECT_EQ(f.upperDepth, 6);
    EXPECT_EQ(f.upperScore, 250);
    EXPECT_EQ(f.deepest, 10);
    EXPECT_EQ(decisiveTtMove(f), moveDepth <= 6 ? (PROMOTION & 0x0007ffff) : QUIET) << moveDepth;
  }

  // An upper bound into a new entry leaves its lower depth 0, whatever
  // lower score the slot held before.
  clearHashTables();
  block->hashKey = keyOf(8);
  storeTtLowerDecisive(*block, 20, 777);
  for (uint32_t p = 9; p < 12; p++) {
    block->hashKey = keyOf(p);
    storeTtLowerDecisive(*block, 30, 0);
  }
  block->hashKey = keyOf(12);   // entry 0 (keyOf(8)) is the shallowest
  storeTtUpperDecisive(*block, 3, -40);
  EXPECT_EQ(entryAt(0).check, 12u);
  EXPECT_EQ(entryAt(0).lowerDepth, 0);
  EXPECT_EQ(entryAt(0).lowerScore, 777) << "the stale score stays, unused";
  EXPECT_EQ(entryAt(0).upperDepth, 3);
  EXPECT_EQ(entryAt(0).moveDepth, 0);
}

// A mate stored at one ply is read back at another as the same distance
// from the stored position.
TEST_F(DecisiveTable, MateScoresCountFromTheNode) {
  struct {
    int score, storePly, readPly, expected;
  } cases[] = {
      {30000 - 8, 5, 9, 30000 - 12},    // mate in three plies from the node
      {-30000 + 6, 6, 2, -30000 + 2},   // mated on the node's move
      {29001, 20, 3, 29001 + 17},
      {28999, 20, 3, 28999},            // not a mate score: unchanged
      {-28999, 20, 3, -28999},
  };
  for (const auto& c : cases) {
    clearHashTables();
    const int stored = decisiveScoreToTt(c.score, c.storePly);
    storeTtLowerDecisive(*block, 4, stored);
    DecisiveTtFields f;
    ASSERT_TRUE(probeTtDecisive(*block, f, false));
    EXPECT_EQ(decisiveScoreFromTt(f.lowerScore, c.readPly), c.expected) << c.score;
    EXPECT_EQ((f.lowerDepth & DECISIVE_TT_MATE) != 0, stored > MATE_BOUND) << c.score;
  }
  // Marks: the upper store below -MATE_BOUND, never the exact store.
  storeTtUpperDecisive(*block, 4, -29500);
  EXPECT_EQ(entryAt(0).upperDepth, 0x84);
  clearHashTables();
  storeTtExactDecisive(*block, 4, QUIET, 29500);
  EXPECT_EQ(entryAt(0).lowerDepth, 4);
  EXPECT_EQ(entryAt(0).upperDepth, 4);
}

TEST_F(DecisiveTable, ReplacesTheOldestThenTheShallowest) {
  auto fill = [&](const int (&depths)[4]) {
    clearHashTables();
    for (uint32_t p = 0; p < 4; p++) {
      block->hashKey = keyOf(10 + p);
      storeTtLowerDecisive(*block, depths[p], depths[p] == 5 ? 29900 : 100);   // depth 5: a mate, 0x85
    }
    for (uint32_t p = 0; p < 4; p++) ASSERT_EQ(entryAt(int(p)).check, 10 + p);
  };
  auto victimOf = [&] {
    block->hashKey = keyOf(99);
    storeTtExactDecisive(*block, 1, QUIET, 0);
    for (int i = 0; i < 4; i++)
      if (entryAt(i).check == 99) return i;
    return -1;
  };
  // All of this search: the shallowest by depth without the mate mark, the first of equals.
  fill({12, 5, 7, 5});
  EXPECT_EQ(victimOf(), 1);
  fill({12, 30, 7, 9});
  EXPECT_EQ(victimOf(), 2);
  // An entry of an earlier search goes before every entry of this one, the
  // deepest of the previous search as well as one 63 searches old.
  for (int generations = 1; generations <= 63; generations += 62) {
    fill({12, 127, 7, 9});
    for (int g = 0; g < generations; g++) advanceDecisiveAge();
    for (uint32_t p : {10u, 12u, 13u}) {
      block->hashKey = keyOf(p);
      storeTtLowerDecisive(*block, 1, 100);   // refreshes the age, keeps depth and deepest
    }
    EXPECT_EQ(victimOf(), 1) << generations;
  }
  // A probe that refreshes the age keeps an entry from going first.
  fill({12, 127, 7, 9});
  advanceDecisiveAge();
  for (uint32_t p : {10u, 12u, 13u}) {
    block->hashKey = keyOf(p);
    DecisiveTtFields f;
    ASSERT_TRUE(probeTtDecisive(*block, f, p != 12));
  }
  EXPECT_EQ(victimOf(), 2);
}

TEST_F(DecisiveTable, FindsTheFirstMatchAndMissesOthers) {
  block->hashKey = keyOf(3);
  storeTtLowerDecisive(*block, 8, 1);
  block->hashKey = keyOf(7);
  storeTtLowerDecisive(*block, 8, 2);
  EXPECT_EQ(findTtEntryDecisive(*block), &testBucket()[1]);
  block->hashKey = keyOf(4);
  EXPECT_EQ(findTtEntryDecisive(*block), nullptr);
  DecisiveTtFields f;
  EXPECT_FALSE(probeTtDecisive(*block, f, true));
}

#ifndef VESK_HANDHELD
// The lock bit is bit 27 of the last 32-bit word; a store waits for it, and
// every probe and store gives it back.
TEST_F(DecisiveTable, StoresWaitForTheLockBit) {
  storeTtLowerDecisive(*block, 8, 100);
  DecisiveTtFields f;
  ASSERT_TRUE(probeTtDecisive(*block, f, true));
  EXPECT_EQ(bytesOf(testBucket()[0])[15] & DECISIVE_TT_LOCK, 0);

  std::atomic_ref<uint64_t> lockWord(testBucket()[0].words[1]);
  lockWord.fetch_or(uint64_t(DECISIVE_TT_LOCK) << 56);   // another thread holds the entry
  uint32_t lastWord;
  std::memcpy(&lastWord, reinterpret_cast<char*>(&testBucket()[0]) + 12, 4);
  EXPECT_EQ(lastWord & (1u << 27), 1u << 27);

  std::atomic<bool> stored{false};
  std::thread writer([&] {
    SearchBlock& b = *block;
    storeTtLowerDecisive(b, 20, 300);
    stored = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(stored.load()) << "the store went past a held lock";
  EXPECT_EQ(entryAt(0).lowerScore, 100);
  lockWord.fetch_and(~(uint64_t(DECISIVE_TT_LOCK) << 56));
  writer.join();
  EXPECT_EQ(entryAt(0).lowerScore, 300);
  EXPECT_EQ(bytesOf(testBucket()[0])[15] & DECISIVE_TT_LOCK, 0);
}
#endif

// Writers store random results of a few positions; each position's scores
// and moves are a function of their depth, so a probe under the lock must
// find every part consistent with its own depth byte.
TEST_F(DecisiveTable, ConcurrentStoresKeepEachPartWithItsDepth) {
  constexpr int WRITERS = 4, READERS = 2, STORES = 20000;
  constexpr uint32_t POSITIONS = 6;
  auto scoreOf = [](uint32_t position, int depth) { return int(position * 1000) + depth; };
  auto moveOf = [](uint32_t position, int depth) { return makeMoveWord(int(position), depth & 63); };

  std::atomic<int> writersLeft{WRITERS}, bad{0};
  std::vector<std::thread> threads;
  for (int w = 0; w < WRITERS; w++) {
    threads.emplace_back([&, w] {
      auto own = std::make_unique<SearchBlock>();
      std::mt19937 random(w + 1);
      for (int n = 0; n < STORES; n++) {
        const uint32_t position = 1 + random() % POSITIONS;
        const int depth = 2 + int(random() % 60);
        own->hashKey = keyOf(position);
        switch (random() % 4) {
          case 0: storeTtExactDecisive(*own, depth, moveOf(position, depth), scoreOf(position, depth)); break;
          case 1: storeTtUpperDecisive(*own, depth, scoreOf(position, depth)); break;
          case 2: storeTtLowerDecisive(*own, depth, scoreOf(position, depth)); break;
          default: storeTtLowerMoveDecisive(*own, depth, moveOf(position, depth), scoreOf(position, depth)); break;
        }
      }
      writersLeft.fetch_sub(1);
    });
  }
  auto consistent = [&](const DecisiveTtFields& f) {
    const uint32_t p = f.check;
    return p >= 1 && p <= POSITIONS && (!f.lowerDepth || f.lowerScore == scoreOf(p, f.lowerDepth)) &&
           (!f.upperDepth || f.upperScore == scoreOf(p, f.upperDepth)) &&
           (!f.moveDepth || decisiveTtMove(f) == moveOf(p, f.moveDepth)) &&
           f.deepest >= std::max({f.lowerDepth, f.upperDepth, f.moveDepth});
  };
  for (int r = 0; r < READERS; r++) {
    threads.emplace_back([&, r] {
      auto own = std::make_unique<SearchBlock>();
      std::mt19937 random(100 + r);
      while (writersLeft.load() > 0) {
        own->hashKey = keyOf(1 + random() % POSITIONS);
        DecisiveTtFields f;
        if (probeTtDecisive(*own, f, random() % 2) && !consistent(f)) bad.fetch_add(1);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(bad.load(), 0);
  for (int i = 0; i < DECISIVE_TT_BUCKET_SIZE; i++) {
    EXPECT_EQ(bytesOf(testBucket()[i])[15] & DECISIVE_TT_LOCK, 0);   // every lock was given back
    if (entryAt(i).check) {
      EXPECT_TRUE(consistent(entryAt(i)));
    }
  }
}

}  // namespace
