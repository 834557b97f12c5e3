// The check that turns a format reader's grid into the game's level: the
// one tileset of the game, 32 x 32 cells, no flipped tiles, ids within the
// tileset.
#include "maps/level_file.h"
#include "maps/level_file_read.h"

namespace {

constexpr uint32_t kFlipBits = 0xF0000000u;  // horizontal, vertical,
                                             // diagonal, hexagonal turn
constexpr int64_t kTileSide = 32;            // pixels
constexpr int64_t kTilesetColumns = 10;
constexpr int64_t kTilesetTiles = 160;
constexpr const char* kTilesetImage = "tileset-platformer-ice2.png";
// A tile id has 28 bits besides the flip bits, so the tileset's last id
// must fit in them; this also keeps the sums below far from overflow.
constexpr int64_t kMaxFirstGid = 0x0FFFFFFF - kTilesetTiles + 1;

using namespace level_read;

// place: ":LINE:COLUMN", ": json.path" or "".
std::string Fail(const std::string& name, const std::string& place,
                 const std::string& what) {
  // The place brings its own leading colon, so ":12:3" gives "name:12:3: what" and an empty place
  // gives "name: what".
  return name + place + ": " + what;
}

}  // namespace

// Filled from the same constants that MeanLevel compares with, so a map read with this document
// passes the tileset's size, count and image checks. The firstgid is left out, since it belongs to
// the map and not to the tileset.
std::string level_read::GameTilesetTsx() {
  TilesetFacts facts;
  facts.tileWidth = facts.tileHeight = kTileSide;
  facts.columns = kTilesetColumns;
  facts.tileCount = kTilesetTiles;
  facts.image = kTilesetImage;
  return TilesetTsx(facts);
}

// Returns "" with level filled, or the first error with level left as it was. The checks go from
// the map to its tileset and then to the cells, because the later ones rely on the earlier.
std::string MeanLevel(const std::string& name, const TileGrid& grid,
                      LevelMap& level) {
  // The sides are bounded before they are multiplied, and the grid must hold exactly rows times
  // cols ids. The cell loop below divides by grid.cols, which this keeps above zero.
  if (grid.rows < 1 || grid.cols < 1 || grid.rows > kLevelMaxSide ||
      grid.cols > kLevelMaxSide ||
      grid.gids.size() != static_cast<size_t>(grid.rows) * grid.cols)
    return Fail(name, grid.place, "map size out of range");
  if (grid.tileWidth != kTileSide || grid.tileHeight != kTileSide)
    return Fail(name, grid.place,
                "map cells are " + std::to_string(grid.tileWidth) + " x " +
                    std::to_string(grid.tileHeight) + " pixels, not 32 x 32; " +
                    kHintTileset +
                    " (Map → Map Properties → Tile Width and Tile Height)");
  // An empty answer here is what allows tilesets[0] to be read next.
  const std::string count = TilesetCount(grid.tilesets.size());
  if (!count.empty()) return Fail(name, grid.place, count);
  const TilesetFacts& ts = grid.tilesets[0];
  if (ts.tileWidth != kTileSide || ts.tileHeight != kTileSide)
    return Fail(name, ts.place,
                "tileset tiles are " + std::to_string(ts.tileWidth) + " x " +
                    std::to_string(ts.tileHeight) + " pixels, not 32 x 32; " +
                    kHintTileset);
  if (ts.columns != kTilesetColumns || ts.tileCount != kTilesetTiles)
    return Fail(name, ts.place,
                "tileset has " + std::to_string(ts.columns) + " columns and " +
                    std::to_string(ts.tileCount) +
                    " tiles, not the game's 10 and 160; " + kHintTileset);
  // Only the file name counts, compared with case; the folder the image lies in may differ from
  // one designer to another.
  if (BaseName(ts.image) != kTilesetImage)
    return Fail(name, ts.place,
                "tileset image \"" + ts.image + "\" is not the game's " +
                    kTilesetImage + "; " + kHintTileset);
  // At the upper bound, 268435296, the last of the 160 ids is 268435455, or 0x0FFFFFFF, just below
  // the flip bits.
  if (ts.firstGid < 1 || ts.firstGid > kMaxFirstGid)
    return Fail(name, ts.place,
                "tileset firstgid " + std::to_string(ts.firstGid) +
                    " is out of range (1 to " + std::to_string(kMaxFirstGid) +
                    ")");
  // Built apart from level and moved in after the last cell has passed.
  std::vector<int16_t> codes(grid.gids.size());
  for (size_t i = 0; i < grid.gids.size(); ++i) {
    const uint32_t gid = grid.gids[i];
    // The cell's place, named only when something is wrong with it.
    auto cell = [&] {
      return ": row " + std::to_string(i / grid.cols) + ", column " +
             std::to_string(i % grid.cols);
    };
    // Tested before the range, since a flip bit makes the id huge and the designer would otherwise
    // be told of a tile outside the tileset.
    if ((gid & kFlipBits) != 0)
      return Fail(name, cell(),
                  std::string("flipped or rotated tile; ") + kHintFlip);
    if (gid == 0) {
      codes[i] = -1;
      continue;
    }
    // The comparison is made in 64 bits, as firstGid is an int64_t. With firstGid 1 the ids 1 to
    // 160 pass and become codes 0 to 159.
    if (gid < ts.firstGid || gid >= ts.firstGid + kTilesetTiles)
      return Fail(name, cell(),
                  "tile id " + std::to_string(gid) +
                      " is outside the tileset (ids " +
                      std::to_string(ts.firstGid) + " to " +
                      std::to_string(ts.firstGid + kTilesetTiles - 1) +
                      "); draw only with the tiles of levels/ice.tsx");
    // At most 159, so the narrowing to 16 bits loses nothing, and no tile can collide with the -1
    // of an empty cell.
    codes[i] = static_cast<int16_t>(gid - ts.firstGid);
  }
  // Only what the grid knows is set here; the level's path, next and fileHash are not touched.
  level.rows = grid.rows;
  level.cols = grid.cols;
  level.codes = std::move(codes);
  level.exits = grid.exits;
  level.notes = grid.notes;
  return "";
}
