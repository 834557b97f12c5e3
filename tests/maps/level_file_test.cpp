// Map files: every encoding the editor writes loads into the same codes,
// maps the editor itself converted load too, and each kind of bad map is
// refused with one line naming the file, leaving the level untouched.
#include "maps/level_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/game_fixture.h"
#include "support/map_fixture.h"
#include "world/world.h"

// Found by lookup beside LevelExit, for EXPECT_EQ on lists of exits.
static bool operator==(const LevelExit& a, const LevelExit& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

namespace {

namespace fs = std::filesystem;
namespace mf = map_fixture;

// A folder of the test's own: maps/ for the map files, gfx/ for the sheet
// that ice.tsx points at.
class TempFolder {
 public:
  // mkdtemp overwrites the six X's in the string's own buffer, so afterwards pattern holds the
  // real folder name and can be kept as path_.
  TempFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base ? base : "/tmp") + "/level-file-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    fs::create_directories(path_ + "/maps");
  }
  // The error_code overload of remove_all reports no exception, which a destructor must not let
  // out. It removes symbolic links and pipes themselves without following or opening them, and
  // some tests leave those behind.
  ~TempFolder() {
    std::error_code e;
    if (!path_.empty()) fs::remove_all(path_, e);
  }
  // Writes in binary so the bytes on disk are exactly the ones given, which the hash and the line
  // and column checks rely on. An existing file is replaced. The folder must already exist: only
  // maps/ is made for every test. The stream is a temporary, so it is flushed and closed before
  // the path is returned.
  std::string Put(const std::string& relative, const std::string& bytes) const {
    const std::string file = path_ + "/" + relative;
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }
  const std::string& path() const { return path_; }

 private:
  // Held without a trailing slash; Put and the tests add their own.
  std::string path_;
};

// 3 x 5 cells: empty cells, the first and last tile, both markers.
constexpr int kRows = 3, kCols = 5;
// Row by row, so the cell at row r, column c is index r * 5 + c: index 7 is gid 101 at row 1,
// column 2, and index 9 is gid 149 at row 1, column 4.
const std::vector<uint32_t> kGids = {0,   1, 2,   0, 9,    //
                                     0,   0, 101, 0, 149,  //
                                     160, 7, 7,   7, 24};

// The tileset starts at gid 1, so a code is the gid less one: 1 becomes 0, 160 becomes 159, and
// the empty cell 0 becomes -1.
std::vector<int16_t> ExpectedCodes() {
  std::vector<int16_t> codes;
  for (uint32_t g : kGids) codes.push_back(static_cast<int16_t>(g) - 1);
  return codes;
}

// An empty string means the map was loaded; anything else is the error line.
std::string Load(const std::string& path, LevelMap& level) {
  return LoadLevelFile(path, level);
}

// One way of writing the same 3 x 5 map. A row picks the fixture's writer, the form of the layer
// data and where the tileset is kept; the expected level is the same for all of them.
struct Accepted {
  const char* label;
  bool json;
  // Handed to the fixture as it stands. In the table csv and xml go with TMX alone and array with
  // JSON alone, while base64 and the packed forms are tried in both.
  const char* form;
  // True makes the map refer to ice.tsx, so that file has to lie beside the map before it is
  // loaded.
  bool externalTileset;
};

TEST(LevelFile, EveryEncodingLoadsTheSameCodes) {
  const Accepted cases[] = {
      {"tmx csv", false, "csv", false},
      {"tmx csv tsx", false, "csv", true},
      {"tmx base64", false, "base64", false},
      {"tmx zlib", false, "zlib", false},
      {"tmx gzip tsx", false, "gzip", true},
      {"tmx xml tiles", false, "xml", false},
      {"json array", true, "array", false},
      {"json array tsx", true, "array", true},
      {"json base64", true, "base64", false},
      {"json zlib", true, "zlib", false},
      {"json gzip tsx", true, "gzip", true},
      {"tmx zstd", false, "zstd", false},
      {"json zstd tsx", true, "zstd", true},
  };
  TempFolder dir;
  // Written once ahead of the loop: the cases with an external tileset look for it beside the map.
  dir.Put("maps/ice.tsx", mf::TsxFile());
  for (const Accepted& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string text =
        c.json ? mf::Json(kRows, kCols, {kGids}, c.form, c.externalTileset)
               : mf::Tmx(kRows, kCols, {kGids}, c.form, c.externalTileset);
    // The cases share two names, m.tmx and m.tmj, each write replacing the one before.
    const std::string file =
        dir.Put(std::string("maps/m") + (c.json ? ".tmj" : ".tmx"), text);
    // A fresh level for each case, so the right codes cannot be left over from the encoding tried
    // before.
    LevelMap level{};
    ASSERT_EQ(Load(file, level), "");
    EXPECT_EQ(level.rows, kRows);
    EXPECT_EQ(level.cols, kCols);
    EXPECT_EQ(level.codes, ExpectedCodes());
  }
  // The tileset saved as JSON instead of TSX.
  dir.Put("maps/ice.tsj",
          "{ \"columns\":10, \"image\":\"../gfx/tileset-platformer-ice2.png\", "
          "\"tilecount\":160, \"tileheight\":32, \"tilewidth\":32, "
          "\"type\":\"tileset\" }");
  // The external TMX is reused with just the file name changed; both names are 7 bytes long, hence
  // the 7 in the replace.
  std::string text = mf::Tmx(kRows, kCols, {kGids}, "csv", true);
  text.replace(text.find("ice.tsx"), 7, "ice.tsj");
  LevelMap level{};
  ASSERT_EQ(Load(dir.Put("maps/tsj.tmx", text), level), "");
  EXPECT_EQ(level.codes, ExpectedCodes());
}

// Visible layers merge in order, a later layer's non-empty cells over the
// earlier ones; hidden layers and hidden groups add nothing.
TEST(LevelFile, VisibleLayersMergeLaterOverEarlier) {
  TempFolder dir;
  std::string text =
      mf::Tmx(1, 3, {{1, 2, 0}, {0, 5, 0}, {9, 9, 9}}, "csv", false);
  // The third layer hidden, then a hidden group around a fourth.
  text.replace(text.find("name=\"L3\""), 9, "name=\"L3\" visible=\"0\"");
  // The closing tag is taken out and put back after the two groups, so they become the last layers
  // of the map. The hidden one would turn all cells to gid 4 if it were merged.
  text.replace(text.find("</map>"), 6,
               "<group name=\"g\" visible=\"0\"><layer name=\"h\" width=\"3\" "
               "height=\"1\">"
               "<data encoding=\"csv\">4,4,4</data></layer></group>"
               "<group name=\"v\"><layer name=\"w\" width=\"3\" height=\"1\">"
               "<data encoding=\"csv\">0,0,3</data></layer></group></map>");
  const std::string file = dir.Put("maps/layers.tmx", text);
  LevelMap level{};
  ASSERT_EQ(Load(file, level), "");
  // By cell: gid 1 stays, since later visible layers hold 0 there; 2 is covered by 5; the empty
  // third cell gets 3 from the layer in the visible group. Gids 1, 5, 3 are codes 0, 4, 2. A 9
  // from the hidden layer would show as code 8.
  EXPECT_EQ(level.codes, (std::vector<int16_t>{0, 4, 2}));

  std::string json =
      mf::Json(1, 3, {{1, 2, 0}, {0, 5, 0}, {9, 9, 9}}, "array", false);
  // The search for the visible key starts at the third layer's name; from the start of the text it
  // would hit an earlier layer.
  const size_t third = json.find("\"name\":\"L3\"");
  json.replace(json.find("\"visible\":true", third), 14, "\"visible\":false");
  LevelMap fromJson{};
  ASSERT_EQ(Load(dir.Put("maps/layers.tmj", json), fromJson), "");
  // No groups are added to the JSON map, so nothing fills the third cell and it stays empty, -1.
  EXPECT_EQ(fromJson.codes, (std::vector<int16_t>{0, 4, -1}));
}

// The side limit is the tile map's: 201 fits, 202 does not.
TEST(LevelFile, SidesUpTo201Cells) {
  struct Case {
    int rows, cols;
    bool loads;
  };
  // The refused long maps have just 202 cells against 40401 in the largest one that loads, so it
  // is each side that is limited and not the number of cells.
  const Case cases[] = {{1, 1, true},
                        {201, 201, true},
                        {202, 1, false},
                        {1, 202, false},
                        {0, 5, false}};
  TempFolder dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " x " + std::to_string(c.cols));
    // With 0 rows the list is empty, so that map has a layer without a single id.
    const std::vector<uint32_t> gids(static_cast<size_t>(c.rows) * c.cols, 3);
    const std::string file = dir.Put(
        "maps/size.tmx", mf::Tmx(c.rows, c.cols, {gids}, "zlib", false));
    LevelMap level{};
    const std::string error = Load(file, level);
    if (c.loads) {
      ASSERT_EQ(error, "");
      EXPECT_EQ(level.codes.size(), gids.size());
      // The last cell shows the data was read to its end: gid 3 is code 2.
      EXPECT_EQ(level.codes.back(), 2);
    } else {
      EXPECT_NE(error.find("a side must be 1 to 201"), std::string::npos)
          << error;
    }
  }
}

