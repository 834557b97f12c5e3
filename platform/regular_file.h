// Opening a file the game reads (a sheet, the sound) without ever waiting
// on it: a FIFO, a device or a socket under an asset's name would block an
// open() or a read() for as long as its writer likes, so anything but a
// regular file counts as missing.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

// A read-only descriptor of the regular file at path (symlinks followed),
// and its size in *size; -1 when there is none. O_NONBLOCK keeps the open
// of a FIFO from waiting for a writer; it is cleared again, as it means
// nothing for a regular file.
inline int open_regular_file(const char* path, int64_t* size) {
  if (path == nullptr) return -1;
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      ::fcntl(fd, F_SETFL, 0) != 0) {
    ::close(fd);
    return -1;
  }
  if (size != nullptr) *size = static_cast<int64_t>(info.st_size);
  return fd;
}
