#pragma once
// Move history for ordering quiet moves: two tables indexed
// [table][to-square][board word of the moving man] (only words 0-5 and 16-21
// occur). Shared by every search thread without a lock: relaxed accesses, a
// lost update only changes move order.
#include <atomic>
#include <cstdint>

extern std::atomic<uint32_t> historyTable[2][64][64];
