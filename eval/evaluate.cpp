// Static evaluation. Until the full evaluation lands, a position scores 0 and
// only the attack maps are computed (make-move needs them for legality).
#include "eval/evaluate.h"

std::atomic<int32_t> minGainTable[GAIN_TABLE_WORDS][GAIN_TABLE_MOVES];
std::atomic<int32_t> maxGainTable[GAIN_TABLE_WORDS][GAIN_TABLE_MOVES];
int32_t orderPst[2][6][64];

int evaluate(SearchBlock& block, int alpha, int beta) {
  computeAttackMaps(block);
  return 0;
}

void initOrderPst() {}

void clearGainTables() {
  for (int w = 0; w < GAIN_TABLE_WORDS; w++)
    for (int i = 0; i < GAIN_TABLE_MOVES; i++) {
      minGainTable[w][i].store(0, std::memory_order_relaxed);
      maxGainTable[w][i].store(0, std::memory_order_relaxed);
    }
}
