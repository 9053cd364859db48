// Large-file access on POSIX: 64-bit off_t even where long is 32 bits.
#ifndef _FILE_OFFSET_BITS
#define _FILE_OFFSET_BITS 64
#endif
#include "platform/file.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

std::FILE* openFile(const char* path, const char* mode) { return fopen(path, mode); }

std::FILE* openRegularFile(const char* path, const char* mode) {
  if (mode[0] != 'r') return nullptr;
  // Anything but a regular file is not opened at all: opening some devices
  // already does something.
  struct stat info;
  if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
  // Something else may have taken the name since: the open does not wait (as
  // it would for a fifo's writer), and what it opened is checked again.
  const int handle = open(path, (strchr(mode, '+') ? O_RDWR : O_RDONLY) | O_NONBLOCK);
  if (handle < 0) return nullptr;
  std::FILE* file = nullptr;
  const int flags = fcntl(handle, F_GETFL);
  if (fstat(handle, &info) == 0 && S_ISREG(info.st_mode) && flags >= 0 &&
      fcntl(handle, F_SETFL, flags & ~O_NONBLOCK) == 0)
    file = fdopen(handle, mode);
  if (!file) close(handle);
  return file;
}

int seekFile(std::FILE* file, uint64_t offset) {
  if (offset > uint64_t(INT64_MAX)) return 0;
  return fseeko(file, off_t(offset), SEEK_SET) == 0;
}

int64_t fileLength(std::FILE* file) {
  if (fseeko(file, 0, SEEK_END) != 0) return -1;
  return int64_t(ftello(file));
}

std::FILE* createNewFile(const std::filesystem::path& path) { return fopen(path.c_str(), "wbx"); }
