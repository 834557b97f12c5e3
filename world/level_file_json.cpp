// JSON maps and tilesets (through nlohmann-json): the tile layers, the
// exits of the object layers and the map's properties, into a TileGrid.
#include <nlohmann/json.hpp>

#include "world/level_file_read.h"

namespace level_read {

namespace {

using Json = nlohmann::json;

// Returns an empty string on success and the reason otherwise, the convention of every reader here
// that returns an error. On failure value keeps what the caller put there. A whole number written
// as 3.0 is parsed as a float and so refused.
std::string JsonInt(const Json& object, const char* key, int64_t& value) {
  const auto it = object.find(key);
  if (it == object.end()) return std::string("no \"") + key + "\"";
  if (!it->is_number_integer())
    return std::string("\"") + key + "\" is not a whole number";
  // The parser keeps non-negative integers as unsigned 64-bit, so 9223372036854775808 gets this
  // far. It has to be refused before the conversion below, which would turn it into a negative
  // number.
  if (it->is_number_unsigned() &&
      it->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))
    return std::string("\"") + key + "\" is too large";
  value = it->get<int64_t>();
  return "";
}

// Leaves value alone when it returns false, so the caller has to supply its own default.
bool JsonNumber(const Json& object, const char* key, double& value) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return false;
  value = it->get<double>();
  return true;
}

// A missing key and a value of another type both give "", so callers can't tell them apart and
// treat both as not given.
std::string JsonString(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : "";
}

