#pragma once
// Endgame tablebase probes. Until tables can be registered, none is found.
#include "board/position.h"
#include "tablebases/registry.h"

// 1 with the score of the block's position relative to the search root (mates
// counted from the root through the block's ply), 0 when no table holds it.
int probeTablebase(SearchBlock& block, int* score);
