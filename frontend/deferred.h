#pragma once
// Commands that would free, re-create or clear the engine tables ("uci",
// "xboard", "si", and the table-changing options) must not run under a
// search, nor would "board" show the game while the search has moves made on
// it. Arriving while one runs, they wait here and are carried out, in the
// order they came, once it has ended.

// Queues the line being dispatched (as it arrived, before it was cut into words).
void deferCurrentLine();
// Dispatches the queued lines in order; called when no search runs. A command
// left for the game loop before the call stays.
void runDeferredLines();
// Number of queued lines.
int deferredLineCount();
