// The search for decided positions: the normal search stands in for it.
#include "search/decisive.h"

#include "search/driver.h"

void runSearchDecisive() { runSearchNormal(); }
