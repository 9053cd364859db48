#pragma once
// Memory of the engine's big tables (the transposition table, the pawn hash
// tables and the material table): the C heap, or the allocator of a program
// that embeds the engine (the handheld library takes its tables from its host).
#include <cstddef>

using TableMemoryAllocate = void* (*)(size_t bytes);   // returns null when it refuses
using TableMemoryRelease = void (*)(void* memory);

// A block of at least bytes, or null when the memory is refused. Heap blocks
// are aligned to 64 bytes, so that no bucket straddles two cache lines.
void* allocateTableMemory(size_t bytes);
// Gives a block of allocateTableMemory back; nothing for null.
void releaseTableMemory(void* memory);
// Takes every later block from allocate and gives it back through release;
// null for either restores the heap. No table may exist while it changes.
void setTableMemorySource(TableMemoryAllocate allocate, TableMemoryRelease release);
