// Transposition table of the normal search: the fields each store keeps, the
// same-key rules, replacement, the score window, clearing, resizing and
// concurrent use. Buckets are set up from entries the stores themselves made.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "frontend/settings.h"
#include "platform/table_memory.h"
#include "search/history.h"
#include "search/tt.h"

namespace {

// Tables are sized in slots of this mask plus TT_BUCKET_SIZE, as the byte count in
// TableFollowsTheMaskOnlyThroughAnAllocation shows. 2^20 - 4 has its two low bits clear, so masked
// indices land on a multiple of four.
constexpr uint32_t SMALLEST_MASK = (1u << 20) - 4;   // 8 MB
// Every test key has this low half, so every key made with keyOf and every literal key below falls
// into the same bucket. That is what lets the tests count and rank entries by index 0 to 3.
constexpr uint32_t BUCKET_LOW = 0x00012344;          // low key half: one fixed bucket

// A key of the test bucket; positions differ by their check bits.
uint64_t keyOf(uint32_t position) { return uint64_t(position << 6) << 32 | BUCKET_LOW; }

// The bucket is looked up from the low half alone, which is why the check bits in the high half
// can differ freely between positions.
TtEntry* testBucket() { return ttBucket(BUCKET_LOW); }
// Reads through readTtEntry, the same accessor the engine's own code uses, so the tests see the
// word split the engine sees.
TtWords entryAt(int i) { return readTtEntry(testBucket()[i]); }

// Lays an entry that a store made (see storedEntry) into entry i of the test
// bucket (single-threaded set-up).
void putEntry(int i, TtWords words) {
  // word1 goes in the high 32 bits and word0 in the low 32 bits. That is the packing readTtEntry
  // undoes, since sameWords after putEntry holds in every test. It is a plain write with no lock,
  // so it belongs only in single-threaded set-up.
  testBucket()[i].words = uint64_t(words.word1) << 32 | words.word0;
}

// Advances the table age until it is age.
void setTtAge(uint32_t age) {
  // Ages only go forward, so reaching an earlier age loops through the cycle. After 7 the next age
  // is 0, as the ReplacementPriorities test asserts. An age the cycle never reaches would loop
  // forever.
  while (ttAge != age)
    advanceTtAge();
}

// Compares all bits, including age, marks and the lock bit, so a refresh or a stray lock shows as
// a difference.
bool sameWords(TtWords a, TtWords b) { return a.word0 == b.word0 && a.word1 == b.word1; }

// Counts every match in the bucket, not just the first. Results of 1 and 0 thus prove both that
// there is no duplicate and that there is a miss.
int matchingEntries(uint64_t key) {
  int count = 0;
  for (int i = 0; i < TT_BUCKET_SIZE; i++)
    count += ttMatches(entryAt(i), key);
  return count;
}

// A history that is steady at one score moves the window there. For example, 250 in every slot
// gives [-250, 750], as the "average 250 exactly" case expects. The hard time limit of 0 is one of
// the limits that allow a clear.
void setWindowCentre(int centre) {
  int32_t history[TT_SCORE_HISTORY];
  for (int32_t& score : history)
    score = centre;
  updateTtWindow(history, 0);
}

// Only the first element is 30000 and the rest are zero-initialised.
// FirstSearchOfAGameResetsHistoryAndBias shows that a leading 30000 resets the history, the bias
// (to 1024) and the window (to [-500, 500]).
void startNewGameWindow() {
  int32_t history[TT_SCORE_HISTORY] = {30000};
  updateTtWindow(history, 0);
}

// An allocator that always refuses. It is used to check that a failed allocation or resize is
// reported and leaves the table state as the test expects.
void* refuseMemory(size_t) { return nullptr; }

// Tables twice the size asked for, the second half filled with a mark, so
// that a clear of a larger table than the one made shows without a crash.
constexpr unsigned char BEYOND_MARK = 0xa5;
// The size of the last markedMemory request, so a test can see which table size an allocation
// asked for.
size_t lastTableBytes = 0;
void* markedMemory(size_t bytes) {
  // Memory from aligned_alloc must go back through std::free, so the test that installs this
  // allocator pairs it with std::free. The first half is left uninitialised for the table to fill.
  unsigned char* memory = static_cast<unsigned char*>(std::aligned_alloc(64, 2 * bytes));
  // On a null result nothing is written, and the null goes back to the caller as a refusal.
  if (memory) std::fill(memory + bytes, memory + 2 * bytes, BEYOND_MARK);
  lastTableBytes = bytes;
  return memory;
}
// Checks the bytes-long stretch right after a table of bytes bytes. A clear that used a larger
// mask than the allocation would overwrite the mark there.
bool markBeyondIntact(const TtEntry* table, size_t bytes) {
  const unsigned char* beyond = reinterpret_cast<const unsigned char*>(table) + bytes;
  return std::all_of(beyond, beyond + bytes, [](unsigned char c) { return c == BEYOND_MARK; });
}

// Carries pawn and double-push flags besides the squares. EveryStoreKeepsItsFields expects only
// makeMoveWord(12, 28) back, so the flags are dropped on store.
const Move E2E4 = makeMoveWord(12, 28, MOVE_PAWN | MOVE_DOUBLE_PUSH);

// Pairs a store function with the bound bits (word0) and mark bits (word1) its entry must carry.
// This lets one loop check all seven stores alike.
struct StoreKind {
  const char* name;
  // The unkeyed stores read the key from block.hashKey and ignore the key argument, so a caller
  // must set both to the same key, as storedEntry does.
  void (*store)(const SearchBlock& block, uint64_t key, int depth, Move move, int stored);
  // Compared with word0 & TT_EXACT. TT_LOWER_BOUND and TT_UPPER_BOUND therefore both lie within
  // TT_EXACT's bits.
  uint32_t bounds;
  uint32_t marks;
};

// Exact and unkeyed upper-bound stores set TT_PV_GRADE, while the plain lower-bound store sets
// neither mark.
const StoreKind EXACT = {
    "exact", [](const SearchBlock& b, uint64_t, int d, Move m, int s) { storeTtExactNormal(b, d, m, s); }, TT_EXACT,
    TT_PV_GRADE};
const StoreKind LOWER = {
    "lower", [](const SearchBlock& b, uint64_t, int d, Move m, int s) { storeTtLowerNormal(b, d, m, s); },
    TT_LOWER_BOUND, 0};
const StoreKind UPPER = {
    "upper", [](const SearchBlock& b, uint64_t, int d, Move m, int s) { storeTtUpperNormal(b, d, m, s); },
    TT_UPPER_BOUND, TT_PV_GRADE};
const StoreKind LOWER_PV = {
    "lower pv", [](const SearchBlock& b, uint64_t, int d, Move m, int s) { storeTtLowerPvNormal(b, d, m, s); },
    TT_LOWER_BOUND, TT_PV_GRADE};
// Keyed stores take the key explicitly and a mark argument. Mark 1 sets TT_NODE_MARK and mark 0
// leaves both marks clear.
const StoreKind LOWER_MARKED = {
    "lower keyed, mark 1",
    [](const SearchBlock& b, uint64_t k, int d, Move m, int s) { storeTtLowerKeyedNormal(b, k, d, m, s, 1); },
    TT_LOWER_BOUND, TT_NODE_MARK};
const StoreKind UPPER_MARKED = {
    "upper keyed, mark 1",
    [](const SearchBlock& b, uint64_t k, int d, Move m, int s) { storeTtUpperKeyedNormal(b, k, d, m, s, 1); },
    TT_UPPER_BOUND, TT_NODE_MARK};
const StoreKind UPPER_UNMARKED = {
    "upper keyed, mark 0",
    [](const SearchBlock& b, uint64_t k, int d, Move m, int s) { storeTtUpperKeyedNormal(b, k, d, m, s, 0); },
    TT_UPPER_BOUND, 0};

// Every store kind the table offers, so field checks and match checks cover each one.
const StoreKind* const STORE_KINDS[] = {&EXACT,        &LOWER,        &UPPER,         &LOWER_PV,
                                        &LOWER_MARKED, &UPPER_MARKED, &UPPER_UNMARKED};

// One 8 MB table for the whole suite; every test starts from an empty table,
// age 0 and the window [-500, 500].
class TranspositionTable : public ::testing::Test {
 protected:
  // The global mask is saved here and restored in TearDownTestSuite, so other suites keep their
  // own table size.
  static void SetUpTestSuite() {
    savedMask = transMask;
    transMask = SMALLEST_MASK;
    // An ASSERT in a static set-up only stops this function. A failed allocation still shows as a
    // test failure.
    ASSERT_EQ(allocHashTables(), 1);
  }
  // The table is freed before the mask is put back, so the mask and the table never disagree
  // afterwards.
  static void TearDownTestSuite() {
    freeHashTables();
    transMask = savedMask;
  }
  void SetUp() override {
    // Reset because a test may leave another mask behind. allocHashTables then re-creates the
    // table at the 8 MB size.
    transMask = SMALLEST_MASK;
    ASSERT_EQ(allocHashTables(), 1);
    clearHashTables();
    // Stepping to 7 and then once more leaves ttAge at 0, which makes entries stored with age 7
    // one generation old and those with age 6 two generations old.
    setTtAge(7);
    advanceTtAge();
    startNewGameWindow();
    // clearHashIfSideChanged consults this flag, so every test starts with preservation off.
    engineFlags &= ~FLAG_PRESERVE_HASH;
    block = std::make_unique<SearchBlock>();
  }

