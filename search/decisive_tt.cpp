// Transposition table of the decisive search: layout over the normal table,
// ages, the lock bit, probes and the four stores.
#include "search/decisive_tt.h"

#include <algorithm>
#include <atomic>
#include <cassert>

#include "frontend/settings.h"
#include "search/tt.h"

namespace {

constexpr uint64_t LOCK_BIT = uint64_t(DECISIVE_TT_LOCK) << 56;
constexpr int32_t GENERATION_WEIGHT = 256;   // more than any depth, so every older entry goes first
constexpr uint8_t DEPTH_BITS = 0x7f;

std::atomic_ref<uint64_t> wordOf(DecisiveTtEntry& entry, int i) { return std::atomic_ref<uint64_t>(entry.words[i]); }

DecisiveTtFields unpack(uint64_t word0, uint64_t word1) {
  DecisiveTtFields f;
  f.check = uint32_t(word0);
  f.moveLow = uint16_t(word0 >> 32);
  f.lowerScore = int16_t(uint16_t(word0 >> 48));
  f.upperScore = int16_t(uint16_t(word1));
  f.deepest = uint8_t(word1 >> 16);
  f.age = uint8_t(word1 >> 24);
  f.moveDepth = uint8_t(word1 >> 32);
  f.lowerDepth = uint8_t(word1 >> 40);
  f.upperDepth = uint8_t(word1 >> 48);
  f.moveFlags = uint8_t(word1 >> 56);
  return f;
}

uint64_t packWord0(const DecisiveTtFields& f) {
  return uint64_t(f.check) | uint64_t(f.moveLow) << 32 | uint64_t(uint16_t(f.lowerScore)) << 48;
}

uint64_t packWord1(const DecisiveTtFields& f) {
  return uint64_t(uint16_t(f.upperScore)) | uint64_t(f.deepest) << 16 | uint64_t(f.age) << 24 |
         uint64_t(f.moveDepth) << 32 | uint64_t(f.lowerDepth) << 40 | uint64_t(f.upperDepth) << 48 |
         uint64_t(f.moveFlags) << 56;
}

// Spins on a bit-test-and-set of the lock bit until this thread set it and
// returns the entry as it was then (lock bit clear). While another thread
// holds it, only reads, to keep the cache line shared.
DecisiveTtFields lockEntry(DecisiveTtEntry& entry) {
  std::atomic_ref<uint64_t> word1 = wordOf(entry, 1);
#ifdef VESK_HANDHELD
  const uint64_t held = word1.load(std::memory_order_relaxed);   // one search thread: no locks
#else
  uint64_t held;
  for (;;) {
    held = word1.fetch_or(LOCK_BIT, std::memory_order_acquire);
    if (!(held & LOCK_BIT)) break;
    while (word1.load(std::memory_order_relaxed) & LOCK_BIT) {
    }
  }
#endif
  return unpack(wordOf(entry, 0).load(std::memory_order_relaxed), held);
}

void unlockEntry(DecisiveTtEntry& entry) {
#ifndef VESK_HANDHELD
  wordOf(entry, 1).fetch_and(~LOCK_BIT, std::memory_order_release);
#endif
}

// Writes a locked entry: word 0 first, then word 1 with the lock bit clear,
// whose release store hands the entry back.
void writeEntry(DecisiveTtEntry& entry, DecisiveTtFields f) {
  f.moveFlags &= DECISIVE_TT_MOVE_FLAGS;
  wordOf(entry, 0).store(packWord0(f), std::memory_order_relaxed);
  wordOf(entry, 1).store(packWord1(f), std::memory_order_release);
}

DecisiveTtEntry* bucketOf(uint64_t key) { return decisiveTable + (uint32_t(key) & decisiveMask); }

uint32_t checkOf(uint64_t key) { return uint32_t(key >> 32); }

// What a store writes, and which of its bounds may carry the mate mark.
struct StoreKind {
  bool move, lower, upper;
};
constexpr StoreKind EXACT = {true, true, true};
constexpr StoreKind UPPER = {false, false, true};
constexpr StoreKind LOWER = {false, true, false};
constexpr StoreKind LOWER_MOVE = {true, true, false};

// The same position stored again: each part moves to the new result when the
// new depth byte is at least its own, so a bound is never cleared and a mate
// bound outlives every unmarked store.
void update(DecisiveTtFields& f, StoreKind kind, uint8_t depth, Move move, int score) {
  f.age = uint8_t(decisiveAge);
  f.deepest = std::max(f.deepest, depth);
  if (kind.move && depth >= f.moveDepth) {
    f.moveLow = uint16_t(move);
    f.moveDepth = depth;
    f.moveFlags = uint8_t(move >> 16);
  }
  if (kind.lower && depth >= f.lowerDepth) {
    f.lowerScore = int16_t(score);
    f.lowerDepth = depth;
  }
  if (kind.upper && depth >= f.upperDepth) {
    f.upperScore = int16_t(score);
    f.upperDepth = depth;
  }
}

// A new position over the victim: what the store does not give is cleared,
// except the score of the absent bound, whose depth 0 makes it unused.
void overwrite(DecisiveTtFields& f, uint32_t check, StoreKind kind, uint8_t depth, Move move, int score) {
  f.check = check;
  f.age = uint8_t(decisiveAge);
  f.deepest = depth;
  f.moveLow = kind.move ? uint16_t(move) : 0;
  f.moveFlags = kind.move ? uint8_t(move >> 16) : 0;
  f.moveDepth = kind.move ? depth : 0;
  f.lowerDepth = kind.lower ? depth : 0;
  f.upperDepth = kind.upper ? depth : 0;
  if (kind.lower) f.lowerScore = int16_t(score);
  if (kind.upper) f.upperScore = int16_t(score);
}

void store(const SearchBlock& block, StoreKind kind, int depth, Move move, int score) {
  assert(score >= INT16_MIN && score <= INT16_MAX);
  const bool mate = !(kind.lower && kind.upper) && (kind.lower ? score > MATE_BOUND : score < -MATE_BOUND);
  // A deeper result keeps the deepest depth the byte holds; it must never
  // reach the mate mark.
  const uint8_t depthByte = uint8_t(std::clamp(depth, 0, DECISIVE_TT_MAX_DEPTH)) | (mate ? DECISIVE_TT_MATE : 0);
  const uint64_t key = block.hashKey;
  const uint32_t check = checkOf(key);
  DecisiveTtEntry* bucket = bucketOf(key);

  int victim = 0;
  int32_t victimWeight = INT32_MIN;
  for (int i = 0; i < DECISIVE_TT_BUCKET_SIZE; i++) {
    DecisiveTtFields seen = readTtEntryDecisive(bucket[i]);
    if (seen.check == check) {
      DecisiveTtFields held = lockEntry(bucket[i]);
      if (held.check == check) {
        update(held, kind, depthByte, move, score);
        writeEntry(bucket[i], held);
        return;
      }
      unlockEntry(bucket[i]);
      seen = held;
    }
    // Weights are read without the lock: a stale one only picks a worse victim.
    const int32_t weight = decisiveAgeWeight[seen.age % DECISIVE_TT_AGES] - (seen.deepest & DEPTH_BITS);
    if (weight > victimWeight) {
      victimWeight = weight;
      victim = i;
    }
  }
  DecisiveTtFields held = lockEntry(bucket[victim]);
  overwrite(held, check, kind, depthByte, move, score);
  writeEntry(bucket[victim], held);
}

}  // namespace

