#pragma once
// Prefetch of a position's transposition-table bucket. Make-move issues it as
// soon as the new key is known, so the bucket is on its way to the cache by
// the time the node probes it.
#include <cstdint>

#include "frontend/settings.h"
#include "search/tt.h"

// Hints the bucket's first byte and the byte 32 further on, which covers the
// bucket however the table memory is aligned. A prefetch never faults, so this
// is safe before the table exists.
inline void prefetchBucket(uint64_t hashKey) {
  // Integer arithmetic: no pointer is formed from a null table.
  uintptr_t bucket = reinterpret_cast<uintptr_t>(transTable) + (uint32_t(hashKey) & transMask) * sizeof(TtEntry);
  __builtin_prefetch(reinterpret_cast<const void*>(bucket));
  __builtin_prefetch(reinterpret_cast<const void*>(bucket + 32));
}
