// Inside the map reader: what the TMX and JSON units share. Each format
// unit turns its document into a TileGrid through these, so the size
// checks, the layer encodings and the exit rules exist once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "maps/level_file.h"

namespace level_read {

// What to change in the editor, for a designer's usual mistakes.
constexpr const char* kHintTileset = "use levels/ice.tsx, 32 × 32";
constexpr const char* kHintInfinite = "Map → Map Properties → Infinite off";
constexpr const char* kHintSize = "Map → Resize Map to at most 201 × 201 tiles";
constexpr const char* kHintFlip =
    "place the tile unflipped and unrotated (X, Y and Z flip and turn the "
    "stamp while drawing)";
constexpr const char* kHintFormat =
    "Map → Map Properties → Tile Layer Format: CSV or a Base64 one";
constexpr const char* kHintExitShape =
    "draw an exit with Insert Rectangle (R) and give it the type exit";
constexpr const char* kHintNextType =
    "Map → Map Properties: make next a property of type file";

constexpr int kMaxGroupDepth = 64;  // nested layer groups
// Layers of every kind, groups included: a level needs a handful, and each
// tile layer costs a pass over the whole grid.
constexpr int kMaxLayers = 64;

// The error line of a failed open says nothing is at path (or a folder on
// the way is not one), rather than that it may not be read.
bool MissingFile(const std::string& error, const std::string& path);

// One reading: the map's name for messages, its folder for external
// tilesets, and the grid being filled.
struct Reader {
  std::string name;
  std::string folder;
  const MapFiles* files = nullptr;  // read in place of folder when given
  TileGrid grid;
  bool sawLayer = false;
  int layers = 0;                      // met so far, of every kind
  const std::string* bytes = nullptr;  // the document, for line and column
  // Where the first error is: ":LINE:COLUMN" (TMX, and broken JSON) or
  // ": path.of[3].the.value" (JSON); "" when it has no place.
  std::string place;
};

// ":LINE:COLUMN" of a byte offset in the text, both counted from 1.
std::string LineColumn(const std::string& text, size_t offset);
// Gives error the place, unless an inner step gave it one already.
std::string Placed(Reader& r, const std::string& place,
                   const std::string& error);

// Counts one more layer of any kind; an error past kMaxLayers.
std::string CountLayer(Reader& r);
// The count of tilesets, checked before any external one is read.
std::string TilesetCount(size_t count);

// A whole decimal number in the text, nothing else.
bool ParseInteger(const char* text, int64_t& value);

// The map's side lengths, checked, and the grid sized to them.
std::string MapSize(Reader& r, int64_t width, int64_t height);

// A layer's own width and height against the map's; label names it.
std::string LayerSize(const Reader& r, const std::string& label, int64_t width,
                      int64_t height);

// The cells of a layer stored as text: encoding "csv" or "base64" (with
// compression "", "zlib", "gzip" or "zstd"). A JSON array of ids and the
// TMX <tile> elements are read by their own units. errorAt: where in the
// text a bad CSV id is, npos otherwise.
std::string CellsFromText(const std::string& encoding,
                          const std::string& compression,
                          const std::string& text, size_t want,
                          std::vector<uint32_t>& cells, size_t& errorAt);
// Where the encoding is none the game reads: one message for both formats.
std::string UnknownEncoding(const std::string& encoding,
                            const std::string& compression);
std::string CountError(size_t have, size_t want);

// A decoded layer over the grid: later layers' non-empty cells win.
void AddLayer(Reader& r, const std::vector<uint32_t>& cells);

// An object of an object layer, as its format reader found it. Only exits
// count; shape is "rectangle", "point", "ellipse", "polygon", "polyline",
// "text" or "tile". A number that is there but is not one (nan, 12abc,
// 1e400) is kept as text in badNumber, so that an exit with it is refused
// rather than moved to 0.
struct MapObject {
  std::string type;  // type or class
  std::string shape;
  std::string place;  // where it stands: ":LINE:COLUMN" or ": json.path"
  int64_t id = 0;     // the ID Tiled shows; 0 when the file has none
  bool hasSize = false;
  double x = 0, y = 0, width = 0, height = 0;  // pixels
  double rotation = 0;    // degrees clockwise about (x, y), as Tiled turns it
  std::string badNumber;  // e.g. `x is "nan"`; "" when all are numbers
  std::vector<std::string> properties;  // the names of its own properties
};
// An object layer: shown is false when it or a group around it is hidden,
// and then its objects are left out of play, as hidden tile layers are.
struct ObjectLayer {
  std::string name;
  std::string place;
  bool shown = true;
  std::vector<MapObject> objects;
};
std::string AddObjectLayer(Reader& r, const ObjectLayer& layer);

// A custom property of the map; only `next` means something, and any other
// name becomes a note. place: where it stands, for the note.
std::string AddMapProperty(Reader& r, const std::string& name,
                           const std::string& type, const std::string& value,
                           const std::string& place);

// Reads a number as Tiled writes it (whole or with decimals) from text:
// false when the text is not wholly a finite number.
bool ParseNumber(const char* text, double& value);

// An external tileset (TSX or JSON) named by the map.
std::string ReadExternalTileset(Reader& r, const std::string& source,
                                TilesetFacts& facts);

// The two formats.
std::string ReadTmx(Reader& r, const std::string& bytes);
std::string ReadJson(Reader& r, const std::string& bytes);
// A TSX document of a tileset's facts alone, its image by file name.
std::string TilesetTsx(const TilesetFacts& facts);
// The game's tileset as such a document: what a tileset named
// kKnownTileset stands for where it is not among a reading's files.
std::string GameTilesetTsx();
// A tileset file's own document (the root a <tileset> or a JSON object).
std::string TilesetFromTsxBytes(const std::string& bytes, TilesetFacts& facts);
std::string TilesetFromJsonBytes(const std::string& bytes, TilesetFacts& facts);

}  // namespace level_read
