#pragma once
// Transposition table of the decisive search, laid over the memory of the
// normal one: each 16-byte entry takes two normal slots, four consecutive
// entries form a bucket. An entry keeps a lower and an upper bound of the
// score, each with its own depth, and a best move with its depth, so one
// entry serves a node that failed high at one depth and low at another. The
// two formats never meet: the engine clears the table whenever it switches
// from one search to the other.
//
// Depth bytes hold half plies (0..127) in bits 0-6; DECISIVE_TT_MATE marks a
// bound that is a mate score. Compared as numbers, a marked bound is never
// replaced by an unmarked one and answers probes of every depth. A depth byte
// of 0 makes its bound useless (nodes probe with depth 2 or more), which is
// what a cleared table holds. Scores are kept relative to the node
// (decisiveScoreToTt), so a stored mate is the distance from that position.
//
// Entries age over 64 generations, one per decisive search; a store prefers
// to replace old and shallow entries.
//
// Every search thread uses the table at once. An entry is two 64-bit words,
// only ever read and written through std::atomic_ref; its lock bit lives in
// the second word. Node probes take the lock (probeTtDecisive); the root's
// hash move and the PV text read without it (readTtEntryDecisive) and must
// treat the move as a guess: validateMove before use. A store holds one entry
// lock at a time and ends each write with a release store of the word that
// holds the lock bit. The handheld build (one search thread) takes no locks.
#include <cstdint>

#include "board/position.h"

constexpr int DECISIVE_TT_BUCKET_SIZE = 4;
constexpr int DECISIVE_TT_AGES = 64;
constexpr int DECISIVE_TT_MAX_DEPTH = 127;
constexpr uint8_t DECISIVE_TT_MATE = 0x80;   // depth bytes: the bound is a mate score
constexpr uint8_t DECISIVE_TT_LOCK = 0x08;   // moveFlags bit 3, bit 27 of the entry's last 32-bit word
constexpr uint8_t DECISIVE_TT_MOVE_FLAGS = 0xc7;   // moveFlags: move bits 16-18 and 22-23

// Word 0: check (bits 0-31), moveLow (32-47), lowerScore (48-63).
// Word 1: upperScore (0-15), deepest (16-23), age (24-31), moveDepth (32-39),
// lowerDepth (40-47), upperDepth (48-55), moveFlags (56-63).
struct alignas(8) DecisiveTtEntry {
  uint64_t words[2];
};
static_assert(sizeof(DecisiveTtEntry) == 16);

// One entry's fields, unpacked.
struct DecisiveTtFields {
  uint32_t check;        // high 32 bits of the position's hashKey
  uint16_t moveLow;      // from | to << 6 of the move
  int16_t lowerScore;    // stored form
  int16_t upperScore;    // stored form
  uint8_t deepest;       // largest depth byte stored since the entry was taken (replacement)
  uint8_t age;           // decisiveAge when last stored or hit
  uint8_t moveDepth;
  uint8_t lowerDepth;
  uint8_t upperDepth;
  uint8_t moveFlags;     // promotion type in bits 0-2, castling flags in 6-7
};

// Set by attachDecisiveTable at the start of every decisive search (main
// thread, no other thread searching); read by all search threads.
extern DecisiveTtEntry* decisiveTable;
extern uint32_t decisiveMask;                          // entries - 4
// Kept across decisive searches (a clear or a new game leaves them).
extern uint32_t decisiveAge;                           // 0..63
extern int32_t decisiveAgeWeight[DECISIVE_TT_AGES];    // by entry age: 256 for the current search, +256 a generation

// --- Start of a decisive search (main thread). ---

// Lays the decisive table over the normal table (transTable, transMask + 4
// slots); the table must exist.
void attachDecisiveTable();
// Advances decisiveAge (63 wraps to 0) and rebuilds decisiveAgeWeight.
void advanceDecisiveAge();

// --- Scores (any thread). ---

// The stored form of a node's score at ply: mate scores count from the node.
inline int decisiveScoreToTt(int score, int ply) {
  return score > MATE_BOUND ? score + ply : score < -MATE_BOUND ? score - ply : score;
}
// A stored score read back at ply.
inline int decisiveScoreFromTt(int stored, int ply) {
  return stored < -MATE_BOUND ? stored + ply : stored > MATE_BOUND ? stored - ply : stored;
}

// --- Probing (any search thread). ---

// The first entry of the block's bucket whose check equals the high half of
// hashKey, or null. Takes no lock: the entry may change before it is read.
DecisiveTtEntry* findTtEntryDecisive(const SearchBlock& block);
// The probe of the node searches: finds the entry, takes its lock, compares
// check again and reads the fields; with refreshAge it also sets the age to
// decisiveAge (a hit of a zero-window or quiescence node). True with fields
// filled on a hit; the lock is released either way.
bool probeTtDecisive(const SearchBlock& block, DecisiveTtFields& fields, bool refreshAge);
// The fields of an entry without its lock (the root's hash move, the PV
// text): a concurrent store may mix into what is read.
DecisiveTtFields readTtEntryDecisive(const DecisiveTtEntry& entry);
// The stored move: from, to, promotion type and castling flags, without the
// board flags (validateMove, then completeMoveFlags); 0 for none.
inline Move decisiveTtMove(const DecisiveTtFields& fields) {
  return Move(fields.moveLow) | Move(fields.moveFlags & DECISIVE_TT_MOVE_FLAGS) << 16;
}

// --- Stores (any search thread). ---
// depth in half plies (deeper values keep the deepest a depth byte holds);
// score in stored form (decisiveScoreToTt). The upper store marks a stored
// score below -MATE_BOUND as a mate, the lower stores one above MATE_BOUND;
// the exact store never marks.
void storeTtExactDecisive(const SearchBlock& block, int depth, Move move, int score);
void storeTtUpperDecisive(const SearchBlock& block, int depth, int score);
void storeTtLowerDecisive(const SearchBlock& block, int depth, int score);
void storeTtLowerMoveDecisive(const SearchBlock& block, int depth, Move move, int score);
