// Large-file access on Windows: the C runtime's 64-bit seek and tell, since
// long has 32 bits there in every build.
#include "platform/file.h"

#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <sys/stat.h>

std::FILE* openFile(const char* path, const char* mode) { return fopen(path, mode); }

std::FILE* openRegularFile(const char* path, const char* mode) {
  if (mode[0] != 'r') return nullptr;
  // A device name (CON, NUL) or a pipe is not opened at all; what the open
  // finds is checked again, as something else may have taken the name since.
  struct _stat64 info;
  if (_stat64(path, &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) return nullptr;
  std::FILE* file = fopen(path, mode);
  if (file && (_fstat64(_fileno(file), &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG)) {
    fclose(file);
    return nullptr;
  }
  return file;
}

int seekFile(std::FILE* file, uint64_t offset) {
  if (offset > uint64_t(INT64_MAX)) return 0;
  return _fseeki64(file, int64_t(offset), SEEK_SET) == 0;
}

int64_t fileLength(std::FILE* file) {
  if (_fseeki64(file, 0, SEEK_END) != 0) return -1;
  return _ftelli64(file);
}

std::FILE* createNewFile(const std::filesystem::path& path) {
  // The runtime's fopen knows no exclusive mode ("x"): create the file with
  // _O_EXCL, by its wide name as the path holds it, then make it a stream.
  const int handle = _wopen(path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (handle < 0) return nullptr;
  std::FILE* file = _fdopen(handle, "wb");
  if (!file) _close(handle);
  return file;
}
