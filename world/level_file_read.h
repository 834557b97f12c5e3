// Inside the map reader: what the TMX and JSON units share. Each format
// unit turns its document into a TileGrid through these, so the size
// checks, the layer encodings and the exit rules exist once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "world/level_file.h"

namespace level_read {

constexpr int kMaxGroupDepth = 64;  // nested layer groups

// One reading: the map's name for messages, its folder for external
// tilesets, and the grid being filled.
struct Reader {
  std::string name;
  std::string folder;
  TileGrid grid;
  bool sawLayer = false;
};

// A whole decimal number in the text, nothing else.
bool ParseInteger(const char* text, int64_t& value);

// The map's side lengths, checked, and the grid sized to them.
std::string MapSize(Reader& r, int64_t width, int64_t height);

// A layer's own width and height against the map's; label names it.
std::string LayerSize(const Reader& r, const std::string& label,
                      int64_t width, int64_t height);

// The cells of a layer stored as text: encoding "csv" or "base64" (with
// compression "", "zlib" or "gzip"). A JSON array of ids and the TMX
// <tile> elements are read by their own units.
std::string CellsFromText(const std::string& encoding,
                          const std::string& compression,
                          const std::string& text, size_t want,
                          std::vector<uint32_t>& cells);
// Where the encoding is none the game reads: one message for both formats.
std::string UnknownEncoding(const std::string& encoding,
                            const std::string& compression);
std::string CountError(size_t have, size_t want);

// A decoded layer over the grid: later layers' non-empty cells win.
void AddLayer(Reader& r, const std::vector<uint32_t>& cells);

// An object of an object layer. Only exits count; shape is "rectangle",
// "point", "ellipse", "polygon", "polyline", "text" or "tile".
struct MapObject {
  std::string type;  // type or class
  std::string shape;
  bool hasSize = false;
  double x = 0, y = 0, width = 0, height = 0;
};
std::string AddObject(Reader& r, const MapObject& object);

// A custom property of the map; only `next` means something.
std::string AddMapProperty(Reader& r, const std::string& name,
                           const std::string& type, const std::string& value);

// An external tileset (TSX or JSON) named by the map.
std::string ReadExternalTileset(Reader& r, const std::string& source,
                                TilesetFacts& facts);

// The two formats.
std::string ReadTmx(Reader& r, const std::string& bytes);
std::string ReadJson(Reader& r, const std::string& bytes);
// A tileset file's own document (the root a <tileset> or a JSON object).
std::string TilesetFromTsxBytes(const std::string& bytes, TilesetFacts& facts);
std::string TilesetFromJsonBytes(const std::string& bytes, TilesetFacts& facts);

}  // namespace level_read
