// Transposition table of the normal search: memory, locks, stores, ages and
// the score window.
#include "search/tt.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstdlib>
#include <cstring>

#include "eval/pawns.h"
#include "platform/table_memory.h"
#include "platform/thread.h"
#include "search/history.h"

namespace {

constexpr uint64_t LOCK_BIT = uint64_t(TT_LOCK) << 32;
constexpr uint64_t AGE_BITS = uint64_t(TT_AGE_MASK) << 32;

// Replacement priorities: the current generation ranks 510 - depth, one d
// generations older (d + 1) x 256 - depth, so a shallow current entry can
// still outrank a deep one of the previous search.
constexpr int CURRENT_GENERATION_BASE = 510;
constexpr int GENERATION_STEP = 256;

// The window edges by the target score: [-1000, 0] .. [0, 1000] in steps of 250.
constexpr int WINDOW_TARGET_EDGE = 500;
constexpr int WINDOW_HALF_EDGE = 250;
constexpr int WINDOW_DRIFT_PER_SEARCH = 30;   // |s0 - si| allowed per search of distance
constexpr int FIRST_SEARCH_MARK = 30000;      // scoreHistory[0] after a new game
constexpr int QUICK_MOVE_LIMIT = 500;         // hard limits of 1 up to this many centiseconds skip that clear

// Bytes of a table of mask + 4 slots, 0 when that does not fit the address space.
size_t tableBytes(uint32_t mask) {
  uint64_t bytes = (uint64_t(mask) + TT_BUCKET_SIZE) * sizeof(TtEntry);
  return bytes <= SIZE_MAX ? size_t(bytes) : 0;
}

std::atomic_ref<uint64_t> slotOf(TtEntry& entry) { return std::atomic_ref<uint64_t>(entry.words); }

TtWords split(uint64_t words) { return {uint32_t(words), uint32_t(words >> 32)}; }

// Spins on a bit-test-and-set of the lock bit until this thread set it;
// returns the entry as it was when taken (lock bit clear). While another
// thread holds it, only reads, to keep the cache line shared.
uint64_t lockEntry(TtEntry& entry) {
#ifdef VESK_HANDHELD
  return slotOf(entry).load(std::memory_order_relaxed);   // one search thread: no locks
#else
  std::atomic_ref<uint64_t> slot = slotOf(entry);
  for (;;) {
    uint64_t old = slot.fetch_or(LOCK_BIT, std::memory_order_acquire);
    if (!(old & LOCK_BIT))
      return old;
    while (slot.load(std::memory_order_relaxed) & LOCK_BIT) cpuRelax();
  }
#endif
}

// Writes a whole locked entry; word 1 has the lock bit clear, so this also releases it.
void writeEntry(TtEntry& entry, uint32_t word0, uint32_t word1) {
  slotOf(entry).store(uint64_t(word1 & ~TT_LOCK) << 32 | word0, std::memory_order_release);
}

// What decides whether a store may update a same-key entry in place.
struct SameKeyRule {
  uint32_t requiredMarks;    // word 1 bits the entry must have
  uint32_t forbiddenBounds;  // word 0 bits it must not have
};

bool sameKeyRuleHolds(TtWords entry, int depth, SameKeyRule rule) {
  return ttEntryDepth(entry.word0) <= depth && (entry.word1 & rule.requiredMarks) == rule.requiredMarks &&
         !(entry.word0 & rule.forbiddenBounds);
}

// The store steps shared by all six stores.
void storeEntry(uint64_t key, int depth, Move move, int storedScore, uint32_t bounds, uint32_t marks,
                SameKeyRule rule, bool removesShallowerTwins) {
  assert(storedScore >= ttStoreMin && storedScore <= ttStoreMax);
  // Extensions can carry a deep analysis past the depth field: keep the
  // deepest depth it holds rather than spill into the move bits.
  depth = std::clamp(depth, 0, TT_DEPTHS - 1);
#ifndef VESK_NO_CHESS960
  // The compact move cannot say which rook castles in Chess960.
  if (move & MOVE_CASTLE)
    return;
#endif
  uint32_t word0 = uint32_t(depth) | (move & TT_MOVE_MASK) << TT_MOVE_SHIFT |
                   uint32_t(storedScore) << TT_SCORE_SHIFT | bounds;
  uint32_t word1 = (uint32_t(key >> 32) & TT_CHECK_MASK) | ttAge | marks;

  TtEntry* bucket = ttBucket(key);
  int target = -1;
  int victim = 0;
  int32_t victimPriority = INT32_MIN;
  for (int i = 0; i < TT_BUCKET_SIZE; i++) {
    TtWords seen = readTtEntry(bucket[i]);
    if (ttMatches(seen, key)) {
      TtWords held = split(lockEntry(bucket[i]));
      if (ttMatches(held, key) && sameKeyRuleHolds(held, depth, rule)) {
        target = i;   // keep the lock
        break;
      }
      unlockTtEntry(bucket[i]);
    }
    // Priorities are read without a lock: a stale one only picks a worse victim.
    int32_t priority = ttReplacePriority[seen.word1 & TT_AGE_MASK][seen.word0 & TT_DEPTH_MASK];
    if (priority >= victimPriority) {
      victimPriority = priority;
      victim = i;
    }
  }
  if (target < 0)
    lockEntry(bucket[victim]);
  writeEntry(bucket[target < 0 ? victim : target], word0, word1);

  if (!removesShallowerTwins || target < 0)
    return;
  // An exact result makes shallower results of the same key useless.
  for (int i = target + 1; i < TT_BUCKET_SIZE; i++) {
    TtWords twin;
    if (!lockTtEntryIfMatches(bucket[i], key, twin))
      continue;
    if (ttEntryDepth(twin.word0) <= depth)
      writeEntry(bucket[i], 0, 0);
    else
      unlockTtEntry(bucket[i]);
  }
}

constexpr SameKeyRule ANY_ENTRY = {0, 0};

SameKeyRule keyedRule(int mark, uint32_t forbiddenBounds) {
  return mark ? SameKeyRule{TT_NODE_MARK, forbiddenBounds} : ANY_ENTRY;
}

void setWindow(int low) {
  ttWindowLow = low;
  ttWindowHigh = low + TT_WINDOW_WIDTH;
  ttStoreMin = ttScoreBias + ttWindowLow;
  ttStoreMax = ttScoreBias + ttWindowHigh;
}

}  // namespace

