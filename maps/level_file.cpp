// Map files from the Tiled editor: reading the file, sniffing its format,
// what both format readers share (sizes, layers, exits, properties,
// external tilesets), and the chain of maps that `next` properties make.
// Owns no game state: the callers keep the results.
#include "maps/level_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <nlohmann/json.hpp>

#include "maps/level_file_read.h"
#include "platform/file_read.h"

namespace level_read {

namespace {

// Far more exits than a level has room for; bounds what a map can make
// the game keep.
constexpr size_t kMaxExits = 1000;

}  // namespace

bool ParseInteger(const char* text, int64_t& value) {
  if (text == nullptr) return false;
  const char* p = text;
  if (*p == '-') ++p;
  if (*p < '0' || *p > '9') return false;
  errno = 0;
  char* end = nullptr;
  const long long n = std::strtoll(text, &end, 10);
  if (errno != 0 || *end != '\0') return false;
  value = n;
  return true;
}

std::string LineColumn(const std::string& text, size_t offset) {
  offset = std::min(offset, text.size());
  size_t line = 1, lineStart = 0;
  for (size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  }
  return ":" + std::to_string(line) + ":" +
         std::to_string(offset - lineStart + 1);
}

std::string Placed(Reader& r, const std::string& place,
                   const std::string& error) {
  if (!error.empty() && r.place.empty()) r.place = place;
  return error;
}

std::string MapSize(Reader& r, int64_t width, int64_t height) {
  if (width < 1 || height < 1 || width > kLevelMaxSide ||
      height > kLevelMaxSide)
    return "map is " + std::to_string(width) + " x " + std::to_string(height) +
           " cells; a side must be 1 to " + std::to_string(kLevelMaxSide) +
           "; " + kHintSize;
  r.grid.cols = static_cast<int32_t>(width);
  r.grid.rows = static_cast<int32_t>(height);
  r.grid.gids.assign(static_cast<size_t>(width) * height, 0);
  return "";
}

std::string LayerSize(const Reader& r, const std::string& label, int64_t width,
                      int64_t height) {
  if (width == r.grid.cols && height == r.grid.rows) return "";
  return label + " is " + std::to_string(width) + " x " +
         std::to_string(height) + ", not the map's size";
}

std::string CountLayer(Reader& r) {
  if (++r.layers <= kMaxLayers) return "";
  return "has more than " + std::to_string(kMaxLayers) +
         " layers; a level needs only a few (Layer → Merge Layer Down)";
}

std::string TilesetCount(size_t count) {
  if (count == 1) return "";
  return count == 0
             ? std::string("has no tileset; ") + kHintTileset
             : "uses " + std::to_string(count) +
                   " tilesets; a level uses the game's one: " + kHintTileset +
                   ", and remove the others";
}

void AddLayer(Reader& r, const std::vector<uint32_t>& cells) {
  for (size_t i = 0; i < cells.size() && i < r.grid.gids.size(); ++i) {
    if (cells[i] != 0) r.grid.gids[i] = cells[i];
  }
  r.sawLayer = true;
}

std::string AddObject(Reader& r, const MapObject& object) {
  if (object.type != "exit") return "";
  auto pixel = [](double v) {
    return std::to_string(std::lround(std::clamp(v, -1e9, 1e9)));
  };
  const std::string at =
      "exit at (" + pixel(object.x) + ", " + pixel(object.y) + ")";
  if (object.shape != "rectangle")
    return at + (object.shape == "ellipse" ? " is an " : " is a ") +
           object.shape + "; an exit is a rectangle: " + kHintExitShape;
  if (!object.hasSize || !(object.width > 0) || !(object.height > 0))
    return at + " has no size; drag out a rectangle with Insert Rectangle (R)";
  // Within the map's pixels, at least in part: elsewhere no player reaches.
  const double right = 32.0 * r.grid.cols, bottom = 32.0 * r.grid.rows;
  if (!(object.x < right && object.y < bottom && object.x + object.width > 0 &&
        object.y + object.height > 0))
    return at + " lies outside the map; move it onto the map's tiles";
  if (r.grid.exits.size() == kMaxExits)
    return "more than " + std::to_string(kMaxExits) + " exits";
  // Rounded to whole pixels, halves to even, and clipped to the map, at
  // least one pixel each way; this also keeps every value inside int32.
  auto whole = [](double v, int32_t low, int32_t high) {
    return std::clamp(static_cast<int32_t>(
                          std::nearbyint(std::fmin(std::fmax(v, -1.0), 1e7))),
                      low, high);
  };
  const int32_t w = 32 * r.grid.cols, h = 32 * r.grid.rows;
  LevelExit exit{};
  exit.x = whole(object.x, 0, w - 1);
  exit.y = whole(object.y, 0, h - 1);
  exit.width = whole(object.x + object.width, exit.x + 1, w) - exit.x;
  exit.height = whole(object.y + object.height, exit.y + 1, h) - exit.y;
  r.grid.exits.push_back(exit);
  return "";
}

std::string AddMapProperty(Reader& r, const std::string& name,
                           const std::string& type, const std::string& value) {
  if (name != "next") return "";
  if (!type.empty() && type != "file" && type != "string")
    return "the map property next is of type " + type +
           "; it must be a file or a string: " + kHintNextType;
  if (value.find('\0') != std::string::npos)
    return "the map property next holds a NUL byte";
  r.grid.next = value;
  return "";
}

std::string ReadExternalTileset(Reader& r, const std::string& source,
                                TilesetFacts& facts) {
  if (r.folder.empty() && r.files == nullptr)
    return "external tileset " + source + " not allowed";
  if (source.find('\0') != std::string::npos)
    return "tileset path holds a NUL byte";
  std::string path, bytes, error;
  if (r.files != nullptr) {
    path = BaseName(source);
    const std::string* held = FindMapFile(*r.files, path);
    if (held != nullptr)
      bytes = *held;
    else if (path == kKnownTileset)
      bytes = GameTilesetTsx();
    else
      return "tileset " + source + ": " + r.files->missing;
  } else {
    path = source.front() == '/' ? source : r.folder + "/" + source;
    error = ReadWholeFile("tileset " + source, path, bytes);
    if (!error.empty() && error.find(": cannot open:") != std::string::npos)
      return error + "; the map names it from its own folder: put " + source +
             " there, or Map → Add External Tileset to choose it again (the "
             "game's is levels/ice.tsx)";
    if (!error.empty()) return error;
  }
  r.grid.sources.push_back(path);
  const size_t first = bytes.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
  error = first != std::string::npos && bytes[first] == '{'
              ? TilesetFromJsonBytes(bytes, facts)
              : TilesetFromTsxBytes(bytes, facts);
  if (error.empty()) return "";
  return "tileset " + source + (error.front() == ':' ? "" : ": ") + error;
}

}  // namespace level_read

