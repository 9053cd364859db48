// The registry of the endgame tables and the start-up of the tablebases.
#include "tablebases/registry.h"

#include <cstdlib>
#include <utility>

#include "frontend/settings.h"
#include "tablebases/block_cache.h"
#include "tablebases/blockread.h"
#include "tablebases/material_tree.h"
#include "tablebases/table_files.h"

namespace {

// One row per table id: the table's name, null-padded to eight bytes, and how many entries its
// file holds for each side to move.
struct TableSizes {
  char name[8];
  uint32_t entries[2];   // white to move, black to move
};

// Names and file sizes of the tables, by id. The sizes are those of the
// table files; the index functions never reach beyond them for a legal position.
constexpr TableSizes TABLE_SIZES[TABLE_COUNT] = {
    {"kk", {0, 0}},
    {"kpk", {81664, 84012}},
    {"knk", {26282, 28644}},
    {"kbk", {27243, 28644}},
    {"krk", {27030, 28644}},
    {"kqk", {25629, 28644}},
    {"kpkp", {3863492, 3863492}},
    {"knkp", {4931904, 4981504}},
    {"knkn", {1603202, 1603202}},
    {"kbkp", {5112000, 4981504}},
    {"kbkn", {1661823, 1603202}},
    {"kbkb", {1661823, 1661823}},
    {"krkp", {5072736, 4981504}},
    {"krkn", {1649196, 1603202}},
    {"krkb", {1649196, 1661823}},
    {"krkr", {1649196, 1649196}},
    {"kqkp", {4810080, 4981504}},
    {"kqkn", {1563735, 1603202}},
    {"kqkb", {1563735, 1661823}},
    {"kqkr", {1563735, 1649196}},
    {"kqkq", {1563735, 1563735}},
    {"kppk", {1806671, 1912372}},
    {"knpk", {4648581, 5124732}},
    {"knnk", {735304, 873642}},
    {"kbpk", {4817128, 5124732}},
    {"kbnk", {1550620, 1747284}},
    {"kbbk", {789885, 873642}},
    {"krpk", {4779530, 5124732}},
    {"krnk", {1538479, 1747284}},
    {"krbk", {1594560, 1747284}},
    {"krrk", {777300, 873642}},
    {"kqpk", {4533490, 5124732}},
    {"kqnk", {1459616, 1747284}},
    {"kqbk", {1512507, 1747284}},
    {"kqrk", {1500276, 1747284}},
    {"kqqk", {698739, 873642}},
    {"kppkp", {84219361, 89391280}},
    {"kppkn", {108400260, 115899744}},
    {"kppkb", {108400260, 120132000}},
    {"kppkr", {108400260, 119209296}},
    {"kppkq", {108400260, 113036880}},
    {"knpkp", {219921779, 231758952}},
    {"knpkn", {278914860, 295914240}},
    {"knpkb", {278914860, 306720000}},
    {"knpkr", {278914860, 304369920}},
    {"knpkq", {278914860, 288610560}},
    {"knnkp", {137991648, 149445120}},
    {"knnkn", {44118240, 48096060}},
    {"knnkb", {44118240, 49854690}},
    {"knnkr", {44118240, 49475880}},
    {"knnkq", {44118240, 46912050}},
    {"kbpkp", {227896016, 231758952}},
    {"kbpkn", {289027680, 295914240}},
    {"kbpkb", {289027680, 306720000}},
    {"kbpkr", {289027680, 304369920}},
    {"kbpkq", {289027680, 288610560}},
    {"kbnkp", {290989584, 298890240}},
    {"kbnkn", {93037200, 96192120}},
    {"kbnkb", {93037200, 99709380}},
    {"kbnkr", {93037200, 98951760}},
    {"kbnkq", {93037200, 93824100}},
    {"kbbkp", {148223520, 149445120}},
    {"kbbkn", {47393100, 48096060}},
    {"kbbkb", {47393100, 49854690}},
    {"kbbkr", {47393100, 49475880}},
    {"kbbkq", {47393100, 46912050}},
    {"krpkp", {226121876, 231758952}},
    {"krpkn", {286777440, 295914240}},
    {"krpkb", {286777440, 306720000}},
    {"krpkr", {286777440, 304369920}},
    {"krpkq", {286777440, 288610560}},
    {"krnkp", {288692928, 298890240}},
    {"krnkn", {92308740, 96192120}},
    {"krnkb", {92308740, 99709380}},
    {"krnkr", {92308740, 98951760}},
    {"krnkq", {92308740, 93824100}},
    {"krbkp", {299203200, 298890240}},
    {"krbkn", {95673600, 96192120}},
    {"krbkb", {95673600, 99709380}},
    {"krbkr", {95673600, 98951760}},
    {"krbkq", {95673600, 93824100}},
    {"krrkp", {145901232, 149445120}},
    {"krrkn", {46658340, 48096060}},
    {"krrkb", {46658340, 49854690}},
    {"krrkr", {46658340, 49475880}},
    {"krrkq", {46658340, 46912050}},
    {"kqpkp", {214481388, 231758952}},
    {"kqpkn", {272015040, 295914240}},
    {"kqpkb", {272015040, 306720000}},
    {"kqpkr", {272015040, 304369920}},
    {"kqpkq", {272015040, 288610560}},
    {"kqnkp", {273904512, 298890240}},
    {"kqnkn", {87576960, 96192120}},
    {"kqnkb", {87576960, 99709380}},
    {"kqnkr", {87576960, 98951760}},
    {"kqnkq", {87576960, 93824100}},
    {"kqbkp", {283818240, 298890240}},
    {"kqbkn", {90750420, 96192120}},
    {"kqbkb", {90750420, 99709380}},
    {"kqbkr", {90750420, 98951760}},
    {"kqbkq", {90750420, 93824100}},
    {"kqrkp", {281568240, 298890240}},
    {"kqrkn", {90038460, 96192120}},
    {"kqrkb", {90038460, 99709380}},
    {"kqrkr", {90038460, 98951760}},
    {"kqrkq", {90038460, 93824100}},
    {"kqqkp", {131170128, 149445120}},
    {"kqqkn", {41944320, 48096060}},
    {"kqqkb", {41944320, 49854690}},
    {"kqqkr", {41944320, 49475880}},
    {"kqqkq", {41944320, 46912050}},
};

// Indexed by kind, so KIND_LETTERS[KIND_PAWN] is 'p' and KIND_LETTERS[KIND_QUEEN] is 'q'; slot 0
// is never reached for a table with men, since tableShape gives only kinds from KIND_PAWN upward.
constexpr char KIND_LETTERS[] = "?pnbrq";

// The name a table's shape gives it: the registry's names and ids must agree
// with the kinds the index functions take from the id.
constexpr bool nameMatchesShape(int id) {
  // Builds the name the id's shape implies. Example: id 57 gives (57 - 36) / 5 = 4, and pair 4
  // walks to bishop, knight; z is KIND_PAWN + 21 % 5 = knight, so the expected name is "kbnkn",
  // which is row 57.
  const TableShape s = tableShape(id);
  const char* name = TABLE_SIZES[id].name;
  char expected[8] = {'k'};
  int length = 1;
  expected[length++] = KIND_LETTERS[s.x];
  if (s.family == FAMILY_KXYK || s.family == FAMILY_KXYKZ) expected[length++] = KIND_LETTERS[s.y];
  expected[length++] = 'k';
  if (s.family == FAMILY_KXKY) expected[length++] = KIND_LETTERS[s.y];
  if (s.family == FAMILY_KXYKZ) expected[length++] = KIND_LETTERS[s.z];
  // All eight bytes are compared, so a name must also end exactly where the shape's name ends and
  // be zero after it.
  for (int i = 0; i < 8; i++)
    if (name[i] != (i < length ? expected[i] : '\0')) return false;
  return true;
}

// Starts at id 1: id 0 ("kk") has FAMILY_NONE and would be expected to read "k?k".
constexpr bool namesMatchShapes() {
  for (int id = 1; id < TABLE_COUNT; id++)
    if (!nameMatchesShape(id)) return false;
  return true;
}
// Checked at compile time, so moving or misspelling a row in TABLE_SIZES fails the build instead
// of indexing the wrong file.
static_assert(namesMatchShapes(), "a table name disagrees with its place in the registry");

// Both sides hold the same pieces. Not kpkp: its pawns move in opposite
// directions, so each side to move has a file of its own.
constexpr uint32_t tableFlags(int id) {
  const TableShape s = tableShape(id);
  // Symmetric are id 0 and knkn, kbkb, krkr and kqkq: the KxKy tables with one kind on both sides,
  // pawns excepted.
  return id == 0 || (s.family == FAMILY_KXKY && s.x == s.y && s.x != KIND_PAWN) ? TABLE_SYMMETRIC : 0;
}

template <int Id>
constexpr TableDescriptor describeTable() {
  // The name is copied byte by byte, including its zero padding, so that the descriptor can be
  // built in a constant expression.
  const char* n = TABLE_SIZES[Id].name;
  return TableDescriptor{Id,
                         tableFlags(Id),
                         {&tableIndexForwarder<Id, 0>, &tableIndexForwarder<Id, 1>},
                         {n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7]},
                         {TABLE_SIZES[Id].entries[0], TABLE_SIZES[Id].entries[1]}};
}

