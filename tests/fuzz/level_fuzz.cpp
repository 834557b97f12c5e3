// libFuzzer target for the map-file reader, TMX and JSON alike: any bytes
// either become a level within the tile map whose codes are empty or a
// tile of the game's tileset and whose exits lie in the map, or fail with one
// line naming the file and the level left as it was. External tilesets are
// refused (no folder), so the fuzzer reads no other file. The regression test
// includes this file with the entry renamed.
#include <cstddef>
#include <cstdint>
#include <string>

#include "maps/level_file.h"
#include "tests/fuzz/sanitizer_options.h"

namespace {

void CheckLevel(const std::string& error, const LevelMap& level) {
  if (!error.empty()) {
    // The name, then its place (":LINE:COLUMN" or ": path") or the message.
    if (error.rfind("fuzz.tmx:", 0) != 0 ||
        error.find('\n') != std::string::npos || level.rows != 5 ||
        level.cols != 5 || level.codes.size() != 1) {
      __builtin_trap();
    }
    return;
  }
  if (level.rows < 1 || level.cols < 1 || level.rows > kLevelMaxSide ||
      level.cols > kLevelMaxSide ||
      level.codes.size() != static_cast<size_t>(level.rows) * level.cols) {
    __builtin_trap();
  }
  for (int16_t code : level.codes) {
    if (code < -1 || code > 159) __builtin_trap();
  }
  // What the map holds that the game does not read is noted under its name.
  for (const MapNote& note : level.notes) {
    if (note.where.rfind("fuzz.tmx", 0) != 0 || note.what.empty())
      __builtin_trap();
  }
  // Exits lie within the map's pixels and have a size.
  for (const LevelExit& e : level.exits) {
    if (e.width < 1 || e.height < 1 || e.x < 0 || e.y < 0 ||
        e.x + e.width > 32 * level.cols || e.y + e.height > 32 * level.rows) {
      __builtin_trap();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  // Pre-filled, so a failure has to leave it alone.
  LevelMap level{};
  level.rows = level.cols = 5;
  level.codes = {7};
  TileGrid grid;
  std::string error = ReadMapBytes("fuzz.tmx", bytes, "", grid);
  if (error.empty()) error = MeanLevel("fuzz.tmx", grid, level);
  CheckLevel(error, level);
  return 0;
}
