// Standard input on Windows.
#include "platform/stdin.h"

#include <windows.h>

int standardInputMode() {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD consoleMode;
  if (GetConsoleMode(input, &consoleMode)) {
    // Reads take typed lines only: mouse and window events are switched off,
    // and whatever the console holds from before the engine started is dropped.
    SetConsoleMode(input, consoleMode & ~DWORD(ENABLE_MOUSE_INPUT | ENABLE_WINDOW_INPUT));
    FlushConsoleInputBuffer(input);
    return INPUT_CONSOLE;
  }
  // Only a disk file can be read ahead on demand without blocking; a pipe and
  // any other source (a socket, a character device, no handle at all) are read
  // by the input thread, where a read may block, and end the input when a read fails.
  return GetFileType(input) == FILE_TYPE_DISK ? INPUT_FILE : INPUT_PIPE;
}

int readStandardInput(char* bytes, int capacity) {
  // ReadFile waits for a whole line on a console, for any text in a pipe.
  // The end of input reads 0 bytes (a file, Ctrl+Z on a console) or fails
  // (the writer closed the pipe): both end the input, as does an error.
  DWORD count = 0;
  if (!ReadFile(GetStdHandle(STD_INPUT_HANDLE), bytes, DWORD(capacity), &count, nullptr))
    return 0;
  return int(count);
}
