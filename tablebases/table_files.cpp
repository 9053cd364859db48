// Table files: finding, checking and registering the file of a table side.
#include "tablebases/table_files.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/file.h"
#include "tablebases/block_cache.h"
#include "tablebases/blockread.h"
#include "tablebases/material_tree.h"
#include "tablebases/registry.h"

namespace {

constexpr int SPELLINGS = 4;
// A directory, the separator, a name and the longest extension.
constexpr int TABLE_PATH_SIZE = TB_DIRECTORY_SIZE + 16;

// The path of spelling 0-3 of a side's file (see table_files.h).
void tableFilePath(char path[TABLE_PATH_SIZE], const char* directory, const char* name, int side,
                   int spelling) {
  static const char* const FORMATS[SPELLINGS] = {"%s%s%s.%s", "%s%s%s.%s.emd", "%s%s%s_%s.emd", "%s%s%s%s.emd"};
  std::snprintf(path, TABLE_PATH_SIZE, FORMATS[spelling], directory, directory[0] ? "/" : "", name,
                side == 0 ? "nbw" : "nbb");
}

// A file the engine cannot use: the tables would answer wrongly, so it stops.
[[noreturn]] void refuseTableFile(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::vprintf(format, arguments);
  va_end(arguments);
  std::fflush(stdout);
  std::exit(1);
}

const char* decodeErrorText(int error) {
  switch (decodeErrorClass(error)) {
    case TB_ERROR_READ: return "read error\n";
    case TB_ERROR_MEMORY: return "out of memory\n";
    case TB_ERROR_BROKEN: return "file broken\n";
    default: return nullptr;
  }
}

// The entries a compressed file holds, after its header was read.
uint64_t compressedEntries(const char* path, std::FILE* file, CompressedFileInfo** info) {
  compressedFileCount++;
  if (int error = openCompressedFile(info, file)) {
    if (const char* text = decodeErrorText(error))
      refuseTableFile("*** Unable to read %s - %s", path, text);
    refuseTableFile("*** Unable to read %s - error %d\n", path, error);
  }
  if ((*info)->blockSize != uint32_t(TB_BLOCK_SIZE))
    refuseTableFile("*** %s: Unsupported block size %d\n", path, int((*info)->blockSize));
  return uint64_t((*info)->blockCount - 1) * TB_BLOCK_SIZE + (*info)->lastBlockLength;
}

char* copyText(const char* text) {
  const size_t size = std::strlen(text) + 1;
  return static_cast<char*>(std::memcpy(allocOrExit(size), text, size));
}

BlockBucket* newBlockHash() {
  BlockBucket* buckets = static_cast<BlockBucket*>(allocOrExit(BLOCK_BUCKETS * sizeof(BlockBucket)));
  for (int k = 0; k < BLOCK_BUCKETS; k++) new (&buckets[k]) BlockBucket{};
  return buckets;
}

}  // namespace

void closeTableFiles() {
  for (TableDescriptor& table : tableRegistry)
    for (int side = 0; side < 2; side++) {
      acquireLock(table.fileLock[side]);
      if (table.file[side]) std::fclose(table.file[side]);
      table.file[side] = nullptr;
      releaseLock(table.fileLock[side]);
    }
}

void releaseTableFiles() {
  closeTableFiles();
  resetTableCache();   // no entry may stay in a chain of a block hash freed here
  for (TableDescriptor& table : tableRegistry)
    for (int side = 0; side < 2; side++) {
      std::free(table.fileName[side]);
      std::free(table.blockHash[side]);
      freeCompressedFileInfo(table.fileInfo[side]);
      table.fileName[side] = nullptr;
      table.blockHash[side] = nullptr;
      table.fileInfo[side] = nullptr;
      table.fileDropped[side].store(0, std::memory_order_relaxed);
      resetLock(table.fileLock[side]);
    }
  freeDecodeStates();
}

int registerTableFile(const char* directory, int id, int side) {
  if (id < 1 || id >= TABLE_COUNT || side < 0 || side > 1) return 0;
  TableDescriptor& table = tableRegistry[id];
  if (table.flags & TABLE_SYMMETRIC) side = 0;
  if (table.fileName[side]) return 1;   // the first directory that has the file wins

  char path[TABLE_PATH_SIZE];
  std::FILE* file = nullptr;
  int spelling = 0;
  // Only a regular file is a table file: anything else under its name (a
  // fifo would block the open for good) counts as no file.
  for (; spelling < SPELLINGS; spelling++) {
    tableFilePath(path, directory, table.name, side, spelling);
    if ((file = openRegularFile(path, "rb"))) break;
  }
  if (!file) return 0;

  CompressedFileInfo* info = nullptr;
  uint64_t entries;
  if (spelling > 0) {
    entries = compressedEntries(path, file, &info);
  } else {
    const int64_t length = fileLength(file);
    if (length < 0) refuseTableFile("*** Seek in %s failed\n", path);
    entries = uint64_t(length);
  }
  if (table.expectedEntries[side] && entries != table.expectedEntries[side])
    refuseTableFile("*** %s corrupted\n", path);
  std::fclose(file);   // opened again when a block is first read
  if (!registerTableMaterial(table)) refuseTableFile("*** Unable to register %s\n", path);

  table.fileName[side] = copyText(path);
  table.blockHash[side] = newBlockHash();
  table.fileInfo[side] = info;
  return 1;
}
