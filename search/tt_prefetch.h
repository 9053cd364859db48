#pragma once
// Starts reading the transposition-table bucket of a position that make-move
// has just reached, so that the read overlaps the evaluation. Reads shared
// memory without a lock and changes nothing.
#include <cstdint>

// The bucket of hashKey (its low 32 bits & transMask) and the 32 bytes beyond
// it, as a read with low temporal locality. Empty until the table exists.
inline void prefetchBucket(uint64_t hashKey) {}
