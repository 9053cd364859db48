// The new-game reset: the start position, fresh ordering statistics, a
// restarted engine clock and the front end's per-game state.
#include "frontend/newgame.h"

#include "board/fen.h"
#include "board/movelist.h"
#include "eval/evaluate.h"
#include "frontend/clock.h"
#include "frontend/game.h"
#include "frontend/settings.h"
#include "frontend/uci.h"
#include "search/history.h"
#include "search/search.h"
#include "search/timecontrol.h"
#include "search/tt.h"

void startNewGame(int clearHash) {
  // The decisive search leaves its own entry format in the table.
  if (clearHash || gameState.decisiveMode) clearHashTables();
  lastRootSide = -1;   // the first search of a game never clears the table for a side change
  resetHistoryTable();
  startClock();
  resetGameStateForNewGame();
  searchMovesText[0] = '\0';
  setupPosition();
  initOrderPst();
  generateMoveList(rootBlock, analyzing.load(std::memory_order_relaxed));

  engineFlags &= ~FLAG_COMPUTER_OPPONENT;
  scoreHistory[0] = MATE_SCORE;   // no search yet this game
  scoreHistory[1] = 0;
  resetTimeStateForNewGame();
  rootBlock.pvLength[0] = 0;
}