// A bad map: how to make it from a good one, where the line places the
// fault, what it says, and the hint for the editor (nullptr: none).
// place: "" none; "@needle" the line and column where needle starts in the
// text ("@needle+3": three bytes further on); "LC" any line and column;
// anything else as it stands (a JSON path or a cell).
struct Bad {
  const char* label;
  // A function rather than a string, so that a text is built when its case comes up and freed
  // after it. Some are large: the bombs start from 64 MiB of zeros.
  std::function<std::string()> text;
  const char* place;
  const char* fragment;
  const char* hint;
};

// Changes the first match alone, so needles must be long enough to pick the right place. If the
// needle is missing, the result is a text that is no map, and the case fails on its message
// instead of quietly testing the unchanged good map.
std::string Replaced(std::string text, const std::string& from,
                     const std::string& to) {
  const size_t at = text.find(from);
  if (at == std::string::npos) return "replacement not found: " + from;
  return text.replace(at, from.size(), to);
}

// ":LINE:COLUMN" of the first byte of needle in text, counted from 1.
std::string LineColumnOf(const std::string& text, const std::string& spec) {
  // The last plus sign parts the needle from the offset: "24,1+3" looks for "24,1" and moves 3
  // bytes on, to the last 1. A plus at the very start belongs to the needle.
  const size_t plus = spec.rfind('+');
  const std::string needle =
      plus == std::string::npos || plus == 0 ? spec : spec.substr(0, plus);
  const size_t skip =
      needle.size() == spec.size() ? 0 : std::stoul(spec.substr(plus + 1));
  const size_t at = text.find(needle);
  // A needle that is not there gives a string no error line can match, and the failure message
  // then shows which needle it was.
  if (at == std::string::npos) return "<" + needle + " not in the text>";
  const std::string before = text.substr(0, at + skip);
  const size_t line = std::count(before.begin(), before.end(), '\n') + 1;
  const size_t lineStart = before.rfind('\n');
  // Counts bytes, not characters. On the first line there is no newline before the place, so the
  // column is just the length of what comes ahead plus 1.
  const size_t column =
      before.size() - (lineStart == std::string::npos ? 0 : lineStart + 1) + 1;
  return ":" + std::to_string(line) + ":" + std::to_string(column);
}

// The map most bad cases are made from: one visible layer of kGids and the tileset embedded, so no
// second file is needed beside it.
std::string GoodTmx(const char* form = "csv") {
  return mf::Tmx(kRows, kCols, {kGids}, form, false);
}
// The JSON twin of GoodTmx, with the same cells and the tileset embedded too.
std::string GoodJson(const char* form = "array") {
  return mf::Json(kRows, kCols, {kGids}, form, false);
}
// A copy of kGids with one cell changed. The index is row * 5 + column and must be below 15: 14 is
// row 2, column 4, which is the place the error line has to name.
std::vector<uint32_t> With(size_t i, uint32_t gid) {
  std::vector<uint32_t> g = kGids;
  g[i] = gid;
  return g;
}

// zlib data that inflates far beyond the 15-cell layer it is declared for.
std::string BombTmx(const char* form) {
  // 64 MiB of one byte packs down to a tiny part of its size, so the map stays well under the 16
  // MiB file limit and is refused for what it inflates to. The layer itself needs just 15 ids of 4
  // bytes, 60 bytes.
  const std::string zeros(64 << 20, '\0');
  // Swaps the whole data element for one with the same attributes, so the encoding and compression
  // names stay valid and the contents alone are at fault.
  return Replaced(GoodTmx(form), mf::TmxData(kGids, kCols, form),
                  "<data encoding=\"base64\" compression=\"" +
                      std::string(form) + "\">" +
                      mf::Base64(mf::Packed(zeros, form)) + "</data>");
}

// The packed data of a layer of kGids, cut or spoilt.
std::string SpoiltTmx(const char* form, bool cut) {
  // Must be packed exactly as the fixture packs it, since this text is then searched for in the
  // finished map.
  const std::string d = mf::Base64(mf::Packed(mf::LittleEndian(kGids), form));
  // The cut length is rounded down to a multiple of 4, for example 44 / 2 / 4 * 4 = 20, so what is
  // left is still whole base64 groups and the unpacker, not the base64 decoder, meets the fault.
  // Otherwise the first four characters become AAAA, three zero bytes in place of the packed
  // data's header.
  return Replaced(
      GoodTmx(form), d,
      cut ? d.substr(0, d.size() / 2 / 4 * 4) : "AAAA" + d.substr(4));
}

// Both hints are looked for as a part of the error line, byte for byte, so the × and → in the
// messages must stay the same UTF-8 characters.
constexpr const char* kTilesetHint = "use levels/ice.tsx, 32 × 32";
constexpr const char* kFormatHint = "Map → Map Properties → Tile Layer Format";

