#pragma once
// Table files: finding and registering the file of a table side. Loading the
// tablebases calls these in this order: releaseTableFiles, registerTableFile
// for every directory, table and side, createDecodeStates (tablebases/
// blockread.h) when compressed files were registered, setTableCache
// (tablebases/block_cache.h).
//
// The file of a table side is, in a directory, the table's name with one of
// the extensions, tried in this order (shown for white to move; black to move
// has "nbb"): ".nbw" (uncompressed, one byte per index), ".nbw.emd", "_nbw.emd",
// "nbw.emd" (compressed, see tablebases/decoder.h).

// Forgets the files of the last load: closes every open file, empties the
// block cache, frees and clears the sides' file names, block hashes and
// compressed-file records and the decode states, and releases the file and
// decoder locks. Main thread, no search running.
void releaseTableFiles();

// Looks for the file of one side of table id (side 0 for a symmetric table)
// in a directory ("" is the current directory). Only a regular file (or a
// link to one) counts as a table file. Returns non-zero when the side is
// registered, by this directory or an earlier one, 0 when no file was found.
// A file that cannot be used (unreadable or broken header, block size other
// than 8192, wrong length) prints a "***" line and ends the program with exit
// code 1. Main thread, no search running.
int registerTableFile(const char* directory, int id, int side);

// Closes every open table file, each under its side's fileLock. Any thread.
void closeTableFiles();
