// JSON maps and tilesets (through nlohmann-json): the tile layers, the
// exits of the object layers and the map's properties, into a TileGrid.
#include <cmath>
#include <nlohmann/json.hpp>
#include <utility>

#include "maps/level_file_read.h"

namespace level_read {

namespace {

using Json = nlohmann::json;

// A first pass over the document, with no tree built, sums what the tree
// will cost (a value about 32 bytes, an object or list 64 more, a key 96
// and its text, a string its text) and refuses nesting deeper than any
// map's layer groups need. Only a document within both is then parsed
// into a tree: a 16 MiB file of empty lists or objects once took over
// 600 MB. The largest map with a dozen layers, each a full list of ids,
// stays far below.
constexpr size_t kJsonBudget = 24 << 20;
// Each group opens two levels, its own object and its "layers" list, hence the factor 2; the 16
// leave room for what lies around and inside them.
constexpr int kMaxJsonDepth = 2 * kMaxGroupDepth + 16;

// The handler ParseDocument gives to sax_parse, which calls one method per value, key, opening and
// closing. Returning false stops the parse at once, so error holds the reason for that stop.
struct JsonBound {
  size_t cost = 0;
  int depth = 0;
  std::string error;
  size_t errorAt = std::string::npos;  // byte of a syntax error

