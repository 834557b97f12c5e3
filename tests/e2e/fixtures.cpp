// Fixture sheets written by libpng (through the decoder tests' writer), a
// sound through libvorbisenc, and the damage done to them. Sizes follow the
// sheet layouts the game cuts: ten 13 x 23 player frames, 10 x 16 tiles.
#include "tests/e2e/fixtures.h"

#include <random>

#include "tests/e2e/harness.h"
#include "tests/platform/png_fixture.h"
#include "tests/platform/vorbis_fixture.h"

namespace {

constexpr int32_t kTileSide = 32;  // pixels
constexpr int32_t kTilesPerRow = 10, kTileRows = 16;

// EncodePng calls the lambda with a pixel index i, counted along the rows, and a channel k. Pixel
// 22440 is x 40, y 70 in the 320 wide sheet, so tile column 1 of row 2: code 21, coloured {21,
// 234, 100}. Codes end at 159, so neither cast in TileColour wraps.
std::vector<uint8_t> TilesetPng() {
  const int32_t width = kTilesPerRow * kTileSide;
  return EncodePng(
      PngSpec{}, width, kTileRows * kTileSide, [width](int i, int k) {
        const int32_t x = i % width, y = i / width;
        const Rgb c =
            TileColour((y / kTileSide) * kTilesPerRow + x / kTileSide);
        const uint8_t channel[4] = {c.r, c.g, c.b, 255};
        return channel[k];
      });
}

// The bitwise CRC-32 that PNG chunks carry, low bit first, starting from all ones and inverted at
// the end.
uint32_t Crc32(const uint8_t* data, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) {
      // 0 - 1 is a mask of all ones and 0 - 0 is none, so the polynomial is folded in only when
      // the bit shifted out was set.
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
  }
  return ~crc;
}

// PNG stores its integers high byte first: 100000 goes out as 00 01 86 A0.
void PutBigEndian(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<uint8_t>(value >> shift));
  }
}

// The good file's signature, then an IHDR with a correct CRC for an
// 100000 x 100000 RGBA image, then the good file's chunks after its IHDR.
std::vector<uint8_t> HugePng(const std::vector<uint8_t>& good) {
  std::vector<uint8_t> out(good.begin(), good.begin() + 8);
  // The type sits in the same buffer as the data because the CRC covers both, but not the length
  // in front of them.
  std::vector<uint8_t> chunk = {'I', 'H', 'D', 'R'};
  PutBigEndian(chunk, 100000);
  PutBigEndian(chunk, 100000);
  chunk.insert(chunk.end(), {8, 6, 0, 0, 0});  // depth, RGBA, no interlace
  // The length counts the data alone: 4 for the width, 4 for the height and the 5 bytes after
  // them.
  PutBigEndian(out, 13);
  out.insert(out.end(), chunk.begin(), chunk.end());
  PutBigEndian(out, Crc32(chunk.data(), chunk.size()));
  // Signature, length, type, data and CRC: the good file's next chunk starts at byte 33.
  const size_t afterIhdr = 8 + 4 + 4 + 13 + 4;
  if (good.size() > afterIhdr) {
    out.insert(out.end(), good.begin() + afterIhdr, good.end());
  }
  return out;
}

// A width of 0 marks the tileset row: PutFixtureFiles then takes TilesetPng and ignores the row's
// height, colour and alpha.
struct SheetFile {
  const char* path;
  int32_t width, height;  // pixels
  Rgb colour;
  uint8_t alpha;
};
// Snow and particles share the last sheet: clear, they keep shots clean.
const SheetFile kSheets[] = {
    {"gfx/actor.png", 130, 23, kPlayerColour, 255},
    {"gfx/alien.png", 96, 24, Rgb{0, 255, 255}, 255},
    {"gfx/bullet.png", kBulletWidth, kBulletHeight, kBulletColour, 255},
    {"gfx/plattform.png", 32, 32, Rgb{255, 255, 255}, 255},
    {"gfx/tileset-platformer-ice2.png", 0, 0, kBlack, 255},  // TilesetPng
    {"gfx/explosion.png", 60, 15, Rgb{255, 128, 0}, 255},
    {"gfx/background.png", 64, 64, kBackgroundColour, 255},
    {"gfx/snowsmall.png", 11, 11, Rgb{255, 255, 255}, 0},
};

}  // namespace

// Built from kSheets on the first call, so the list keeps the table's order and names the same
// files that PutFixtureFiles writes.
const std::vector<std::string>& SheetPaths() {
  static const std::vector<std::string> paths = [] {
    std::vector<std::string> p;
    for (const SheetFile& s : kSheets) p.emplace_back(s.path);
    return p;
  }();
  return paths;
}

std::vector<uint8_t> FlatPng(int32_t width, int32_t height, Rgb colour,
                             uint8_t alpha) {
  return EncodePng(PngSpec{}, width, height, [&](int, int k) {
    const uint8_t channel[4] = {colour.r, colour.g, colour.b, alpha};
    return channel[k];
  });
}