// Lives from initApp to freeAll; replaced by a Hash change. Main thread only.
TtEntry* transTable = nullptr;
static TableAllocator allocateTable = allocateTableMemory;
static TableReleaser releaseTable = releaseTableMemory;
// The mask transTable was made for: a setting may change transMask while the
// table exists, and no clear may then write beyond the memory there is.
static uint32_t tableMask = 0;

static void freeTransTable() {
  if (transTable)
    releaseTable(transTable);
  transTable = nullptr;
  tableMask = 0;
}

// Set up by the main thread while no search runs; read by every search thread.
uint32_t ttAge = 0;
int32_t ttReplacePriority[TT_AGES][TT_DEPTHS];
int32_t ttScoreBias = TT_SCORE_BIAS;
int32_t ttWindowLow = -WINDOW_TARGET_EDGE;
int32_t ttWindowHigh = WINDOW_TARGET_EDGE;
int32_t ttStoreMin = TT_SCORE_BIAS - WINDOW_TARGET_EDGE;
int32_t ttStoreMax = TT_SCORE_BIAS + WINDOW_TARGET_EDGE;
int32_t lastRootSide = -1;

int allocHashTables() {
  // A table made for another size would leave the buckets of transMask
  // beyond its end: it is given back and made again.
  if (transTable && tableMask != transMask)
    freeTransTable();
  if (!transTable) {
    size_t bytes = tableBytes(transMask);
    transTable = bytes ? static_cast<TtEntry*>(allocateTable(bytes)) : nullptr;
    tableMask = transMask;
  }
  int pawnTablesExist = allocPawnHashTables();
  return transTable != nullptr && pawnTablesExist;
}

