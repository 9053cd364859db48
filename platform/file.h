#pragma once
// Files addressed by 64-bit offsets, so a file of any size can be opened,
// measured and positioned in every build, the 32-bit ones included.
#include <cstdint>
#include <cstdio>
#include <filesystem>

// std::fopen with large-file support. Returns the file or null.
std::FILE* openFile(const char* path, const char* mode);
// Moves the file position to offset from the start. 1 on success, 0 on failure.
int seekFile(std::FILE* file, uint64_t offset);
// Length of the file in bytes (the file position is left at its end), or -1
// when it cannot be found.
int64_t fileLength(std::FILE* file);
// Opens path with a reading mode ("r", "rb", "r+", "rb+"), but only when it
// is a regular file, or a link to one. Null for anything else (a fifo, a
// folder, a device) and for other modes: a fifo without a writer would block
// the open for good, and a device can be read without end.
std::FILE* openRegularFile(const char* path, const char* mode);
// Creates the file at path and opens it for writing in binary. Null when
// anything (a file, a link) is there already: nothing put in its place is
// ever written through.
std::FILE* createNewFile(const std::filesystem::path& path);
