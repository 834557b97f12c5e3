#include "maps/level_warnings.h"

namespace {

// Every level build puts the player here; its frame is the actor sheet's.
constexpr int32_t kStartX = 140, kStartY = 0;
constexpr int32_t kPlayerWidth = 13;
constexpr int32_t kTile = 32;

bool Solid(int16_t code) { return code >= 0 && code <= 74; }

}  // namespace

std::vector<std::string> LevelWarnings(const LevelMap& level) {
  std::vector<std::string> warnings;
  if (level.rows < 1 || level.cols < 1 ||
      level.codes.size() != static_cast<size_t>(level.rows) * level.cols)
    return warnings;
  // The columns under the player's frame, its right edge one pixel out as
  // the solid test reads it. Cells right of the map are solid anyway.
  const int32_t first = kStartX / kTile;
  const int32_t last = (kStartX + kPlayerWidth) / kTile;
  bool floor = last >= level.cols;
  for (int32_t c = first; c <= last && c < level.cols && !floor; ++c) {
    for (int32_t r = kStartY / kTile; r < level.rows && !floor; ++r)
      floor = Solid(level.codes[static_cast<size_t>(r) * level.cols + c]);
  }
  if (!floor)
    warnings.push_back(level.path + ": warning: no floor under the start: " +
                       "the player starts at (140, 0) and falls; put solid " +
                       "tiles under x 140…152 (column " +
                       std::to_string(first) + ")");
  return warnings;
}
