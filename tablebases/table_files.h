#pragma once
// Table files: finding and registering the file of a table side, and the
// block cache that reads single entries of registered files. Loading the
// tablebases calls these in this order: releaseTableFiles, registerTableFile
// for every directory, table and side, createDecodeStates (tablebases/
// blockread.h) when compressed files were registered, setTableCache.
#include <cstddef>

// Forgets the files of the last load: closes every open file, frees and
// clears the sides' file names, block hashes and compressed-file records and
// the decode states, and releases the cache and decoder locks. Main thread,
// no search running.
void releaseTableFiles();

// Looks for the file of one side of table id (side 0 for a symmetric table)
// in a directory ("" is the current directory). Returns non-zero when the
// side is registered, by this directory or an earlier one, 0 when no file was
// found. A file that cannot be used ends the program with exit code 1.
int registerTableFile(const char* directory, int id, int side);

// Hands the block cache its memory (null and 0: no cache). Returns non-zero
// when a cache was set up.
int setTableCache(void* memory, size_t bytes);