namespace {

using level_read::Reader;

std::string Fail(const std::string& name, const std::string& what) {
  return name + ": " + what;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

uint64_t Fnv1a64(const std::string& bytes) {
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

// The next map's path as the game opens it: relative to the map's folder.
std::string NextPath(const std::string& mapPath, const std::string& next) {
  if (next.empty()) return "";
  if (next.front() == '/') return next;
  const std::string folder = FolderOf(mapPath);
  return std::filesystem::path(folder == "." ? next : folder + "/" + next)
      .lexically_normal()
      .string();
}

// A file among MapFiles: its base name, or the path when that is empty.
std::string NameAmong(const std::string& path) {
  const std::string name = BaseName(path);
  return name.empty() ? path : name;
}

// One name per file for the loop test, however the paths were written.
std::string Canonical(const std::string& path) {
  std::error_code error;
  const std::filesystem::path p =
      std::filesystem::weakly_canonical(path, error);
  return error ? std::filesystem::path(path).lexically_normal().string()
               : p.string();
}

}  // namespace

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

const std::string* FindMapFile(const MapFiles& files, const std::string& path) {
  const std::string name = BaseName(path);
  for (const auto& [held, bytes] : files.files) {
    if (held == name) return &bytes;
  }
  return nullptr;
}

std::string ReadWholeFile(const std::string& name, const std::string& path,
                          std::string& bytes) {
  std::string data;
  const FileRead read = file_read_whole(path.c_str(), kLevelFileMaxBytes, data);
  switch (read.status) {
    case FILE_READ_OK:
      break;
    case FILE_READ_CANNOT_OPEN:
      return Fail(name,
                  std::string("cannot open: ") + std::strerror(read.error));
    case FILE_READ_FOLDER:
      return Fail(name, "is a folder, not a map file");
    case FILE_READ_NOT_REGULAR:
      return Fail(name, "is not a regular file");
    case FILE_READ_TOO_LARGE:
      return Fail(name, "is " + std::to_string(read.size) +
                            " bytes; a map file may have at most " +
                            std::to_string(kLevelFileMaxBytes));
    case FILE_READ_GREW:
      return Fail(name, "grew past " + std::to_string(kLevelFileMaxBytes) +
                            " bytes while being read");
    case FILE_READ_CANNOT_READ:
      return Fail(name,
                  std::string("cannot read: ") + std::strerror(read.error));
  }
  bytes.swap(data);
  return "";
}

std::string ReadMapBytes(const std::string& name, const std::string& bytes,
                         const std::string& folder, TileGrid& grid,
                         const MapFiles* files) {
  Reader r;
  r.name = name;
  r.folder = folder;
  r.files = files;
  r.bytes = &bytes;
  if (static_cast<int64_t>(bytes.size()) > kLevelFileMaxBytes)
    return Fail(name, "map file too large");
  // Skip a UTF-8 byte-order mark and white space, then sniff the format.
  size_t first = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  while (first < bytes.size() &&
         std::strchr(" \t\r\n", bytes[first]) != nullptr &&
         bytes[first] != '\0')
    ++first;
  std::string error;
  try {
    if (first == bytes.size()) {
      error = "is empty";
    } else if (bytes[first] == '<') {
      error = level_read::ReadTmx(r, bytes);
    } else if (bytes[first] == '{') {
      error = level_read::ReadJson(r, bytes);
    } else {
      error = "neither a TMX (XML) nor a JSON map";
    }
  } catch (const nlohmann::json::exception& e) {
    error = std::string("unexpected JSON content (") + e.what() + ")";
  } catch (const std::bad_alloc&) {
    // The parse limits keep a map far below any sane memory limit; this
    // is for a process already short of memory.
    error = "out of memory while reading the map";
  }
  if (error.empty() && !r.sawLayer) error = "has no visible tile layer";
  if (!error.empty()) return name + r.place + ": " + error;
  grid = std::move(r.grid);
  return "";
}

std::string LoadLevelFile(const std::string& path, LevelMap& level,
                          const MapFiles* files) {
  // Among files, a map is known by its name alone, and so is its next.
  const std::string name = files != nullptr ? NameAmong(path) : path;
  std::string bytes;
  std::string error;
  if (files != nullptr) {
    const std::string* held = FindMapFile(*files, path);
    if (held == nullptr) return Fail(name, files->missing);
    bytes = *held;
  } else {
    error = ReadWholeFile(path, path, bytes);
  }
  if (!error.empty()) return error;
  TileGrid grid;
  error = ReadMapBytes(name, bytes, files != nullptr ? "" : FolderOf(path),
                       grid, files);
  if (!error.empty()) return error;
  LevelMap read{};
  error = MeanLevel(name, grid, read);
  if (!error.empty()) return error;
  read.path = name;
  read.next = files == nullptr ? NextPath(path, grid.next) : grid.next;
  if (files != nullptr && !BaseName(grid.next).empty())
    read.next = BaseName(grid.next);
  read.sources.push_back(name);
  read.sources.insert(read.sources.end(), grid.sources.begin(),
                      grid.sources.end());
  read.fileHash = Fnv1a64(bytes);
  level = std::move(read);
  return "";
}

std::string LoadLevelChain(const std::string& path,
                           std::vector<LevelMap>& chain,
                           const MapFiles* files) {
  // A chain always has a first map, and no file is named "".
  if (path.empty()) return "\"\": no map file has an empty name";
  std::vector<LevelMap> maps;
  std::vector<std::string> seen;  // canonical paths, in chain order
  // Among files, the name is the file.
  auto same = [files](const std::string& p) {
    return files != nullptr ? NameAmong(p) : Canonical(p);
  };
  std::string next = path;
  while (!next.empty()) {
    LevelMap map{};
    const std::string error = LoadLevelFile(next, map, files);
    // A missing map is named by itself; the hint says whose next it was.
    const std::string missing = files != nullptr
                                    ? NameAmong(next) + ": " + files->missing
                                    : next + ": cannot open:";
    if (!error.empty() && !maps.empty() && error.rfind(missing, 0) == 0)
      return error + "; it is the next of " + maps.back().path +
             ": correct next in Map → Map Properties";
    if (!error.empty()) return error;
    seen.push_back(same(next));
    next = map.next;
    maps.push_back(std::move(map));
    if (next.empty()) break;
    const LevelMap& last = maps.back();
    for (size_t i = 0; i < seen.size(); ++i) {
      if (seen[i] == same(next))
        return Fail(last.path,
                    "next leads back to " + maps[i].path +
                        ", already in the chain; the last map of a campaign "
                        "has no next (Map → Map Properties: remove it)");
    }
    if (maps.size() == static_cast<size_t>(kLevelChainMax))
      return Fail(last.path, "next leads past " +
                                 std::to_string(kLevelChainMax) +
                                 " maps in one chain; a campaign has at most " +
                                 std::to_string(kLevelChainMax) + " maps");
  }
  chain = std::move(maps);
  return "";
}