// The column picks the frame: with ten frames 13 wide, pixel 160 is x 30 in the second row, and 30
// / 13 gives frame 2.
std::vector<uint8_t> StripPng(int32_t frameWidth, int32_t height,
                              const std::vector<Rgb>& frames) {
  const int32_t width = frameWidth * static_cast<int32_t>(frames.size());
  return EncodePng(PngSpec{}, width, height, [&](int i, int k) {
    const Rgb c = frames[static_cast<size_t>((i % width) / frameWidth)];
    const uint8_t channel[4] = {c.r, c.g, c.b, 255};
    return channel[k];
  });
}

std::vector<uint8_t> NoiseOgg(double seconds) {
  constexpr int32_t kRate = 22050;  // Hz
  // The fixed seed makes the noise the same on every run.
  std::mt19937 random(5);
  std::vector<int16_t> samples(static_cast<size_t>(seconds * kRate));
  for (int16_t& s : samples) {
    // Values run from -8192 to 8191, a quarter of the 16-bit range.
    s = static_cast<int16_t>(static_cast<int32_t>(random() % 16384) - 8192);
  }
  return EncodeVorbis(samples, kRate, 1);
}

bool PutFixtureFiles(const std::string& folder) {
  bool ok = true;
  for (const SheetFile& s : kSheets) {
    const std::vector<uint8_t> png =
        s.width == 0 ? TilesetPng()
                     : FlatPng(s.width, s.height, s.colour, s.alpha);
    // ok stands last so that one failed sheet does not keep the later ones from being written; the
    // result still stays false.
    ok = !png.empty() && PutFile(folder, s.path, png) && ok;
  }
  return PutFile(folder, kSoundPath, NoiseOgg(2.0)) && ok;
}

// good must hold at least 8 bytes for the two kinds that keep its signature. The fixed seed gives
// the same garbage on each call.
std::vector<uint8_t> Damaged(const std::vector<uint8_t>& good, Damage damage) {
  std::mt19937 random(8);
  std::vector<uint8_t> out;
  switch (damage) {
    case Damage::kZeroBytes:
      break;
    case Damage::kTruncated: {
      // An Ogg file keeps its headers and breaks off inside a middle page
      // of sound; anything else loses its second half.
      const std::vector<size_t> pages = OggPageOffsets(good);
      size_t cut = good.size() / 2;
      // Five pages or more keep middle + 1 inside the list: with pages at 0, 58, 4000, 8000 and
      // 12000, middle is 2 and the cut falls at 6000, halfway through that page.
      if (pages.size() >= 5 && pages[0] == 0) {
        const size_t middle = pages.size() / 2;
        cut = (pages[middle] + pages[middle + 1]) / 2;
      }
      out.assign(good.begin(), good.begin() + static_cast<long>(cut));
      break;
    }
    case Damage::kRandomBytes:
      for (size_t i = 0; i < good.size(); ++i) {
        out.push_back(static_cast<uint8_t>(random()));
      }
      break;
    case Damage::kSignatureThenGarbage:
      out.assign(good.begin(), good.begin() + 8);  // PNG or "OggS" + more
      while (out.size() < good.size()) {
        out.push_back(static_cast<uint8_t>(random()));
      }
      break;
    case Damage::kHugeHeader:
      out = HugePng(good);
      break;
  }
  return out;
}

std::string CsvMap(int rows, int cols,
                   const std::function<int(int row, int col)>& codeAt) {
  std::string csv;
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < cols; ++col) {
      csv += std::to_string(codeAt(row, col) + 1);  // gid = code + firstgid
      // Only the very last value goes without a comma; the other rows end in one before their
      // newline. Codes 0, -1 / 5, 6 become "1,0," and "6,7".
      if (row + 1 < rows || col + 1 < cols) csv += ",";
    }
    csv += "\n";
  }
  // The map and its single layer must state the same size, so both take this string.
  const std::string size = "width=\"" + std::to_string(cols) + "\" height=\"" +
                           std::to_string(rows) + "\"";
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<map version=\"1.8\" orientation=\"orthogonal\" "
         "renderorder=\"right-down\" " +
         size +
         " tilewidth=\"32\" tileheight=\"32\" infinite=\"0\">\n"
         " <tileset firstgid=\"1\" name=\"ice\" tilewidth=\"32\" "
         "tileheight=\"32\" tilecount=\"160\" columns=\"10\">\n"
         "  <image source=\"gfx/tileset-platformer-ice2.png\" width=\"320\" "
         "height=\"512\"/>\n"
         " </tileset>\n"
         " <layer id=\"1\" name=\"level\" " +
         size + ">\n  <data encoding=\"csv\">\n" + csv +
         "</data>\n </layer>\n</map>\n";
}
