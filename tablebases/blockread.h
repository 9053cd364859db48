#pragma once
// Reading one block of a table file into a buffer, for the block cache:
// straight from an uncompressed file, or through a pooled decode state from a
// compressed one.
#include <cstdint>
#include <cstdio>

#include "platform/spinlock.h"
#include "tablebases/decoder.h"

// At most one state per search thread is in use at a time, and there are at
// most this many threads, so a state is always free.
constexpr int DECODE_STATE_COUNT = 16;
// The stored byte that means "unknown"; it fills a buffer beyond a file's end.
constexpr uint8_t TB_STORED_UNKNOWN = 127;

// Guards the pool; taken only for a moment, never while holding it a file is read.
extern SpinLock decodeStateLock;
// Bytes of the pooled decode states. Written by createDecodeStates and
// freeDecodeStates only.
extern uint32_t decodeMemoryUsed;

// Fills the pool with DECODE_STATE_COUNT new states, freeing any it held.
// Returns 0, or newDecodeState's error (class 5) with the pool empty.
// Main thread, no search running.
int createDecodeStates();
// Frees the pooled states and resets decodeStateLock. Main thread, no search running.
void freeDecodeStates();
// A state from the pool (removed from it), or null when the pool is empty.
DecodeState* takeDecodeState();
// Puts a state taken with takeDecodeState back.
void returnDecodeState(DecodeState* state);

// Reads block `block` of an open table file into `buffer` (TB_BLOCK_SIZE
// bytes): decoded through a pooled state when `info` is the file's compressed
// header, read as stored when `info` is null. Bytes past the end of the data
// (the short last block) are TB_STORED_UNKNOWN.
// The caller holds `fileLock`, the lock of the table side that owns `file`;
// it is released on every path, as soon as the file has been read, so the
// decoding runs outside it. Returns 0 or an error code (on failure the
// buffer's contents are undefined): class 2 seek or read failed, 5 no decode
// state free, 6 damaged block, 7 a block beyond the file or a block size other
// than TB_BLOCK_SIZE.
int readTableBlock(FILE* file, SpinLock& fileLock, const CompressedFileInfo* info, uint32_t block,
                   uint8_t* buffer);
