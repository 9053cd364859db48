// Endgame tablebase probes: no tables are registered yet.
#include "tablebases/probe.h"

int probeTablebase(SearchBlock& block, int* score) { return 0; }
