// Endgame tablebase probes: no tables are registered yet.
#include "tablebases/probe.h"

int egtbMaxPieces = -1;

int probeTablebase(SearchBlock& block, int* score) { return 0; }