  // Unkeyed stores read block->hashKey, so the key is set first. Without it the entry would go
  // under the previous test's key.
  void storeAt(uint64_t key, void (*store)(const SearchBlock&, int, Move, int), int depth, Move move, int stored) {
    block->hashKey = key;
    store(*block, depth, move, stored);
  }

  // The entry that a store of the kind makes for the key at the table age,
  // made in the emptied test bucket, which is then put back as it was, and
  // the age with it. Tests set up a bucket from such entries with putEntry.
  TtWords storedEntry(const StoreKind& kind, uint64_t key, int depth, Move move, int stored, uint32_t age = 0) {
    // The bucket is saved and emptied so the store has four equal empty slots and makes exactly
    // one entry.
    TtWords saved[TT_BUCKET_SIZE];
    for (int i = 0; i < TT_BUCKET_SIZE; i++) {
      saved[i] = entryAt(i);
      putEntry(i, {0, 0});
    }
    // The store stamps ttAge into word1, so the wanted age is set for the store and the current
    // one is put back afterwards.
    const uint32_t currentAge = ttAge;
    setTtAge(age);
    block->hashKey = key;
    kind.store(*block, key, depth, move, stored);
    // Only one entry can match in the emptied bucket, so the loop finds the entry just made.
    TtWords made = {0, 0};
    for (int i = 0; i < TT_BUCKET_SIZE; i++)
      if (ttMatches(entryAt(i), key))
        made = entryAt(i);
    // A made entry always has a bound bit set in word0, so zero here means the store wrote
    // nothing, for example a refused castling move.
    EXPECT_NE(made.word0, 0u) << kind.name << ": nothing stored";
    for (int i = 0; i < TT_BUCKET_SIZE; i++)
      putEntry(i, saved[i]);
    setTtAge(currentAge);
    return made;
  }