bool JsonFlag(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

// Unlike JsonFlag, a missing or non-boolean value counts as true: a layer is hidden only by an
// explicit false.
bool JsonVisible(const Json& layer) {
  const auto visible = layer.find("visible");
  return visible == layer.end() || !visible->is_boolean() ||
         visible->get<bool>();
}

// Handles the body shared by tilesets embedded in a map and those in a file of their own. It
// doesn't touch firstGid, which JsonTileset takes from the map's entry. The image is optional and
// stays empty if absent.
std::string TilesetFromJson(const Json& ts, TilesetFacts& facts) {
  if (!ts.is_object()) return "a tileset is not an object";
  std::string error;
  // The chain stops at the first failing key, with its message left in error; facts read before
  // that stay filled in.
  if (!(error = JsonInt(ts, "tilewidth", facts.tileWidth)).empty() ||
      !(error = JsonInt(ts, "tileheight", facts.tileHeight)).empty() ||
      !(error = JsonInt(ts, "tilecount", facts.tileCount)).empty() ||
      !(error = JsonInt(ts, "columns", facts.columns)).empty())
    return "tileset: " + error;
  facts.image = JsonString(ts, "image");
  return "";
}

std::string JsonTileset(Reader& r, const Json& node) {
  if (!node.is_object()) return "a tileset is not an object";
  TilesetFacts facts;
  std::string error = JsonInt(node, "firstgid", facts.firstGid);
  if (!error.empty()) return "tileset: " + error;
  // An entry with a source has its facts in another file, while firstgid still comes from this
  // one. Without a source, the entry itself must hold the facts.
  const std::string source = JsonString(node, "source");
  if (!source.empty())
    error = ReadExternalTileset(r, source, facts);
  else
    error = TilesetFromJson(node, facts);
  if (!error.empty()) return error;
  // Reached only when all facts were read, so a failed tileset is never added to the grid.
  r.grid.tilesets.push_back(facts);
  return "";
}

std::string JsonLayer(Reader& r, const Json& layer) {
  const std::string label = "layer \"" + JsonString(layer, "name") + "\"";
  if (layer.contains("chunks"))
    return "infinite (chunked) maps are not supported";
  // A layer without a width is taken to have the map's size. Once a width is given, a valid height
  // must come with it.
  int64_t w = r.grid.cols, h = r.grid.rows;
  if (layer.contains("width") && (!JsonInt(layer, "width", w).empty() ||
                                  !JsonInt(layer, "height", h).empty()))
    return label + " has a bad width or height";
  std::string error = LayerSize(r, label, w, h);
  if (!error.empty()) return error;
  const auto data = layer.find("data");
  if (data == layer.end()) return label + " has no data";
  const std::string encoding = JsonString(layer, "encoding");
  const std::string compression = JsonString(layer, "compression");
  // The cast comes first so that the product is computed as size_t. A map of 3 rows and 4 columns
  // wants 12 cells.
  const size_t want = static_cast<size_t>(r.grid.rows) * r.grid.cols;
  std::vector<uint32_t> cells;
  if (data->is_array() && (encoding.empty() || encoding == "csv") &&
      compression.empty()) {
    // The editor's "CSV" in JSON: a plain array of ids.
    if (data->size() != want)
      return label + ": " + CountError(data->size(), want);
    cells.reserve(want);
    for (const Json& id : *data) {
      // Negative numbers and fractions are not stored as unsigned, so the first test drops them.
      // The second must precede the cast, or 4294967296 would wrap to 0.
      if (!id.is_number_unsigned() || id.get<uint64_t>() > 0xFFFFFFFFu)
        return label + ": data holds something not a tile id";
      cells.push_back(static_cast<uint32_t>(id.get<uint64_t>()));
    }
  } else if (data->is_string() && encoding == "base64") {
    error = CellsFromText(encoding, compression, data->get<std::string>(),
                          want, cells);
  } else if (encoding.empty() || encoding == "csv" || encoding == "base64") {
    // The encoding is a known one but doesn't fit the data, such as base64 with an array, or an
    // array that also names a compression.
    return label + ": data is neither an array of ids nor a base64 string";
  } else {
    return label + ": " + UnknownEncoding(encoding, compression);
  }
  // Only the base64 branch can leave an error here; the array branch returns its own directly.
  if (!error.empty()) return label + ": " + error;
  AddLayer(r, cells);
  return "";
}

std::string JsonObjects(Reader& r, const Json& layer) {
  const auto objects = layer.find("objects");
  // An object layer without a list is simply empty, not an error.
  if (objects == layer.end()) return "";
  if (!objects->is_array()) return "\"objects\" is not a list";
  for (const Json& node : *objects) {
    if (!node.is_object()) return "an object is not an object";
    MapObject object;
    // The type may be stored under either key; "class" is consulted only when "type" gives
    // nothing.
    object.type = JsonString(node, "type");
    if (object.type.empty()) object.type = JsonString(node, "class");
    // The first match wins. Point and ellipse are boolean flags and must be true, while the other
    // shapes are told by the key's presence alone. An object with none of these is a rectangle.
    object.shape = JsonFlag(node, "point")     ? "point"
                   : JsonFlag(node, "ellipse") ? "ellipse"
                   : node.contains("polygon")  ? "polygon"
                   : node.contains("polyline") ? "polyline"
                   : node.contains("text")     ? "text"
                   : node.contains("gid")      ? "tile"
                                               : "rectangle";
    if (!JsonNumber(node, "x", object.x)) object.x = 0;
    if (!JsonNumber(node, "y", object.y)) object.y = 0;
    // Both numbers are needed. If width is missing, height isn't even read and hasSize is false.
    object.hasSize = JsonNumber(node, "width", object.width) &&
                     JsonNumber(node, "height", object.height);
    const std::string error = AddObject(r, object);
    if (!error.empty()) return error;
  }
  return "";
}

// Layers in order, through groups; hidden tile layers are skipped, exits
// count in every object layer (see the TMX reader).
std::string JsonLayers(Reader& r, const Json& layers, int depth, bool shown) {
  // The map's own list is depth 0 and each group adds one, which bounds the recursion on deeply
  // nested input.
  if (depth > kMaxGroupDepth) return "layer groups nested too deeply";
  if (!layers.is_array()) return "\"layers\" is not a list";
  for (const Json& layer : layers) {
    if (!layer.is_object()) return "a layer is not an object";
    const std::string type = JsonString(layer, "type");
    std::string error;
    if (type == "tilelayer") {
      if (shown && JsonVisible(layer)) error = JsonLayer(r, layer);
    } else if (type == "group") {
      // A hidden group is still entered, because its object layers count. Passing shown down as
      // false keeps every tile layer below it out, even one that is itself visible. Layers of
      // other types fall through without an error.
      const auto inner = layer.find("layers");
      if (inner != layer.end())
        error = JsonLayers(r, *inner, depth + 1, shown && JsonVisible(layer));
    } else if (type == "objectgroup") {
      error = JsonObjects(r, layer);
    }
    if (!error.empty()) return error;
  }
  return "";
}

std::string JsonProperties(Reader& r, const Json& doc) {
  const auto properties = doc.find("properties");
  if (properties == doc.end()) return "";
  if (!properties->is_array()) return "\"properties\" is not a list";
  for (const Json& p : *properties) {
    if (!p.is_object()) return "a property is not an object";
    const auto value = p.find("value");
    const std::string name = JsonString(p, "name");
    std::string type = JsonString(p, "type");
    std::string text;
    if (value != p.end() && value->is_string()) {
      text = value->get<std::string>();
    } else if (value != p.end() && type.empty()) {
      // Without a declared type, one is derived from the JSON value: true gives "bool", 3 gives
      // "float", and a list or null gives "?". The text stays empty in these cases, since only
      // string values are copied.
      type = value->is_boolean() ? "bool" : value->is_number() ? "float" : "?";
    }
    const std::string error = AddMapProperty(r, name, type, text);
    if (!error.empty()) return error;
  }
  return "";
}

std::string ParseDocument(const std::string& bytes, Json& doc) {
  try {
    // Parse errors arrive as exceptions; turning them into a message here lets the callers keep to
    // returned strings.
    doc = Json::parse(bytes);
  } catch (const Json::parse_error& e) {
    return "broken or truncated JSON (at byte " + std::to_string(e.byte) + ")";
  }
  return "";
}

}  // namespace