// Each row spoils one thing in an otherwise good map, so the error can come from that check alone.
// The same fault is often given in TMX and in JSON, because the place is worded differently: a
// line and column for the first, a path such as layers[0].data for the second.
TEST(LevelFile, BadMapsGiveOneLineWithPlaceAndHint) {
  const Bad cases[] = {
      {"empty", [] { return std::string(); }, "", "is empty", nullptr},
      {"not a map", [] { return std::string("PK\x03\x04 zip"); }, "",
       "neither a TMX", nullptr},
      {"truncated xml", [] { return GoodTmx().substr(0, 400); }, "LC",
       "broken or truncated XML", nullptr},
      {"truncated json", [] { return GoodJson().substr(0, 200); }, "LC",
       "broken or truncated JSON", nullptr},
      {"json syntax",
       [] {
         // The literal loses its last letter. The place is 4 bytes past the f, on the comma, where
         // the parser finds the word is wrong.
         return Replaced(GoodJson(), "\"infinite\":false", "\"infinite\":fals");
       },
       "@fals,+4", "broken or truncated JSON", nullptr},
      {"other xml", [] { return std::string("<svg width=\"3\"/>"); }, "",
       "not a Tiled map", nullptr},
      {"json tileset", [] { return std::string("{\"type\":\"tileset\"}"); }, "",
       "not a Tiled map", nullptr},
      {"tile size",
       [] {
         // The needle runs on to the word infinite so that it matches the map element, not the
         // tile size of the tileset.
         return Replaced(GoodTmx(),
                         "tilewidth=\"32\" tileheight=\"32\" infinite",
                         "tilewidth=\"16\" tileheight=\"16\" infinite");
       },
       "@<map ", "not 32 x 32", kTilesetHint},
      {"tileset tile size",
       [] {
         // Here the name in front ties the match to the tileset, and the map's own tile size stays
         // 32 x 32.
         return Replaced(GoodTmx(), "name=\"ice\" tilewidth=\"32\"",
                         "name=\"ice\" tilewidth=\"16\"");
       },
       "@<tileset", "tileset tiles are 16 x 32", kTilesetHint},
      {"tileset columns",
       [] { return Replaced(GoodTmx(), "columns=\"10\"", "columns=\"8\""); },
       "@<tileset", "8 columns and 160 tiles", kTilesetHint},
      {"tileset image",
       [] {
         return Replaced(GoodJson(), "tileset-platformer-ice2.png",
                         "grass.png");
       },
       ": tilesets[0]", "is not the game's tileset", kTilesetHint},
      {"two tilesets",
       [] {
         // The second tileset begins at 161, right after the 160 ids of the first. The two ranges
         // do not overlap, so it is the count that is refused.
         return Replaced(GoodTmx(), " <layer",
                         " <tileset firstgid=\"161\" " + mf::TilesetBody() +
                             " </tileset>\n <layer");
       },
       "@<tileset firstgid=\"161\"", "uses 2 tilesets", kTilesetHint},
      {"no tileset",
       [] {
         // The real list is moved to the key x behind an empty one, which keeps the text valid
         // JSON.
         return Replaced(GoodJson(), "\"tilesets\":[",
                         "\"tilesets\":[], \"x\":[");
       },
       ": tilesets", "has no tileset", kTilesetHint},
      {"gid beyond",
       [] { return mf::Tmx(kRows, kCols, {With(4, 161)}, "csv", false); },
       ": row 0, column 4", "tile id 161 is outside the tileset",
       "draw only with the tiles of levels/ice.tsx"},
      {"gid beyond json",
       [] { return mf::Json(kRows, kCols, {With(14, 500)}, "zlib", false); },
       ": row 2, column 4", "tile id 500", "levels/ice.tsx"},
      {"flipped",
       [] {
         // The top bit is set on tile id 2, which by itself is a good tile. The refusal must
         // therefore name the flip, not an id outside the tileset.
         return mf::Tmx(kRows, kCols, {With(5, 0x80000002u)}, "base64", false);
       },
       ": row 1, column 0", "flipped or rotated tile", "unflipped"},
      {"rotated json",
       [] {
         // Another of the high bits, on tile id 1; index 1 is row 0, column 1.
         return mf::Json(kRows, kCols, {With(1, 0x20000001u)}, "array", false);
       },
       ": row 0, column 1", "flipped or rotated", "unflipped"},
      {"infinite",
       [] { return Replaced(GoodTmx(), "infinite=\"0\"", "infinite=\"1\""); },
       "@<map ", "infinite", "Map → Map Properties → Infinite off"},
      {"chunks",
       [] {
         // The map element still says infinite="0", so the chunk alone gives the infinite map away
         // and is the place named.
         return Replaced(GoodTmx(), "<data encoding=\"csv\">",
                         "<data encoding=\"csv\"><chunk x=\"0\" y=\"0\" "
                         "width=\"16\" height=\"16\">1</chunk>");
       },
       "@<chunk", "infinite", "Infinite off"},
      {"infinite json",
       [] {
         return Replaced(GoodJson(), "\"infinite\":false", "\"infinite\":true");
       },
       ": infinite", "infinite", "Infinite off"},
      {"encoding",
       [] {
         return Replaced(GoodTmx(), "encoding=\"csv\"", "encoding=\"hex\"");
       },
       "@<data", "unknown encoding \"hex\"", kFormatHint},
      {"compression",
       [] {
         // The data stays good zlib; just the name of the compression is unknown.
         return Replaced(GoodTmx("zlib"), "compression=\"zlib\"",
                         "compression=\"lz4\"");
       },
       "@<data", "unknown compression \"lz4\"", kFormatHint},
      {"json compression",
       [] {
         return Replaced(GoodJson("zlib"), "\"compression\":\"zlib\"",
                         "\"compression\":\"lz4\"");
       },
       ": layers[0].data", "unknown compression \"lz4\"", kFormatHint},
      {"csv short", [] { return Replaced(GoodTmx(), "7,7,7,24", "7,7,7"); },
       "@<data", "shorter than the layer (14 cells", nullptr},
      {"csv long", [] { return Replaced(GoodTmx(), "7,7,7,24", "7,7,7,24,1"); },
       "@24,1+3", "longer than the layer", nullptr},
      {"csv junk", [] { return Replaced(GoodTmx(), "7,7,7,24", "7,x,7,24"); },
       "@x,7,24", "not a tile id", nullptr},
      {"json id junk",
       [] { return Replaced(GoodJson(), "7, 7, 7, 24", "7, 7, -7, 24"); },
       ": layers[0].data[13]", "not a tile id", nullptr},
      {"base64 short",
       [] {
         // 14 whole ids for 15 cells: the base64 is valid, so the length has to be checked against
         // the layer.
         return mf::Tmx(kRows, kCols, {std::vector<uint32_t>(14, 1)}, "base64",
                        false);
       },
       "@<data", "shorter than the layer", nullptr},
      {"json array long",
       [] {
         // One id more than the 15 cells.
         return mf::Json(kRows, kCols, {std::vector<uint32_t>(16, 1)}, "array",
                         false);
       },
       ": layers[0].data", "longer than the layer", nullptr},
      {"gzip short",
       [] {
         // A complete gzip stream of 40 bytes, so unpacking works and the 10 cells it holds are
         // what the message counts. That sets it apart from the cut streams below.
         return mf::Tmx(kRows, kCols, {std::vector<uint32_t>(10, 1)}, "gzip",
                        false);
       },
       "@<data", "shorter than the layer (10 cells", nullptr},
      {"zstd short",
       [] {
         return mf::Json(kRows, kCols, {std::vector<uint32_t>(10, 1)}, "zstd",
                         false);
       },
       ": layers[0].data", "shorter than the layer (10 cells", nullptr},
      {"zlib cut", [] { return SpoiltTmx("zlib", true); }, "@<data",
       "truncated zlib data", nullptr},
      {"zlib garbage", [] { return SpoiltTmx("zlib", false); }, "@<data",
       "zlib data", nullptr},
      {"zstd cut", [] { return SpoiltTmx("zstd", true); }, "@<data",
       "truncated zstd data", nullptr},
      {"zstd garbage", [] { return SpoiltTmx("zstd", false); }, "@<data",
       "broken zstd data", nullptr},
      {"bad base64",
       [] {
         // Puts a star, which is not in the base64 alphabet, just ahead of the good data.
         return Replaced(GoodTmx("base64"), "<data encoding=\"base64\">\n   ",
                         "<data encoding=\"base64\">\n   *");
       },
       "@<data", "not valid base64", nullptr},
      {"zlib bomb", [] { return BombTmx("zlib"); }, "@<data",
       "layer data inflates past its 15 cells", nullptr},
      {"zstd bomb", [] { return BombTmx("zstd"); }, "@<data",
       "layer data inflates past its 15 cells", nullptr},
      {"firstgid beyond any id",
       [] {
         // The largest signed 64-bit number: adding a tile count to it would overflow, so it has
         // to be refused before any sum is made with it.
         return Replaced(GoodTmx(), "firstgid=\"1\"",
                         "firstgid=\"9223372036854775807\"");
       },
       "@<tileset", "tileset firstgid 9223372036854775807 is out of range",
       nullptr},
      // Counted before either file is read: neither exists.
      {"two tileset files",
       [] {
         // The two file entries go in front of the embedded tileset, which makes 3. The place is
         // the second one, where the count first passes the limit, while the message gives the
         // full number.
         return Replaced(GoodTmx(), " <tileset firstgid=\"1\"",
                         " <tileset firstgid=\"1\" source=\"gone.tsx\"/>\n"
                         " <tileset firstgid=\"161\" source=\"gone.tsx\"/>\n"
                         " <tileset firstgid=\"1\"");
       },
       "@<tileset firstgid=\"161\"", "uses 3 tilesets", kTilesetHint},
      {"two tileset files json",
       [] {
         // The embedded tileset stays in the list as the second entry.
         return Replaced(
             GoodJson(), "\"tilesets\":[",
             "\"tilesets\":[{\"firstgid\":1, \"source\":\"gone.tsx\"}, ");
       },
       ": tilesets", "uses 2 tilesets", kTilesetHint},
      // The parse itself is bounded: what the tree would cost, and depth.
      {"deep json",
       [] {
         // The 200 brackets are all closed again, so the text is valid JSON and depth is the one
         // thing wrong with it.
         return Replaced(GoodJson(), "\"infinite\"",
                         "\"deep\":" + std::string(200, '[') +
                             std::string(200, ']') + ", \"infinite\"");
       },
       "", "JSON nested deeper than", nullptr},
      {"many json values",
       [] {
         // A million and one short values make about 2 MB, far below the file size limit, so the
         // limit on values has to catch them.
         std::string many = "\"many\":[0";
         for (int i = 0; i < 1000000; ++i) many += ",0";
         return Replaced(GoodJson(), "\"infinite\"", many + "], \"infinite\"");
       },
       "", "too many JSON values for a level map", nullptr},
      {"many xml elements",
       [] {
         // 300000 elements of 4 bytes, about 1.2 MB, likewise pass the size limit and meet the
         // limit on elements.
         std::string many;
         for (int i = 0; i < 300000; ++i) many += "<x/>";
         return Replaced(GoodTmx(), " <layer", many + " <layer");
       },
       "LC", "too many XML elements and attributes", nullptr},
      {"many layers",
       [] {
         // One layer more than the 64 allowed, each of them good. The 65th is the place named; in
         // the JSON case below it is layers[64], counted from 0.
         return mf::Tmx(kRows, kCols,
                        std::vector<std::vector<uint32_t>>(65, kGids), "zlib",
                        false);
       },
       "@<layer id=\"65\"", "has more than 64 layers", "Merge Layer Down"},
      {"many layers json",
       [] {
         return mf::Json(kRows, kCols,
                         std::vector<std::vector<uint32_t>>(65, kGids), "zlib",
                         false);
       },
       ": layers[64]", "has more than 64 layers", "Merge Layer Down"},
      {"layer size",
       [] {
         // The layer says 4 x 3 while its data still has 15 cells, so the declared size must be
         // held against the map's.
         return Replaced(GoodTmx(), "name=\"L1\" width=\"5\"",
                         "name=\"L1\" width=\"4\"");
       },
       "@<layer", "is 4 x 3, not the map's size", nullptr},
      {"no visible layer",
       [] {
         // No single element is at fault here, so the line has no place after the file name.
         return Replaced(GoodTmx(), "name=\"L1\"", "name=\"L1\" visible=\"0\"");
       },
       "", "no visible tile layer", nullptr},
      {"missing tsx",
       [] { return mf::Tmx(kRows, kCols, {kGids}, "csv", true); }, "@<tileset",
       "tileset ice.tsx: cannot open", "Map → Add External Tileset"},
      {"too large",
       [] {
         // A complete map of 202 cells in one row, so the side is its one fault. The place is the
         // map element, which holds the sizes.
         return mf::Tmx(1, 202, {std::vector<uint32_t>(202, 1)}, "zlib", false);
       },
       "@<map ", "a side must be 1 to 201", "Resize Map"},
      {"width not a number",
       [] {
         // Digits with a letter after them must not be read as 5.
         return Replaced(GoodTmx(), "width=\"5\" height=\"3\" tilewidth",
                         "width=\"5x\" height=\"3\" tilewidth");
       },
       "@<map ", "width is not a number", nullptr},
      {"json width text",
       [] {
         // The number becomes a string of the same digits, which must not be converted. The
         // newline in the needle picks the width that ends its line.
         return Replaced(GoodJson(), "\"width\":5\n", "\"width\":\"5\"\n");
       },
       ": width", "\"width\" is not a whole number", nullptr},
      {"exit point",
       [] {
         // A point has no area even though its type is exit, so it gets a message of its own
         // instead of the one about a missing size.
         return mf::TmxWith(GoodTmx(), {{"exit", 32, 32, 0, 0, "point"}}, {});
       },
       "@<object id", "exit at (32, 32) is a point", "Insert Rectangle (R)"},
      {"exit no size json",
       [] {
         // JsonWith puts the objects in a layer after the tile layer, hence layers[1].
         return mf::JsonWith(GoodJson(), {{"exit", 32, 32, -1, -1}}, {});
       },
       ": layers[1].objects[0]", "exit at (32, 32) has no size",
       "Insert Rectangle (R)"},
      {"exit off the map",
       [] {
         // The map is 5 * 32 = 160 pixels wide, so x = 500 lies wholly beyond it. The last flag
         // writes the type as a class.
         return mf::TmxWith(GoodTmx(), {{"exit", 500, 0, 32, 32, "", true}},
                            {});
       },
       "@<object id", "lies outside the map", "move it onto the map"},
      {"next of another type",
       [] {
         // The value looks harmless, but next takes only the types file and string, so an int is
         // refused by its type.
         return mf::TmxWith(GoodTmx(), {}, {{"next", "int", "2"}});
       },
       "@<property", "the map property next is of type int",
       "make next a property of type file"},
      {"next of another type json",
       [] {
         return mf::JsonWith(GoodJson(), {}, {{"next", "bool", "x"}});
       },
       ": properties[0]", "next is of type bool", "Map → Map Properties"},
  };
  // No ice.tsx is put here: the case of the missing tileset file depends on that.
  TempFolder dir;
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string text = c.text();
    // TMX and JSON texts go under the same name and suffix, so the loader has to tell the kind
    // from the contents.
    const std::string file = dir.Put("maps/bad.map", text);
    LevelMap level{};
    // Marks in the level that a load would overwrite; they are looked for again after the failure.
    level.rows = 7;
    level.codes = {42};
    const std::string error = Load(file, level);
    const std::string place = std::string(c.place);
    std::string want = file;
    if (place == "LC") {
      // Any line and column, then the message.
      const size_t colon = error.find(": ", file.size());
      // What stands between the file name and the first colon with a space, such as ":12:7". The
      // search starts behind the file name, so a colon in the folder's path does no harm.
      const std::string lc = error.substr(file.size(), colon - file.size());
      EXPECT_EQ(lc.find_first_not_of(":0123456789"), std::string::npos)
          << error;
      // Two colons mean that both a line and a column are given.
      EXPECT_EQ(std::count(lc.begin(), lc.end(), ':'), 2) << error;
      // The place found becomes part of the wanted start, so the check below serves all kinds of
      // place.
      want += lc;
    } else if (!place.empty() && place[0] == '@') {
      want += LineColumnOf(text, place.substr(1));
    } else {
      want += place;
    }
    // rfind from position 0 matches at the very start or not at all. The colon and space after the
    // place keep ":1:2" from matching ":1:23".
    EXPECT_EQ(error.rfind(want + ": ", 0), 0u) << error << "\nwanted " << want;
    EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
    if (c.hint != nullptr) {
      EXPECT_NE(error.find(c.hint), std::string::npos) << error;
    }
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    // A map can fail after its cells were read, for example on a bad exit, so nothing may be
    // written to the level until the whole file has passed.
    EXPECT_EQ(level.rows, 7);
    EXPECT_EQ(level.codes, std::vector<int16_t>{42});
  }
}

