#pragma once
// The registry of the endgame tables the engine knows, their files once
// registered, and the start-up of the tablebases.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/spinlock.h"
#include "tablebases/index.h"

struct CompressedFileInfo;   // decoding information of a compressed file
struct BlockBucket;          // a chain of cached blocks of one table side

constexpr int TABLE_COUNT = 111;         // record 0 is a placeholder, tables are 1-110
constexpr int FIRST_FOUR_MAN_TABLE = 6;
constexpr int FIRST_FIVE_MAN_TABLE = 36;
constexpr uint32_t TABLE_SYMMETRIC = 0x1;   // both sides hold the same men: one file serves both
// Capacity of one directory of the path list, terminator included: as long a
// path as the system opens (4095 bytes on Linux); a longer one names nothing.
constexpr int TB_DIRECTORY_SIZE = 4096;

struct TableDescriptor {
  int32_t id;                                // place in the registry
  uint32_t flags;                            // TABLE_SYMMETRIC
  TableIndexFunction indexFunctions[2];      // per side to move: 0 white, 1 black
  char name[8];                              // "k", first side's men, "k", second side's men
  uint32_t expectedEntries[2];               // one-byte entries of each side's file
  // Per side, written by loading only, while no search runs.
  char* fileName[2] = {};                    // path of the registered file, or null
  BlockBucket* blockHash[2] = {};            // the side's 32 block-cache buckets
  CompressedFileInfo* fileInfo[2] = {};      // null for an uncompressed file
  // Per side, shared with the search threads.
  std::atomic<int32_t> fileDropped[2] = {};  // 1 once a block of the side could not be read
  SpinLock fileLock[2] = {};                 // guards file
  std::FILE* file[2] = {};                   // open on demand
};

// Built in; the per-side file fields change only as their comments say.
extern std::array<TableDescriptor, TABLE_COUNT> tableRegistry;

// Module state of the tablebases. egtbMaxPieces: -1 before the tables are
// loaded, 0 when none was found, else 3, 4 or 5 (the largest table found);
// read by the searches, written only while no search runs.
extern int egtbMaxPieces;
extern void* egtbCache;                 // the block cache's memory, or null
extern int egtbCacheFailed;             // 1 when the last load found tables but no memory for their cache
extern int compressedFileCount;         // compressed files registered since start-up
extern uint32_t indexMemoryUsed;        // bytes allocated through allocOrExit

// Loads the tables of the egtbPath setting with a block cache of egtbCacheMB,
// unless the path is empty or the tables are loaded already (egtbMaxPieces >= 0).
// When the cache cannot be allocated nothing stays registered, egtbMaxPieces
// is 0 and egtbCacheFailed 1. Main thread, no search running.
void initTablebases();
// Unloads the tables: frees the block cache and forgets every registered
// file; egtbMaxPieces becomes -1. Before the tablebase path or cache size
// changes, and at the end. Main thread, no search running.
void releaseTablebases();

// Registers every table file found in the directories of a path list
// (separated by ',' or ';'; an empty element is the current directory; the
// first directory holding a file wins). Returns the most men of a table
// registered: 5, 4, 3, or 0 when none was found.
int loadTablebases(const char* pathList);

// Copies the path-list element that starts at list into directory and
// returns the start of the next element, or null after the last one.
// *fits is 0 when the element is too long for directory (directory is then empty).
const char* nextPathElement(const char* list, char directory[TB_DIRECTORY_SIZE], int* fits);

// Non-zero when the table's side (0 white, 1 black to move) is registered and
// has not been dropped; a symmetric table answers for both sides with side 0.
int isTableRegistered(int id, int side);

// The index of a position in table id for the side to move in the table,
// with the arguments of TableIndexFunction; TB_NO_INDEX when the position has
// none, and for any index at or beyond the side's file (no legal position has one).
uint32_t tableIndex(int id, int side, const PieceList& first, const PieceList& second, int epSquare,
                    int swapped);

// Allocates memory the tablebases keep; when there is none, prints
// "*** Cannot allocate %d bytes of memory" and ends the program with exit code 1.
void* allocOrExit(size_t bytes);