  static inline uint32_t savedMask;
  std::unique_ptr<SearchBlock> block;
};

// Each kind is stored into a cleared table at depth 9 with stored value 1124. All fields are then
// read back from entry 3.
TEST_F(TranspositionTable, EveryStoreKeepsItsFields) {
  for (const StoreKind* kind : STORE_KINDS) {
    SCOPED_TRACE(kind->name);
    clearHashTables();
    uint64_t key = 0xfedcba98ull << 32 | BUCKET_LOW;
    block->hashKey = key;
    kind->store(*block, key, 9, E2E4, 1124);
    // Four empty entries rank alike and the later one wins the tie.
    EXPECT_EQ(matchingEntries(key), 1);
    TtWords entry = entryAt(3);
    EXPECT_TRUE(ttMatches(entry, key));
    EXPECT_EQ(ttEntryDepth(entry.word0), 9);
    // The flags of E2E4 are gone: only from and to squares are kept.
    EXPECT_EQ(ttEntryMove(entry.word0), makeMoveWord(12, 28));   // the squares only
    // The stored value is biased: 1124 minus the bias of 1024 gives score 100. The concurrent test
    // adds ttScoreBias back the same way.
    EXPECT_EQ(ttEntryScore(entry.word0), 100);
    EXPECT_EQ(entry.word0 & TT_EXACT, kind->bounds);
    EXPECT_EQ(entry.word1 & (TT_NODE_MARK | TT_PV_GRADE), kind->marks);
    EXPECT_EQ(entry.word1 & TT_AGE_MASK, ttAge);
    // A finished store leaves the lock bit clear, so no later reader finds the entry held.
    EXPECT_EQ(entry.word1 & TT_LOCK, 0u);
  }
}

// A depth beyond the field (deep extensions in a long analysis) is kept as
// the deepest depth it holds; the move and score beside it stay intact.
TEST_F(TranspositionTable, DepthBeyondItsFieldIsClamped) {
  uint64_t key = 0x12345678ull << 32 | BUCKET_LOW;
  block->hashKey = key;
  storeTtLowerNormal(*block, 130, E2E4, 1124);
  TtWords entry = entryAt(3);
  // 130 does not fit and becomes 127, the largest depth the field holds.
  EXPECT_EQ(ttEntryDepth(entry.word0), 127);
  EXPECT_EQ(ttEntryMove(entry.word0), makeMoveWord(12, 28));
  EXPECT_EQ(ttEntryScore(entry.word0), 100);
}

TEST_F(TranspositionTable, MatchComparesKeyBits38To63Only) {
  // keyOf places 0x2a5 << 6 at key bit 38 upward, so bits 32 to 37 are zero and free to flip in
  // the probes.
  uint64_t key = keyOf(0x2a5);
  storeAt(key, storeTtLowerNormal, 5, 0, 1000);
  struct Case {
    uint64_t probe;
    bool matches;
  } cases[] = {
      {key, true},
      {key ^ 1ull << 32, true},
      {key ^ 1ull << 37, true},
      {key ^ 1ull << 38, false},
      {key ^ 1ull << 63, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.probe);
    EXPECT_EQ(matchingEntries(c.probe), c.matches ? 1 : 0);
    TtWords words;
    // A successful lock must be released, or the next case would find entry 3 still held.
    bool locked = lockTtEntryIfMatches(testBucket()[3], c.probe, words);
    EXPECT_EQ(locked, c.matches);
    if (locked)
      unlockTtEntry(testBucket()[3]);
  }
  // Age, marks and the lock bit do not take part.
  for (const StoreKind* kind : STORE_KINDS) {
    SCOPED_TRACE(kind->name);
    // Age 6 is two generations old and each kind sets different marks. Matching still succeeds for
    // all of them, even while the lock bit is set.
    putEntry(3, storedEntry(*kind, key, 5, 0, 1000, 6));
    TtWords held;
    ASSERT_TRUE(lockTtEntryIfMatches(testBucket()[3], key, held));
    EXPECT_TRUE(ttMatches(entryAt(3), key));
    unlockTtEntry(testBucket()[3]);
  }
}

TEST_F(TranspositionTable, ZeroedEntryIsAMissEvenForKeysWithZeroTopBits) {
  // Such a key has the same check bits as an all-zero entry. A zeroed slot must therefore be
  // recognised as empty by more than the compared bits.
  uint64_t lowKey = 0x0000003full << 32 | BUCKET_LOW;   // key bits 38-63 all zero
  EXPECT_EQ(matchingEntries(lowKey), 0);
  TtWords words;
  // A zeroed entry must not be locked either, or a reader would treat empty memory as a hit.
  bool locked = lockTtEntryIfMatches(testBucket()[0], lowKey, words);
  EXPECT_FALSE(locked);
  if (locked)
    unlockTtEntry(testBucket()[0]);
  // A store therefore takes the ranked victim, not the first empty slot.
  storeAt(lowKey, storeTtLowerNormal, 6, E2E4, 1000);
  EXPECT_EQ(matchingEntries(lowKey), 1);
  EXPECT_TRUE(ttMatches(entryAt(3), lowKey));
}

#ifndef VESK_HANDHELD
TEST_F(TranspositionTable, LockedHitRefreshesOnlyTheAge) {
  uint64_t key = keyOf(7);
  // Stored at age 5, so the refresh has a stale age to replace.
  TtWords old = storedEntry(LOWER_PV, key, 12, E2E4, 1200, 5);
  putEntry(2, old);
  TtWords held;
  ASSERT_TRUE(lockTtEntryIfMatches(testBucket()[2], key, held));
  // held reports the words as they were before locking, without the lock bit.
  EXPECT_TRUE(sameWords(held, old));
  EXPECT_EQ(entryAt(2).word1 & TT_LOCK, TT_LOCK);
  refreshTtAgeAndUnlock(testBucket()[2]);
  EXPECT_EQ(entryAt(2).word0, old.word0);
  // Only the age field changes to the current age. Marks, bounds, move, score and depth stay, and
  // the lock bit clears.
  EXPECT_EQ(entryAt(2).word1, (old.word1 & ~TT_AGE_MASK) | ttAge);
}
#endif

TEST_F(TranspositionTable, CastlingMoveIsStoredOnlyWithoutChess960) {
  uint64_t key = keyOf(9);
  // Under Chess960 rules the castling move is not stored at all, so no entry exists. Otherwise
  // only its squares are kept.
  storeAt(key, storeTtExactNormal, 8, makeMoveWord(4, 6, MOVE_CASTLE_SHORT), 1000);
#ifdef VESK_NO_CHESS960
  EXPECT_EQ(ttEntryMove(entryAt(3).word0), makeMoveWord(4, 6));
#else
  EXPECT_EQ(matchingEntries(key), 0);
#endif
}

TEST_F(TranspositionTable, DeeperSameKeyEntryStaysAndTheVictimTakesTheResult) {
  uint64_t key = keyOf(1);
  // Depth 10 is deeper than the depth 8 stored below, so this same-key entry is not updated in
  // place.
  TtWords deep = storedEntry(EXACT, key, 10, E2E4, 1100);
  struct Case {
    // Current-age priority is 510 minus depth. Depths 20, 5 and 30 give 490, 505 and 480, against
    // 500 for the depth-10 same-key entry.
    int otherDepths[3];   // entries 0, 2, 3 hold other positions of the current age
    int expectedTarget;
  } cases[] = {
      {{20, 5, 30}, 2},    // entry 2 ranks highest (505)
      {{20, 30, 40}, 1},   // the same-key entry itself ranks highest (500) and is overwritten
  };
  for (const Case& c : cases) {
    putEntry(0, storedEntry(LOWER, keyOf(2), c.otherDepths[0], 0, 1000));
    putEntry(1, deep);
    putEntry(2, storedEntry(LOWER, keyOf(3), c.otherDepths[1], 0, 1000));
    putEntry(3, storedEntry(LOWER, keyOf(4), c.otherDepths[2], 0, 1000));
    // Stored value 1050 is score 26 at bias 1024, which the next lines check in the chosen target.
    storeAt(key, storeTtExactNormal, 8, makeMoveWord(1, 18), 1050);
    TtWords target = entryAt(c.expectedTarget);
    EXPECT_EQ(ttEntryDepth(target.word0), 8);
    EXPECT_EQ(ttEntryScore(target.word0), 26);
    if (c.expectedTarget != 1) {
      EXPECT_TRUE(sameWords(entryAt(1), deep));
    }
  }
}

// Entry 1 is the same-key entry, shallower than the new depth 8, so every case expects the result
// there. Entry 3 holds a second same-key entry whose depth decides its fate.
TEST_F(TranspositionTable, ExactStoreRemovesShallowerTwinsBehindItsTarget) {
  uint64_t key = keyOf(1);
  struct Case {
    void (*store)(const SearchBlock&, int, Move, int);
    int twinDepth;
    bool twinRemoved;
  } cases[] = {
      {storeTtExactNormal, 6, true},
      {storeTtExactNormal, 8, true},
      {storeTtExactNormal, 12, false},
      {storeTtLowerPvNormal, 6, false},   // only an exact result removes twins
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.twinDepth);
    // The other-key entries have depth 3, priority 507, so neither of them is the chosen target.
    putEntry(0, storedEntry(LOWER, keyOf(2), 3, 0, 1000));
    putEntry(1, storedEntry(UPPER_UNMARKED, key, 4, E2E4, 900));
    putEntry(2, storedEntry(LOWER, keyOf(3), 3, 0, 1000));
    TtWords twin = storedEntry(LOWER, key, c.twinDepth, E2E4, 1300);
    putEntry(3, twin);
    storeAt(key, c.store, 8, makeMoveWord(1, 18), 1050);
    EXPECT_EQ(ttEntryDepth(entryAt(1).word0), 8);
    EXPECT_EQ(ttEntryMove(entryAt(1).word0), makeMoveWord(1, 18));
    // Twins of depth 6 and 8 (not deeper than 8) are zeroed entirely. A deeper twin at depth 12
    // and any twin under a non-exact store stay untouched.
    if (c.twinRemoved) {
      EXPECT_EQ(entryAt(3).word0, 0u);
      EXPECT_EQ(entryAt(3).word1, 0u);
    } else {
      EXPECT_TRUE(sameWords(entryAt(3), twin));
    }
  }
}

