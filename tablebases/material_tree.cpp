// The material tree of the registered tables.
#include "tablebases/material_tree.h"

#include "tablebases/registry.h"

// Built once by initMaterialTree; grows only while tables are registered.
MaterialNode* materialTree = nullptr;

MaterialNode* newMaterialNode(int n, int levels) {
  MaterialNode* node = static_cast<MaterialNode*>(allocOrExit(sizeof(MaterialNode)));
  *node = MaterialNode{};
  node->n = n;
  for (int c = 0; c <= n; c++)
    if (levels > 0) node->child[c] = newMaterialNode(n - c, levels - 1);
  return node;
}

void initMaterialTree() {
  if (!materialTree) materialTree = newMaterialNode(MAX_TABLE_MEN, MATERIAL_KEY_SIZE - 1);
}

// The last level's node of a key, or null when a count leaves the tree.
static MaterialNode* findLeafNode(const int counts[MATERIAL_KEY_SIZE]) {
  MaterialNode* node = materialTree;
  for (int level = 0; node && level < MATERIAL_KEY_SIZE; level++) {
    const int c = counts[level];
    if (c < 0 || c > node->n) return nullptr;
    if (level == MATERIAL_KEY_SIZE - 1) return node;
    node = node->child[c];
  }
  return nullptr;
}

int lookupMaterialKey(const int counts[MATERIAL_KEY_SIZE]) {
  const MaterialNode* leaf = findLeafNode(counts);
  return leaf ? leaf->tableId[counts[MATERIAL_KEY_SIZE - 1]] : 0;
}

int insertMaterialKey(int id, const int counts[MATERIAL_KEY_SIZE]) {
  MaterialNode* leaf = findLeafNode(counts);
  if (!leaf) return 0;
  leaf->tableId[counts[MATERIAL_KEY_SIZE - 1]] = id;
  return 1;
}

// Entries are never removed: the probe asks isTableRegistered as well.
// kpkp is the same material either way round, so its -id overwrites its id:
// it is probed with the colours swapped, which its two files allow.
int registerTableMaterial(const TableDescriptor& table) {
  int counts[MATERIAL_KEY_SIZE];
  parseTableName(counts, table.name);
  if (!insertMaterialKey(table.id, counts)) return 0;
  if (table.flags & TABLE_SYMMETRIC) return 1;
  int swapped[MATERIAL_KEY_SIZE];
  for (int i = 0; i < 5; i++) {
    swapped[i] = counts[i + 5];
    swapped[i + 5] = counts[i];
  }
  return insertMaterialKey(-table.id, swapped);
}

const char* parseSidePieces(int counts[5], const char* text) {
  for (int i = 0; i < 5; i++) counts[i] = 0;
  for (; *text && *text != 'k'; text++) {
    switch (*text) {
      case 'n': counts[KIND_KNIGHT - 1]++; break;
      case 'b': counts[KIND_BISHOP - 1]++; break;
      case 'r': counts[KIND_ROOK - 1]++; break;
      case 'q': counts[KIND_QUEEN - 1]++; break;
      default: counts[KIND_PAWN - 1]++; break;
    }
  }
  return text;
}

// A name without its second 'k' leaves the second side empty.
const char* parseTableName(int counts[MATERIAL_KEY_SIZE], const char* name) {
  const char* stop = parseSidePieces(counts, *name ? name + 1 : name);
  return parseSidePieces(counts + 5, *stop ? stop + 1 : stop);
}
