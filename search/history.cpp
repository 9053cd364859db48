// The move history tables.
#include "search/history.h"

std::atomic<uint32_t> historyTable[2][64][64];
