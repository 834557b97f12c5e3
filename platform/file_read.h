// Reading a whole file the game was told to read (a map, a tileset, a
// sheet) without ever waiting on it: the open does not block, anything but
// a regular file is refused, and the size is capped before a byte is read.
// SDL-free, so the map loader and both backends share it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum FileReadStatus : int32_t {
  FILE_READ_OK = 0,
  FILE_READ_CANNOT_OPEN,  // errno in FileRead::error
  FILE_READ_FOLDER,
  FILE_READ_NOT_REGULAR,  // FIFO, device, socket
  FILE_READ_TOO_LARGE,    // FileRead::size holds the size found
  FILE_READ_GREW,         // grew past the cap while being read
  FILE_READ_CANNOT_READ,  // errno in FileRead::error
};

struct FileRead {
  FileReadStatus status = FILE_READ_OK;
  int32_t error = 0;  // errno, for the two statuses that have one
  int64_t size = 0;   // bytes read, or the size that was too large
};

// The file at path into bytes, at most maxBytes of it. bytes is left empty
// unless the status is FILE_READ_OK.
FileRead file_read_whole(const char* path, int64_t maxBytes,
                         std::string& bytes);
FileRead file_read_whole(const char* path, int64_t maxBytes,
                         std::vector<uint8_t>& bytes);
