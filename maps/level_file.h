// Levels from map files made in the Tiled editor (TMX or JSON), in two
// steps: a format reader (level_file_tmx.cpp, level_file_json.cpp, sharing
// level_file_decode.cpp) turns the bytes into a plain grid of global tile
// ids, the tilesets' facts, the exits and the `next` property; then
// MeanLevel (level_file_mean.cpp) checks them against the game's tileset
// and fills a LevelMap. Each step reports one error line,
// "<file>: <what is wrong>", and leaves its output untouched on failure.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "state/state.h"

// The one test of "the player is in an exit", for play, demos and the
// check alike: the actor's centre as the tile queries take it (x + width /
// 2, y + height / 2) inside the rectangle, its edges included, as boxes
// that only touch overlap.
constexpr bool CentreInExit(int64_t centreX, int64_t centreY,
                            const LevelExit& e) {
  return centreX >= e.x && centreX <= int64_t{e.x} + e.width &&
         centreY >= e.y && centreY <= int64_t{e.y} + e.height;
}
inline bool ActorInExit(const Actor& actor,
                        const std::vector<LevelExit>& exits) {
  const int64_t x = int64_t{actor.x} + actor.width / 2;
  const int64_t y = int64_t{actor.y} + actor.height / 2;
  for (const LevelExit& e : exits)
    if (CentreInExit(x, y, e)) return true;
  return false;
}

// Larger files are refused before they are read: a 201 x 201 map in the
// wordiest form Tiled writes stays far below this.
constexpr int64_t kLevelFileMaxBytes = 16 << 20;
// Rows and columns a map may have at most: the tile map's side.
constexpr int32_t kLevelMaxSide = kMapSide;
// Maps in one chain of `next` properties at most.
constexpr int32_t kLevelChainMax = 100;

struct TilesetFacts {
  int64_t firstGid = 0;
  int64_t tileWidth = 0, tileHeight = 0;  // pixels
  int64_t columns = 0, tileCount = 0;
  std::string image;  // the sheet's path as written in the file
  std::string place;  // where the map names it: ":LINE:COLUMN" or ": path"
};

// What a format reader found: the visible tile layers merged into one grid
// (later layers' non-empty cells over earlier ones), ids as stored, flip
// bits included, so that MeanLevel can refuse them.
struct TileGrid {
  int32_t rows = 0, cols = 0;
  int64_t tileWidth = 0, tileHeight = 0;  // the map's cell size, pixels
  std::vector<uint32_t> gids;             // rows * cols, row after row
  std::vector<TilesetFacts> tilesets;
  std::vector<LevelExit> exits;      // world pixels, as the objects say
  std::string next;                  // the `next` property as written
  std::vector<std::string> sources;  // external tileset files read
  std::string place;                 // where the map's own facts stand
  std::vector<MapNote> notes;        // what the game does not read
};

// Map files held in memory instead of on disk: a shared link's, or the
// files dropped on the web page. A reading given them opens nothing on
// the disk: every file is found by its base name, whatever folder the map
// names it in, and a tileset named kKnownTileset that is not among them is
// the game's own.
struct MapFiles {
  std::vector<std::pair<std::string, std::string>> files;  // name, bytes
  std::string missing;  // said of a name not among them: "not in the link"
};
constexpr const char* kKnownTileset = "ice.tsx";

// The bytes of the file path names among files; nullptr when none.
const std::string* FindMapFile(const MapFiles& files, const std::string& path);
// The file name after the last slash.
std::string BaseName(const std::string& path);

// Reads a map from its bytes; name is used in messages only. External
// tilesets are read from folder ("" refuses them: the fuzzer's case), or
// from files when it is given. Returns "" or the error line.
std::string ReadMapBytes(const std::string& name, const std::string& bytes,
                         const std::string& folder, TileGrid& grid,
                         const MapFiles* files = nullptr);
// Reads path whole through the platform's regular-file reader, at most
// kLevelFileMaxBytes; errors name the file as name, and kind ("a map
// file", "a tileset file") says what the limit is for.
std::string ReadWholeFile(const std::string& name, const std::string& path,
                          std::string& bytes, const char* kind = "a map file");
// The grid as the game's level: one tileset of 32 x 32 tiles, 10 columns,
// 160 tiles; no flipped tiles; codes = gid - firstgid, -1 for gid 0; the
// exits copied.
std::string MeanLevel(const std::string& name, const TileGrid& grid,
                      LevelMap& level);
// Both steps for the file at path; also fills path, next (resolved
// against the map's folder), sources and fileHash. With files, path and
// next are base names among them.
std::string LoadLevelFile(const std::string& path, LevelMap& level,
                          const MapFiles* files = nullptr);
// path and the maps its `next` leads to, in order, each through
// LoadLevelFile. Refuses a bad or missing map, a chain longer than
// kLevelChainMax and a `next` naming a map already in the chain. On
// failure the chain is left as it was and the line names the file at fault.
std::string LoadLevelChain(const std::string& path,
                           std::vector<LevelMap>& chain,
                           const MapFiles* files = nullptr);
// LoadLevelChain's error for --campaign, whose first map is start: when it
// is not there, where the game looked for it and how to start it there.
std::string CampaignHint(const std::string& error, const std::string& start);
