#pragma once
// Transposition table of the normal search: 8-byte entries in buckets of four,
// shared by every search thread. There is no table-wide lock; each entry
// carries its own lock bit. Scores are kept 11 bits wide, biased, inside a
// 1000-centipawn window that follows the game score; results beyond the window
// are kept as bounds at its edge.
//
// An entry is one 64-bit word: word 0 in the low half, word 1 in the high
// half (so in memory word 0 comes first, the slot layout the analysis file
// saves). It is only ever read and written as a whole through std::atomic_ref,
// so no reader can see half of one store and half of another.
//
// Probing (the node searches do this inline): walk the four entries of
// ttBucket(key); lockTtEntryIfMatches gives a matching entry locked, with its
// words; read what the node needs, then unlockTtEntry, or
// refreshTtAgeAndUnlock for a hit that refreshes the age. Hold at most one
// entry lock, and never across a call into another search function.
//
// Readers that take no lock (the root's hash move, the PV text extension) use
// readTtEntry, which loads the entry in one piece, and ttMatches on that same
// value. The 26 check bits still collide now and then, and the entry may have
// been replaced since, so such a caller must treat the move as a guess: rebuild
// it from the board and check that it is playable there (the piece on its
// from-square belongs to the side to move, the move is pseudo-legal) before
// using it.
#include <bit>
#include <cstddef>
#include <cstdint>

#include "board/position.h"
#include "frontend/settings.h"

// Word 0.
constexpr uint32_t TT_DEPTH_MASK = 0x7f;         // bits 0-6: depth in half plies
constexpr int TT_MOVE_SHIFT = 7;                 // bits 7-18: from | to << 6 of the move, 0 = none
constexpr uint32_t TT_MOVE_MASK = 0xfff;
constexpr int TT_SCORE_SHIFT = 19;               // bits 19-29: score + ttScoreBias
constexpr uint32_t TT_SCORE_MASK = 0x7ff;
constexpr uint32_t TT_LOWER_BOUND = 0x40000000;
constexpr uint32_t TT_UPPER_BOUND = 0x80000000;
constexpr uint32_t TT_EXACT = TT_LOWER_BOUND | TT_UPPER_BOUND;
// Word 1.
constexpr uint32_t TT_AGE_MASK = 0x7;            // bits 0-2: ttAge when stored or refreshed
constexpr uint32_t TT_NODE_MARK = 0x8;           // node-type mark of the keyed stores
constexpr uint32_t TT_PV_GRADE = 0x10;           // stored by a PV-quality store
constexpr uint32_t TT_LOCK = 0x20;
constexpr uint32_t TT_CHECK_MASK = 0xffffffc0;   // bits 6-31: key bits 38-63

constexpr int TT_BUCKET_SIZE = 4;
constexpr int TT_AGES = 8;
constexpr int TT_DEPTHS = 128;
constexpr int TT_SCORE_BIAS = 1024;
constexpr int TT_WINDOW_WIDTH = 1000;
constexpr int TT_SCORE_HISTORY = 8;              // root scores the window follows
constexpr int TT_NO_STORE = -1;                  // a result the window cannot hold

struct alignas(8) TtEntry {
  uint64_t words;   // word 0 low, word 1 high; access through the functions below
};
static_assert(sizeof(TtEntry) == 8);
static_assert(std::endian::native == std::endian::little, "saved slots put word 0 first");

// The two words of one entry, taken from a single load.
struct TtWords {
  uint32_t word0;
  uint32_t word1;
};

// (transMask + 4) slots, null until allocHashTables. The decisive search lays
// its 16-byte entries over the same memory; the table is cleared whenever the
// engine switches search, so the two formats never meet.
extern TtEntry* transTable;

// Written by the main thread at the start of a normal search (or by a new
// game) while no other thread searches; read by all search threads.
extern uint32_t ttAge;                                       // 0..7
extern int32_t ttReplacePriority[TT_AGES][TT_DEPTHS];        // [entry age][entry depth]
extern int32_t ttScoreBias;
extern int32_t ttWindowLow;                                  // = ttWindowHigh - 1000
extern int32_t ttWindowHigh;
extern int32_t ttStoreMin;                                   // ttScoreBias + ttWindowLow
extern int32_t ttStoreMax;                                   // ttScoreBias + ttWindowHigh
extern int32_t lastRootSide;   // root side to move of the last search, -1 = none (a new game sets -1)

// --- Memory (main thread, no search running). ---

