// The new-game reset: the start position, fresh ordering statistics and a
// restarted engine clock.
#include "frontend/newgame.h"

#include "board/fen.h"
#include "board/movelist.h"
#include "eval/evaluate.h"
#include "frontend/clock.h"
#include "search/history.h"
#include "search/tt.h"

void startNewGame(int clearHash) {
  if (clearHash) clearHashTables();
  lastRootSide = -1;   // the first search of a game never clears the table for a side change
  resetHistoryTable();
  startClock();
  setupPosition();
  initOrderPst();
  generateMoveList(rootBlock);
  rootBlock.pvLength[0] = 0;
}
