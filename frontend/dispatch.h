#pragma once
// The line dispatcher: protocol choice, console commands, and the routing of
// every other line to the current protocol's handler.

// Handles one input line, cutting it into words in place. Before a protocol
// is chosen only "uci", "xboard", the console commands and "quit" do anything.
// May end the program: "quit" before a protocol (exit code 0), or "uci" /
// "xboard" when the engine tables cannot be allocated (exit code 1).
void dispatchCommand(char* line);


// The line being dispatched as it arrived (before dispatchCommand cut it), so
// that a handler can hold it back until a running search has ended.
const char* currentLineCopy();
