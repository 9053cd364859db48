// Static evaluation. Until the full evaluation lands, a position scores 0 and
// only the attack maps are computed (make-move needs them for legality).
#include "eval/evaluate.h"

int evaluate(SearchBlock& block, int alpha, int beta) {
  computeAttackMaps(block);
  return 0;
}
