// Worker threads and split points: the single-threaded engine never splits.
#include "search/smp.h"

std::atomic<int> helpersLooking{0};
int minSplitDepth = 4;

int trySplit(SearchBlock& block) { return 0; }

void stopSplitTree(SearchBlock& block) { block.stopFlag.store(1, std::memory_order_relaxed); }