// Set at the start of every decisive search; read by every search thread.
DecisiveTtEntry* decisiveTable = nullptr;
uint32_t decisiveMask = 0;
// Kept from one decisive search to the next.
uint32_t decisiveAge = 0;
int32_t decisiveAgeWeight[DECISIVE_TT_AGES];

void attachDecisiveTable() {
  assert(transTable && transMask + 4 >= 2 * DECISIVE_TT_BUCKET_SIZE);
  static_assert(sizeof(DecisiveTtEntry) == 2 * sizeof(TtEntry));
  decisiveTable = reinterpret_cast<DecisiveTtEntry*>(transTable);
  decisiveMask = (transMask + 4) / 2 - DECISIVE_TT_BUCKET_SIZE;
}

void advanceDecisiveAge() {
  decisiveAge = (decisiveAge + 1) % DECISIVE_TT_AGES;
  for (uint32_t age = 0; age < DECISIVE_TT_AGES; age++)
    decisiveAgeWeight[age] = int32_t((decisiveAge - age) % DECISIVE_TT_AGES + 1) * GENERATION_WEIGHT;
}

DecisiveTtEntry* findTtEntryDecisive(const SearchBlock& block) {
  DecisiveTtEntry* bucket = bucketOf(block.hashKey);
  const uint32_t check = checkOf(block.hashKey);
  for (int i = 0; i < DECISIVE_TT_BUCKET_SIZE; i++)
    if (uint32_t(wordOf(bucket[i], 0).load(std::memory_order_relaxed)) == check) return &bucket[i];
  return nullptr;
}

bool probeTtDecisive(const SearchBlock& block, DecisiveTtFields& fields, bool refreshAge) {
  DecisiveTtEntry* entry = findTtEntryDecisive(block);
  if (!entry) return false;
  DecisiveTtFields held = lockEntry(*entry);
  if (held.check != checkOf(block.hashKey)) {
    unlockEntry(*entry);
    return false;
  }
  fields = held;
  if (refreshAge && held.age != decisiveAge) {
    held.age = uint8_t(decisiveAge);
    wordOf(*entry, 1).store(packWord1(held), std::memory_order_release);   // also releases the lock
  } else {
    unlockEntry(*entry);
  }
  return true;
}

DecisiveTtFields readTtEntryDecisive(const DecisiveTtEntry& entry) {
  // atomic_ref needs a mutable object; the loads do not write. Word 1 first:
  // a word 0 read after it is at least as new as the store that wrote it.
  DecisiveTtEntry& e = const_cast<DecisiveTtEntry&>(entry);
  const uint64_t word1 = wordOf(e, 1).load(std::memory_order_acquire);
  const uint64_t word0 = wordOf(e, 0).load(std::memory_order_acquire);
  DecisiveTtFields f = unpack(word0, word1);
  f.moveFlags &= DECISIVE_TT_MOVE_FLAGS;
  return f;
}

void storeTtExactDecisive(const SearchBlock& block, int depth, Move move, int score) {
  store(block, EXACT, depth, move, score);
}

void storeTtUpperDecisive(const SearchBlock& block, int depth, int score) { store(block, UPPER, depth, 0, score); }

void storeTtLowerDecisive(const SearchBlock& block, int depth, int score) { store(block, LOWER, depth, 0, score); }

void storeTtLowerMoveDecisive(const SearchBlock& block, int depth, Move move, int score) {
  store(block, LOWER_MOVE, depth, move, score);
}
