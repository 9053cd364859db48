// Aligned blocks. Windows has no std::aligned_alloc (its free cannot release
// an aligned block): the runtime's own pair stands in.
#include "platform/memory.h"

#include <cstdint>
#include <cstdlib>
#ifdef _WIN32
#include <malloc.h>
#endif

void* allocateAligned(size_t bytes, size_t alignment) {
#ifdef _WIN32
  return _aligned_malloc(bytes, alignment);
#else
  // std::aligned_alloc takes only whole multiples of the alignment.
  if (bytes > SIZE_MAX - (alignment - 1)) return nullptr;
  return std::aligned_alloc(alignment, (bytes + alignment - 1) & ~(alignment - 1));
#endif
}

void freeAligned(void* block) {
#ifdef _WIN32
  _aligned_free(block);
#else
  std::free(block);
#endif
}
