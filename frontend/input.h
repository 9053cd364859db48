#pragma once
// Standard input, read by its own thread (or on demand from a redirected
// file) into a shared buffer, and taken out of it one complete line at a time.

constexpr int INPUT_BUFFER_SIZE = 4096;   // capacity of the input buffer and of a line, terminator included

// Chooses how standard input is read and starts reading it: a console or a
// pipe through the input thread; a redirected file on the main thread, as its
// lines are used up (FLAG_FILE_INPUT). Nothing of an input read before stays.
void startInput();
// The first complete line of input without its line end (LF or CR LF), or
// null when no complete line is waiting. The text stays valid until the next
// call; the caller may cut it into words in place. Main thread only.
char* getInputLine();
// Takes and dispatches at most one line. With wait set, waits for one; when
// the input is a redirected file with no complete line left, sets
// pendingCommand to CMD_QUIT instead.
void pollInput(int wait);
// printf-style debug output, written and flushed only in UCI debug mode.
void debugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
