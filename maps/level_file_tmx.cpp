// TMX maps and TSX tilesets (XML, through pugixml): the tile layers, the
// exits of the object layers and the map's properties, into a TileGrid.
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <pugixml.hpp>

#include "maps/level_file_read.h"

namespace level_read {

namespace {

// What pugixml may hold for one document besides a copy of its bytes: its
// nodes cost about 60 bytes an element and 40 an attribute, so a 16 MiB
// file of nothing but tags once took 190 MB. A map of the largest size
// with one <tile> element per cell needs about 5 MB a layer.
constexpr size_t kXmlNodeBudget = 16 << 20;

// pugixml's allocations counted, refused past the budget of the parse in
// progress (the parse then reports "out of memory"). The size is kept in
// front of each block, as the free function is told only the pointer.
thread_local size_t xmlHeld = 0;
thread_local size_t xmlLimit = std::numeric_limits<size_t>::max();
constexpr size_t kHeader = alignof(std::max_align_t);

void* XmlAllocate(size_t size) {
  if (size > xmlLimit - xmlHeld) return nullptr;
  auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
  if (block == nullptr) return nullptr;
  *reinterpret_cast<size_t*>(block) = size;
  xmlHeld += size;
  return block + kHeader;
}

void XmlFree(void* p) {
  if (p == nullptr) return;
  unsigned char* block = static_cast<unsigned char*>(p) - kHeader;
  xmlHeld -= *reinterpret_cast<size_t*>(block);
  std::free(block);
}

// A budget for the documents parsed while it lives; the map's document
// and a tileset read during it each get their own.
struct XmlBudget {
  explicit XmlBudget(size_t bytes) : saved(xmlLimit) {
    static const bool installed = [] {
      pugi::set_memory_management_functions(XmlAllocate, XmlFree);
      return true;
    }();
    (void)installed;
    xmlLimit = xmlHeld + bytes + kXmlNodeBudget;
  }
  ~XmlBudget() { xmlLimit = saved; }
  XmlBudget(const XmlBudget&) = delete;
  XmlBudget& operator=(const XmlBudget&) = delete;
  size_t saved;
};

std::string XmlInt(const pugi::xml_node& node, const char* attr,
                   int64_t& value) {
  // Built by appending: GCC 12 sees an overlap that is not there in
  // "<" + std::string(...) and warns (-Wrestrict).
  std::string error = "<";
  error += node.name();
  error += "> ";
  const pugi::xml_attribute a = node.attribute(attr);
  if (!a) return error + "has no " + attr;
  if (!ParseInteger(a.value(), value)) return error + attr + " is not a number";
  return "";
}

// A pixel value or an angle as Tiled writes it. Absent: the value stays
// and the answer is true; there but not a number: why, in badNumber.
bool XmlNumber(const pugi::xml_node& node, const char* attr, double& value,
               std::string& badNumber) {
  const pugi::xml_attribute a = node.attribute(attr);
  if (!a) return true;
  if (ParseNumber(a.value(), value)) return true;
  if (badNumber.empty())
    badNumber = std::string(attr) + " is \"" + a.value() + "\"";
  return false;
}

std::string XmlParseError(const pugi::xml_parse_result& result) {
  if (result.status == pugi::status_out_of_memory)
    return "too many XML elements and attributes for a level map (over " +
           std::to_string(kXmlNodeBudget >> 20) + " MB once read)";
  return "broken or truncated XML (" + std::string(result.description()) + ")";
}

// Where a node starts in the document, as ":LINE:COLUMN": an element at
// its '<' (pugixml counts from its name).
std::string At(const Reader& r, const pugi::xml_node& node) {
  ptrdiff_t offset = node.offset_debug();
  if (offset < 0) return "";
  if (node.type() == pugi::node_element && offset > 0) --offset;
  return LineColumn(*r.bytes, static_cast<size_t>(offset));
}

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
  facts.place = At(r, node);
  std::string error = XmlInt(node, "firstgid", facts.firstGid);
  if (!error.empty()) return Placed(r, facts.place, error);
  const pugi::xml_attribute source = node.attribute("source");
  if (source && *source.value() != '\0')
    error = ReadExternalTileset(r, source.value(), facts);
  else
    error = TilesetFromXml(node, facts);
  if (!error.empty()) return Placed(r, facts.place, error);
  r.grid.tilesets.push_back(facts);
  return "";
}

std::string XmlLayer(Reader& r, const pugi::xml_node& layer) {
  const std::string label =
      "layer \"" + std::string(layer.attribute("name").value()) + "\"";
  int64_t w = r.grid.cols, h = r.grid.rows;
  if (layer.attribute("width") && (!XmlInt(layer, "width", w).empty() ||
                                   !XmlInt(layer, "height", h).empty()))
    return label + " has a bad width or height";
  std::string error = LayerSize(r, label, w, h);
  if (!error.empty()) return error;
  const pugi::xml_node data = layer.child("data");
  if (!data) return label + " has no <data>";
  if (data.child("chunk"))
    return Placed(r, At(r, data.child("chunk")),
                  std::string("infinite (chunked) maps are not supported; ") +
                      kHintInfinite);
  const std::string encoding = data.attribute("encoding").value();
  const std::string compression = data.attribute("compression").value();
  const size_t want = static_cast<size_t>(r.grid.rows) * r.grid.cols;
  std::vector<uint32_t> cells;
  if (encoding.empty() && compression.empty()) {
    // One <tile> element per cell, the oldest form.
    for (const pugi::xml_node& tile : data.children("tile")) {
      int64_t gid = 0;
      if (tile.attribute("gid") &&
          (!XmlInt(tile, "gid", gid).empty() || gid < 0 || gid > 0xFFFFFFFFll))
        return Placed(r, At(r, tile), label + ": <tile> gid is not a tile id");
      if (cells.size() == want)
        return Placed(r, At(r, tile),
                      label + ": " + CountError(want + 1, want));
      cells.push_back(static_cast<uint32_t>(gid));
    }
    if (cells.size() != want) error = CountError(cells.size(), want);
  } else {
    size_t errorAt = std::string::npos;
    const pugi::xml_node text = data.first_child();
    error = CellsFromText(encoding, compression, data.child_value(), want,
                          cells, errorAt);
    // A bad CSV id is placed where it stands in the text.
    if (!error.empty() && errorAt != std::string::npos &&
        text.offset_debug() >= 0)
      Placed(r,
             LineColumn(*r.bytes,
                        static_cast<size_t>(text.offset_debug()) + errorAt),
             error);
  }
  if (!error.empty()) return Placed(r, At(r, data), label + ": " + error);
  AddLayer(r, cells);
  return "";
}

MapObject XmlObject(Reader& r, const pugi::xml_node& node) {
  MapObject object;
  object.place = At(r, node);
  object.type = node.attribute("type").value();
  if (object.type.empty()) object.type = node.attribute("class").value();
  object.shape = node.child("point")      ? "point"
                 : node.child("ellipse")  ? "ellipse"
                 : node.child("polygon")  ? "polygon"
                 : node.child("polyline") ? "polyline"
                 : node.child("text")     ? "text"
                 : node.attribute("gid")  ? "tile"
                                          : "rectangle";
  ParseInteger(node.attribute("id").value(), object.id);
  XmlNumber(node, "x", object.x, object.badNumber);
  XmlNumber(node, "y", object.y, object.badNumber);
  object.hasSize = node.attribute("width") && node.attribute("height");
  XmlNumber(node, "width", object.width, object.badNumber);
  XmlNumber(node, "height", object.height, object.badNumber);
  XmlNumber(node, "rotation", object.rotation, object.badNumber);
  for (const pugi::xml_node& p : node.child("properties").children("property"))
    object.properties.push_back(p.attribute("name").value());
  return object;
}

std::string XmlObjectLayer(Reader& r, const pugi::xml_node& node, bool shown) {
  ObjectLayer layer;
  layer.name = node.attribute("name").value();
  layer.place = At(r, node);
  layer.shown = shown;
  for (const pugi::xml_node& object : node.children("object"))
    layer.objects.push_back(XmlObject(r, object));
  return AddObjectLayer(r, layer);
}

bool XmlVisible(const pugi::xml_node& node) {
  return std::strcmp(node.attribute("visible").as_string("1"), "0") != 0;
}

// Layers in document order, through groups. A hidden layer, or any layer
// in a hidden group, is left out: what the editor shows is what is played.
std::string XmlLayers(Reader& r, const pugi::xml_node& parent, int depth,
                      bool shown) {
  if (depth > kMaxGroupDepth)
    return Placed(r, At(r, parent), "layer groups nested too deeply");
  for (const pugi::xml_node& node : parent.children()) {
    const std::string kind = node.name();
    std::string error;
    if ((kind == "layer" || kind == "group" || kind == "objectgroup" ||
         kind == "imagelayer") &&
        !(error = CountLayer(r)).empty())
      return Placed(r, At(r, node), error);
    if (kind == "layer") {
      if (shown && XmlVisible(node)) error = XmlLayer(r, node);
    } else if (kind == "group") {
      error = XmlLayers(r, node, depth + 1, shown && XmlVisible(node));
    } else if (kind == "objectgroup") {
      error = XmlObjectLayer(r, node, shown && XmlVisible(node));
    }
    if (!error.empty()) return Placed(r, At(r, node), error);
  }
  return "";
}

std::string XmlProperties(Reader& r, const pugi::xml_node& map) {
  for (const pugi::xml_node& p : map.child("properties").children("property")) {
    const pugi::xml_attribute value = p.attribute("value");
    // A string with line breaks is kept as the element's text.
    const std::string text = value ? value.value() : p.child_value();
    const std::string error =
        AddMapProperty(r, p.attribute("name").value(),
                       p.attribute("type").value(), text, At(r, p));
    if (!error.empty()) return Placed(r, At(r, p), error);
  }
  return "";
}

}  // namespace

