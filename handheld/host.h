#pragma once
// The host record the library was handed, and the library's calls into it
// (the search's own reports are in handheld/report.h).
#include <cstddef>

#include "handheld/engine_api.h"

// Null until SetEngineStateA; read at every use, never copied.
extern HostInterface* hostInterface;

// A block of bytes from the host's allocator; null when refused, when the
// count does not fit the callback's 32 bits, or without a host.
void* hostAllocate(size_t bytes);
// Gives a block of hostAllocate back; nothing for null.
void hostRelease(void* memory);
// The result of GoA; ponder may be null.
void reportBestMove(const char* move, const char* ponder);
// A search is about to start.
void reportSearchStarting();
