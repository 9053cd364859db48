// History tables of quiet-move ordering.
#include "search/history.h"

// Shared with every search thread: relaxed atomics only.
std::atomic<uint32_t> historyTable[HISTORY_TABLES][HISTORY_SQUARES][HISTORY_WORDS];

void resetHistoryTable() {
  for (int table = 0; table < HISTORY_TABLES; table++)
    for (auto& square : historyTable[table])
      for (std::atomic<uint32_t>& entry : square)
        entry.store(HISTORY_RESET_VALUE[table], std::memory_order_relaxed);
}