std::string TilesetFromTsxBytes(const std::string& bytes, TilesetFacts& facts) {
  const XmlBudget budget(bytes.size());
  pugi::xml_document doc;
  const pugi::xml_parse_result result =
      doc.load_buffer(bytes.data(), bytes.size());
  if (!result)
    return LineColumn(bytes, static_cast<size_t>(result.offset)) + ": " +
           XmlParseError(result);
  const pugi::xml_node ts = doc.child("tileset");
  if (!ts) return "no <tileset> element";
  const std::string error = TilesetFromXml(ts, facts);
  if (error.empty()) return "";
  const ptrdiff_t at = ts.offset_debug() - 1;  // its '<'
  return at < 0 ? error
                : LineColumn(bytes, static_cast<size_t>(at)) + ": " + error;
}

std::string TilesetTsx(const TilesetFacts& facts) {
  std::string image;
  for (char c : BaseName(facts.image)) {
    switch (c) {
      case '&':
        image += "&amp;";
        break;
      case '<':
        image += "&lt;";
        break;
      case '>':
        image += "&gt;";
        break;
      case '"':
        image += "&quot;";
        break;
      default:
        image += c;
    }
  }
  return "<tileset tilewidth=\"" + std::to_string(facts.tileWidth) +
         "\" tileheight=\"" + std::to_string(facts.tileHeight) +
         "\" tilecount=\"" + std::to_string(facts.tileCount) + "\" columns=\"" +
         std::to_string(facts.columns) + "\"><image source=\"" + image +
         "\"/></tileset>";
}

