#pragma once
// The block cache: single stored bytes of registered table files, read
// through blocks of TB_BLOCK_SIZE bytes that all search threads share. A
// block stays cached until it is the least recently used one.
//
// Locks: each table side's 32 buckets have a lock of their own (the chain and
// the reading of its entries' buffers), cacheLock guards the LRU list and the
// free list, a side's fileLock its open file. A bucket lock is always taken
// before cacheLock, never after.
#include <cstddef>
#include <cstdint>

#include "platform/spinlock.h"
#include "tablebases/decoder.h"

constexpr int32_t TB_UNKNOWN = 32767;   // the value of a byte that cannot be read
constexpr int BLOCK_BUCKETS = 32;       // per table side; block b belongs to bucket b % 32
// A cached block's buffer: a block and room the decoder may write past it.
constexpr size_t CACHE_BUFFER_SIZE = TB_BLOCK_SIZE + 36;

struct CacheEntry {
  int32_t tableId;     // what the buffer holds: written while the entry is on
  int32_t side;        //   no list, read under the bucket lock or cacheLock
  uint32_t block;
  CacheEntry* lruNext;     // towards older entries; the free list's link
  CacheEntry* lruPrev;     // towards newer entries
  CacheEntry* chainNext;   // the bucket's chain
  CacheEntry* chainPrev;
  uint8_t* buffer;         // CACHE_BUFFER_SIZE bytes
};

struct BlockBucket {
  SpinLock lock;
  CacheEntry* first;   // the chain of cached blocks of this bucket
};

// Bytes of one cached block, its record and its buffer.
constexpr size_t CACHE_SLOT_SIZE = sizeof(CacheEntry) + CACHE_BUFFER_SIZE;

// Entries of the cache; 0 when there is none (then nothing can be read).
// Written only while no search runs.
extern int cacheEntryCount;

// Lays the cache out over `bytes` bytes of memory (records first, then the
// buffers), empty; null or too small for one block: no cache. Closes every
// table file and empties every bucket, so nothing points into the memory of a
// cache set before. Returns non-zero when there is a cache. No search running.
int setTableCache(void* memory, size_t bytes);
// Empties the cache: every entry free, every bucket chain empty, every table
// file closed. No search running.
void resetTableCache();

// The stored byte (-128..127) at `offset` of block `block` of a registered
// table side, or TB_UNKNOWN when the block cannot be read; a side whose block
// cannot be read or decoded is dropped until the tables are loaded again.
// Any thread.
int readCachedValue(int id, int side, uint32_t block, uint32_t offset);
