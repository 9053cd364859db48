// Large-file access on POSIX: 64-bit off_t even where long is 32 bits.
#ifndef _FILE_OFFSET_BITS
#define _FILE_OFFSET_BITS 64
#endif
#include "platform/file.h"

#include <stdio.h>
#include <sys/types.h>

std::FILE* openFile(const char* path, const char* mode) { return fopen(path, mode); }

int seekFile(std::FILE* file, uint64_t offset) {
  if (offset > uint64_t(INT64_MAX)) return 0;
  return fseeko(file, off_t(offset), SEEK_SET) == 0;
}

int64_t fileLength(std::FILE* file) {
  if (fseeko(file, 0, SEEK_END) != 0) return -1;
  return int64_t(ftello(file));
}

std::FILE* createNewFile(const std::filesystem::path& path) { return fopen(path.c_str(), "wbx"); }
