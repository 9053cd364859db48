#pragma once
// Commands that would free, re-create or clear the engine tables ("uci",
// "xboard", "si", and the table-changing options) must not run under a
// search. Arriving while one runs, they wait here and are carried out, in
// the order they came, once it has ended.

// Queues the line being dispatched (as it arrived, before it was cut into words).
void deferCurrentLine();
// Dispatches the queued lines in order; called when no search runs.
void runDeferredLines();
// Number of queued lines.
int deferredLineCount();