std::string TilesetFromJsonBytes(const std::string& bytes,
                                 TilesetFacts& facts) {
  Json doc;
  const std::string error = ParseDocument(bytes, doc);
  if (!error.empty()) return error;
  return TilesetFromJson(doc, facts);
}

std::string ReadJson(Reader& r, const std::string& bytes) {
  Json doc;
  std::string error = ParseDocument(bytes, doc);
  if (!error.empty()) return error;
  if (!doc.is_object()) return "not a Tiled map";
  const std::string type = JsonString(doc, "type");
  // A missing type is accepted, but one that is present must be the string "map".
  if (doc.contains("type") && type != "map") return "not a Tiled map";
  if (JsonFlag(doc, "infinite"))
    return "infinite (chunked) maps are not supported";
  // The tile sizes go straight into the grid, while width and height stay local until MapSize has
  // been given them. This must precede the layers, as JsonLayer takes its default size and its
  // expected cell count from the grid.
  int64_t width = 0, height = 0;
  if (!(error = JsonInt(doc, "width", width)).empty() ||
      !(error = JsonInt(doc, "height", height)).empty() ||
      !(error = JsonInt(doc, "tilewidth", r.grid.tileWidth)).empty() ||
      !(error = JsonInt(doc, "tileheight", r.grid.tileHeight)).empty())
    return "map: " + error;
  if (!(error = MapSize(r, width, height)).empty()) return error;
  if (!(error = JsonProperties(r, doc)).empty()) return error;
  const auto tilesets = doc.find("tilesets");
  // Tilesets may be absent, whereas a map without layers is refused below. They are added in file
  // order, and those read before a failure remain in the grid, so a caller should use it only
  // after an empty result.
  if (tilesets != doc.end()) {
    if (!tilesets->is_array()) return "\"tilesets\" is not a list";
    for (const Json& ts : *tilesets) {
      if (!(error = JsonTileset(r, ts)).empty()) return error;
    }
  }
  const auto layers = doc.find("layers");
  if (layers == doc.end()) return "map has no layers";
  return JsonLayers(r, *layers, 0, true);
}

}  // namespace level_read
