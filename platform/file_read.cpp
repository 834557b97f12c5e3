#include "platform/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

template <typename Buffer>
FileRead ReadWhole(const char* path, int64_t maxBytes, Buffer& bytes) {
  bytes.clear();
  FileRead result;
  if (path == nullptr) {
    result.status = FILE_READ_CANNOT_OPEN;
    result.error = ENOENT;
    return result;
  }
  // O_NONBLOCK: a FIFO's open would otherwise wait for a writer.
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    result.status = FILE_READ_CANNOT_OPEN;
    result.error = errno;
    return result;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    result.status =
        S_ISDIR(st.st_mode) ? FILE_READ_FOLDER : FILE_READ_NOT_REGULAR;
    ::close(fd);
    return result;
  }
  if (st.st_size > maxBytes) {
    result.status = FILE_READ_TOO_LARGE;
    result.size = st.st_size;
    ::close(fd);
    return result;
  }
  // One byte more than the size, so the first round of reads also meets
  // the end; a file that grows while it is read is read on up to the cap.
  Buffer data(static_cast<size_t>(st.st_size) + 1, 0);
  size_t have = 0;
  for (;;) {
    if (have == data.size()) {
      if (static_cast<int64_t>(have) > maxBytes) {
        result.status = FILE_READ_GREW;
        break;
      }
      data.resize(std::min(have * 2 + 4096, static_cast<size_t>(maxBytes) + 1));
    }
    const ssize_t n = ::read(fd, data.data() + have, data.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      result.status = FILE_READ_CANNOT_READ;
      result.error = errno;
      break;
    }
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  ::close(fd);
  if (result.status != FILE_READ_OK) return result;
  data.resize(have);
  bytes.swap(data);
  result.size = static_cast<int64_t>(have);
  return result;
}

}  // namespace

FileRead file_read_whole(const char* path, int64_t maxBytes,
                         std::string& bytes) {
  return ReadWhole(path, maxBytes, bytes);
}

FileRead file_read_whole(const char* path, int64_t maxBytes,
                         std::vector<uint8_t>& bytes) {
  return ReadWhole(path, maxBytes, bytes);
}
