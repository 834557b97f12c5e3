// The page's side of shared links, in the shell as --share is:
// platform/web/share_page.js writes the files dropped on the page into a
// folder of the page's own file system and asks here for their link, made
// as --share makes it. Built only into the page.
#if defined(__EMSCRIPTEN__)
#include <emscripten.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "game/options.h"
#include "maps/level_link.h"
#include "platform/file_read.h"

namespace {
std::string shareResult;  // the last link, or the line saying why none
}  // namespace

extern "C" {

// The files in folder shared as a link to page: 1 with the link in
// web_share_result, 0 with the error line there.
EMSCRIPTEN_KEEPALIVE int web_share_folder(const char* folder,
                                          const char* page) {
  MapFiles files;
  files.missing = "not among the dropped files: drop it together with the map";
  std::string error;
  std::error_code listed;
  for (const auto& entry :
       std::filesystem::directory_iterator(folder, listed)) {
    const std::string name = entry.path().filename().string();
    std::string bytes;
    const FileRead read =
        file_read_whole(entry.path().c_str(), kLevelFileMaxBytes, bytes);
    // The page writes at most one byte past the limit of a larger file.
    if (read.status == FILE_READ_TOO_LARGE && error.empty())
      error = name + ": is larger than a map file may be (" +
              std::to_string(kLevelFileMaxBytes) + " bytes)";
    if (read.status == FILE_READ_OK) files.files.emplace_back(name, bytes);
  }
  std::sort(files.files.begin(), files.files.end());
  std::string link;
  if (error.empty()) error = ShareFiles(files, page, link);
  shareResult = error.empty() ? link : "quibbo: " + EscapeForLine(error);
  return error.empty() ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE const char* web_share_result() {
  return shareResult.c_str();
}

// The most the page need write of one dropped file: one byte more shows
// it is too large.
EMSCRIPTEN_KEEPALIVE double web_share_file_limit() {
  return static_cast<double>(kLevelFileMaxBytes);
}

}  // extern "C"
#endif  // __EMSCRIPTEN__