// Expands to describeTable<0> ... describeTable<TABLE_COUNT - 1>, so tableRegistry[id] always
// describes table id; id 0's index functions fall through to TB_NO_INDEX.
template <size_t... Ids>
constexpr std::array<TableDescriptor, TABLE_COUNT> describeTables(std::index_sequence<Ids...>) {
  return {{describeTable<Ids>()...}};
}

}  // namespace

// Constant-initialized, so the descriptors and their index-function pointers exist before any
// dynamic initialization or load runs.
constinit std::array<TableDescriptor, TABLE_COUNT> tableRegistry =
    describeTables(std::make_index_sequence<TABLE_COUNT>());

// Written while no search runs: by loading and by the protocols' options.
int egtbMaxPieces = -1;
// The block cache's memory, handed to setTableCache; freed only through freeTablebaseCache.
void* egtbCache = nullptr;
// Set to 1 when the cache could not be allocated or set up; cleared by each new load and by
// release.
int egtbCacheFailed = 0;
// When non-zero after the files are registered, loadTablebases creates the decode states.
int compressedFileCount = 0;
// Reset by each load; every allocOrExit adds its byte count.
uint32_t indexMemoryUsed = 0;

// Never returns null: on failure it prints the size and ends the process, so callers do no check
// of their own.
void* allocOrExit(size_t bytes) {
  void* memory = std::malloc(bytes);
  if (!memory) {
    std::printf("*** Cannot allocate %d bytes of memory\n", int(bytes));
    std::fflush(stdout);
    std::exit(1);
  }
  indexMemoryUsed += uint32_t(bytes);
  return memory;
}