  // Charges the running total, which is never lowered: the tree would keep every value until the
  // end, so closing a list gives nothing back.
  bool Add(size_t bytes) {
    cost += bytes;
    if (cost <= kJsonBudget) return true;
    error = "too many JSON values for a level map (over " +
            std::to_string(kJsonBudget >> 20) + " MB once read)";
    return false;
  }
  // Counts the level before testing it, so exactly kMaxJsonDepth nested objects and lists pass.
  // end_object and end_array undo the count; each must match one call here.
  bool Open() {
    if (++depth <= kMaxJsonDepth) return Add(64);
    error = "JSON nested deeper than " + std::to_string(kMaxJsonDepth) +
            " levels; no level map needs that";
    return false;
  }
  bool null() { return Add(32); }
  bool boolean(bool) { return Add(32); }
  bool number_integer(Json::number_integer_t) { return Add(32); }
  bool number_unsigned(Json::number_unsigned_t) { return Add(32); }
  bool number_float(Json::number_float_t, const Json::string_t&) {
    return Add(32);
  }
  bool string(Json::string_t& text) { return Add(32 + text.size()); }
  bool binary(Json::binary_t& bytes) { return Add(32 + bytes.size()); }
  bool start_object(size_t) { return Open(); }
  bool end_object() {
    --depth;
    return true;
  }
  bool start_array(size_t) { return Open(); }
  bool end_array() {
    --depth;
    return true;
  }
  bool key(Json::string_t& text) { return Add(96 + text.size()); }
  // Called by the parser itself for bad syntax. Only this sets errorAt; a stop for cost or depth
  // leaves it npos, which is how ParseDocument tells the two apart.
  bool parse_error(size_t position, const std::string&,
                   const nlohmann::detail::exception&) {
    error = "broken or truncated JSON";
    errorAt = position;
    return false;
  }
};

// Returns "" or what is wrong, and writes value only on success, so a caller's default survives a
// failure. A number written with a fraction or exponent, even 32.0, is not taken as whole.
std::string JsonInt(const Json& object, const char* key, int64_t& value) {
  const auto it = object.find(key);
  if (it == object.end()) return std::string("no \"") + key + "\"";
  if (!it->is_number_integer())
    return std::string("\"") + key + "\" is not a whole number";
  // The library holds non-negative integers unsigned. One above INT64_MAX, such as
  // 9223372036854775808, would turn negative in the conversion below.
  if (it->is_number_unsigned() &&
      it->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))
    return std::string("\"") + key + "\" is too large";
  value = it->get<int64_t>();
  return "";
}

// A missing key and a value that is not a string both give "", so callers cannot tell them apart.
std::string JsonString(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : "";
}

// True only for a real true: a missing key, 1 or "true" count as false.
bool JsonFlag(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

// The opposite default to JsonFlag: a layer is hidden only by an explicit false.
bool JsonVisible(const Json& layer) {
  const auto visible = layer.find("visible");
  return visible == layer.end() || !visible->is_boolean() ||
         visible->get<bool>();
}

// Serves both a tileset embedded in the map and one in a file of its own. firstGid is not read
// here, as it belongs to the map's entry. On failure facts may be partly filled.
std::string TilesetFromJson(const Json& ts, TilesetFacts& facts) {
  if (!ts.is_object()) return "a tileset is not an object";
  std::string error;
  if (!(error = JsonInt(ts, "tilewidth", facts.tileWidth)).empty() ||
      !(error = JsonInt(ts, "tileheight", facts.tileHeight)).empty() ||
      !(error = JsonInt(ts, "tilecount", facts.tileCount)).empty() ||
      !(error = JsonInt(ts, "columns", facts.columns)).empty())
    return "tileset: " + error;
  facts.image = JsonString(ts, "image");
  return "";
}

// Reads one entry of "tilesets". The first id comes from the entry itself, the rest from the file
// "source" names or, without one, from the same entry. The grid gets the tileset only when all of
// it was read.
std::string JsonTileset(Reader& r, const Json& node, const std::string& path) {
  if (!node.is_object()) return "a tileset is not an object";
  TilesetFacts facts;
  facts.place = ": " + path;
  std::string error = JsonInt(node, "firstgid", facts.firstGid);
  if (!error.empty()) return "tileset: " + error;
  const std::string source = JsonString(node, "source");
  if (!source.empty())
    error = ReadExternalTileset(r, source, facts);
  else
    error = TilesetFromJson(node, facts);
  if (!error.empty()) return error;
  r.grid.tilesets.push_back(facts);
  return "";
}

// Reads one tile layer: refuses chunks, checks the size, turns the data into exactly rows * cols
// ids, and only then merges them with AddLayer, so a bad layer adds no cells.
std::string JsonLayer(Reader& r, const Json& layer, const std::string& path) {
  const std::string label = "layer \"" + JsonString(layer, "name") + "\"";
  if (layer.contains("chunks"))
    return Placed(r, ": " + path + ".chunks",
                  std::string("infinite (chunked) maps are not supported; ") +
                      kHintInfinite);
  // A layer without "width" is taken to have the map's size. Once "width" is there, "height" must
  // be too.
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
  // The cast comes before the multiplication, so the product is worked out in size_t and not in 32
  // bits.
  const size_t want = static_cast<size_t>(r.grid.rows) * r.grid.cols;
  std::vector<uint32_t> cells;
  if (data->is_array() && (encoding.empty() || encoding == "csv") &&
      compression.empty()) {
    // The editor's "CSV" in JSON: a plain array of ids.
    if (data->size() != want)
      return Placed(r, ": " + path + ".data",
                    label + ": " + CountError(data->size(), want));
    cells.reserve(want);
    for (const Json& id : *data) {
      // Negative numbers and fractions are not unsigned and fail here. One cell is pushed per id,
      // so cells.size() is also the index of the bad entry.
      if (!id.is_number_unsigned() || id.get<uint64_t>() > 0xFFFFFFFFu)
        return Placed(
            r, ": " + path + ".data[" + std::to_string(cells.size()) + "]",
            label + ": data holds something not a tile id");
      cells.push_back(static_cast<uint32_t>(id.get<uint64_t>()));
    }
  } else if (data->is_string() && encoding == "base64") {
    // Needed for the call only: base64 data sets no position, and the message names the path of
    // the data instead.
    size_t errorAt = std::string::npos;
    error = CellsFromText(encoding, compression, data->get<std::string>(), want,
                          cells, errorAt);
  } else if (encoding.empty() || encoding == "csv" || encoding == "base64") {
    // The encoding is one the game knows, so the message blames the data, for example a string of
    // comma-separated ids under "csv".
    return label + ": data is neither an array of ids nor a base64 string";
  } else {
    return label + ": " + UnknownEncoding(encoding, compression);
  }
  if (!error.empty())
    return Placed(r, ": " + path + ".data", label + ": " + error);
  AddLayer(r, cells);
  return "";
}

// A pixel value or an angle: absent leaves the value; anything there but a
// finite number (a string, 1e400 read as infinity) is said in badNumber.
void JsonObjectNumber(const Json& node, const char* key, double& value,
                      std::string& badNumber) {
  const auto it = node.find(key);
  if (it == node.end()) return;
  if (it->is_number() && std::isfinite(it->get<double>())) {
    value = it->get<double>();
    return;
  }
  // Only the first bad number of an object is kept; later ones do not overwrite it. value stays as
  // it was.
  if (badNumber.empty())
    badNumber = std::string(key) + " is " +
                (it->is_number() ? std::string("too large") : it->dump());
}

// Gathers the objects of one layer and hands them to AddObjectLayer together, so a malformed entry
// stops before any are passed on. A hidden layer is read too, with shown carried along, unlike a
// hidden tile layer.
std::string JsonObjects(Reader& r, const Json& layer, const std::string& path,
                        bool shown) {
  const auto objects = layer.find("objects");
  ObjectLayer objectLayer;
  objectLayer.name = JsonString(layer, "name");
  objectLayer.place = ": " + path;
  objectLayer.shown = shown;
  if (objects == layer.end()) return "";
  if (!objects->is_array()) return "\"objects\" is not a list";
  for (size_t i = 0; i < objects->size(); ++i) {
    const Json& node = (*objects)[i];
    MapObject object;
    object.place = ": " + path + ".objects[" + std::to_string(i) + "]";
    if (!node.is_object())
      return Placed(r, object.place, "an object is not an object");
    object.type = JsonString(node, "type");
    // Tiled has written this field under both names; "type" wins when both are filled.
    if (object.type.empty()) object.type = JsonString(node, "class");
    // The first match decides. Points and ellipses are marked by a true flag, the others by the
    // mere presence of their key, and an object with no mark is a rectangle.
    object.shape = JsonFlag(node, "point")     ? "point"
                   : JsonFlag(node, "ellipse") ? "ellipse"
                   : node.contains("polygon")  ? "polygon"
                   : node.contains("polyline") ? "polyline"
                   : node.contains("text")     ? "text"
                   : node.contains("gid")      ? "tile"
                                               : "rectangle";
    // An id that is missing or not a whole number is no error; the object just gets 0.
    if (JsonInt(node, "id", object.id) != "") object.id = 0;
    JsonObjectNumber(node, "x", object.x, object.badNumber);
    JsonObjectNumber(node, "y", object.y, object.badNumber);
    // Says only that both keys are there; whether their values are usable numbers shows in
    // badNumber.
    object.hasSize = node.contains("width") && node.contains("height");
    JsonObjectNumber(node, "width", object.width, object.badNumber);
    JsonObjectNumber(node, "height", object.height, object.badNumber);
    JsonObjectNumber(node, "rotation", object.rotation, object.badNumber);
    const auto properties = node.find("properties");
    // Only the names are kept, not the values. A property without a string name is kept as "".
    if (properties != node.end() && properties->is_array())
      for (const Json& p : *properties)
        if (p.is_object()) object.properties.push_back(JsonString(p, "name"));
    objectLayer.objects.push_back(std::move(object));
  }
  return AddObjectLayer(r, objectLayer);
}

// Layers in order, through groups; a hidden layer, or one in a hidden
// group, is left out (see the TMX reader).
std::string JsonLayers(Reader& r, const Json& layers, int depth, bool shown,
                       const std::string& path) {
  // depth is the number of groups around this list, 0 at the top, so kMaxGroupDepth of them are
  // still accepted.
  if (depth > kMaxGroupDepth)
    return Placed(r, ": " + path, "layer groups nested too deeply");
  if (!layers.is_array())
    return Placed(r, ": " + path, "\"layers\" is not a list");
  for (size_t i = 0; i < layers.size(); ++i) {
    const Json& layer = layers[i];
    const std::string here = path + "[" + std::to_string(i) + "]";
    if (!layer.is_object())
      return Placed(r, ": " + here, "a layer is not an object");
    const std::string type = JsonString(layer, "type");
    // Counted whatever its type and whether it shows or not. An error is held until the end of the
    // loop body, and the branches do nothing once there is one. A type not named below, such as an
    // image layer, is counted and passed over.
    std::string error = CountLayer(r);
    if (type == "tilelayer") {
      if (error.empty() && shown && JsonVisible(layer))
        error = JsonLayer(r, layer, here);
    } else if (type == "group") {
      const auto inner = layer.find("layers");
      // A hidden group is still walked, with shown false for all inside it, whatever their own
      // flags say. Its layers are therefore counted and its nesting checked.
      if (error.empty() && inner != layer.end())
        error = JsonLayers(r, *inner, depth + 1, shown && JsonVisible(layer),
                           here + ".layers");
    } else if (type == "objectgroup") {
      if (error.empty())
        error = JsonObjects(r, layer, here, shown && JsonVisible(layer));
    }
    if (!error.empty()) return Placed(r, ": " + here, error);
  }
  return "";
}

std::string JsonProperties(Reader& r, const Json& doc) {
  const auto properties = doc.find("properties");
  if (properties == doc.end()) return "";
  if (!properties->is_array()) return "\"properties\" is not a list";
  for (size_t i = 0; i < properties->size(); ++i) {
    const Json& p = (*properties)[i];
    const std::string at = ": properties[" + std::to_string(i) + "]";
    if (!p.is_object()) return Placed(r, at, "a property is not an object");
    const auto value = p.find("value");
    const std::string name = JsonString(p, "name");
    std::string type = JsonString(p, "type");
    std::string text;
    // Only a string value fills text; for a number or a flag it stays empty and type alone tells
    // what was there.
    if (value != p.end() && value->is_string()) {
      text = value->get<std::string>();
    } else if (value != p.end() && type.empty()) {
      // A property without a type gets one from its value, whole numbers being "float" as well. A
      // string without a type leaves type empty.
      type = value->is_boolean() ? "bool" : value->is_number() ? "float" : "?";
    }
    const std::string error = AddMapProperty(r, name, type, text, at);
    if (!error.empty()) return Placed(r, at, error);
  }
  return "";
}

// errorAt: the byte a syntax error was found at, npos otherwise.
std::string ParseDocument(const std::string& bytes, Json& doc,
                          size_t& errorAt) {
  JsonBound bound;
  errorAt = std::string::npos;
  if (!Json::sax_parse(bytes, &bound)) {
    // The parser names the byte after the one it could not take.
    if (bound.errorAt != std::string::npos)
      errorAt = bound.errorAt > 0 ? bound.errorAt - 1 : 0;
    // A document over the cost or depth limit has its own message and no position.
    return bound.error.empty() ? "broken or truncated JSON" : bound.error;
  }
  try {
    // Reads the same bytes a second time, from the start. The double work is the price of knowing
    // the cost before any tree exists.
    doc = Json::parse(bytes);
  } catch (const Json::parse_error& e) {
    errorAt = e.byte > 0 ? e.byte - 1 : 0;
    return "broken or truncated JSON";
  }
  return "";
}

}  // namespace

// For a tileset in its own file. There is no Reader here, so a syntax error's line and column are
// put in front of the message directly. The document's being an object is checked by
// TilesetFromJson.
std::string TilesetFromJsonBytes(const std::string& bytes,
                                 TilesetFacts& facts) {
  Json doc;
  size_t errorAt = std::string::npos;
  const std::string error = ParseDocument(bytes, doc, errorAt);
  if (!error.empty())
    return errorAt == std::string::npos
               ? error
               : LineColumn(bytes, errorAt) + ": " + error;
  return TilesetFromJson(doc, facts);
}

// Fills r.grid from a whole map and returns at the first error, so the grid may then be partly
// filled. The order matters: the map's size must be settled before the layers, since JsonLayer
// measures each against r.grid.rows and r.grid.cols.
std::string ReadJson(Reader& r, const std::string& bytes) {
  Json doc;
  size_t errorAt = std::string::npos;
  std::string error = ParseDocument(bytes, doc, errorAt);
  if (!error.empty())
    return errorAt == std::string::npos
               ? error
               : Placed(r, LineColumn(bytes, errorAt), error);
  if (!doc.is_object()) return "not a Tiled map";
  const std::string type = JsonString(doc, "type");
  // A missing "type" is accepted. One that is there must be the string "map"; a number, say, reads
  // as "" and is refused.
  if (doc.contains("type") && type != "map") return "not a Tiled map";
  if (JsonFlag(doc, "infinite"))
    return Placed(r, ": infinite",
                  std::string("infinite (chunked) maps are not supported; ") +
                      kHintInfinite);
  int64_t width = 0, height = 0;
  // Pairs each key with where its value goes. The cell sizes go straight into the grid, while
  // width and height stay local until MapSize has checked them.
  const std::pair<const char*, int64_t*> facts[] = {
      {"width", &width},
      {"height", &height},
      {"tilewidth", &r.grid.tileWidth},
      {"tileheight", &r.grid.tileHeight}};
  for (const auto& [key, value] : facts) {
    if (!(error = JsonInt(doc, key, *value)).empty())
      return Placed(r, doc.contains(key) ? std::string(": ") + key : "",
                    "map: " + error);
  }
  r.grid.place = ": tilewidth";
  if (!(error = MapSize(r, width, height)).empty())
    return Placed(r, ": width", error);
  if (!(error = JsonProperties(r, doc)).empty()) return error;
  const auto tilesets = doc.find("tilesets");
  if (tilesets != doc.end() && !tilesets->is_array())
    return Placed(r, ": tilesets", "\"tilesets\" is not a list");
  // Counted first: no tileset file is read for a map refused anyway.
  if (!(error = TilesetCount(tilesets == doc.end() ? 0 : tilesets->size()))
           .empty())
    return Placed(r, tilesets == doc.end() ? "" : ": tilesets", error);
  // Uses tilesets without comparing it to end(), which relies on TilesetCount returning an error
  // for a count of 0.
  for (size_t i = 0; i < tilesets->size(); ++i) {
    const std::string path = "tilesets[" + std::to_string(i) + "]";
    if (!(error = JsonTileset(r, (*tilesets)[i], path)).empty())
      return Placed(r, ": " + path, error);
  }
  const auto layers = doc.find("layers");
  if (layers == doc.end()) return "map has no layers";
  // The path grows on the way down, so an error in a nested layer can read "layers[2].layers[0]".
  return JsonLayers(r, *layers, 0, true, "layers");
}

}  // namespace level_read
