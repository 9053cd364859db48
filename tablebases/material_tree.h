#pragma once
// The material tree: from the men on the board to the table that holds them.
// A material key is ten counts: pawns, knights, bishops, rooks and queens of
// the table's first side, then of its second side.
#include <cstdint>

struct TableDescriptor;

constexpr int MATERIAL_KEY_SIZE = 10;
constexpr int MAX_TABLE_MEN = 3;   // men besides the kings in the largest tables

// One level of the tree: n is the largest count allowed at this level
// (MAX_TABLE_MEN less the counts above it); slot c holds the child for the
// count c, or at the tenth level the table id for the whole key: positive
// when the key lists white first, negative when it lists black first, 0 when
// no table with that material is registered.
struct MaterialNode {
  int32_t n;
  MaterialNode* child[MAX_TABLE_MEN + 1];
  int32_t tableId[MAX_TABLE_MEN + 1];
};

// Built once by initMaterialTree; grows only while tables are registered.
extern MaterialNode* materialTree;

// Builds the empty tree; later calls do nothing.
void initMaterialTree();
// A node allowing counts 0..n with the given number of levels below it.
MaterialNode* newMaterialNode(int n, int levels);

// The table id stored for ten counts; 0 when none is, or when the counts
// exceed what any table holds.
int lookupMaterialKey(const int counts[MATERIAL_KEY_SIZE]);
// Stores a table id under ten counts; 0 when the counts exceed the tree.
int insertMaterialKey(int id, const int counts[MATERIAL_KEY_SIZE]);
// Enters a table under its material, and under the colour-swapped material
// as -id unless the table is symmetric. Non-zero on success.
int registerTableMaterial(const TableDescriptor& table);

// Counts the men of one side's part of a table name (up to the next 'k' or
// the end) into five counts: 'n', 'b', 'r', 'q', and a pawn for any other
// letter. Returns where the parse stopped.
const char* parseSidePieces(int counts[5], const char* text);
// Parses a table name such as "kbnkp" into ten counts. Returns where the
// parse stopped.
const char* parseTableName(int counts[MATERIAL_KEY_SIZE], const char* name);
