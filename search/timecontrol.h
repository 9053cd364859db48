#pragma once
// Time allocation and the polling of clock and input during a search.
#include <cstdint>

// A main-thread node polls when (its block's nodeCount & pollNodeMask) == 0.
extern uint32_t pollNodeMask;
// The main thread polls at every tbPollInterval-th tablebase probe.
extern int tbPollInterval;

// The periodic check of the searching main thread: dispatches one waiting
// input line, notices the end of the time, and turns aborts into stop flags.
// The caller tests its block's stopFlag afterwards.
void checkTimeAndInputNormal();
