// Standard input on POSIX.
#include "platform/stdin.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

int standardInputMode() {
  if (isatty(STDIN_FILENO))
    return INPUT_CONSOLE;
  struct stat info;
  // Only a regular file can be read ahead on demand without blocking; every
  // other source (pipe, socket, device) is read by a thread that may block.
  if (fstat(STDIN_FILENO, &info) == 0 && S_ISREG(info.st_mode))
    return INPUT_FILE;
  return INPUT_PIPE;
}

int readStandardInput(char* bytes, int capacity) {
  for (;;) {
    ssize_t count = read(STDIN_FILENO, bytes, size_t(capacity));
    if (count >= 0)
      return int(count);
    if (errno != EINTR)
      return 0;
  }
}