int isTableRegistered(int id, int side) {
  if (id < 1 || id >= TABLE_COUNT || side < 0 || side > 1) return 0;
  const TableDescriptor& table = tableRegistry[id];
  if (table.flags & TABLE_SYMMETRIC) side = 0;
  // Symmetric tables are registered only for side 0 by loadTablebases, so side 1 is folded onto it
  // here. The dropped flag is read atomically because probing threads may see it change.
  return table.fileName[side] && !table.fileDropped[side].load(std::memory_order_relaxed);
}

uint32_t tableIndex(int id, int side, const PieceList& first, const PieceList& second, int epSquare,
                    int swapped) {
  if (id < 1 || id >= TABLE_COUNT || side < 0 || side > 1) return TB_NO_INDEX;
  const TableDescriptor& table = tableRegistry[id];
  const uint32_t index = table.indexFunctions[side](first, second, epSquare, swapped);
  // The entry count bounds the index, so no index function can send a read past the end of its
  // file; an index equal to the count is rejected too.
  return index < table.expectedEntries[side] ? index : TB_NO_INDEX;
}

// Splits off the element up to the next ',' or ';'. Example: "a;bb" gives "a" and returns "bb",
// whose call gives "bb" and null. An element too long for the buffer gives fits 0 and an empty
// directory, but the rest of the list is still returned.
const char* nextPathElement(const char* list, char directory[TB_DIRECTORY_SIZE], int* fits) {
  int length = 0;
  while (list[length] && list[length] != ',' && list[length] != ';') length++;
  *fits = length < TB_DIRECTORY_SIZE;
  const int kept = *fits ? length : 0;
  for (int i = 0; i < kept; i++) directory[i] = list[i];
  directory[kept] = '\0';
  return list[length] ? list + length + 1 : nullptr;
}