TEST_F(TranspositionTable, KeyedStoresUpdateInPlaceOnlyUnderTheirMarkRule) {
  uint64_t key = keyOf(5);
  struct Case {
    const char* name;
    bool lower;   // storeTtLowerKeyedNormal, else storeTtUpperKeyedNormal
    int mark;
    const StoreKind& entry;   // the store that made the same-key entry
    bool inPlace;
  } cases[] = {
      {"lower mark 1 over marked lower", true, 1, LOWER_MARKED, true},
      {"lower mark 1 over marked upper", true, 1, UPPER_MARKED, false},
      {"lower mark 1 over exact", true, 1, EXACT, false},
      {"lower mark 1 over unmarked lower", true, 1, LOWER, false},
      {"lower mark 0 over anything", true, 0, UPPER_UNMARKED, true},
      {"upper mark 1 over marked upper", false, 1, UPPER_MARKED, true},
      {"upper mark 1 over marked lower", false, 1, LOWER_MARKED, false},
      {"upper mark 1 over unmarked upper", false, 1, UPPER, false},
      {"upper mark 0 over anything", false, 0, EXACT, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearHashTables();
    // Each case begins from a cleared table with one depth-10 entry made by the listed store.
    TtWords old = storedEntry(c.entry, key, 10, E2E4, 1000);
    putEntry(1, old);   // ranks below the empty entries, so a victim lands in entry 3
    if (c.lower)
      storeTtLowerKeyedNormal(*block, key, 12, makeMoveWord(1, 18), 1100, c.mark);
    else
      storeTtUpperKeyedNormal(*block, key, 12, makeMoveWord(1, 18), 1100, c.mark);
    // In-place updates land in entry 1. Otherwise the new key entry goes to entry 3 and the old
    // entry must survive unchanged.
    int target = c.inPlace ? 1 : 3;
    EXPECT_EQ(ttEntryDepth(entryAt(target).word0), 12);
    if (!c.inPlace) {
      EXPECT_TRUE(sameWords(entryAt(1), old));
    }
  }
}

TEST_F(TranspositionTable, ShallowerSameKeyEntryIsUpdatedInPlace) {
  uint64_t key = keyOf(6);
  // Same depth 4 as the store below, and equal depth still counts as not deeper, so the update
  // happens in place.
  putEntry(0, storedEntry(EXACT, key, 4, E2E4, 1000));
  storeAt(key, storeTtLowerNormal, 4, makeMoveWord(1, 18), 1100);
  EXPECT_EQ(ttEntryMove(entryAt(0).word0), makeMoveWord(1, 18));
  // The exact entry becomes a lower bound, and its PV grade is dropped because the plain lower
  // store sets no marks.
  EXPECT_EQ(entryAt(0).word0 & TT_EXACT, TT_LOWER_BOUND);
  EXPECT_EQ(entryAt(0).word1 & TT_PV_GRADE, 0u);
  EXPECT_EQ(matchingEntries(key), 1);
}

TEST_F(TranspositionTable, ReplacementPrioritiesFollowAgeAndDepth) {
  // Table values follow base minus depth: 510 at the current age 0, 512 at age 7 (one old), 768 at
  // age 6 (two old) and 2048 at age 1. For example, 768 - 5 = 763.
  ASSERT_EQ(ttAge, 0u);   // advanced from 7, so entries of age 7 are one generation old
  struct Priority {
    uint32_t age;
    int depth;
    int expected;
  } priorities[] = {
      {0, 0, 510}, {0, 127, 383}, {7, 0, 512}, {7, 120, 392}, {6, 5, 763}, {1, 0, 2048}, {1, 127, 1921},
  };
  for (const Priority& p : priorities)
    EXPECT_EQ(ttReplacePriority[p.age][p.depth], p.expected) << p.age << " " << p.depth;

  struct Bucket {
    uint32_t ages[4];
    int depths[4];
    int victim;
  } buckets[] = {
      {{0, 0, 0, 0}, {7, 7, 7, 7}, 3},        // ties: the later entry
      {{0, 7, 0, 0}, {0, 120, 3, 3}, 0},      // shallow current (510) above deep previous (392)
      {{0, 7, 0, 0}, {10, 5, 10, 10}, 1},     // shallow previous (507) above current (500)
      {{7, 6, 0, 0}, {0, 100, 0, 0}, 1},      // two generations old (668) above one (512)
  };
  for (const Bucket& b : buckets) {
    for (int i = 0; i < 4; i++)
      putEntry(i, storedEntry(LOWER, keyOf(10 + i), b.depths[i], 0, 1000, b.ages[i]));
    // keyOf(99) matches none of the four entries, so the store at depth 30 goes to the entry with
    // the highest priority.
    storeAt(keyOf(99), storeTtLowerNormal, 30, 0, 1000);
    for (int i = 0; i < 4; i++)
      EXPECT_EQ(ttMatches(entryAt(i), keyOf(99)), i == b.victim) << "entry " << i;
  }
}

TEST_F(TranspositionTable, ScoresOutsideTheWindowBecomeBoundsAtItsEdges) {
  // The default window is [-500, 500]. With the bias of 1024 the stored range is 1024 - 500 = 524
  // to 1024 + 500 = 1524.
  ASSERT_EQ(ttWindowLow, -500);
  ASSERT_EQ(ttStoreMin, 524);
  ASSERT_EQ(ttStoreMax, 1524);
  struct Case {
    int score;
    uint32_t bounds;
    int storedScore;
  } cases[] = {
      {620, TT_LOWER_BOUND, 500},
      {-700, TT_UPPER_BOUND, -500},
      {500, TT_EXACT, 500},
      {-500, TT_EXACT, -500},
      {37, TT_EXACT, 37},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.score);
    clearHashTables();
    block->hashKey = keyOf(3);
    // storeTtExactResult takes an unbiased score, unlike the normal stores, which take stored
    // values.
    storeTtExactResult(*block, 6, E2E4, c.score);
    TtWords entry = entryAt(3);
    EXPECT_EQ(entry.word0 & TT_EXACT, c.bounds);
    EXPECT_EQ(ttEntryScore(entry.word0), c.storedScore);
    // The PV grade of an exact result stays even when the score is turned into a bound at the
    // window edge.
    EXPECT_EQ(entry.word1 & TT_PV_GRADE, TT_PV_GRADE);
  }
  // An upper bound above the window or a lower bound below it would tell nothing within the
  // window, so these scores are not stored.
  EXPECT_EQ(ttStoredUpperBound(620), TT_NO_STORE);   // a fail low above the window
  EXPECT_EQ(ttStoredLowerBound(-620), TT_NO_STORE);  // a fail high below it
  EXPECT_EQ(ttStoredLowerBound(620), 1524);
  EXPECT_EQ(ttStoredUpperBound(-620), 524);
  EXPECT_EQ(ttStoredLowerBound(-500), 524);
  EXPECT_EQ(ttStoredUpperBound(500), 1524);
  // Inside the window the bias is simply added: -40 + 1024 = 984.
  EXPECT_EQ(ttStoredLowerBound(-40), 984);
}