std::string ReadTmx(Reader& r, const std::string& bytes) {
  const XmlBudget budget(bytes.size());
  pugi::xml_document doc;
  const pugi::xml_parse_result result =
      doc.load_buffer(bytes.data(), bytes.size());
  if (!result)
    return Placed(r, LineColumn(bytes, static_cast<size_t>(result.offset)),
                  XmlParseError(result));
  const pugi::xml_node map = doc.child("map");
  if (!map) return "no <map> element: not a Tiled map";
  const std::string mapPlace = At(r, map);
  r.grid.place = mapPlace;
  if (map.attribute("infinite").as_int(0) != 0)
    return Placed(r, mapPlace,
                  std::string("infinite (chunked) maps are not supported; ") +
                      kHintInfinite);
  int64_t width = 0, height = 0;
  std::string error;
  if (!(error = XmlInt(map, "width", width)).empty() ||
      !(error = XmlInt(map, "height", height)).empty() ||
      !(error = XmlInt(map, "tilewidth", r.grid.tileWidth)).empty() ||
      !(error = XmlInt(map, "tileheight", r.grid.tileHeight)).empty() ||
      !(error = MapSize(r, width, height)).empty())
    return Placed(r, mapPlace, error);
  if (!(error = XmlProperties(r, map)).empty()) return error;
  // Counted first: no tileset file is read for a map refused anyway.
  const auto tilesets = map.children("tileset");
  const size_t count = std::distance(tilesets.begin(), tilesets.end());
  if (!(error = TilesetCount(count)).empty())
    return Placed(
        r, count == 0 ? mapPlace : At(r, *std::next(tilesets.begin())), error);
  for (const pugi::xml_node& ts : tilesets) {
    if (!(error = XmlTileset(r, ts)).empty()) return error;
  }
  return XmlLayers(r, map, 0, true);
}

}  // namespace level_read