// Drops the files of any earlier load before registering anew. The index tables and material tree
// are built only on the first call.
int loadTablebases(const char* pathList) {
  indexMemoryUsed = 0;
  releaseTableFiles();
  initIndexTables();
  initMaterialTree();

  // The first directory that holds a table side's file wins.
  int largestId = 0;
  const char* rest = pathList;
  do {
    char directory[TB_DIRECTORY_SIZE];
    int fits;
    rest = nextPathElement(rest, directory, &fits);
    // In a do-while, continue jumps to the test of rest, so an overlong element is skipped and
    // later directories are still tried.
    if (!fits) continue;   // no such directory can be opened
    for (int id = 1; id < TABLE_COUNT; id++) {
      if (registerTableFile(directory, id, 0)) largestId = id;
      // Side 1 is registered only for tables that are not symmetric.
      if (!(tableRegistry[id].flags & TABLE_SYMMETRIC) && registerTableFile(directory, id, 1)) largestId = id;
    }
  } while (rest);

  // Decode states are needed only when a compressed file was registered; failing to create them
  // ends the process.
  if (compressedFileCount) {
    const int error = createDecodeStates();
    if (error) {
      std::printf("*** Cannot allocate decode block: error code %d\n", error);
      std::fflush(stdout);
      std::exit(1);
    }
  }
  // Ids grow with the number of men, so the largest registered id gives the largest table's men,
  // kings included: 1-5 is three men.
  if (largestId >= FIRST_FIVE_MAN_TABLE) return 5;
  if (largestId >= FIRST_FOUR_MAN_TABLE) return 4;
  return largestId >= 1 ? 3 : 0;
}

// Detaches the block cache from its memory before freeing it, so no chain or
// list is left pointing into it.
static void freeTablebaseCache() {
  setTableCache(nullptr, 0);
  std::free(egtbCache);
  egtbCache = nullptr;
}

void initTablebases() {
  // egtbMaxPieces -1 means "not loaded", so once a load has run (even one that found nothing),
  // later calls do nothing until releaseTablebases resets it.
  if (!egtbPath[0] || egtbMaxPieces >= 0) return;
  freeTablebaseCache();
  egtbCacheFailed = 0;
  egtbMaxPieces = loadTablebases(egtbPath);
  if (egtbMaxPieces < 1) return;
  // The product is taken as a signed 32-bit size.
  const int64_t bytes = int64_t(egtbCacheMB) * 1048576;
  egtbCache = bytes > 0 && bytes <= INT32_MAX ? std::malloc(size_t(bytes)) : nullptr;
  if (!egtbCache || !setTableCache(egtbCache, size_t(bytes))) {
    // Nothing can be read without a cache: no probing, and nothing kept that
    // the failed load registered.
    freeTablebaseCache();
    releaseTableFiles();
    // Zero, not -1, so initTablebases does not retry the load by itself.
    egtbMaxPieces = 0;
    egtbCacheFailed = 1;
  }
}

void releaseTablebases() {
  freeTablebaseCache();
  releaseTableFiles();
  // Back to -1, so the next initTablebases loads again from egtbPath.
  egtbMaxPieces = -1;
  egtbCacheFailed = 0;
}
