// Time allocation and in-search polling.
#include "search/timecontrol.h"

uint32_t pollNodeMask = 0xffff;
int tbPollInterval = 10;

void checkTimeAndInputNormal() {}