TEST_F(TranspositionTable, WindowFollowsTheRootScores) {
  struct Case {
    const char* name;
    int startCentre;
    int32_t history[8];
    int hardTimeLimit;
    int expectedLow;
    bool cleared;
  } cases[] = {
      {"average -10 restores the middle", 250, {40, 35, 20, 0, -10, -30, -60, -80}, 0, -500, false},
      {"steady 300s move it up", 0, {300, 310, 320, 330, 340, 350, 360, 370}, 0, -250, false},
      {"drifting scores leave it", 0, {300, 340, 320, 330, 340, 350, 360, 370}, 0, -500, false},
      {"drift within 30 per search", 0, {300, 330, 360, 390, 420, 450, 480, 510}, 0, -250, false},
      {"average 250 exactly", 0, {250, 250, 250, 250, 250, 250, 250, 250}, 0, -250, false},
      {"average 249", 250, {249, 249, 249, 249, 249, 249, 249, 249}, 0, -500, false},
      {"average -250", 0, {-250, -250, -250, -250, -250, -250, -250, -250}, 0, -750, false},
      {"average -500", 0, {-500, -500, -500, -500, -500, -500, -500, -500}, 0, -1000, false},
      {"edge 500 after 430 clears", 0, {500, 430, 400, 380, 360, 340, 320, 300}, 1000, 0, true},
      {"edge 500 after 430, no limit", 0, {500, 430, 0, 0, 0, 0, 0, 0}, 0, 0, true},
      {"edge 500 in a quick move", 0, {500, 430, 0, 0, 0, 0, 0, 0}, 500, 0, false},
      {"edge 500 at a limit of 1", 0, {500, 430, 0, 0, 0, 0, 0, 0}, 1, 0, false},
      {"edge -500 after -430", 0, {-500, -430, 0, 0, 0, 0, 0, 0}, 501, -1000, true},
      {"a sum of 30000 changes nothing", 0, {3750, 3750, 3750, 3750, 3750, 3750, 3750, 3750}, 0, -500,
       false},
  };
  // Each case starts from a cleared table and a window set by a steady history at startCentre.
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearHashTables();
    setWindowCentre(c.startCentre);
    // Set to 5 so that a clear shows as the reset value 700 that clearHashTables gives history
    // table 0.
    historyTable[0][10][2].store(5, std::memory_order_relaxed);
    // The entry sits at ttStoreMax, the top edge of the starting window. Whether it survives shows
    // whether the move of the window cleared the table.
    storeAt(keyOf(8), storeTtLowerNormal, 4, 0, ttStoreMax);
    updateTtWindow(c.history, c.hardTimeLimit);
    EXPECT_EQ(ttWindowLow, c.expectedLow);
    // The width stays 1000, and the store range is the window plus the bias of 1024. For example,
    // low -250 gives [774, 1774].
    EXPECT_EQ(ttWindowHigh, c.expectedLow + 1000);
    EXPECT_EQ(ttStoreMin, 1024 + c.expectedLow);
    EXPECT_EQ(ttStoreMax, 2024 + c.expectedLow);
    EXPECT_EQ(matchingEntries(keyOf(8)), c.cleared ? 0 : 1);
    EXPECT_EQ(historyTable[0][10][2].load(), c.cleared ? 700u : 5u);
  }
}

