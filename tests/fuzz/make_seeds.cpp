// Writes the seed corpora of the fuzz targets: <dir>/png holds small PNGs of
// every colour type and bit depth, with and without tRNS, plain and
// interlaced; <dir>/demo holds small demos; <dir>/ogg holds short Ogg Vorbis
// files (mono 22050 Hz, stereo, a chained pair of links, an empty stream);
// <dir>/level holds small maps in every TMX and JSON layer encoding, tileset
// embedded, and <dir>/gfx a plain sheet of the tileset's size; <dir>/link
// holds links packed both ways, and one as text. Everything is
// made here; scripts/fuzz adds the shipped levels as the editor exports them.
#include <ogg/ogg.h>
#include <png.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "demo/demo_file.h"
#include "platform/vorbis_fixture.h"
#include "support/map_fixture.h"

namespace {

struct PngSpec {
  int colourType;
  int bitDepth;
  bool trns;
};

// clang-format off
const PngSpec kPngSpecs[] = {
    {PNG_COLOR_TYPE_GRAY, 1, false},  {PNG_COLOR_TYPE_GRAY, 2, false},
    {PNG_COLOR_TYPE_GRAY, 4, false},  {PNG_COLOR_TYPE_GRAY, 8, false},
    {PNG_COLOR_TYPE_GRAY, 16, false}, {PNG_COLOR_TYPE_GRAY, 1, true},
    {PNG_COLOR_TYPE_GRAY, 8, true},   {PNG_COLOR_TYPE_GRAY, 16, true},
    {PNG_COLOR_TYPE_PALETTE, 1, false}, {PNG_COLOR_TYPE_PALETTE, 2, false},
    {PNG_COLOR_TYPE_PALETTE, 4, false}, {PNG_COLOR_TYPE_PALETTE, 8, false},
    {PNG_COLOR_TYPE_PALETTE, 2, true},  {PNG_COLOR_TYPE_PALETTE, 8, true},
    {PNG_COLOR_TYPE_RGB, 8, false},   {PNG_COLOR_TYPE_RGB, 16, false},
    {PNG_COLOR_TYPE_RGB, 8, true},    {PNG_COLOR_TYPE_RGB, 16, true},
    {PNG_COLOR_TYPE_GRAY_ALPHA, 8, false}, {PNG_COLOR_TYPE_GRAY_ALPHA, 16, false},
    {PNG_COLOR_TYPE_RGB_ALPHA, 8, false},  {PNG_COLOR_TYPE_RGB_ALPHA, 16, false},
};
// clang-format on

int SamplesPerPixel(int colourType) {
  switch (colourType) {
    case PNG_COLOR_TYPE_RGB:
      return 3;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return 2;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      return 4;
    default:
      return 1;  // gray, palette index
  }
}

// Packed rows, big-endian samples as PNG stores them: a diagonal pattern
// that uses every value the depth can hold.
std::vector<uint8_t> PackRows(const PngSpec& spec, int32_t width,
                              int32_t height, size_t* rowBytes) {
  const int samples = SamplesPerPixel(spec.colourType);
  const int64_t bitsPerRow = int64_t{width} * samples * spec.bitDepth;
  *rowBytes = static_cast<size_t>((bitsPerRow + 7) / 8);
  std::vector<uint8_t> rows(*rowBytes * static_cast<size_t>(height), 0);
  const uint32_t maxValue = (1u << spec.bitDepth) - 1;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = rows.data() + *rowBytes * static_cast<size_t>(y);
    int64_t bit = 0;
    for (int32_t x = 0; x < width; ++x) {
      for (int s = 0; s < samples; ++s) {
        const uint32_t v =
            static_cast<uint32_t>(x * 37 + y * 11 + s * 97) % (maxValue + 1);
        if (spec.bitDepth == 16) {
          row[bit / 8] = static_cast<uint8_t>(v >> 8);
          row[bit / 8 + 1] = static_cast<uint8_t>(v & 0xFF);
        } else if (spec.bitDepth == 8) {
          row[bit / 8] = static_cast<uint8_t>(v);
        } else {
          const int shift = 8 - spec.bitDepth - static_cast<int>(bit % 8);
          row[bit / 8] = static_cast<uint8_t>(row[bit / 8] | (v << shift));
        }
        bit += spec.bitDepth;
      }
    }
  }
  return rows;
}

