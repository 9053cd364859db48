#pragma once
// Aligned blocks from the C heap, for tables that must start on a cache line.
#include <cstddef>

// A block of at least bytes bytes whose address is a multiple of alignment (a
// power of two), or null when the heap has no room. Release it with freeAligned
// alone: the C library's free cannot take it on every system.
void* allocateAligned(size_t bytes, size_t alignment);
void freeAligned(void* block);