// The starting centre of 500 must be undone by the new-game reset.
TEST_F(TranspositionTable, FirstSearchOfAGameResetsHistoryAndBias) {
  setWindowCentre(500);
  int32_t history[TT_SCORE_HISTORY] = {30000, 12, 13, 14, 15, 16, 17, 18};
  updateTtWindow(history, 0);
  // updateTtWindow writes the reset back into the caller's array, zeroing all eight scores
  // including the marker.
  for (int32_t score : history)
    EXPECT_EQ(score, 0);
  EXPECT_EQ(ttScoreBias, 1024);
  EXPECT_EQ(ttWindowLow, -500);
  EXPECT_EQ(ttStoreMin, 524);
  EXPECT_EQ(ttStoreMax, 1524);
}

TEST_F(TranspositionTable, ClearEmptiesTheTableAndResetsHistory) {
  storeAt(keyOf(4), storeTtExactNormal, 10, E2E4, 1000);
  // History is sampled every 21st square and every 7th word, so the resets checked below cover
  // both tables across their range.
  historyTable[0][63][21].store(9000, std::memory_order_relaxed);
  historyTable[1][0][0].store(1, std::memory_order_relaxed);
  clearHashTables();
  EXPECT_EQ(matchingEntries(keyOf(4)), 0);
  for (int i = 0; i < TT_BUCKET_SIZE; i++)
    EXPECT_EQ(testBucket()[i].words, 0u);
  for (int table = 0; table < HISTORY_TABLES; table++)
    for (int to = 0; to < HISTORY_SQUARES; to += 21)
      for (int word = 0; word < HISTORY_WORDS; word += 7)
        EXPECT_EQ(historyTable[table][to][word].load(), table == 0 ? 700u : 100u);
  EXPECT_EQ(historyTable[0][63][21].load(), 700u);
}

