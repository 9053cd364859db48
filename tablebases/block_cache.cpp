// The block cache of the table files.
#include "tablebases/block_cache.h"

#include "platform/file.h"
#include "tablebases/blockread.h"
#include "tablebases/registry.h"
#include "tablebases/table_files.h"

static_assert(sizeof(void*) != 8 || CACHE_SLOT_SIZE == 8284, "a 64-bit cache slot is a 56-byte record and its buffer");
static_assert(sizeof(BlockBucket) * BLOCK_BUCKETS == 512 || sizeof(void*) != 8);

// Laid out by setTableCache while no search runs.
int cacheEntryCount = 0;
static CacheEntry* cacheEntries = nullptr;

// Shared with the search threads, under cacheLock only.
static SpinLock cacheLock;
static CacheEntry* cacheHead = nullptr;       // most recently used
static CacheEntry* cacheTail = nullptr;       // least recently used
static CacheEntry* cacheFreeList = nullptr;   // linked through lruNext

// The LRU list, under cacheLock.
static void unlinkLru(CacheEntry* entry) {
  if (entry->lruPrev) entry->lruPrev->lruNext = entry->lruNext;
  else cacheHead = entry->lruNext;
  if (entry->lruNext) entry->lruNext->lruPrev = entry->lruPrev;
  else cacheTail = entry->lruPrev;
}

static void makeLruHead(CacheEntry* entry) {
  entry->lruPrev = nullptr;
  entry->lruNext = cacheHead;
  if (cacheHead) cacheHead->lruPrev = entry;
  else cacheTail = entry;
  cacheHead = entry;
}

// A bucket's chain, under the bucket's lock.
static void unlinkChain(BlockBucket& bucket, CacheEntry* entry) {
  if (entry->chainPrev) entry->chainPrev->chainNext = entry->chainNext;
  else bucket.first = entry->chainNext;
  if (entry->chainNext) entry->chainNext->chainPrev = entry->chainPrev;
}

static void makeChainFirst(BlockBucket& bucket, CacheEntry* entry) {
  entry->chainPrev = nullptr;
  entry->chainNext = bucket.first;
  if (bucket.first) bucket.first->chainPrev = entry;
  bucket.first = entry;
}

static BlockBucket& bucketOf(int id, int side, uint32_t block) {
  return tableRegistry[id].blockHash[side][block % BLOCK_BUCKETS];
}

static void clearBlockHashes() {
  for (TableDescriptor& table : tableRegistry)
    for (BlockBucket* buckets : table.blockHash)
      if (buckets)
        for (int k = 0; k < BLOCK_BUCKETS; k++) buckets[k].first = nullptr;
}

int setTableCache(void* memory, size_t bytes) {
  closeTableFiles();
  cacheEntryCount = 0;
  cacheEntries = nullptr;
  cacheHead = cacheTail = cacheFreeList = nullptr;
  resetLock(cacheLock);
  // The chains may still point into the memory of the cache set before.
  clearBlockHashes();
  if (!memory || bytes < CACHE_SLOT_SIZE) return 0;
  cacheEntryCount = int(bytes / CACHE_SLOT_SIZE);
  cacheEntries = static_cast<CacheEntry*>(memory);
  resetTableCache();
  return 1;
}

void resetTableCache() {
  if (!cacheEntryCount) return;
  closeTableFiles();
  uint8_t* buffers = reinterpret_cast<uint8_t*>(cacheEntries + cacheEntryCount);
  for (int i = 0; i < cacheEntryCount; i++) {
    CacheEntry& entry = cacheEntries[i];
    entry = CacheEntry{0, 0, 0, i + 1 < cacheEntryCount ? &entry + 1 : nullptr, nullptr, nullptr, nullptr,
                       buffers + size_t(i) * CACHE_BUFFER_SIZE};
  }
  cacheFreeList = cacheEntries;
  clearBlockHashes();
  cacheHead = cacheTail = nullptr;
}

