// The xboard protocol.
#include "frontend/xboard.h"

#include <cstring>

#include "frontend/settings.h"

void handleXboard(char* command, char* arguments) {
  if (std::strcmp(command, "quit") == 0)
    pendingCommand = CMD_QUIT;
}
