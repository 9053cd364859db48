#pragma once
// What the exports share about the engine's state.

// 1 from a successful IsReady until QuitEngine or the next IsReady: only then
// do the tables exist, and only then do the calls that need them run.
extern int engineReady;
