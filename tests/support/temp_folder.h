// Folders of a test's own under the temporary directory. mkdtemp picks a
// name no other process holds, so two runs of the suite at once (two
// clones, or ctest -j) never write into each other's files.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

// A new empty folder named prefix_XXXXXX; "" when it cannot be made.
inline std::string MakeTempFolder(const std::string& prefix) {
  std::error_code error;
  const std::filesystem::path base =
      std::filesystem::temp_directory_path(error);
  if (error) return "";
  std::string pattern = (base / (prefix + "_XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) return "";
  return pattern;
}

// A folder that lives as long as the object and goes with all it holds.
struct TempFolder {
  std::filesystem::path path;  // empty when it could not be made

  explicit TempFolder(const std::string& prefix)
      : path(MakeTempFolder(prefix)) {}
  ~TempFolder() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::string File(const std::string& name) const {
    return (path / name).string();
  }
};
