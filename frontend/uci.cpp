// The UCI protocol.
#include "frontend/uci.h"

#include <cstring>

#include "frontend/settings.h"

void handleUci(char* command, char* arguments) {
  if (std::strcmp(command, "quit") == 0)
    pendingCommand = CMD_QUIT;
}
