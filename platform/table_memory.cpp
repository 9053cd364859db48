// Memory of the engine's big tables.
#include "platform/table_memory.h"

#include "platform/memory.h"

namespace {

constexpr size_t TABLE_ALIGNMENT = 64;

void* allocateFromHeap(size_t bytes) { return allocateAligned(bytes, TABLE_ALIGNMENT); }

}  // namespace

// Set by the embedding program while no table exists (main thread).
static TableMemoryAllocate allocateSource = allocateFromHeap;
static TableMemoryRelease releaseSource = freeAligned;

void* allocateTableMemory(size_t bytes) { return allocateSource(bytes); }

void releaseTableMemory(void* memory) {
  if (memory) releaseSource(memory);
}

void setTableMemorySource(TableMemoryAllocate allocate, TableMemoryRelease release) {
  const bool heap = !allocate || !release;
  allocateSource = heap ? allocateFromHeap : allocate;
  releaseSource = heap ? freeAligned : release;
}