void freeHashTables() {
  freeTransTable();
  freePawnHashTables();
}

void clearHashTables() {
  // Runs only while no search does, so plain writes cannot race a reader.
  // The table's own size: transMask may already name the next one.
  if (transTable)
    std::memset(static_cast<void*>(transTable), 0, tableBytes(tableMask));
  clearPawnHashTables();
  resetHistoryTable();
}

// An empty table of mask + 4 slots, or null when the memory is refused.
static TtEntry* newEmptyTable(uint32_t mask) {
  assert((mask & (TT_BUCKET_SIZE - 1)) == 0 && std::has_single_bit(mask + TT_BUCKET_SIZE));
  size_t bytes = tableBytes(mask);
  auto* table = bytes ? static_cast<TtEntry*>(allocateTable(bytes)) : nullptr;
  if (table)
    std::memset(static_cast<void*>(table), 0, bytes);
  return table;
}

int resizeHashTable(uint32_t newMask) {
  TtEntry* table = newEmptyTable(newMask);
  if (!table)
    return 0;   // the engine keeps searching with the table it has
  freeTransTable();
  transTable = table;
  transMask = tableMask = newMask;
  return 1;
}

int remakeHashTable(uint32_t newMask) {
  freeTransTable();
  transTable = newEmptyTable(newMask);
  if (!transTable)
    return 0;
  transMask = tableMask = newMask;
  return 1;
}

void setTransTableAllocator(TableAllocator allocate, TableReleaser release) {
  allocateTable = allocate;
  releaseTable = release;
}

void clearHashIfSideChanged() {
  int side = rootBlock.sideToMove;
  if (side == lastRootSide)
    return;
  if (lastRootSide >= 0 && !(engineFlags & FLAG_PRESERVE_HASH))
    clearHashTables();
  lastRootSide = side;
}

void advanceTtAge() {
  ttAge = (ttAge + 1) % TT_AGES;
  for (uint32_t age = 0; age < TT_AGES; age++) {
    int generations = int((ttAge - age) % TT_AGES);
    int base = generations == 0 ? CURRENT_GENERATION_BASE : (generations + 1) * GENERATION_STEP;
    for (int depth = 0; depth < TT_DEPTHS; depth++)
      ttReplacePriority[age][depth] = base - depth;
  }
}

void updateTtWindow(int32_t scoreHistory[TT_SCORE_HISTORY], int hardTimeLimit) {
  if (scoreHistory[0] == FIRST_SEARCH_MARK) {
    for (int i = 0; i < TT_SCORE_HISTORY; i++)
      scoreHistory[i] = 0;
    ttScoreBias = TT_SCORE_BIAS;
    setWindow(-WINDOW_TARGET_EDGE);
    return;
  }
  int newest = scoreHistory[0];
  int target;
  if (std::abs(newest) == WINDOW_TARGET_EDGE && std::abs(scoreHistory[1]) != WINDOW_TARGET_EDGE) {
    // The score just reached the edge of the window: entries stored under the
    // old one mostly hold bounds at that edge, so start afresh unless the
    // move must be quick.
    target = newest;
    if (hardTimeLimit < 1 || hardTimeLimit > QUICK_MOVE_LIMIT)
      clearHashTables();
  } else {
    int sum = newest;
    for (int i = 1; i < TT_SCORE_HISTORY; i++) {
      if (std::abs(newest - scoreHistory[i]) > WINDOW_DRIFT_PER_SEARCH * i)
        return;   // scores that drift apart leave the window where it is
      sum += scoreHistory[i];
    }
    if (sum == FIRST_SEARCH_MARK)
      return;
    target = sum / TT_SCORE_HISTORY;
  }
  if (target >= WINDOW_TARGET_EDGE)
    setWindow(0);
  else if (target >= WINDOW_HALF_EDGE)
    setWindow(-WINDOW_HALF_EDGE);
  else if (target > -WINDOW_HALF_EDGE)
    setWindow(-WINDOW_TARGET_EDGE);
  else if (target > -WINDOW_TARGET_EDGE)
    setWindow(-WINDOW_TARGET_EDGE - WINDOW_HALF_EDGE);
  else
    setWindow(-TT_WINDOW_WIDTH);
}

