#pragma once
// What the exports share about the engine's state.

// 1 from a successful IsReady until QuitEngine, the next IsReady or an option
// that could not get its table back: only then do all the tables exist, and
// only then do the calls that need them run.
extern int engineReady;