TEST_F(TranspositionTable, SideChangeClearsUnlessFirstSearchOrPreserved) {
  struct Step {
    int rootSide;
    bool preserve;
    bool cleared;
  } steps[] = {
      {BLACK, false, false},   // first search after a new game
      {BLACK, false, false},
      {WHITE, false, true},
      {BLACK, true, false},
      {BLACK, false, false},   // the preserved change was still remembered
      {WHITE, false, true},
  };
  // -1 stands for no search since a new game. The first search must then record the side without
  // clearing.
  lastRootSide = -1;
  for (const Step& s : steps) {
    storeAt(keyOf(4), storeTtLowerNormal, 10, E2E4, 1000);
    rootBlock.sideToMove = s.rootSide;
    if (s.preserve)
      engineFlags |= FLAG_PRESERVE_HASH;
    else
      engineFlags &= ~FLAG_PRESERVE_HASH;
    clearHashIfSideChanged();
    EXPECT_EQ(matchingEntries(keyOf(4)), s.cleared ? 0 : 1);
    // The side is recorded after every step, even when a preserved change skips the clear.
    EXPECT_EQ(lastRootSide, s.rootSide);
  }
  // rootBlock is global, so white to move is put back for the tests that follow.
  rootBlock.sideToMove = WHITE;
}

TEST_F(TranspositionTable, RefusedResizeKeepsTheOldTable) {
  storeAt(keyOf(4), storeTtExactNormal, 10, E2E4, 1000);
  TtEntry* oldTable = transTable;

  setTransTableAllocator(refuseMemory, releaseTableMemory);
  // The resize to twice the slots is refused, and the call reports 0.
  EXPECT_EQ(resizeHashTable((1u << 21) - 4), 0);
  // The real allocator is restored before the checks, so the resize below and later tests allocate
  // normally.
  setTransTableAllocator(allocateTableMemory, releaseTableMemory);
  EXPECT_EQ(transTable, oldTable);
  EXPECT_EQ(transMask, SMALLEST_MASK);
  EXPECT_EQ(matchingEntries(keyOf(4)), 1);

  // Accepted, even at the same size: a new, empty table.
  EXPECT_EQ(resizeHashTable(SMALLEST_MASK), 1);
  EXPECT_EQ(transMask, SMALLEST_MASK);
  EXPECT_EQ(matchingEntries(keyOf(4)), 0);
}

// A setting may change transMask while a table exists (a configuration
// file, the defaults): a clear keeps to the table there is, and the next
// allocation gives that table back and makes one of the new size.
TEST_F(TranspositionTable, TableFollowsTheMaskOnlyThroughAnAllocation) {
  // Freed first, so the next allocation goes through markedMemory and records its size.
  freeHashTables();
  setTransTableAllocator(markedMemory, std::free);
  ASSERT_EQ(allocHashTables(), 1);
  // The allocation covers the mask plus one bucket of slots, times the entry size.
  const size_t smallBytes = size_t(SMALLEST_MASK + TT_BUCKET_SIZE) * sizeof(TtEntry);
  EXPECT_EQ(lastTableBytes, smallBytes);

  // (2 × mask + TT_BUCKET_SIZE) + TT_BUCKET_SIZE is twice the old slot count, so the new table
  // needs exactly 2 × smallBytes.
  transMask = 2 * SMALLEST_MASK + TT_BUCKET_SIZE;   // twice the slots
  // The clear must cover the allocated size, not the changed mask, or it would reach the marked
  // half.
  clearHashTables();
  EXPECT_TRUE(markBeyondIntact(transTable, smallBytes)) << "the clear wrote beyond the table";

  ASSERT_EQ(allocHashTables(), 1);
  ASSERT_EQ(lastTableBytes, 2 * smallBytes) << "the table was kept at its old size";
  clearHashTables();
  EXPECT_TRUE(markBeyondIntact(transTable, 2 * smallBytes));

  // The marked table is freed while std::free is still the release function, since aligned_alloc
  // memory must go back that way.
  freeHashTables();
  setTransTableAllocator(allocateTableMemory, releaseTableMemory);
  transMask = SMALLEST_MASK;
}