// Files that are not map files at all: nothing is waited on or read whole.
TEST(LevelFile, OnlyRegularFilesOfSaneSizeAreRead) {
  TempFolder dir;
  const std::string fifo = dir.path() + "/maps/pipe.tmx";
  // Opening a pipe to read waits until someone writes to it. Nobody does here, so the loader must
  // look at the kind of file first or the test hangs.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string huge = dir.path() + "/maps/huge.tmx";
  // truncate makes the file longer here, one byte over the limit, without writing 16 MiB. The
  // start still looks like a map, so the size is the reason it is refused.
  ASSERT_EQ(truncate(dir.Put("maps/huge.tmx", "<map").c_str(),
                     kLevelFileMaxBytes + 1),
            0);
  const struct {
    std::string path;
    const char* fragment;
  } cases[] = {
      {dir.path() + "/maps/absent.tmx", "cannot open: No such file"},
      {fifo, "is not a regular file"},
      {dir.path() + "/maps", "is a folder"},
      {huge,
       "is 16777217 bytes; a map file may have at most 16777216 bytes "
       "(16 MiB)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    LevelMap level{};
    // The size and kind have to be judged from what the system says about the path; each message
    // is about the path as a whole, so no line or column follows it.
    const std::string error = Load(c.path, level);
    EXPECT_EQ(error.rfind(c.path + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
    EXPECT_EQ(level.rows, 0);
  }
  // A tileset too large is named as a tileset, with its size in bytes
  // (before: "a map file may have at most 16777216").
  ASSERT_EQ(truncate(dir.Put("maps/big.tsx", "<tileset").c_str(), (17 << 20)),
            0);
  // A good map that points to the oversized tileset; the new name has the same 7 bytes as the old
  // one.
  std::string text = mf::Tmx(kRows, kCols, {kGids}, "csv", true);
  text.replace(text.find("ice.tsx"), 7, "big.tsx");
  const std::string map = dir.Put("maps/big.tmx", text);
  LevelMap level{};
  // The line starts with the map and the place of its tileset element, since that is where the
  // reference is, and then names the tileset. 17 << 20 is 17825792.
  EXPECT_EQ(Load(map, level),
            map + LineColumnOf(text, "<tileset") +
                ": tileset big.tsx: is 17825792 bytes; a tileset file may have "
                "at most 16777216 bytes (16 MiB)");
}

// Maps converted by the Tiled editor itself, in each encoding it keeps and
// as JSON, with the tileset external and embedded.
TEST(LevelFile, MapsWrittenByTheEditorLoad) {
  // The shell's own lookup: a status other than 0 means there is no such command, and the test is
  // skipped rather than failed.
  if (std::system("command -v tiled >/dev/null 2>&1") != 0)
    GTEST_SKIP()
        << "the tiled editor is not installed (scripts/install-deps.sh test)";
  TempFolder dir;
  dir.Put("maps/ice.tsx", mf::TsxFile());
  // Put does not make folders, and the sheet is named relative to maps/ as ../gfx.
  fs::create_directories(dir.path() + "/gfx");
  // 320 x 512 pixels are 10 columns and 16 rows of 32-pixel tiles, the 160 tiles of the tileset.
  // The editor needs a real image of that size to load the tileset.
  dir.Put("gfx/tileset-platformer-ice2.png", mf::Png(320, 512));
  struct Export {
    const char* format;
    const char* options;
    const char* suffix;
    const char* mustHold;  // shows the editor kept the encoding
  };
  const Export exports[] = {
      {"tmx", "", ".tmx", "source=\"ice.tsx\""},
      {"tmx", "--embed-tilesets", ".tmx", "tilecount=\"160\""},
      {"json", "", ".tmj", "\"source\":\"ice.tsx\""},
      {"json", "--embed-tilesets", ".tmj", "\"tilecount\":160"},
  };
  // What must be seen in the exported text for each form. Without it an export that fell back to
  // another encoding would pass while testing the wrong thing.
  const struct {
    const char* form;
    const char* tmxMark;
    const char* jsonMark;
  } forms[] = {
      {"csv", "encoding=\"csv\"", "\"data\":["},
      {"base64", "encoding=\"base64\">", "\"encoding\":\"base64\""},
      {"zlib", "compression=\"zlib\"", "\"compression\":\"zlib\""},
      {"gzip", "compression=\"gzip\"", "\"compression\":\"gzip\""},
      {"zstd", "compression=\"zstd\"", "\"compression\":\"zstd\""},
  };
  for (const auto& f : forms) {
    // The source refers to the tileset file in every form; whether the result has it embedded is
    // up to the export option.
    const std::string source = dir.Put(
        "maps/source.tmx", mf::Tmx(kRows, kCols, {kGids}, f.form, true));
    for (const Export& e : exports) {
      SCOPED_TRACE(std::string(f.form) + " -> " + e.format + " " + e.options);
      const std::string out = dir.path() + "/maps/out" + e.suffix;
      // The offscreen platform lets the editor run without a display, and HOME and the runtime
      // folder point into the temporary folder so its settings stay out of the user's. The quotes
      // keep a space in the path from splitting an argument.
      const std::string command =
          "cd '" + dir.path() +
          "/maps' && QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR='" + dir.path() +
          "' HOME='" + dir.path() + "' tiled --export-map " + e.format + " " +
          e.options + " '" + source + "' '" + out + "' >/dev/null 2>&1";
      ASSERT_EQ(std::system(command.c_str()), 0);
      std::ifstream in(out);
      const std::string text((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
      // On failure the first 400 characters of the export are shown, enough for its header.
      EXPECT_NE(text.find(e.mustHold), std::string::npos)
          << text.substr(0, 400);
      EXPECT_NE(
          text.find(std::string(e.format) == "tmx" ? f.tmxMark : f.jsonMark),
          std::string::npos)
          << text.substr(0, 400);
      LevelMap level{};
      ASSERT_EQ(Load(out, level), "");
      EXPECT_EQ(level.codes, ExpectedCodes());
      // Two exports share each suffix, so the file is removed: a later export that wrote nothing
      // could otherwise pass on an old result.
      fs::remove(out);
    }
  }
}

// ---- exits and the chain of maps --------------------------------------------

using Objects = std::vector<mf::Object>;
using Properties = std::vector<mf::Property>;

// A good map with an object layer added after its tile layer; the form changes just how the tile
// data is written.
std::string TmxWith(const Objects& objects, const Properties& properties = {},
                    const char* form = "csv") {
  return mf::TmxWith(GoodTmx(form), objects, properties);
}
// In JSON the object layer is layers[1] and its first object objects[0], the path the error lines
// give.
std::string JsonWith(const Objects& objects,
                     const Properties& properties = {}) {
  return mf::JsonWith(GoodJson(), objects, properties);
}

// Exits are the rectangles of type or class "exit", in pixels, as many as
// the map has; every other object is no concern of the game.
TEST(LevelFile, ExitsAreTheRectanglesOfTypeExit) {
  // Two exits with other objects between them: both must be found, and in the order of the file.
  const Objects two = {{"exit", 96, 32, 32, 64},
                       {"spawn", 0, 0, 32, 32},
                       {"", 10, 10, 0, 0, "point"},
                       {"exit", 0, 64, 160, 32}};
  // The same kind of exit with its type written as a class, which the last flag asks for.
  const Objects inClass = {{"exit", 128, 0, 32, 96, "", true}};
  // Off-grid and fractional, as dragged in the editor; clipped to the map.
  const Objects fractional = {{"exit", 140.5, 20.25, 40, 200}};
  const struct {
    const char* label;
    std::string text;
    std::vector<LevelExit> exits;
  } cases[] = {
      {"tmx type", TmxWith(two), {{96, 32, 32, 64}, {0, 64, 160, 32}}},
      {"json type", JsonWith(two), {{96, 32, 32, 64}, {0, 64, 160, 32}}},
      {"tmx class", TmxWith(inClass), {{128, 0, 32, 96}}},
      {"json class", JsonWith(inClass), {{128, 0, 32, 96}}},
      {"tmx fractional", TmxWith(fractional), {{140, 20, 20, 76}}},
      {"json fractional", JsonWith(fractional), {{140, 20, 20, 76}}},
      {"none", TmxWith({{"spawn", 0, 0, 32, 32}}), {}},
  };
  TempFolder dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    LevelMap level{};
    ASSERT_EQ(Load(dir.Put("maps/exits.map", c.text), level), "");
    // The fractional exit, worked out: 140.5 and 20.25 drop to 140 and 20. Its right edge, 180.5,
    // is cut to the map's 160, leaving a width of 20; its bottom, 220.25, is cut to 96, leaving a
    // height of 76.
    EXPECT_EQ(level.exits, c.exits);
    // An object layer must leave the cells as they are.
    EXPECT_EQ(level.codes, ExpectedCodes());
  }
}

TEST(LevelFile, ExitsThatAreNoRectangleAreRefused) {
  // The edges matter here. At x = 160 the exit begins exactly where the 160-pixel map ends and
  // shares no pixel with it; at x = -64 it ends at -32. A width of 0 is refused even when the
  // height is good.
  const struct {
    mf::Object exit;
    const char* fragment;
  } cases[] = {
      {{"exit", 32, 32, -1, -1}, "exit at (32, 32) has no size"},
      {{"exit", 32, 32, 0, 32}, "exit at (32, 32) has no size"},
      {{"exit", 32, 32, 0, 0, "point"}, "exit at (32, 32) is a point"},
      {{"exit", 32, 32, 32, 32, "ellipse"}, "is an ellipse"},
      {{"exit", 32, 32, 32, 32, "polygon"}, "is a polygon"},
      {{"exit", 32, 32, 32, 32, "polyline", true}, "is a polyline"},
      {{"exit", 160, 0, 32, 32}, "exit at (160, 0) lies outside the map"},
      {{"exit", -64, 0, 32, 32}, "lies outside the map"},
  };
  TempFolder dir;
  for (const auto& c : cases) {
    for (bool json : {false, true}) {
      SCOPED_TRACE(std::string(c.fragment) + (json ? " json" : " tmx"));
      // Each shape is tried in both formats, since they describe points, ellipses and polygons in
      // different ways.
      const std::string text = json ? JsonWith({c.exit}) : TmxWith({c.exit});
      const std::string file = dir.Put("maps/bad-exit.map", text);
      LevelMap level{};
      // The tile layer of this map is good, so this mark would be lost if cells were stored before
      // the exits are checked.
      level.codes = {42};
      const std::string error = Load(file, level);
      const std::string place =
          json ? ": layers[1].objects[0]" : LineColumnOf(text, "<object id");
      EXPECT_EQ(error.rfind(file + place + ": ", 0), 0u) << error;
      EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
      EXPECT_EQ(level.codes, std::vector<int16_t>{42});
    }
  }
}

// A coordinate that is not a number is refused where it stands: before,
// nan, 12abc and 1e400 all became 0 and moved the exit to the corner.
TEST(LevelFile, ExitNumbersThatAreNoNumbersAreRefused) {
  const std::string good = TmxWith({{"exit", 32, 32, 32, 32}});
  // All four attributes as the fixture writes them, replaced in one piece, so that the tile size
  // of 32 elsewhere in the map is not touched.
  const std::string numbers = "x=\"32\" y=\"32\" width=\"32\" height=\"32\"";
  // Each value is one that a lenient number parser would take whole or in part: nan and inf,
  // digits followed by letters, a number too large for a double, hexadecimal, and nothing at all.
  const struct {
    const char* name;
    const char* value;
  } tmx[] = {{"x", "\"nan\""},     {"y", "\"12abc\""}, {"x", "\"1e400\""},
             {"width", "\"inf\""}, {"x", "\"0x20\""},  {"height", "\"\""}};
  TempFolder dir;
  for (const auto& c : tmx) {
    SCOPED_TRACE(c.value);
    std::string changed = numbers;
    const size_t at = changed.find(std::string(c.name) + "=\"32\"");
    // Skips the name and the equals sign and replaces the 4 characters of "32" with its quotes;
    // the new value brings its own.
    changed.replace(at + std::string(c.name).size() + 1, 4, c.value);
    const std::string text = Replaced(good, numbers, changed);
    const std::string file = dir.Put("maps/nan.tmx", text);
    LevelMap level{};
    // The message repeats the value with its quotes, which also makes an empty one visible. The 1
    // is the id of the object.
    EXPECT_EQ(Load(file, level),
              file + LineColumnOf(text, "<object id") + ": exit 1: " + c.name +
                  " is " + c.value +
                  ", not a number; type a number there in its Properties "
                  "panel");
    EXPECT_TRUE(level.exits.empty());
  }
  // JSON has no nan; a string there, or null. A number too large for a
  // double is refused by the parser itself.
  const std::string json = JsonWith({{"exit", 32, 32, 32, 32}});
  // The third column is how the message shows the value: a string in quotes, null without them.
  const struct {
    const char* from;
    const char* to;
    const char* said;
  } fromJson[] = {{"\"x\":32", "\"x\":\"12abc\"", "x is \"12abc\""},
                  {"\"rotation\":0", "\"rotation\":null", "rotation is null"}};
  for (const auto& c : fromJson) {
    SCOPED_TRACE(c.to);
    const std::string file =
        dir.Put("maps/nan.tmj", Replaced(json, c.from, c.to));
    LevelMap level{};
    EXPECT_EQ(Load(file, level),
              file + ": layers[1].objects[0]: exit 1: " + c.said +
                  ", not a number; type a number there in its Properties "
                  "panel");
  }
  const std::string huge = Replaced(json, "\"y\":32", "\"y\":1e400");
  const std::string file = dir.Put("maps/nan.tmj", huge);
  LevelMap level{};
  // The place is 4 bytes past the start of 1e400, on its last digit, because this comes from the
  // JSON parser and not from the check on exits.
  EXPECT_EQ(Load(file, level), file + LineColumnOf(huge, "1e400+4") +
                                   ": broken or truncated JSON");
}

// Tiled turns a rectangle about its top-left corner, clockwise (as its
// own tmxrasterizer draws it): a quarter
// turn gives another upright rectangle, which is the exit; any other angle
// is refused (before, rotation was read as 0).
TEST(LevelFile, TurnedExitsAreTurnedAsTiledDrawsThem) {
  // With y downwards, a clockwise quarter turn about (64, 32) takes the 64 x 32 rectangle to x 32
  // to 64 and y 32 to 96. At 270 it would cover y -32 to 32, and the part above the map is cut
  // off. -90 is the same turn as 270, and 450 the same as 90.
  const struct {
    const char* rotation;
    std::vector<LevelExit> exits;
  } cases[] = {
      {"0", {{64, 32, 64, 32}}},
      {"90", {{32, 32, 32, 64}}},
      {"180", {{0, 0, 64, 32}}},
      {"270", {{64, 0, 32, 32}}},  // clipped at the map's top
      {"-90", {{64, 0, 32, 32}}},
      {"450", {{32, 32, 32, 64}}},
  };
  TempFolder dir;
  const std::string base = TmxWith({{"exit", 64, 32, 64, 32}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rotation);
    // The attribute is slipped in ahead of the exit's width; the map's other widths are not 64, so
    // the first match is the right one.
    const std::string text =
        Replaced(base, "width=\"64\"",
                 std::string("rotation=\"") + c.rotation + "\" width=\"64\"");
    LevelMap level{};
    ASSERT_EQ(Load(dir.Put("maps/turn.tmx", text), level), "");
    EXPECT_EQ(level.exits, c.exits);
  }
  const std::string text =
      Replaced(base, "width=\"64\"", "rotation=\"30.5\" width=\"64\"");
  const std::string file = dir.Put("maps/turn.tmx", text);
  LevelMap level{};
  // The angle is given as it was typed, with its fraction, and the exit is named by its corner
  // before any turn.
  EXPECT_EQ(Load(file, level),
            file + LineColumnOf(text, "<object id") +
                ": exit at (64, 32) is turned by 30.5°; an exit is an upright "
                "rectangle: set its Rotation to 0 in the Properties panel");
  // The JSON object already has a rotation of 0, so the value is changed here instead of a key
  // being added.
  const std::string json = Replaced(JsonWith({{"exit", 64, 32, 64, 32}}),
                                    "\"rotation\":0", "\"rotation\":90");
  LevelMap fromJson{};
  ASSERT_EQ(Load(dir.Put("maps/turn.tmj", json), fromJson), "");
  EXPECT_EQ(fromJson.exits, (std::vector<LevelExit>{{32, 32, 32, 64}}));
}

// A hidden object layer, or one in a hidden group, is left out as a hidden
// tile layer is (before, its exits counted), and a note says so.
TEST(LevelFile, HiddenLayersOfExitsAreLeftOutAndSaidToBe) {
  TempFolder dir;
  const std::string shown = TmxWith({{"exit", 32, 32, 32, 32}});
  const std::string hidden =
      Replaced(shown, "name=\"objects\"", "name=\"objects\" visible=\"0\"");
  // The object layer itself stays visible and just the group around it is hidden, so the loader
  // has to carry the hidden state down into the group.
  std::string grouped = shown;
  grouped.replace(grouped.find(" <objectgroup"), 0,
                  "<group name=\"g\" visible=\"0\">");
  // 14 is the length of the closing tag, so the group is closed right behind the object layer.
  grouped.replace(grouped.find("</objectgroup>") + 14, 0, "</group>");
  const std::string json =
      Replaced(JsonWith({{"exit", 32, 32, 32, 32}}),
               "\"type\":\"objectgroup\", \"visible\":true",
               "\"type\":\"objectgroup\", \"visible\":false");
  const struct {
    const char* label;
    std::string text;
    const char* suffix;
    std::string place;
  } cases[] = {
      {"tmx layer", hidden, ".tmx", LineColumnOf(hidden, "<objectgroup")},
      {"tmx group", grouped, ".tmx", LineColumnOf(grouped, "<objectgroup")},
      {"json layer", json, ".tmj", ": layers[1]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string file =
        dir.Put(std::string("maps/hid") + c.suffix, c.text);
    LevelMap level{};
    ASSERT_EQ(Load(file, level), "");
    EXPECT_TRUE(level.exits.empty());
    // One note for the layer. Its place is the object layer even when the group around it is what
    // hides it.
    ASSERT_EQ(level.notes.size(), 1u);
    EXPECT_EQ(level.notes[0].where, file + c.place);
    EXPECT_EQ(level.notes[0].what,
              "layer \"objects\" is hidden (or in a hidden group), so its "
              "exit is left out of play, as hidden tile layers are; show it "
              "with its eye in the Layers panel");
  }
  // The same map with nothing hidden, to show that the exit counts again and that the note came
  // from the hiding.
  LevelMap level{};
  ASSERT_EQ(Load(dir.Put("maps/shown.tmx", shown), level), "");
  EXPECT_EQ(level.exits.size(), 1u);
  EXPECT_TRUE(level.notes.empty());
}

// What the file holds that the game does not read is noted, with the
// nearest name the game knows: a misspelt next made the map the last of
// its chain without a word.
TEST(LevelFile, WhatTheGameDoesNotReadIsNoted) {
  TempFolder dir;
  // One object for each outcome: a true exit, a near miss in its case, no type, and a word too far
  // from exit to be a slip. The properties likewise: two letters swapped, an unrelated name, and
  // the right name in capitals.
  std::string text = TmxWith({{"exit", 32, 32, 32, 32},
                              {"Exit", 64, 0, 32, 32},
                              {"", 96, 0, 32, 32},
                              {"door", 0, 0, 32, 32}},
                             {{"nxet", "file", "b.tmx"},
                              {"music", "file", "x.ogg"},
                              {"NEXT", "", "c.tmx"}});
  // Custom properties on the exit: one the game ignores, and a Type typed
  // as a property instead of into the field.
  text =
      Replaced(text,
               "<object id=\"1\" type=\"exit\" x=\"32\" y=\"32\" width=\"32\" "
               "height=\"32\"/>",
               "<object id=\"1\" type=\"exit\" x=\"32\" y=\"32\" width=\"32\" "
               "height=\"32\"><properties><property name=\"speed\" "
               "value=\"2\"/></properties></object>");
  text =
      Replaced(text, "<object id=\"3\" x=\"96\"", "<object id=\"3\" x=\"96\"");
  const std::string file = dir.Put("maps/notes.tmx", text);
  LevelMap level{};
  ASSERT_EQ(Load(file, level), "");
  // NEXT is noted but not taken as next: property names are matched with their case.
  EXPECT_EQ(level.next, "");
  std::vector<std::string> notes;
  for (const MapNote& n : level.notes) notes.push_back(n.where + ": " + n.what);
  const std::string at = file + LineColumnOf(text, "name=\"nxet\"");
  // The order is part of the check: first the map's properties, then what is found on the objects,
  // each in the order of the file. A suggestion is made only for names close to the right one;
  // music and door get the general advice.
  EXPECT_EQ(notes,
            (std::vector<std::string>{
                file + LineColumnOf(text, "<property name=\"nxet\"") +
                    ": nxet: not a property the game reads; did you mean next?",
                file + LineColumnOf(text, "<property name=\"music\"") +
                    ": music: not a property the game reads (the game reads "
                    "only next, the map that follows)",
                file + LineColumnOf(text, "<property name=\"NEXT\"") +
                    ": NEXT: not a property the game reads; did you mean next?",
                file + LineColumnOf(text, "<object id=\"1\"") +
                    ": exit 1: speed: not a property the game reads; an exit "
                    "needs only its Type",
                file + LineColumnOf(text, "<object id=\"2\"") +
                    ": object 2 in layer \"objects\" has the type \"Exit\", "
                    "which the game does not read; did you mean exit?",
                file + LineColumnOf(text, "<object id=\"3\"") +
                    ": object 3 in layer \"objects\" has no Type, so it is no "
                    "exit; give it the type exit, or keep it in a layer of its "
                    "own",
                file + LineColumnOf(text, "<object id=\"4\"") +
                    ": object 4 in layer \"objects\" has the type \"door\", "
                    "which the game does not read, so it is no exit; give it "
                    "the type exit, or keep it in a layer of its own",
            }));
  (void)at;
  // Objects of other types in a layer without exits are the designer's own.
  LevelMap own{};
  // Here the layer holds no exit at all, so an unknown type in it is no sign of a slip, and no
  // note is made.
  ASSERT_EQ(
      Load(dir.Put("maps/own.tmx", TmxWith({{"spawn", 0, 0, 32, 32}})), own),
      "");
  EXPECT_TRUE(own.notes.empty());
}

// The 64-bit FNV-1a hash, worked out apart from the loader so the two can be compared. Each byte
// is mixed in before the multiplication, which wraps at 64 bits. Reading bytes as unsigned
// matters: a signed byte above 127 would change the upper bits too. No bytes give the starting
// value.
uint64_t Fnv1a64(const std::string& bytes) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : bytes) h = (h ^ c) * 0x100000001b3ull;
  return h;
}

// `next` is a file or string property, resolved against the map's folder;
// path, sources and the hash say what was read.
TEST(LevelFile, NextIsResolvedAgainstTheMapsFolder) {
  ASSERT_EQ(Fnv1a64("a"), 0xaf63dc4c8601ec8cull);  // the published vector
  TempFolder dir;
  dir.Put("maps/ice.tsx", mf::TsxFile());
  const std::string maps = dir.path() + "/maps/";
  // The expected paths are tidied ones: "sub/../c.tmj" becomes maps/c.tmj although there is no
  // folder sub, and "../up.tmx" leaves maps/. An absolute next is kept as it is, and an empty one
  // means there is no next map.
  const struct {
    const char* label;
    std::string text;
    std::string next;
  } cases[] = {
      {"tmx file", TmxWith({}, {{"next", "file", "b.tmx"}}), maps + "b.tmx"},
      {"tmx string", TmxWith({}, {{"next", "", "sub/../c.tmj"}}),
       maps + "c.tmj"},
      {"json file", JsonWith({}, {{"next", "file", "../up.tmx"}}),
       dir.path() + "/up.tmx"},
      {"json string", JsonWith({}, {{"next", "string", "b.tmx"}}),
       maps + "b.tmx"},
      {"empty file", TmxWith({}, {{"next", "file", ""}}), ""},
      {"other property", TmxWith({}, {{"music", "file", "x.ogg"}}), ""},
      {"absolute", TmxWith({}, {{"next", "file", "/levels/x.tmx"}}),
       "/levels/x.tmx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string file = dir.Put("maps/a.map", c.text);
    LevelMap level{};
    // None of the files that next names exists: loading one map works out the path and does not
    // open it.
    ASSERT_EQ(Load(file, level), "");
    EXPECT_EQ(level.next, c.next);
    EXPECT_EQ(level.path, file);
    // The tileset is embedded in these maps, so the map is the one file read.
    EXPECT_EQ(level.sources, std::vector<std::string>{file});
    EXPECT_EQ(level.fileHash, Fnv1a64(c.text));
  }
  const std::string withTsx = mf::Tmx(kRows, kCols, {kGids}, "csv", true);
  LevelMap level{};
  ASSERT_EQ(Load(dir.Put("maps/t.tmx", withTsx), level), "");
  // With an external tileset its file follows the map in the list, under its full path.
  EXPECT_EQ(level.sources,
            (std::vector<std::string>{maps + "t.tmx", maps + "ice.tsx"}));
  // Other types are refused even where the value could be read as a name, because the property
  // would not be one the editor keeps as a file.
  const std::string badText = TmxWith({}, {{"next", "int", "2"}});
  const std::string badType = dir.Put("maps/bad.tmx", badText);
  EXPECT_EQ(Load(badType, level)
                .rfind(badType + LineColumnOf(badText, "<property") +
                           ": the map property next is of type int",
                       0),
            0u);
}

// A chain of maps: a, then what next leads to. Each entry names its next
// (or "" for the last) and its text's kind.
struct ChainMap {
  // Relative to maps/, and may hold a folder, which must be made before the chain is written.
  std::string file;
  // Written into the map as it stands, so it counts from the folder of this map and not from the
  // first map of the chain.
  std::string next;
  bool json = false;
  // Cuts the text to its first half, which leaves a file that is there but cannot be parsed.
  bool broken = false;
};

// Writes the maps in the order given and returns their paths in that order, so an index means the
// same map in both lists. A map with an empty next gets no such property at all. Each has one exit
// in the top left cell.
std::vector<std::string> WriteChain(const TempFolder& dir,
                                    const std::vector<ChainMap>& maps) {
  std::vector<std::string> paths;
  for (const ChainMap& m : maps) {
    const Properties next =
        m.next.empty() ? Properties{} : Properties{{"next", "file", m.next}};
    std::string text = m.json ? JsonWith({{"exit", 0, 0, 32, 32}}, next)
                              : TmxWith({{"exit", 0, 0, 32, 32}}, next);
    if (m.broken) text = text.substr(0, text.size() / 2);
    paths.push_back(dir.Put("maps/" + m.file, text));
  }
  return paths;
}

TEST(LevelChain, FollowsNextToTheLastMap) {
  TempFolder dir;
  // The second map lies here so that its ../c.tmx is tested against its own folder; from maps/ it
  // would lead out of the folder.
  fs::create_directories(dir.path() + "/maps/sub");
  const std::vector<std::string> paths = WriteChain(
      dir,
      {{"a.tmx", "sub/b.tmj"}, {"sub/b.tmj", "../c.tmx", true}, {"c.tmx", ""}});
  std::vector<LevelMap> chain;
  ASSERT_EQ(LoadLevelChain(paths[0], chain), "");
  ASSERT_EQ(chain.size(), 3u);
  EXPECT_EQ(chain[0].path, paths[0]);
  // The paths in the chain are tidied and full, so they compare equal to the ones the files were
  // written under.
  EXPECT_EQ(chain[1].path, paths[1]);
  EXPECT_EQ(chain[2].path, paths[2]);
  EXPECT_EQ(chain[2].next, "");
  for (const LevelMap& m : chain) {
    EXPECT_EQ(m.codes, ExpectedCodes());
    EXPECT_EQ(m.exits, (std::vector<LevelExit>{{0, 0, 32, 32}}));
  }
  // One map without next is a chain of one.
  ASSERT_EQ(LoadLevelChain(paths[2], chain), "");
  // The vector still held three maps from the load before: a new chain replaces what is there and
  // is not added to it.
  EXPECT_EQ(chain.size(), 1u);
}

TEST(LevelChain, RefusesBadMissingAndLoopingChainsWhole) {
  // In the loop the last map names the first as ./a.tmx, so paths have to be compared once tidied.
  // In the missing chain c.tmx is written but nothing leads to it.
  const struct {
    const char* label;
    std::vector<ChainMap> maps;
    size_t faulty;  // the map the line names; maps.size(): the missing one
    const char* fragment;
    const char* hint;  // "<a>" stands for the first map's path
  } cases[] = {
      {"missing",
       {{"a.tmx", "b.tmx"}, {"c.tmx", ""}},
       2,
       "cannot open",
       "it is the next of <a>: correct next in Map → Map Properties"},
      {"broken",
       {{"a.tmx", "b.tmj"}, {"b.tmj", "", true, true}},
       1,
       "broken or truncated JSON",
       ""},
      {"loop",
       {{"a.tmx", "b.tmx"}, {"b.tmx", "c.tmj"}, {"c.tmj", "./a.tmx", true}},
       2,
       "next leads back to <a>, already in the chain",
       "the last map of a campaign has no next"},
      {"itself",
       {{"a.tmx", "a.tmx"}},
       0,
       "next leads back to <a>",
       "Map → Map Properties: remove it"},
  };
  // The folder's name is not known until the test runs, so the table holds <a> and the real path
  // is put in here.
  auto named = [](std::string text, const std::string& first) {
    const size_t at = text.find("<a>");
    return at == std::string::npos ? text : text.replace(at, 3, first);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempFolder dir;
    const std::vector<std::string> paths = WriteChain(dir, c.maps);
    // An index past the list stands for b.tmx, which the first map names and which was not
    // written.
    const std::string faulty =
        c.faulty < paths.size() ? paths[c.faulty] : dir.path() + "/maps/b.tmx";
    // One marked map, to show that a failing chain leaves the caller's vector alone, even when its
    // first maps loaded well.
    std::vector<LevelMap> chain(1);
    chain[0].rows = 9;
    const std::string error = LoadLevelChain(paths[0], chain);
    // The file at fault, then its place if it has one.
    EXPECT_EQ(error.rfind(faulty + ":", 0), 0u) << error;
    EXPECT_NE(error.find(named(c.fragment, paths[0])), std::string::npos)
        << error;
    EXPECT_NE(error.find(named(c.hint, paths[0])), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    ASSERT_EQ(chain.size(), 1u);
    EXPECT_EQ(chain[0].rows, 9);
  }
}

// Only a next that is not there is to be corrected in Map Properties; one
// that is there but cannot be opened (a symbolic link to itself here;
// permission denied for a user) is named as the next of its map and no
// more (before, both got "correct next").
TEST(LevelChain, OnlyAMissingNextIsToBeCorrected) {
  TempFolder dir;
  // The first map leads to b.tmx, which is left out on purpose and is made below in two forms that
  // cannot be opened.
  const std::vector<std::string> paths =
      WriteChain(dir, {{"a.tmx", "b.tmx"}, {"c.tmx", ""}});
  const std::string next = dir.path() + "/maps/b.tmx";
  std::vector<LevelMap> chain;
  EXPECT_EQ(LoadLevelChain(paths[0], chain),
            next +
                ": cannot open: No such file or directory; it is the next "
                "of " +
                paths[0] + ": correct next in Map → Map Properties");
  // A link to itself is there as a name but leads nowhere, so opening it fails for another reason
  // than a missing file.
  ASSERT_EQ(symlink(next.c_str(), next.c_str()), 0);
  EXPECT_EQ(LoadLevelChain(paths[0], chain),
            next +
                ": cannot open: Too many levels of symbolic links; it is "
                "the next of " +
                paths[0]);
  // Root may read a file whatever its permissions are, so this part makes sense for other users
  // alone.
  if (geteuid() != 0) {
    // Removes the link itself. It has to go first, as writing b.tmx through a link to itself would
    // fail.
    fs::remove(next);
    dir.Put("maps/b.tmx", "");
    ASSERT_EQ(chmod(next.c_str(), 0), 0);
    EXPECT_EQ(LoadLevelChain(paths[0], chain),
              next + ": cannot open: Permission denied; it is the next of " +
                  paths[0]);
  }
}

// --campaign's first map missing: where the game looked and how to start
// it where the maps are (before: only "cannot open").
TEST(LevelChain, ACampaignWithoutItsMapsSaysWhereItLooked) {
  // Made by hand in the form the loader uses, since the hint is worked out from the error line and
  // the path.
  const std::string missing =
      "levels/level1.tmx: cannot open: No such file or directory";
  // The hint names the folder the test runs in, because levels/ is looked for from there.
  const std::string here = fs::current_path().string();
  EXPECT_EQ(CampaignHint(missing, "levels/level1.tmx"),
            missing +
                "; --campaign plays the shipped maps from levels/ of the "
                "folder the game is started in (" +
                here +
                "): start it with the launcher quibbo or scripts/play, which "
                "start it in its data folder, or from the folder that holds "
                "levels/");
  const std::string broken = "levels/level1.tmx:3:4: broken or truncated XML";
  // A map that is there but broken is not helped by starting the game elsewhere, so its line comes
  // back unchanged.
  EXPECT_EQ(CampaignHint(broken, "levels/level1.tmx"), broken);
}

TEST(LevelChain, HoldsAtMostAHundredMaps) {
  // The last length that is allowed and the first that is not.
  for (int length : {100, 101}) {
    SCOPED_TRACE(length);
    TempFolder dir;
    std::vector<ChainMap> maps;
    for (int i = 0; i < length; ++i) {
      // Each map names the one after it and the last has no next, so the chain is as long as the
      // list.
      maps.push_back(
          {"m" + std::to_string(i) + ".tmx",
           i + 1 < length ? "m" + std::to_string(i + 1) + ".tmx" : ""});
    }
    const std::vector<std::string> paths = WriteChain(dir, maps);
    std::vector<LevelMap> chain;
    const std::string error = LoadLevelChain(paths[0], chain);
    if (length == 100) {
      EXPECT_EQ(error, "");
      EXPECT_EQ(chain.size(), 100u);
    } else {
      // The line names the hundredth map, index 99, because it is the one whose next goes too far.
      EXPECT_EQ(error, paths[99] +
                           ": next leads past 100 maps in one chain; a "
                           "campaign has at most 100 maps");
      // Even the hundred maps that were read well are not handed over.
      EXPECT_TRUE(chain.empty());
    }
  }
}

// A map with exits and next, re-saved by the editor as TMX and as JSON
// (and that JSON once more as TMX), still gives the same level and next.
// The editor of 1.8 knows no `class`, so only `type` is tried here.
TEST(LevelChain, MapsResavedByTheEditorKeepExitsAndNext) {
  if (std::system("command -v tiled >/dev/null 2>&1") != 0)
    GTEST_SKIP()
        << "the tiled editor is not installed (scripts/install-deps.sh test)";
  TempFolder dir;
  dir.Put("maps/ice.tsx", mf::TsxFile());
  fs::create_directories(dir.path() + "/gfx");
  dir.Put("gfx/tileset-platformer-ice2.png", mf::Png(320, 512));
  const std::vector<std::string> paths =
      WriteChain(dir, {{"a.tmx", "b.tmx"}, {"b.tmx", ""}});
  // Replaces the plain a.tmx written just above by one with packed data, an external tileset and
  // an ellipse without a type; b.tmx stays as it was.
  const std::string source = dir.Put(
      "maps/a.tmx",
      mf::TmxWith(mf::Tmx(kRows, kCols, {kGids}, "zlib", true),
                  {{"exit", 96, 32, 64, 32}, {"", 0, 0, 32, 32, "ellipse"}},
                  {{"next", "file", "b.tmx"}}));
  // The order matters: the third export reads resaved.json, which the second one writes.
  const struct {
    const char* format;
    std::string from;
  } exports[] = {{"tmx", source},
                 {"json", source},
                 {"tmx", dir.path() + "/maps/resaved.json"}};
  for (const auto& e : exports) {
    SCOPED_TRACE(std::string(e.format) + " from " + e.from);
    // Gives resaved.tmx, resaved.json and resaved-again.tmx. They lie in maps/ beside the source,
    // so that the relative names of the tileset and of the next map still lead to the same files.
    const std::string out = dir.path() + "/maps/resaved" +
                            (e.from == source ? "." : "-again.") + e.format;
    const std::string command =
        "cd '" + dir.path() +
        "/maps' && QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR='" + dir.path() +
        "' HOME='" + dir.path() + "' tiled --export-map " + e.format + " '" +
        e.from + "' '" + out + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::vector<LevelMap> chain;
    ASSERT_EQ(LoadLevelChain(out, chain), "");
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0].codes, ExpectedCodes());
    // Just the rectangle is an exit; the ellipse without a type must not become one after the
    // editor has rewritten it.
    EXPECT_EQ(chain[0].exits, (std::vector<LevelExit>{{96, 32, 64, 32}}));
    EXPECT_EQ(chain[0].next, paths[1]);
    EXPECT_EQ(chain[1].path, paths[1]);
  }
}

class MapFileLevel : public GameTest {};

// The exported built-in level fills tileMap exactly as the table does.
// Up to its exit, where a flag on its pole shows the way out: both stand
// on empty cells, so nothing the player meets differs.
TEST_F(MapFileLevel, ExportedLevelGivesTheBuiltInTileMap) {
  // Taken before a file level is loaded, so this is the built-in table. The same call further down
  // must read fileLevel instead.
  LoadLevelMap(1);
  // tileMap is copied because the second load writes to the same array. Its rows are kMapSide
  // cells long, however small the level is.
  std::vector<int32_t> builtIn(tileMap, tileMap + kMapSide * kMapSide);
  // Clears what the first load left, so that equal cells cannot just be the old ones.
  ClearGameState();
  ASSERT_EQ(LoadLevelFile("../levels/level1.tmx", fileLevel), "");
  LoadLevelMap(1);
  std::vector<int32_t> loaded(tileMap, tileMap + kMapSide * kMapSide);
  ASSERT_EQ(fileLevel.exits.size(), 1u);
  const LevelExit& e = fileLevel.exits[0];
  int flags = 0;
  // Visits each cell the exit touches. The start is rounded down and the end is left out: y = 64
  // with height 64 gives rows 2 and 3, since row 4 begins at 128, the bottom edge.
  for (int32_t row = e.y / 32; row * 32 < e.y + e.height; ++row) {
    for (int32_t col = e.x / 32; col * 32 < e.x + e.width; ++col) {
      // A reference into the copy, so the flag can be taken out before the two maps are compared.
      int32_t& cell = loaded[static_cast<size_t>(row * kMapSide + col)];
      if ((cell == 88 || cell == 87) &&
          builtIn[static_cast<size_t>(row * kMapSide + col)] == -1) {
        // Done only for the codes 87 and 88 and only where the table has an empty cell; any other
        // difference inside the exit stays and fails the comparison.
        cell = -1;
        ++flags;
      }
    }
  }
  // The exact count shows that both parts were found, and that the loop did not hide more cells
  // than that.
  EXPECT_EQ(flags, 2);
  EXPECT_EQ(loaded, builtIn);
}

// A map file's level: markers scanned, the size from its cells, and a
// restart restores a taken cell from memory with the file long gone.
TEST_F(MapFileLevel, MapFileLevelStartsAndRestartsFromMemory) {
  {
    // The folder lives in this inner block alone, so its files are deleted before the game starts
    // and anything it needs must be in fileLevel.
    TempFolder dir;
    const std::string file = dir.Put("maps/m.tmx", GoodTmx("gzip"));
    ASSERT_EQ(LoadLevelFile(file, fileLevel), "");
  }
  headless_script_keys({{}, {}});  // two passes, then Escape
  RunGame();
  EXPECT_EQ(levelWidthPx, 32 * kCols);
  // 3 rows make 96 pixels, and the level is 75 pixels higher than its cells: 171.
  EXPECT_EQ(levelHeightPx, 32 * kRows + 75);
  EXPECT_EQ(mapRows, kRows);
  EXPECT_EQ(mapCols, kCols);
  EXPECT_EQ(alienCount, 1);  // gid 149 at row 1, column 4
  // Column 4 is 4 * 32 = 128 pixels from the left, and row 1 is 32 from the top.
  EXPECT_EQ(aliens[0].x, 128);
  EXPECT_EQ(aliens[0].y, 32);
  EXPECT_EQ(platformCount, 1);  // gid 101 at row 1, column 2
  EXPECT_EQ(platforms[0].x, 64);
  // Changes a cell as play would. The row is multiplied by kMapSide, the length of a row in
  // tileMap, and not by the 5 columns of this map.
  tileMap[2 * kMapSide + 1] = 133;
  RestartLevel();
  // Row 2, column 1 holds gid 7, so the restart must bring back code 6.
  EXPECT_EQ(TileAt(2, 1), 6);
  EXPECT_EQ(TileAt(0, 0), -1);
  // The highest tile, gid 160, came through as 159, and the empty corner above it as -1.
  EXPECT_EQ(TileAt(2, 0), 159);
}

}  // namespace
