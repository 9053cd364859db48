// The new-game reset.
#include "frontend/newgame.h"

void startNewGame(int clearHash) {}