TEST_F(TranspositionTable, RefusedAllocationIsReported) {
  freeHashTables();
  setTransTableAllocator(refuseMemory, releaseTableMemory);
  // The refusal is reported as 0 and leaves no table behind.
  EXPECT_EQ(allocHashTables(), 0);
  EXPECT_EQ(transTable, nullptr);
  setTransTableAllocator(allocateTableMemory, releaseTableMemory);
  // A table is made again so TearDown and later tests find one.
  ASSERT_EQ(allocHashTables(), 1);
}

// Writers store entries whose fields are all derived from (position, depth)
// into one bucket while readers check every entry they see: a store that
// mixed fields of two stores would break the derivation.
TEST_F(TranspositionTable, ConcurrentStoresNeverMixTwoEntries) {
  constexpr int WRITERS = 4;
  constexpr int READERS = 2;
  constexpr int STORES = 20000;
  constexpr uint32_t POSITIONS = 12;
  // The move is derived from the position and the depth. The depth is below 64, so depth & 63
  // keeps it whole.
  auto moveOf = [](uint32_t position, int depth) { return makeMoveWord(int(position), depth & 63); };
  // 524 + (position × 37 + depth × 11) % 1001 stays within [524, 1524], the default store range,
  // so every score is kept as given. For example, position 2 at depth 3 gives 524 + 107 = 631.
  auto storedOf = [](uint32_t position, int depth) { return 524 + int(position * 37 + depth * 11) % 1001; };

  std::atomic<int> writersLeft{WRITERS};
  std::atomic<int> badEntries{0};
  std::vector<std::thread> threads;
  for (int w = 0; w < WRITERS; w++) {
    threads.emplace_back([&, w] {
      auto own = std::make_unique<SearchBlock>();
      std::mt19937 random(w + 1);
      for (int n = 0; n < STORES; n++) {
        // Positions run from 1 to 12, all with nonzero check bits, and all share the test bucket.
        uint32_t position = 1 + random() % POSITIONS;
        int depth = int(random() % 64);
        uint64_t key = keyOf(position);
        own->hashKey = key;
        Move move = moveOf(position, depth);
        int stored = storedOf(position, depth);
        switch (random() % 6) {
          case 0: storeTtExactNormal(*own, depth, move, stored); break;
          case 1: storeTtLowerNormal(*own, depth, move, stored); break;
          case 2: storeTtUpperNormal(*own, depth, move, stored); break;
          case 3: storeTtLowerPvNormal(*own, depth, move, stored); break;
          case 4: storeTtLowerKeyedNormal(*own, key, depth, move, stored, int(random() % 2)); break;
          default: storeTtUpperKeyedNormal(*own, key, depth, move, stored, int(random() % 2)); break;
        }
      }
      // The count lets readers stop once every writer has finished.
      writersLeft.fetch_sub(1);
    });
  }
  // Finds the position by matching against keys 1 to 12, then recomputes the move and stored value
  // from it and the entry's depth. Fields from two different stores would break the equalities.
  auto consistent = [&](TtWords words) {
    uint32_t position = 1;
    while (position <= POSITIONS && !ttMatches(words, keyOf(position)))
      position++;
    int depth = ttEntryDepth(words.word0);
    return position <= POSITIONS && ttEntryMove(words.word0) == moveOf(position, depth) &&
           ttEntryScore(words.word0) + ttScoreBias == storedOf(position, depth) && (words.word0 & TT_EXACT) != 0;
  };
  for (int r = 0; r < READERS; r++) {
    threads.emplace_back([&, r] {
      std::mt19937 random(100 + r);
      while (writersLeft.load() > 0) {
        for (int i = 0; i < TT_BUCKET_SIZE; i++) {
          TtWords words = readTtEntry(testBucket()[i]);
          if (words.word0 == 0)
            continue;
          if (!consistent(words))
            badEntries.fetch_add(1);
          TtWords held;
          // The lock attempt uses a random position, so it fails on most entries. When it
          // succeeds, held must be consistent, and the lock is given back by one of the two
          // release paths.
          if (lockTtEntryIfMatches(testBucket()[i], keyOf(1 + random() % POSITIONS), held)) {
            if (!consistent(held))
              badEntries.fetch_add(1);
            if (random() % 2)
              refreshTtAgeAndUnlock(testBucket()[i]);
            else
              unlockTtEntry(testBucket()[i]);
          }
        }
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(badEntries.load(), 0);
  for (int i = 0; i < TT_BUCKET_SIZE; i++) {
    TtWords words = entryAt(i);
    // Readers released every lock they took, and writers leave none set.
    EXPECT_EQ(words.word1 & TT_LOCK, 0u);   // every lock was given back
    if (words.word0) {
      EXPECT_TRUE(consistent(words));
    }
  }
}

}  // namespace