void storeTtExactNormal(const SearchBlock& block, int depth, Move move, int storedScore) {
  storeEntry(block.hashKey, depth, move, storedScore, TT_EXACT, TT_PV_GRADE, ANY_ENTRY, true);
}

void storeTtLowerNormal(const SearchBlock& block, int depth, Move move, int storedScore) {
  storeEntry(block.hashKey, depth, move, storedScore, TT_LOWER_BOUND, 0, ANY_ENTRY, false);
}

void storeTtUpperNormal(const SearchBlock& block, int depth, Move move, int storedScore) {
  storeEntry(block.hashKey, depth, move, storedScore, TT_UPPER_BOUND, TT_PV_GRADE, ANY_ENTRY, false);
}

void storeTtLowerPvNormal(const SearchBlock& block, int depth, Move move, int storedScore) {
  storeEntry(block.hashKey, depth, move, storedScore, TT_LOWER_BOUND, TT_PV_GRADE, ANY_ENTRY, false);
}

void storeTtLowerKeyedNormal(const SearchBlock& block, uint64_t key, int depth, Move move,
                             int storedScore, int mark) {
  storeEntry(key, depth, move, storedScore, TT_LOWER_BOUND, mark ? TT_NODE_MARK : 0,
             keyedRule(mark, TT_UPPER_BOUND), false);
}

void storeTtUpperKeyedNormal(const SearchBlock& block, uint64_t key, int depth, Move move,
                             int storedScore, int mark) {
  storeEntry(key, depth, move, storedScore, TT_UPPER_BOUND, mark ? TT_NODE_MARK : 0,
             keyedRule(mark, TT_LOWER_BOUND), false);
}

void storeTtExactResult(const SearchBlock& block, int depth, Move move, int score) {
  if (score > ttWindowHigh)
    storeTtLowerPvNormal(block, depth, move, ttStoreMax);
  else if (score < ttWindowLow)
    storeTtUpperNormal(block, depth, move, ttStoreMin);
  else
    storeTtExactNormal(block, depth, move, ttScoreBias + score);
}

int ttStoredLowerBound(int score) {
  if (score < ttWindowLow)
    return TT_NO_STORE;
  return score > ttWindowHigh ? ttStoreMax : ttScoreBias + score;
}

int ttStoredUpperBound(int score) {
  if (score > ttWindowHigh)
    return TT_NO_STORE;
  return score < ttWindowLow ? ttStoreMin : ttScoreBias + score;
}

TtWords readTtEntry(const TtEntry& entry) {
  // atomic_ref needs a mutable object; the load does not write.
  return split(slotOf(const_cast<TtEntry&>(entry)).load(std::memory_order_acquire));
}

void writeTtEntry(TtEntry& entry, TtWords words) { writeEntry(entry, words.word0, words.word1); }

bool lockTtEntryIfMatches(TtEntry& entry, uint64_t key, TtWords& words) {
  if (!ttMatches(readTtEntry(entry), key))
    return false;
  TtWords held = split(lockEntry(entry));
  if (!ttMatches(held, key)) {
    unlockTtEntry(entry);
    return false;
  }
  words = held;
  return true;
}

void unlockTtEntry(TtEntry& entry) {
#ifndef VESK_HANDHELD
  slotOf(entry).fetch_and(~LOCK_BIT, std::memory_order_release);
#endif
}

void refreshTtAgeAndUnlock(TtEntry& entry) {
  // The lock keeps every other writer out, so load and store cannot lose a write.
  std::atomic_ref<uint64_t> slot = slotOf(entry);
  uint64_t words = slot.load(std::memory_order_relaxed);
  slot.store((words & ~(AGE_BITS | LOCK_BIT)) | uint64_t(ttAge) << 32, std::memory_order_release);
}