// Allocates the table of (transMask + 4) slots, uncleared, and the pawn hash
// tables, each where missing; a table made for another transMask is given back
// and made anew. 1 when all exist afterwards, 0 when memory ran out (what was
// obtained stays until freeHashTables).
int allocHashTables();
// Frees the table and the pawn hash tables; pointers become null. Safe when nothing exists.
void freeHashTables();
// Empties the table (all of it, whatever transMask says now) and the pawn hash
// tables, and resets the history table.
void clearHashTables();
// Replaces the table by an empty one of newMask + 4 slots (newMask from
// hashMaskForMegabytes), also when the size is unchanged. The new table is
// allocated before the old one is freed: 1 on success (transMask := newMask),
// 0 when the memory is refused, leaving the old table, its contents and transMask.
int resizeHashTable(uint32_t newMask);
// The same for a program short of memory: the old table is freed before the
// new one is allocated, so that the two never need to exist at once. 1 on
// success (transMask := newMask); 0 when the memory is refused, leaving no
// table at all (transTable null).
int remakeHashTable(uint32_t newMask);
// Where the table's memory comes from: allocateTableMemory
// (platform/table_memory.h) unless a test hands in its own allocator.
// allocate returns null when it refuses.
using TableAllocator = void* (*)(size_t bytes);
using TableReleaser = void (*)(void* memory);
void setTransTableAllocator(TableAllocator allocate, TableReleaser release);

// --- Start of a search (main thread). ---

// Clears the hash tables when the root side to move (rootBlock) differs from
// lastRootSide, unless this is the first search since a new game or
// FLAG_PRESERVE_HASH is set; then remembers the side.
void clearHashIfSideChanged();
// Advances ttAge (7 wraps to 0) and rebuilds ttReplacePriority.
void advanceTtAge();
// Moves the score window after the root scores of the last searches (newest
// first; scoreHistory[0] = 30000 marks the first search of a game, which
// zeroes the history). May clear the hash tables when the score reached the
// window's edge, unless hardTimeLimit (centiseconds) is 1..500.
void updateTtWindow(int32_t scoreHistory[TT_SCORE_HISTORY], int hardTimeLimit);

// --- Stores (any search thread). ---
// storedScore is biased and lies in [ttStoreMin, ttStoreMax]; depth is 0..127
// half plies; only the from- and to-squares of move are kept. A castling move
// stores nothing (except in the build without Chess960). The first four take
// the key from block.hashKey; the keyed pair take it from the caller. With
// mark 1 they set TT_NODE_MARK and update a same-key entry in place only when
// it has TT_NODE_MARK and lacks the opposite bound; other same-key entries no
// deeper than the new result are always updated in place.
void storeTtExactNormal(const SearchBlock& block, int depth, Move move, int storedScore);
void storeTtLowerNormal(const SearchBlock& block, int depth, Move move, int storedScore);
void storeTtUpperNormal(const SearchBlock& block, int depth, Move move, int storedScore);
void storeTtLowerPvNormal(const SearchBlock& block, int depth, Move move, int storedScore);
void storeTtLowerKeyedNormal(const SearchBlock& block, uint64_t key, int depth, Move move,
                             int storedScore, int mark);
void storeTtUpperKeyedNormal(const SearchBlock& block, uint64_t key, int depth, Move move,
                             int storedScore, int mark);

// Stores an exact score: as it is inside the window, as a PV-grade lower
// bound at the top edge above it, as an upper bound at the bottom edge below it.
void storeTtExactResult(const SearchBlock& block, int depth, Move move, int score);
// Stored form of a lower bound (fail high), TT_NO_STORE when below the window.
int ttStoredLowerBound(int score);
// Stored form of an upper bound (fail low), TT_NO_STORE when above the window.
int ttStoredUpperBound(int score);

// --- Probing (any search thread). ---

// The first of the four entries of the key's bucket; the table must exist.
inline TtEntry* ttBucket(uint64_t key) { return transTable + (uint32_t(key) & transMask); }

// Both words of the entry from one atomic 64-bit load, never a mix of two stores.
TtWords readTtEntry(const TtEntry& entry);
// Replaces the entry in one piece with the lock bit clear, without taking the
// lock: for filling the table while no other thread searches (the analysis file).
void writeTtEntry(TtEntry& entry, TtWords words);

// Does the entry hold a result for the key? Bits 38-63 of the key must equal
// the check bits; the age, marks and lock are ignored. An empty slot (word 0
// is 0: every store sets a bound bit) matches no key, not even one whose top
// bits are all zero.
inline bool ttMatches(TtWords words, uint64_t key) {
  return words.word0 != 0 && (words.word1 ^ uint32_t(key >> 32)) < 64;
}

// Takes the entry's lock when it matches the key, and tests the match again
// under the lock: true with the entry locked and words filled, false with it
// unlocked (no match, or another thread replaced it meanwhile).
bool lockTtEntryIfMatches(TtEntry& entry, uint64_t key, TtWords& words);
// Releases an entry this thread locked.
void unlockTtEntry(TtEntry& entry);
// Sets the age of an entry this thread locked to ttAge and releases it.
void refreshTtAgeAndUnlock(TtEntry& entry);

// Fields of word 0.
inline int ttEntryDepth(uint32_t word0) { return int(word0 & TT_DEPTH_MASK); }
// from | to << 6, without flags (expandMove rebuilds them from the board); 0 = none.
inline Move ttEntryMove(uint32_t word0) { return (word0 >> TT_MOVE_SHIFT) & TT_MOVE_MASK; }
// The stored score with the bias taken off.
inline int ttEntryScore(uint32_t word0) {
  return int((word0 >> TT_SCORE_SHIFT) & TT_SCORE_MASK) - ttScoreBias;
}
