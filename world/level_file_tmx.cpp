// TMX maps and TSX tilesets (XML, through pugixml): the tile layers, the
// exits of the object layers and the map's properties, into a TileGrid.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <pugixml.hpp>

#include "world/level_file_read.h"

namespace level_read {

namespace {

// Parses a map document and walks it into the reader's grid: sizes first, then properties,
// tilesets and finally the tree of layers and groups. The helpers that can fail return a message,
// empty on success, and the first one stops the reading; the number and visibility tests return a
// bool instead. MapSize has to succeed before any layer is read, because the layer code takes its
// expected cell count from the grid. A standalone tileset document enters separately but shares
// the field reading with tilesets embedded in a map.
std::string XmlInt(const pugi::xml_node& node, const char* attr,
                   int64_t& value) {
  const pugi::xml_attribute a = node.attribute(attr);
  if (!a) return "<" + std::string(node.name()) + "> has no " + attr;
  if (!ParseInteger(a.value(), value))
    return "<" + std::string(node.name()) + "> " + attr + " is not a number";
  return "";
}

// A pixel value as Tiled writes it: whole or with decimals.
bool XmlNumber(const pugi::xml_node& node, const char* attr, double& value) {
  const pugi::xml_attribute a = node.attribute(attr);
  if (!a) return false;
  char* end = nullptr;
  value = std::strtod(a.value(), &end);
  // The first test refuses empty text, the second trailing characters as in "12px", the last "inf"
  // and "nan". The value has been overwritten by then, so a caller must not use it after a false
  // result.
  return end != a.value() && *end == '\0' && std::isfinite(value);
}

std::string XmlParseError(const pugi::xml_parse_result& result) {
  return "broken or truncated XML (" + std::string(result.description()) +
         " at byte " + std::to_string(result.offset) + ")";
}

// Leaves firstGid alone, since that number belongs to the map's reference and not to the tileset.
// A missing image is no error here: the null pugixml handles yield an empty string, which
// MeanLevel's image name test later refuses.
std::string TilesetFromXml(const pugi::xml_node& ts, TilesetFacts& facts) {
  std::string error;
  if (!(error = XmlInt(ts, "tilewidth", facts.tileWidth)).empty() ||
      !(error = XmlInt(ts, "tileheight", facts.tileHeight)).empty() ||
      !(error = XmlInt(ts, "tilecount", facts.tileCount)).empty() ||
      !(error = XmlInt(ts, "columns", facts.columns)).empty())
    return error;
  facts.image = ts.child("image").attribute("source").value();
  return "";
}

std::string XmlTileset(Reader& r, const pugi::xml_node& node) {
  TilesetFacts facts;
  // Read from the map's own node in both cases, before the source decides where the remaining
  // facts come from.
  std::string error = XmlInt(node, "firstgid", facts.firstGid);
  if (!error.empty()) return error;
  const pugi::xml_attribute source = node.attribute("source");
  // An empty source counts as none, so the tileset is then read as embedded.
  if (source && *source.value() != '\0')
    error = ReadExternalTileset(r, source.value(), facts);
  else
    error = TilesetFromXml(node, facts);
  if (!error.empty()) return error;
  r.grid.tilesets.push_back(facts);
  return "";
}

std::string XmlLayer(Reader& r, const pugi::xml_node& layer) {
  const std::string label =
      "layer \"" + std::string(layer.attribute("name").value()) + "\"";
  // Starting from the map's own sides lets a layer without a width pass the size comparison; once
  // a width is given, a height is required too.
  int64_t w = r.grid.cols, h = r.grid.rows;
  if (layer.attribute("width") && (!XmlInt(layer, "width", w).empty() ||
                                   !XmlInt(layer, "height", h).empty()))
    return label + " has a bad width or height";
  std::string error = LayerSize(r, label, w, h);
  if (!error.empty()) return error;
  const pugi::xml_node data = layer.child("data");
  if (!data) return label + " has no <data>";
  if (data.child("chunk")) return "infinite (chunked) maps are not supported";
  const std::string encoding = data.attribute("encoding").value();
  const std::string compression = data.attribute("compression").value();
  const size_t want = static_cast<size_t>(r.grid.rows) * r.grid.cols;
  std::vector<uint32_t> cells;
  if (encoding.empty() && compression.empty()) {
    // One <tile> element per cell, the oldest form.
    for (const pugi::xml_node& tile : data.children("tile")) {
      // A <tile> without a gid stays 0, the empty cell.
      int64_t gid = 0;
      // The upper bound keeps the cast to 32 bits lossless: 4294967295 passes, 4294967296 is
      // refused. Ids with flip bits set pass here and are refused by MeanLevel.
      if (tile.attribute("gid") &&
          (!XmlInt(tile, "gid", gid).empty() || gid < 0 || gid > 0xFFFFFFFFll))
        return label + ": <tile> gid is not a tile id";
      // Checked before the push, so the vector never outgrows the map; with 40 cells wanted, the
      // 41st element ends the reading and is reported as 41.
      if (cells.size() == want)
        return label + ": " + CountError(want + 1, want);
      cells.push_back(static_cast<uint32_t>(gid));
    }
    if (cells.size() != want) error = CountError(cells.size(), want);
  } else {
    error = CellsFromText(encoding, compression, data.child_value(), want,
                          cells);
  }
  if (!error.empty()) return label + ": " + error;
  // Reached only with a fully decoded layer, so a layer that fails adds none of its cells to the
  // grid.
  AddLayer(r, cells);
  return "";
}

std::string XmlObject(Reader& r, const pugi::xml_node& node) {
  MapObject object;
  object.type = node.attribute("type").value();
  if (object.type.empty()) object.type = node.attribute("class").value();
  // The shape is told by which child element exists, tested in this order; an object with none of
  // them and no gid is a rectangle.
  object.shape = node.child("point")      ? "point"
                 : node.child("ellipse")  ? "ellipse"
                 : node.child("polygon")  ? "polygon"
                 : node.child("polyline") ? "polyline"
                 : node.child("text")     ? "text"
                 : node.attribute("gid")  ? "tile"
                                          : "rectangle";
  // A failed parse may have left a partial number, such as 12 from "12px", so the coordinate is
  // put back to 0.
  if (!XmlNumber(node, "x", object.x)) object.x = 0;
  if (!XmlNumber(node, "y", object.y)) object.y = 0;
  // True only when both sides parse; a bad width also leaves the height unread at 0.
  object.hasSize = XmlNumber(node, "width", object.width) &&
                   XmlNumber(node, "height", object.height);
  return AddObject(r, object);
}

bool XmlVisible(const pugi::xml_node& node) {
  // A missing attribute counts as visible, and only the exact text "0" hides.
  return std::strcmp(node.attribute("visible").as_string("1"), "0") != 0;
}

// Layers in document order, through groups. Hidden tile layers are
// skipped; exits count in any object layer, shown or not, since the
// editor's eye only hides them from the designer.
std::string XmlLayers(Reader& r, const pugi::xml_node& parent, int depth,
                      bool shown) {
  // Bounds the recursion on a hostile or damaged document: the map itself is depth 0, so 64 nested
  // groups are read and a 65th is refused.
  if (depth > kMaxGroupDepth) return "layer groups nested too deeply";
  for (const pugi::xml_node& node : parent.children()) {
    const std::string kind = node.name();
    std::string error;
    if (kind == "layer") {
      if (shown && XmlVisible(node)) error = XmlLayer(r, node);
    } else if (kind == "group") {
      // A hidden group hides the tile layers at any depth inside it, yet it is still entered,
      // because its object layers may hold exits.
      error = XmlLayers(r, node, depth + 1, shown && XmlVisible(node));
    } else if (kind == "objectgroup") {
      for (const pugi::xml_node& object : node.children("object")) {
        // Leaves only the object loop; the test after the branches returns the error.
        if (!(error = XmlObject(r, object)).empty()) break;
      }
    }
    if (!error.empty()) return error;
  }
  return "";
}

std::string XmlProperties(Reader& r, const pugi::xml_node& map) {
  for (const pugi::xml_node& p : map.child("properties").children("property")) {
    const pugi::xml_attribute value = p.attribute("value");
    // A string with line breaks is kept as the element's text.
    const std::string text = value ? value.value() : p.child_value();
    const std::string error = AddMapProperty(r, p.attribute("name").value(),
                                             p.attribute("type").value(), text);
    if (!error.empty()) return error;
  }
  return "";
}

}  // namespace

// The nodes are handles into doc, which dies on return, so the facts must hold copies of what they
// need.
std::string TilesetFromTsxBytes(const std::string& bytes, TilesetFacts& facts) {
  pugi::xml_document doc;
  const pugi::xml_parse_result result =
      doc.load_buffer(bytes.data(), bytes.size());
  if (!result) return XmlParseError(result);
  const pugi::xml_node ts = doc.child("tileset");
  if (!ts) return "no <tileset> element";
  return TilesetFromXml(ts, facts);
}

std::string ReadTmx(Reader& r, const std::string& bytes) {
  pugi::xml_document doc;
  const pugi::xml_parse_result result =
      doc.load_buffer(bytes.data(), bytes.size());
  if (!result) return XmlParseError(result);
  const pugi::xml_node map = doc.child("map");
  if (!map) return "no <map> element: not a Tiled map";
  if (map.attribute("infinite").as_int(0) != 0)
    return "infinite (chunked) maps are not supported";
  int64_t width = 0, height = 0;
  std::string error;
  // The chain stops at the first error, and MapSize stands last because it needs both sides
  // parsed.
  if (!(error = XmlInt(map, "width", width)).empty() ||
      !(error = XmlInt(map, "height", height)).empty() ||
      !(error = XmlInt(map, "tilewidth", r.grid.tileWidth)).empty() ||
      !(error = XmlInt(map, "tileheight", r.grid.tileHeight)).empty() ||
      !(error = MapSize(r, width, height)).empty())
    return error;
  if (!(error = XmlProperties(r, map)).empty()) return error;
  for (const pugi::xml_node& ts : map.children("tileset")) {
    if (!(error = XmlTileset(r, ts)).empty()) return error;
  }
  // The map element acts as the outermost group, at depth 0 and shown.
  return XmlLayers(r, map, 0, true);
}

}  // namespace level_read
