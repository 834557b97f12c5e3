// Map files from the Tiled editor: reading the file, sniffing its format,
// what both format readers share (sizes, layers, exits, properties,
// external tilesets), and the chain of maps that `next` properties make.
// Owns no game state: the callers keep the results.
#include "maps/level_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <nlohmann/json.hpp>
#include <numeric>

#include "maps/level_file_read.h"
#include "platform/file_read.h"

namespace level_read {

namespace {

// Far more exits than a level has room for; bounds what a map can make
// the game keep.
constexpr size_t kMaxExits = 1000;

}  // namespace

// The open failed because nothing is there (or a folder on the way is not
// one), not for want of permission.
bool MissingFile(const std::string& error, const std::string& path) {
  for (int code : {ENOENT, ENOTDIR}) {
    if (error == path + ": cannot open: " + std::strerror(code)) return true;
  }
  return false;
}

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
  // Appended: GCC 12 warns of an overlap that is not there in ":" + ….
  std::string place = ":";
  place += std::to_string(line);
  place += ':';
  place += std::to_string(offset - lineStart + 1);
  return place;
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

namespace {

// The names the game reads, for the nearest one to a misspelt name.
const char* const kMapProperties[] = {"next"};

// Edits (insertions, deletions, changes) from a to b, ignoring case.
size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  std::iota(row.begin(), row.end(), size_t{0});
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                        std::tolower(static_cast<unsigned char>(b[j - 1]));
      row[j] =
          std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// A name close enough to be a slip of the finger: another case, or at most
// two edits and fewer than half the letters.
bool Near(const std::string& typed, const std::string& known) {
  const size_t d = EditDistance(typed, known);
  return typed != known && d <= 2 && 2 * d < known.size() + 1;
}

void Note(Reader& r, const std::string& place, const std::string& what) {
  r.grid.notes.push_back(MapNote{r.name + place, what});
}

// "exit 3" or "object 3", as the Objects panel names them; "an exit"
// when the file gives no ID.
std::string ObjectName(const MapObject& object, const char* kind) {
  if (object.id > 0) return std::string(kind) + " " + std::to_string(object.id);
  return std::string("an ") + kind;
}

std::string Pixel(double v) {
  return std::to_string(std::lround(std::clamp(v, -1e9, 1e9)));
}

// Degrees as the Properties panel shows them: up to two decimals.
std::string Degrees(double v) {
  std::string s =
      std::to_string(std::round(std::clamp(v, -1e9, 1e9) * 100) / 100);
  s.erase(s.find_last_not_of('0') + 1);
  if (s.back() == '.') s.pop_back();
  return s;
}

// The exit's rectangle in the map's pixels; errors say what to change.
std::string AddExit(Reader& r, const MapObject& object) {
  const std::string name = ObjectName(object, "exit");
  if (!object.badNumber.empty())
    return name + ": " + object.badNumber +
           ", not a number; type a number there in its Properties panel";
  const std::string at =
      "exit at (" + Pixel(object.x) + ", " + Pixel(object.y) + ")";
  if (object.shape != "rectangle")
    return at + (object.shape == "ellipse" ? " is an " : " is a ") +
           object.shape + "; an exit is a rectangle: " + kHintExitShape;
  if (!object.hasSize || !(object.width > 0) || !(object.height > 0))
    return at + " has no size; drag out a rectangle with Insert Rectangle (R)";
  // Tiled turns a rectangle about its top-left corner, clockwise; a quarter
  // turn gives another upright rectangle, which the game can play.
  double turn = std::fmod(object.rotation, 360.0);
  if (turn < 0) turn += 360.0;
  const long quarter = std::lround(turn / 90.0) % 4;
  if (std::fabs(turn - 90.0 * std::lround(turn / 90.0)) > 1e-6)
    return at + " is turned by " + Degrees(object.rotation) +
           "°; an exit is an upright rectangle: set its Rotation to 0 in the "
           "Properties panel";
  double x = object.x, y = object.y, width = object.width,
         height = object.height;
  if (quarter == 1) x -= object.height;
  if (quarter == 2) x -= object.width, y -= object.height;
  if (quarter == 3) y -= object.width;
  if (quarter % 2 == 1) std::swap(width, height);
  // Within the map's pixels, at least in part: elsewhere no player reaches.
  const double right = 32.0 * r.grid.cols, bottom = 32.0 * r.grid.rows;
  if (!(x < right && y < bottom && x + width > 0 && y + height > 0))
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
  exit.x = whole(x, 0, w - 1);
  exit.y = whole(y, 0, h - 1);
  exit.width = whole(x + width, exit.x + 1, w) - exit.x;
  exit.height = whole(y + height, exit.y + 1, h) - exit.y;
  r.grid.exits.push_back(exit);
  return "";
}

// What the game does not read of an object that looks meant for it.
void NoteProperties(Reader& r, const MapObject& object, const char* kind) {
  for (const std::string& property : object.properties) {
    if (property == "type" || property == "class") {
      Note(r, object.place,
           ObjectName(object, kind) + ": " + property +
               " is a custom property here, not the object's own Type; set "
               "Type (Class in Tiled 1.9) in the top part of its Properties "
               "panel and remove the custom one");
    } else {
      Note(r, object.place,
           ObjectName(object, kind) + ": " + property +
               ": not a property the game reads; an exit needs only its Type");
    }
  }
}

}  // namespace

std::string AddObjectLayer(Reader& r, const ObjectLayer& layer) {
  const std::string label = "layer \"" + layer.name + "\"";
  size_t exits = 0;
  for (const MapObject& object : layer.objects) exits += object.type == "exit";
  if (!layer.shown) {
    if (exits > 0)
      Note(r, layer.place,
           label + " is hidden (or in a hidden group), so its " +
               (exits == 1 ? std::string("exit is")
                           : std::to_string(exits) + " exits are") +
               " left out of play, as hidden tile layers are; show it with "
               "its eye in the Layers panel");
    return "";
  }
  for (const MapObject& object : layer.objects) {
    if (object.type == "exit") {
      const std::string error = AddExit(r, object);
      if (!error.empty()) return Placed(r, object.place, error);
      NoteProperties(r, object, "exit");
      continue;
    }
    // A type a letter off, or anything beside exits, was most likely meant
    // to be one: Tiled takes any type without a word.
    const bool near = Near(object.type, "exit");
    if (!near && exits == 0) continue;
    const std::string what = object.type.empty()
                                 ? " has no Type"
                                 : " has the type \"" + object.type +
                                       "\", which the game does not read";
    Note(r, object.place,
         ObjectName(object, "object") + " in " + label + what +
             (near ? "; did you mean exit?"
                   : ", so it is no exit; give it the type exit, or keep it "
                     "in a layer of its own"));
    NoteProperties(r, object, "object");
  }
  return "";
}

std::string AddMapProperty(Reader& r, const std::string& name,
                           const std::string& type, const std::string& value,
                           const std::string& place) {
  if (name != "next") {
    std::string hint = " (the game reads only next, the map that follows)";
    for (const char* known : kMapProperties)
      if (Near(name, known))
        hint = std::string("; did you mean ") + known + "?";
    Note(r, place, name + ": not a property the game reads" + hint);
    return "";
  }
  if (!type.empty() && type != "file" && type != "string")
    return "the map property next is of type " + type +
           "; it must be a file or a string: " + kHintNextType;
  if (value.find('\0') != std::string::npos)
    return "the map property next holds a NUL byte";
  r.grid.next = value;
  return "";
}

bool ParseNumber(const char* text, double& value) {
  if (text == nullptr || *text == '\0' ||
      std::isspace(static_cast<unsigned char>(*text)))
    return false;
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  // strtod also takes "nan", "inf" and hexadecimal, and gives infinity for
  // 1e400: none of them is a place on a map.
  if (end == text || *end != '\0' || !std::isfinite(v)) return false;
  for (const char* c = text; c != end; ++c)
    if (std::isalpha(static_cast<unsigned char>(*c)) && *c != 'e' && *c != 'E')
      return false;
  value = v;
  return true;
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
    error = ReadWholeFile("tileset " + source, path, bytes, "a tileset file");
    if (MissingFile(error, "tileset " + source))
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
                          std::string& bytes, const char* kind) {
  std::string data;
  const FileRead read = file_read_whole(path.c_str(), kLevelFileMaxBytes, data);
  switch (read.status) {
    case FILE_READ_OK:
      break;
    case FILE_READ_CANNOT_OPEN:
      return Fail(name,
                  std::string("cannot open: ") + std::strerror(read.error));
    case FILE_READ_FOLDER:
      return Fail(name, std::string("is a folder, not ") + kind);
    case FILE_READ_NOT_REGULAR:
      return Fail(name, "is not a regular file");
    case FILE_READ_TOO_LARGE:
      return Fail(name, "is " + std::to_string(read.size) + " bytes; " + kind +
                            " may have at most " +
                            std::to_string(kLevelFileMaxBytes) + " bytes (" +
                            std::to_string(kLevelFileMaxBytes >> 20) + " MiB)");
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
    error = ReadWholeFile(path, path, bytes, "a map file");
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
  if (path.empty()) return "\"\": a map file needs a name";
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
    // Only a missing one: a map there but not readable needs no other next.
    const bool missing =
        files != nullptr
            ? error.rfind(NameAmong(next) + ": " + files->missing, 0) == 0
            : level_read::MissingFile(error, next);
    if (!error.empty() && !maps.empty() && missing)
      return error + "; it is the next of " + maps.back().path +
             ": correct next in Map → Map Properties";
    if (!error.empty() && !maps.empty())
      return error + "; it is the next of " + maps.back().path;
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

std::string CampaignHint(const std::string& error, const std::string& start) {
  if (!level_read::MissingFile(error, start)) return error;
  std::error_code failed;
  const std::string here = std::filesystem::current_path(failed).string();
  return error +
         "; --campaign plays the shipped maps from levels/ of the "
         "folder the game is started in (" +
         (failed ? std::string("this one") : here) +
         "): start it with the launcher quibbo or scripts/play, which start "
         "it in its data folder, or from the folder that holds levels/";
}