// What WritePng needs, all plain data: libpng may longjmp out of it.
struct PngJob {
  const char* path;
  PngSpec spec;
  int32_t width;
  int32_t height;
  bool interlaced;
  bool extraChunks;  // gAMA and a text chunk, for the ancillary paths
  const uint8_t* rows;
  size_t rowBytes;
};

bool WritePng(const PngJob* job) {
  FILE* file = std::fopen(job->path, "wb");
  if (file == nullptr) return false;
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  const PngSpec& spec = job->spec;
  png_set_IHDR(png, info, static_cast<png_uint_32>(job->width),
               static_cast<png_uint_32>(job->height), spec.bitDepth,
               spec.colourType,
               job->interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[256];
  png_byte paletteAlpha[256];
  const int entries = 1 << std::min(spec.bitDepth, 8);
  if (spec.colourType == PNG_COLOR_TYPE_PALETTE) {
    for (int i = 0; i < entries; ++i) {
      palette[i] = {static_cast<png_byte>(i * 7),
                    static_cast<png_byte>(255 - i),
                    static_cast<png_byte>(i * 13)};
      paletteAlpha[i] = static_cast<png_byte>(i * 255 / (entries - 1));
    }
    png_set_PLTE(png, info, palette, entries);
  }
  if (spec.trns) {
    png_color_16 key = {};
    key.gray = 1;  // a value of every gray depth
    key.red = 37;
    key.green = 134;
    key.blue = 231;
    if (spec.colourType == PNG_COLOR_TYPE_PALETTE) {
      png_set_tRNS(png, info, paletteAlpha, entries, nullptr);
    } else {
      png_set_tRNS(png, info, nullptr, 0, &key);
    }
  }
  if (job->extraChunks) {
    png_set_gAMA(png, info, 0.45455);
    png_text text = {};
    text.compression = PNG_TEXT_COMPRESSION_zTXt;
    text.key = const_cast<char*>("Comment");
    text.text = const_cast<char*>("seed image with a compressed text chunk");
    png_set_text(png, info, &text, 1);
  }
  png_write_info(png, info);
  for (int pass = png_set_interlace_handling(png); pass > 0; --pass) {
    for (int32_t y = 0; y < job->height; ++y) {
      png_write_row(png, job->rows + job->rowBytes * static_cast<size_t>(y));
    }
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0;
}

// One Ogg Vorbis stream of a short tone; empty when the encoder refuses
// the layout.
std::vector<uint8_t> EncodeTone(int32_t rate, int32_t channels, int32_t frames,
                                int serial) {
  return EncodeVorbis(SineTone(rate, channels, frames, 330.0, 0.4), rate,
                      channels, serial);
}

bool WriteBytes(const std::filesystem::path& path,
                const std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool ok =
      std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

const char* ColourName(int colourType) {
  switch (colourType) {
    case PNG_COLOR_TYPE_GRAY:
      return "gray";
    case PNG_COLOR_TYPE_PALETTE:
      return "palette";
    case PNG_COLOR_TYPE_RGB:
      return "rgb";
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return "grayalpha";
    default:
      return "rgba";
  }
}

bool MakePngSeeds(const std::filesystem::path& dir) {
  int written = 0;
  bool ok = true;
  for (const PngSpec& spec : kPngSpecs) {
    for (bool interlaced : {false, true}) {
      // Odd sizes leave some Adam7 passes short or empty.
      const int32_t width = interlaced ? 13 : 9;
      const int32_t height = interlaced ? 11 : 5;
      size_t rowBytes = 0;
      const std::vector<uint8_t> rows =
          PackRows(spec, width, height, &rowBytes);
      const std::string name = std::string(ColourName(spec.colourType)) +
                               std::to_string(spec.bitDepth) +
                               (spec.trns ? "-trns" : "") +
                               (interlaced ? "-adam7" : "") + ".png";
      const std::string path = (dir / name).string();
      const PngJob job{path.c_str(), spec,       width,
                       height,       interlaced, spec.bitDepth == 8,
                       rows.data(),  rowBytes};
      if (WritePng(&job)) {
        ++written;
      } else {
        std::fprintf(stderr, "make_seeds: cannot write %s\n", path.c_str());
        ok = false;
      }
    }
  }
  // A single pixel and a long thin strip, the shapes at the edges.
  const PngSpec rgba{PNG_COLOR_TYPE_RGB_ALPHA, 8, false};
  for (const auto& [w, h] : {std::pair{1, 1}, std::pair{130, 2}}) {
    size_t rowBytes = 0;
    const std::vector<uint8_t> rows = PackRows(rgba, w, h, &rowBytes);
    const std::string path = (dir / ("rgba8-" + std::to_string(w) + "x" +
                                     std::to_string(h) + ".png"))
                                 .string();
    const PngJob job{path.c_str(), rgba,  w,           h,
                     false,        false, rows.data(), rowBytes};
    ok = WritePng(&job) && ok;
    ++written;
  }
  std::printf("make_seeds: %d PNG seeds in %s\n", written, dir.c_str());
  return ok;
}

bool MakeOggSeeds(const std::filesystem::path& dir) {
  struct Tone {
    const char* name;
    int32_t rate;
    int32_t channels;
    int32_t frames;
  };
  const Tone kTones[] = {
      {"mono22050.ogg", 22050, 1, 5512},    // a quarter second
      {"stereo44100.ogg", 44100, 2, 4410},  // a tenth
      {"three16000.ogg", 16000, 3, 1600},
      {"empty.ogg", 22050, 1, 0},  // headers only, no samples
  };
  bool ok = true;
  for (const Tone& t : kTones) {
    const std::vector<uint8_t> bytes =
        EncodeTone(t.rate, t.channels, t.frames, 7);
    if (bytes.empty() || !WriteBytes(dir / t.name, bytes)) {
      std::fprintf(stderr, "make_seeds: cannot make %s\n", t.name);
      ok = false;
    }
  }
  // Two links of different layouts, one after the other.
  std::vector<uint8_t> chained = EncodeTone(22050, 1, 2205, 11);
  const std::vector<uint8_t> second = EncodeTone(44100, 2, 2205, 12);
  chained.insert(chained.end(), second.begin(), second.end());
  if (second.empty() || !WriteBytes(dir / "chained.ogg", chained)) {
    std::fprintf(stderr, "make_seeds: cannot make chained.ogg\n");
    ok = false;
  }
  std::printf("make_seeds: Ogg seeds in %s\n", dir.c_str());
  return ok;
}

}  // namespace

// A 4 x 6 map with both markers, a ladder and a pick-up, and one of two
// layers mostly empty, in each encoding; then with object layers (exits of
// type and of class, other shapes, an object of no concern) and the
// properties a campaign map has.
bool MakeLevelSeeds(const std::filesystem::path& dir) {
  const std::vector<uint32_t> floor = {9, 0,   0, 0, 0, 7,  9,   101,
                                       0, 149, 0, 7, 9, 86, 135, 0,
                                       0, 7,   2, 2, 2, 2,  2,   160};
  std::vector<uint32_t> top(floor.size(), 0);
  top[3] = 24;
  bool ok = true;
  for (const char* form : {"csv", "base64", "zlib", "gzip", "zstd", "xml"}) {
    const std::string text = map_fixture::Tmx(4, 6, {floor, top}, form, false);
    ok = WriteBytes(dir / (std::string(form) + ".tmx"),
                    std::vector<uint8_t>(text.begin(), text.end())) &&
         ok;
  }
  for (const char* form : {"array", "base64", "zlib", "gzip", "zstd"}) {
    const std::string text = map_fixture::Json(4, 6, {floor, top}, form, false);
    ok = WriteBytes(dir / (std::string(form) + ".tmj"),
                    std::vector<uint8_t>(text.begin(), text.end())) &&
         ok;
  }
  const std::vector<map_fixture::Object> objects = {
      {"exit", 160, 64, 32, 32},       {"exit", 0.5, 0, 31.5, 96, "", true},
      {"sign", 64, 32, 0, 0, "point"}, {"", 10, 10, 20, 20, "ellipse"},
      {"", 0, 0, 64, 64, "polygon"},   {"spawn", 32, 32, 32, 32}};
  const std::vector<map_fixture::Property> properties = {
      {"next", "file", "level2.tmx"}, {"title", "", "Ice caves"}};
  const std::vector<map_fixture::Property> stringNext = {
      {"next", "string", "../b.tmj"}, {"speed", "int", "3"}};
  const struct {
    const char* name;
    std::string text;
  } extras[] = {
      {"objects.tmx",
       map_fixture::TmxWith(map_fixture::Tmx(4, 6, {floor, top}, "zlib", false),
                            objects, properties)},
      {"objects-csv.tmx",
       map_fixture::TmxWith(map_fixture::Tmx(4, 6, {floor}, "csv", false),
                            {objects[0]}, stringNext)},
      {"objects.tmj", map_fixture::JsonWith(
                          map_fixture::Json(4, 6, {floor, top}, "array", false),
                          objects, properties)},
      {"objects-gzip.tmj",
       map_fixture::JsonWith(map_fixture::Json(4, 6, {floor}, "gzip", false),
                             {objects[1]}, stringNext)},
  };
  for (const auto& e : extras) {
    ok = WriteBytes(dir / e.name,
                    std::vector<uint8_t>(e.text.begin(), e.text.end())) &&
         ok;
  }
  // What the reader refuses or notes about objects and properties: a
  // coordinate that is no number, turned exits (a quarter turn is taken,
  // 30 degrees refused), exits in a hidden layer and a hidden group, a
  // misspelt next and a misspelt type.
  auto changed = [](std::string text, const std::string& from,
                    const std::string& to) {
    const size_t at = text.find(from);
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
  };
  const std::string plain = map_fixture::TmxWith(
      map_fixture::Tmx(4, 6, {floor}, "csv", false),
      {{"exit", 160, 64, 32, 32}, {"Exit", 64, 32, 32, 32}},
      {{"nxet", "file", "level2.tmx"}});
  const std::string json =
      map_fixture::JsonWith(map_fixture::Json(4, 6, {floor}, "array", false),
                            {{"exit", 160, 64, 32, 32}}, {});
  const struct {
    const char* name;
    std::string text;
  } refusals[] = {
      {"exit-nan.tmx", changed(plain, "x=\"160\"", "x=\"nan\"")},
      {"exit-12abc.tmx", changed(plain, "y=\"64\"", "y=\"12abc\"")},
      {"exit-1e400.tmx", changed(plain, "x=\"160\"", "x=\"1e400\"")},
      {"exit-turned.tmx",
       changed(plain, "x=\"160\"", "rotation=\"90\" x=\"160\"")},
      {"exit-askew.tmx",
       changed(plain, "x=\"160\"", "rotation=\"30\" x=\"160\"")},
      {"exit-hidden.tmx",
       changed(plain, "name=\"objects\"", "name=\"objects\" visible=\"0\"")},
      {"exit-hidden-group.tmx",
       changed(changed(plain, " <objectgroup",
                       "<group visible=\"0\"> <objectgroup"),
               "</objectgroup>", "</objectgroup></group>")},
      {"exit-string.tmj", changed(json, "\"x\":160", "\"x\":\"12abc\"")},
      {"exit-turned.tmj", changed(json, "\"rotation\":0", "\"rotation\":270")},
      {"exit-hidden.tmj",
       changed(json, "\"type\":\"objectgroup\", \"visible\":true",
               "\"type\":\"objectgroup\", \"visible\":false")},
  };
  for (const auto& e : refusals) {
    ok = WriteBytes(dir / e.name,
                    std::vector<uint8_t>(e.text.begin(), e.text.end())) &&
         ok;
  }
  return ok;
}

// Inputs of the link target: the packed data of a link's map= (after a
// byte 1) with a map alone, a chain with a tileset file of its own, and
// the same chain packed with zlib; and a whole link as text (after a byte
// 0) with a demo.
bool MakeLinkSeeds(const std::filesystem::path& dir) {
  const auto number = [](uint64_t n) {
    std::string out;
    for (; n >= 0x80; n >>= 7) out += static_cast<char>(0x80 | (n & 0x7F));
    return out + static_cast<char>(n);
  };
  using Files = std::vector<std::pair<std::string, std::string>>;
  const auto list = [&](const Files& files) {
    std::string out;
    for (const auto& [name, bytes] : files)
      out += number(name.size()) + name + number(bytes.size()) + bytes;
    return out;
  };
  const std::vector<uint32_t> floor = {9,   0, 0, 0, 7, 9, 101, 0,
                                       149, 7, 2, 2, 2, 2, 160};
  std::string first = map_fixture::Tmx(3, 5, {floor}, "csv", true);
  first.replace(first.find("ice.tsx"), 7, "frost.tsx");
  first = map_fixture::TmxWith(first, {{"exit", 96, 32, 32, 32}},
                               {{"next", "file", "../b/second.tmj"}});
  const Files chain = {
      {"first.tmx", first},
      {"frost.tsx", map_fixture::TsxFile()},
      {"second.tmj", map_fixture::Json(3, 5, {floor}, "zstd", true)}};
  const std::string alone =
      list({{"map.tmx", map_fixture::Tmx(3, 5, {floor}, "zlib", false)}});
  const std::string zstdChain = '\1' + map_fixture::Zstd(list(chain));
  std::string text = map_fixture::Base64('\1' + map_fixture::Zstd(alone));
  while (!text.empty() && text.back() == '=') text.pop_back();
  for (char& c : text) c = c == '+' ? '-' : c == '/' ? '_' : c;
  const std::string demo = map_fixture::Base64(
      std::string("\2") + map_fixture::Deflate("QDM", false));
  const auto save = [&](const char* name, const std::string& bytes) {
    return WriteBytes(dir / name,
                      std::vector<uint8_t>(bytes.begin(), bytes.end()));
  };
  return save("alone.link", '\1' + ('\1' + map_fixture::Zstd(alone))) &&
         save("chain.link", '\1' + zstdChain) &&
         save("chain-zlib.link",
              std::string("\1\2") + map_fixture::Deflate(list(chain), false)) &&
         save("text.link", std::string(1, '\0') +
                               "https://x.example/play/#map=" + text +
                               "&demo=" + demo.substr(0, demo.find('=')));
}

// Demos as the game writes them: an idle run past two checkpoints, one
// with every kind of record and an end line, one cut inside a token, one
// of the built-in level's size of chain (a single map); and the refusals:
// a header of flags no game knows, a pass of more timer events than play
// drains, passes past a checkpoint that is missing, an end line whose
// length is flipped or cut, and a header of the first format.
bool MakeDemoSeeds(const std::filesystem::path& dir) {
  DemoHeader header;
  header.gameVersion = "1.0";
  header.mapHashes = {0x1234567890abcdefull, 0xfedcba0987654321ull};
  header.screenWidth = 1024;
  header.screenHeight = 768;
  header.seed = 42;
  header.keys = {200, 208, 203, 205, 57, 19, 1};
  header.timers = {456, 789};
  header.sheets = {{130, 23}, {96, 21}, {5, 5}};
  const auto save = [&](const char* name, const std::string& bytes) {
    return WriteBytes(dir / name,
                      std::vector<uint8_t>(bytes.begin(), bytes.end()));
  };
  const auto pass = [](DemoWriter& w, const PassInput& in) {
    DemoWritePass(w, in);
    if (w.passes % kCheckpointPasses == 0)
      DemoWriteCheckpoint(w, w.passes * 77);
  };
  DemoWriter idle;
  DemoWriteHeader(idle, header);
  const std::string headerBytes = idle.bytes;
  for (int i = 0; i < 100; ++i) pass(idle, PassInput{});
  DemoWriteEnd(idle,
               "end: passes=100 level=0 score=0 lives=3 ammo=5 x=140 "
               "y=104 state=0123456789abcdef");
  DemoWriter busy;
  DemoWriteHeader(busy, header);
  for (int i = 0; i < 90; ++i) {
    PassInput in{};
    in.held = static_cast<uint8_t>((i / 7) % 128);
    in.released = i % 11 == 0 ? 16 : 0;
    in.timers[0] = i % 40 == 0 ? 1 : 0;
    in.timers[1] = i % 13 == 0 ? 300 : 0;
    in.close = i == 89 ? 1 : 0;
    pass(busy, in);
  }
  DemoWriteEnd(busy, "end: passes=90");
  const std::string& whole = busy.bytes;
  header.mapHashes = {0x0badc0ffee0ddf00ull};
  DemoWriter one;
  DemoWriteHeader(one, header);
  PassInput right{};
  right.held = 8;
  pass(one, right);

  // The refusals, each a small change of the above.
  std::string flags = headerBytes;
  flags[14] = 3;  // after the magic, the format and "1.0"
  flags.resize(flags.size() - 8);
  const uint64_t sum = Fnv1a64(flags.data(), flags.size());
  for (int i = 0; i < 8; ++i) flags += static_cast<char>(sum >> (8 * i));
  const std::string flood =
      headerBytes +
      std::string("\x84\xff\xff\xff\xff\x0f\xff\xff\xff\xff\x0f", 11);
  const std::string noCheckpoint = headerBytes + std::string("\x28\x00\x00", 3);
  const size_t endAt = whole.rfind('\xC1');
  std::string flipped = whole;
  flipped[endAt + 1] = static_cast<char>(flipped[endAt + 1] ^ 0x10);
  std::string formatOne = whole;
  formatOne[8] = 1;
  return save("idle.qdemo", idle.bytes) && save("busy.qdemo", whole) &&
         save("cut.qdemo", whole.substr(0, whole.size() / 2)) &&
         save("one-map.qdemo", one.bytes) &&
         save("unknown-flags.qdemo", flags + "\x80") &&
         save("timer-flood.qdemo", flood) &&
         save("no-checkpoint.qdemo", noCheckpoint) &&
         save("end-length-flipped.qdemo", flipped) &&
         save("end-length-cut.qdemo", whole.substr(0, endAt + 1)) &&
         save("format-1.qdemo", formatOne);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds DIR\n");
    return 2;
  }
  const std::filesystem::path root = argv[1];
  std::error_code error;
  std::filesystem::create_directories(root / "png", error);
  std::filesystem::create_directories(root / "ogg", error);
  std::filesystem::create_directories(root / "level", error);
  std::filesystem::create_directories(root / "demo", error);
  std::filesystem::create_directories(root / "link", error);
  if (error) {
    std::fprintf(stderr, "make_seeds: cannot create %s\n", root.c_str());
    return 1;
  }
  const bool pngOk = MakePngSeeds(root / "png");
  const bool oggOk = MakeOggSeeds(root / "ogg");
  // A sheet of the tileset's size beside the level seeds, so the editor
  // counts 160 tiles when scripts/fuzz has it export the shipped levels.
  std::filesystem::create_directories(root / "gfx", error);
  const std::string sheet = map_fixture::Png(320, 512);
  const bool levelOk =
      MakeLevelSeeds(root / "level") &&
      WriteBytes(root / "gfx" / "tileset-platformer-ice2.png",
                 std::vector<uint8_t>(sheet.begin(), sheet.end()));
  const bool demoOk = MakeDemoSeeds(root / "demo");
  const bool linkOk = MakeLinkSeeds(root / "link");
  return pngOk && oggOk && levelOk && demoOk && linkOk ? 0 : 1;
}
