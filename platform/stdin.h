#pragma once
// Standard input as the operating system gives it: which kind of source it
// is, and a blocking read.

constexpr int INPUT_CONSOLE = 0;   // a terminal
constexpr int INPUT_PIPE = 1;      // a pipe, a socket or any other stream that blocks until text arrives
constexpr int INPUT_FILE = 2;      // a redirected regular file: reads never block, 0 bytes means its end

// Kind of source standard input is connected to. Called once, before the
// first read: a console is readied then to deliver typed lines alone.
int standardInputMode();
// Waits until text or the end of input arrives and reads at most capacity bytes
// (capacity > 0). Returns the number of bytes read, 0 at the end of input or on
// a read error.
int readStandardInput(char* bytes, int capacity);
