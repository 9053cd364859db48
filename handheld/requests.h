#pragma once
// Requests the host makes from another thread while GoA runs. They are kept
// here as well as in abortCode: the search's start-up clears abortCode, and a
// request that came while GoA was still setting up must not be lost. The
// search's periodic check asks for input (handheld/input.cpp), which hands a
// kept request to the search again.
#include <atomic>

extern std::atomic<int> stopRequested;        // StopEngine came during this GoA
extern std::atomic<int> ponderHitRequested;   // PonderHit came and the search has not taken it yet