// An entry for a new block, off every list: a free one, or else the least
// recently used one, taken out of its bucket chain under that bucket's lock.
static CacheEntry* takeEntry() {
  for (;;) {
    acquireLock(cacheLock);
    if (CacheEntry* entry = cacheFreeList) {
      cacheFreeList = entry->lruNext;
      releaseLock(cacheLock);
      return entry;
    }
    CacheEntry* victim = cacheTail;
    if (!victim) {
      // Every entry is being loaded by another thread; one comes back soon.
      releaseLock(cacheLock);
      continue;
    }
    const int id = victim->tableId, side = victim->side;
    const uint32_t block = victim->block;
    releaseLock(cacheLock);

    // The bucket lock comes first, so the tail may have changed meanwhile.
    // Its labels are read only while it is on the LRU list, where no thread
    // writes them.
    BlockBucket& bucket = bucketOf(id, side, block);
    acquireLock(bucket.lock);
    acquireLock(cacheLock);
    if (cacheTail != victim || victim->tableId != id || victim->side != side || victim->block != block) {
      releaseLock(cacheLock);
      releaseLock(bucket.lock);
      continue;
    }
    unlinkLru(victim);
    releaseLock(cacheLock);
    unlinkChain(bucket, victim);
    releaseLock(bucket.lock);
    return victim;
  }
}

// Opens the side's file unless it is open, with the side's fileLock held.
// When it cannot be opened (the process may be out of file handles, or the
// name no longer holds a regular file), every table file is closed and the
// open tried once more. Returns 1 with the lock still held, or 0 with it
// released.
static int openSideFile(TableDescriptor& table, int side) {
  SpinLock& fileLock = table.fileLock[side];
  if (table.file[side]) return 1;
  table.file[side] = openRegularFile(table.fileName[side], "rb");
  if (table.file[side]) return 1;
  releaseLock(fileLock);
  closeTableFiles();
  acquireLock(fileLock);
  if (!table.file[side]) table.file[side] = openRegularFile(table.fileName[side], "rb");
  if (table.file[side]) return 1;
  releaseLock(fileLock);
  return 0;
}

int readCachedValue(int id, int side, uint32_t block, uint32_t offset) {
  if (!cacheEntryCount || id < 1 || id >= TABLE_COUNT || side < 0 || side > 1 || offset >= uint32_t(TB_BLOCK_SIZE))
    return TB_UNKNOWN;
  TableDescriptor& table = tableRegistry[id];
  if (!table.blockHash[side]) return TB_UNKNOWN;
  BlockBucket& bucket = bucketOf(id, side, block);

  // Hit: the entry becomes the most recently used and the first of its chain.
  acquireLock(bucket.lock);
  for (CacheEntry* entry = bucket.first; entry; entry = entry->chainNext) {
    if (entry->block != block) continue;
    acquireLock(cacheLock);
    if (entry != cacheHead) {
      unlinkLru(entry);
      makeLruHead(entry);
    }
    releaseLock(cacheLock);
    if (entry != bucket.first) {
      unlinkChain(bucket, entry);
      makeChainFirst(bucket, entry);
    }
    const int value = int8_t(entry->buffer[offset]);
    releaseLock(bucket.lock);
    return value;
  }
  // Miss: the block is loaded without the bucket's lock, so two threads may
  // load it at once; both entries join the chain and the later one ages out.
  releaseLock(bucket.lock);

  CacheEntry* entry = takeEntry();
  entry->tableId = id;
  entry->side = side;
  entry->block = block;
  acquireLock(table.fileLock[side]);
  int loaded = openSideFile(table, side);
  if (loaded)
    loaded = readTableBlock(table.file[side], table.fileLock[side], table.fileInfo[side], block, entry->buffer) == 0;

  if (!loaded) {
    // Other threads may be reading the side's file name, so it stays until
    // the next load; the flag makes every later probe of the side fail at once.
    acquireLock(cacheLock);
    table.fileDropped[side].store(1, std::memory_order_relaxed);
    entry->lruNext = cacheFreeList;
    cacheFreeList = entry;
    releaseLock(cacheLock);
    return TB_UNKNOWN;
  }

  acquireLock(bucket.lock);
  acquireLock(cacheLock);
  makeLruHead(entry);
  releaseLock(cacheLock);
  makeChainFirst(bucket, entry);
  const int value = int8_t(entry->buffer[offset]);
  releaseLock(bucket.lock);
  return value;
}
