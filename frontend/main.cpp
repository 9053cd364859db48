// The console program: start-up, the wait for a protocol, the game loop and the end.
#include "frontend/game.h"
#include "frontend/init.h"
#include "frontend/input.h"
#include "frontend/settings.h"
#include "frontend/startup.h"
#include "search/smp.h"
#include "tablebases/registry.h"

int main(int argumentCount, char** arguments) {
  setEngineName(argumentCount > 0 ? arguments[0] : "");
  readConfig();
  printBanner();
  const int jobExitCode = runCommandLine(argumentCount, arguments);
  if (jobExitCode >= 0)
    return jobExitCode;

  // The tablebases load here when a path is set, and the worker threads start.
  egtbMaxPieces = -1;
  initTablebases();
  startHelperThreads();

  startInput();
  // Until a protocol or a console command has created the engine tables, only
  // those commands and "quit" are carried out; an exhausted input file ends the wait too.
  while (!engineTablesExist() && pendingCommand != CMD_QUIT)
    pollInput(1);

  runGameLoop();

  freeAll();
  releaseTablebases();
  debugLog("close");
  return 0;
}
