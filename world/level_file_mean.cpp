// The check that turns a format reader's grid into the game's level: the
// one tileset of the game, 32 x 32 cells, no flipped tiles, ids within the
// tileset.
#include "world/level_file.h"

namespace {

// Checks a filled grid one condition at a time and, once it passes, converts its tile ids to the
// level's zero-based codes. Each failed check returns at once with a message that opens with the
// map's name; an empty string means success. The size test comes first because later arithmetic
// relies on it, and the level is written last, so a refused map leaves it as it was.
constexpr uint32_t kFlipBits = 0xF0000000u;  // horizontal, vertical,
                                             // diagonal, hexagonal turn
constexpr int64_t kTileSide = 32;            // pixels
constexpr int64_t kTilesetColumns = 10;
constexpr int64_t kTilesetTiles = 160;
constexpr const char* kTilesetImage = "tileset-platformer-ice2.png";

std::string Fail(const std::string& name, const std::string& what) {
  return name + ": " + what;
}

std::string BaseName(const std::string& path) {
  // Either separator counts, so a path mixing both still yields the part after the last one; a
  // path ending in a separator yields an empty name, which the image test refuses.
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string MeanLevel(const std::string& name, const TileGrid& grid,
                      LevelMap& level) {
  // Zero and negative sides are refused before the cast, so the product is a true cell count and
  // the later division by cols is never by zero.
  if (grid.rows < 1 || grid.cols < 1 || grid.rows > kLevelMaxSide ||
      grid.cols > kLevelMaxSide ||
      grid.gids.size() != static_cast<size_t>(grid.rows) * grid.cols)
    return Fail(name, "map size out of range");
  if (grid.tileWidth != kTileSide || grid.tileHeight != kTileSide)
    return Fail(name, "map cells are " + std::to_string(grid.tileWidth) +
                          " x " + std::to_string(grid.tileHeight) +
                          " pixels, not 32 x 32");
  if (grid.tilesets.size() != 1)
    return Fail(name, grid.tilesets.empty()
                          ? "has no tileset"
                          : "uses " + std::to_string(grid.tilesets.size()) +
                                " tilesets; a level uses the game's one");
  const TilesetFacts& ts = grid.tilesets[0];
  if (ts.tileWidth != kTileSide || ts.tileHeight != kTileSide)
    return Fail(name, "tileset tiles are " + std::to_string(ts.tileWidth) +
                          " x " + std::to_string(ts.tileHeight) +
                          " pixels, not 32 x 32");
  if (ts.columns != kTilesetColumns || ts.tileCount != kTilesetTiles)
    return Fail(name, "tileset has " + std::to_string(ts.columns) +
                          " columns and " + std::to_string(ts.tileCount) +
                          " tiles, not the game's 10 and 160");
  if (BaseName(ts.image) != kTilesetImage)
    return Fail(name, "tileset image \"" + ts.image + "\" is not the game's " +
                          kTilesetImage);
  if (ts.firstGid < 1) return Fail(name, "tileset firstgid must be 1 or more");
  std::vector<int16_t> codes(grid.gids.size());
  for (size_t i = 0; i < grid.gids.size(); ++i) {
    const uint32_t gid = grid.gids[i];
    // The cell's place, named only when something is wrong with it.
    auto where = [&] {
      return " at row " + std::to_string(i / grid.cols) + ", column " +
             std::to_string(i % grid.cols);
    };
    // Tested before the range, so 0x80000005 is reported as a flipped tile and not as id
    // 2147483653 outside the tileset.
    if ((gid & kFlipBits) != 0)
      return Fail(name, "flipped or rotated tile" + where());
    // Zero is the empty cell and must leave before the range test, which would refuse it because
    // firstGid is at least 1.
    if (gid == 0) {
      codes[i] = -1;
      continue;
    }
    if (gid < ts.firstGid || gid >= ts.firstGid + kTilesetTiles)
      return Fail(name, "tile id " + std::to_string(gid) + where() +
                            " is outside the tileset (ids " +
                            std::to_string(ts.firstGid) + " to " +
                            std::to_string(ts.firstGid + kTilesetTiles - 1) +
                            ")");
    // With firstGid 1, ids 1 to 160 become codes 0 to 159, so id 135 becomes 134, the pick-up
    // code.
    codes[i] = static_cast<int16_t>(gid - ts.firstGid);
  }
  level.rows = grid.rows;
  level.cols = grid.cols;
  level.codes = std::move(codes);
  level.exits = grid.exits;
  return "";
}
