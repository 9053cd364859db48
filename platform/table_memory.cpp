// Memory of the engine's big tables.
#include "platform/table_memory.h"

#include <cstdlib>

namespace {

constexpr size_t HEAP_ALIGNMENT = 64;

void* allocateFromHeap(size_t bytes) {
  // aligned_alloc wants a whole number of alignments.
  const size_t rounded = (bytes + HEAP_ALIGNMENT - 1) / HEAP_ALIGNMENT * HEAP_ALIGNMENT;
  return rounded >= bytes ? std::aligned_alloc(HEAP_ALIGNMENT, rounded) : nullptr;
}

}  // namespace

// Set by the embedding program while no table exists (main thread).
static TableMemoryAllocate allocateSource = allocateFromHeap;
static TableMemoryRelease releaseSource = std::free;

void* allocateTableMemory(size_t bytes) { return allocateSource(bytes); }

void releaseTableMemory(void* memory) {
  if (memory) releaseSource(memory);
}

void setTableMemorySource(TableMemoryAllocate allocate, TableMemoryRelease release) {
  const bool heap = !allocate || !release;
  allocateSource = heap ? allocateFromHeap : allocate;
  releaseSource = heap ? std::free : release;
}
