// The PNG decoder against files libpng itself writes here: every colour
// type and bit depth, palettes with and without tRNS, interlacing; the
// black-transparency rule; truncated and corrupted files; the size limits.
#include <gtest/gtest.h>
#include <png.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/codec/png_decode.h"
#include "tests/platform/png_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

// Checks the PNG decoder by building files in memory or on disk and comparing its RGBA output, or
// its refusal, with values worked out independently. A Format row drives both sides of the main
// test: Sample supplies the pixels that LayoutOf and Encode turn into a file, while Expected
// computes from the same samples the bytes the decoder must return. Sample, PaletteEntry and
// PaletteAlpha are therefore the shared source, and changing one alters the file and the
// expectation together. The later tests damage, pad or hand-build files to see that a refusal also
// leaves the image empty.
struct Format {
  const char* name;
  int colourType;
  // Bits per sample, or per palette index for palette images.
  int depth;
  bool interlaced;
  // For a palette this gives the first kTrnsEntries entries an alpha; for gray and RGB it declares
  // one colour key. Expected and LayoutOf must read it the same way.
  bool trns;
};

// 11 pixels do not fill whole bytes at depths 1, 2 and 4 (11, 22 and 44 bits a row), so the
// padding bits at a row's end are exercised too.
constexpr int kW = 11;  // odd sizes exercise every Adam7 pass
constexpr int kH = 7;

int Levels(const Format& f) {
  // A palette sample is an index, so its range is the number of entries LayoutOf writes, and no
  // pixel can point past the palette.
  if (f.colourType == PNG_COLOR_TYPE_PALETTE) return 1 << f.depth;
  return f.depth == 16 ? 256 : 1 << f.depth;  // 16 bits: v * 257
}

// Sample k of pixel i in the format's own range; pixel 0 is all zero.
uint16_t Sample(const Format& f, int i, int k) {
  // In an 8-bit RGB file pixel 1 becomes 10, 15, 20. The k * 5 term keeps the channels apart, so
  // swapped channels show up as a mismatch.
  const int v = i == 0 ? 0 : (i * 7 + k * 5 + 3) % Levels(f);
  // Multiplying by 257 puts the same byte in both halves: 10 becomes 2570, or 0x0A0A. Reducing to
  // 8 bits then gives exactly 10, with no rounding to argue about.
  return static_cast<uint16_t>(f.depth == 16 ? v * 257 : v);
}

uint8_t To8(const Format& f, uint16_t s) {
  if (f.depth == 16) return static_cast<uint8_t>(s / 257);
  // The division is exact at each depth used here, since 255 is a multiple of 1, 3, 15 and 255. A
  // 4-bit sample of 10 becomes 10 * 255 / 15 = 170.
  return static_cast<uint8_t>(s * 255 / ((1 << f.depth) - 1));
}

png_color PaletteEntry(int j) {
  // Entry 0 is the only pure black one. In the others green is an even number plus 1, taken modulo
  // 256, so it stays odd: entry 128 comes out as 0, 1, 0 and must remain opaque.
  if (j == 0) return png_color{0, 0, 0};
  return png_color{static_cast<png_byte>(j * 40 % 256),
                   static_cast<png_byte>((j * 90 + 1) % 256),
                   static_cast<png_byte>(j * 150 % 256)};
}
// The entries that get an alpha receive 0, 60 and 120, which covers full and partial transparency.
uint8_t PaletteAlpha(int j) { return static_cast<uint8_t>(j * 60 % 256); }
// Must not exceed the palette size of a format with trns set, as PNG allows no more tRNS alphas
// than palette entries. The smallest such palette here has 4.
constexpr int kTrnsEntries = 3;  // palette entries with a tRNS alpha

// The tRNS colour key of the non-palette formats: the samples of pixel 1.
uint16_t KeySample(const Format& f, int k) { return Sample(f, 1, k); }

std::vector<uint8_t> Expected(const Format& f) {
  std::vector<uint8_t> rgba;
  const int ch = PngChannels(f.colourType);
  for (int i = 0; i < kW * kH; ++i) {
    uint8_t px[4] = {0, 0, 0, 255};
    // A pixel is keyed only if all its channels equal the key, so one differing channel keeps it
    // opaque. The palette case ignores this flag.
    bool keyed = f.trns;
    for (int k = 0; k < ch; ++k)
      keyed = keyed && Sample(f, i, k) == KeySample(f, k);
    switch (f.colourType) {
      case PNG_COLOR_TYPE_PALETTE: {
        const int j = Sample(f, i, 0);
        const png_color c = PaletteEntry(j);
        px[0] = c.red, px[1] = c.green, px[2] = c.blue;
        // Entries beyond the tRNS list are opaque. In pal8_trns pixel 73 has index (73 * 7 + 3) %
        // 256 = 2 and so alpha 120, while pixel 1 has index 10 and alpha 255.
        px[3] = f.trns && j < kTrnsEntries ? PaletteAlpha(j) : 255;
        break;
      }
      case PNG_COLOR_TYPE_GRAY:
        px[0] = px[1] = px[2] = To8(f, Sample(f, i, 0));
        // In gray4_trns the key is 10, and (i * 7 + 3) % 16 returns to it every 16 pixels, so
        // pixels 1, 17, 33, 49 and 65 turn transparent.
        px[3] = keyed ? 0 : 255;
        break;
      case PNG_COLOR_TYPE_GRAY_ALPHA:
        px[0] = px[1] = px[2] = To8(f, Sample(f, i, 0));
        px[3] = To8(f, Sample(f, i, 1));
        break;
      case PNG_COLOR_TYPE_RGB:
        for (int k = 0; k < 3; ++k) px[k] = To8(f, Sample(f, i, k));
        px[3] = keyed ? 0 : 255;
        break;
      default:
        for (int k = 0; k < 4; ++k) px[k] = To8(f, Sample(f, i, k));
    }
    // Black is transparent only where the file brings no alpha at all.
    const bool opaqueSource =
        (f.colourType & PNG_COLOR_MASK_ALPHA) == 0 && !f.trns;
    // Pixel 0 is black in each format, so this rule is always put to the test. With a colour key
    // present the same black pixel keeps alpha 255.
    if (opaqueSource && px[0] == 0 && px[1] == 0 && px[2] == 0) px[3] = 0;
    rgba.insert(rgba.end(), px, px + 4);
  }
  return rgba;
}

PngSpec LayoutOf(const Format& f) {
  PngSpec layout;
  layout.colourType = f.colourType;
  layout.depth = f.depth;
  layout.interlaced = f.interlaced;
  if (f.colourType == PNG_COLOR_TYPE_PALETTE) {
    // Writes all 2^depth entries, so every index Sample can produce has a colour.
    for (int j = 0; j < (1 << f.depth); ++j)
      layout.palette.push_back(PaletteEntry(j));
    if (f.trns) {
      for (int j = 0; j < kTrnsEntries; ++j)
        layout.paletteAlpha.push_back(PaletteAlpha(j));
    }
  } else if (f.trns) {
    layout.keyed = true;
    // Gray and RGB members are both filled because libpng reads the gray one for gray images and
    // the other three for RGB. The values must match KeySample, which Expected compares against.
    layout.key.gray = KeySample(f, 0);
    layout.key.red = KeySample(f, 0);
    layout.key.green = KeySample(f, 1);
    layout.key.blue = KeySample(f, 2);
  }
  return layout;
}

// The callback gets pixel index i, counted row by row from the top left, and channel k. It returns
// the sample in the format's own range, not scaled to 8 bits.
template <typename SampleFn>
std::vector<uint8_t> Encode(const Format& f, int width, int height,
                            SampleFn sample) {
  return EncodePng(LayoutOf(f), width, height, sample);
}

std::vector<uint8_t> Encode(const Format& f) {
  return Encode(f, kW, kH, [&](int i, int k) { return Sample(f, i, k); });
}

constexpr int G = PNG_COLOR_TYPE_GRAY, GA = PNG_COLOR_TYPE_GRAY_ALPHA,
              RGB = PNG_COLOR_TYPE_RGB, RGBA = PNG_COLOR_TYPE_RGB_ALPHA,
              PAL = PNG_COLOR_TYPE_PALETTE;

// clang-format off
const Format kFormats[] = {
    {"gray1", G, 1, false, false},     {"gray2", G, 2, false, false},
    {"gray4", G, 4, false, false},     {"gray8", G, 8, false, false},
    {"gray16", G, 16, false, false},   {"gray4_trns", G, 4, false, true},
    {"gray16_trns", G, 16, false, true},
    {"gray_alpha8", GA, 8, false, false}, {"gray_alpha16", GA, 16, false, false},
    {"rgb8", RGB, 8, false, false},    {"rgb16", RGB, 16, false, false},
    {"rgb8_trns", RGB, 8, false, true},
    {"rgba8", RGBA, 8, false, false},  {"rgba16", RGBA, 16, false, false},
    {"pal1", PAL, 1, false, false},    {"pal2", PAL, 2, false, false},
    {"pal4", PAL, 4, false, false},    {"pal8", PAL, 8, false, false},
    {"pal2_trns", PAL, 2, false, true}, {"pal8_trns", PAL, 8, false, true},
    {"gray1_adam7", G, 1, true, false}, {"pal4_trns_adam7", PAL, 4, true, true},
    {"rgb16_adam7", RGB, 16, true, false}, {"rgba8_adam7", RGBA, 8, true, false},
};
// clang-format on

class PngFormats : public ::testing::TestWithParam<Format> {};

TEST_P(PngFormats, DecodesToRgba) {
  const Format& f = GetParam();
  const std::vector<uint8_t> file = Encode(f);
  ASSERT_FALSE(file.empty());
  PngImage image;
  ASSERT_TRUE(png_decode_memory(file.data(), file.size(), &image));
  EXPECT_EQ(image.width, kW);
  EXPECT_EQ(image.height, kH);
  const std::vector<uint8_t> expected = Expected(f);
  // The sizes must agree before the loop, which indexes both vectors by the same i.
  ASSERT_EQ(image.rgba.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(image.rgba[i], expected[i])
        << "pixel " << i / 4 << " channel " << i % 4;
  }
}

// The names become part of the test names, so each row's name must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(AllTypes, PngFormats, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return info.param.name; });

TEST(PngDecode, OnlyPureBlackTurnsTransparentAndOnlyWithoutAlpha) {
  // One row of four pixels, so i is the column. The second and third are one step away from black,
  // in red and in blue.
  const uint16_t rgb[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {255, 255, 255}};
  const Format plain{"rgb8", RGB, 8, false, false};
  const auto file =
      Encode(plain, 4, 1, [&](int i, int k) { return rgb[i][k]; });
  PngImage image;
  ASSERT_TRUE(png_decode_memory(file.data(), file.size(), &image));
  // Alpha is every fourth byte: indices 3, 7, 11 and 15 belong to pixels 0 to 3.
  EXPECT_EQ(image.rgba[3], 0);
  EXPECT_EQ(image.rgba[7], 255);
  EXPECT_EQ(image.rgba[11], 255);
  EXPECT_EQ(image.rgba[15], 255);

  // Opaque black in a file with an alpha channel stays opaque.
  const Format alpha{"rgba8", RGBA, 8, false, false};
  const auto withAlpha =
      Encode(alpha, 1, 1, [](int, int k) { return k == 3 ? 255 : 0; });
  ASSERT_TRUE(png_decode_memory(withAlpha.data(), withAlpha.size(), &image));
  EXPECT_EQ(image.rgba, (std::vector<uint8_t>{0, 0, 0, 255}));
}

// A 4 x 3 image whose samples run from 0 to 11 * 20 + 3 = 223, so nothing wraps at 8 bits.
std::vector<uint8_t> SmallRgba() {
  return Encode(Format{"rgba8", RGBA, 8, false, false}, 4, 3,
                [](int i, int k) { return static_cast<uint16_t>(i * 20 + k); });
}

TEST(PngDecode, EveryTruncationFailsCleanly) {
  const std::vector<uint8_t> file = SmallRgba();
  PngImage image;
  ASSERT_TRUE(png_decode_memory(file.data(), file.size(), &image));
  // Stops one byte short of the full file, so even a cut inside the closing chunk, after all pixel
  // data, has to fail.
  for (size_t size = 0; size < file.size(); ++size) {
    // A fresh copy of exactly size bytes, so ASan sees any over-read.
    const std::vector<uint8_t> cut(file.begin(),
                                   file.begin() + static_cast<long>(size));
    // Stale values from an earlier decode: a failure must clear them, not merely leave the image
    // alone.
    image.width = 99;
    image.rgba.assign(8, 1);
    EXPECT_FALSE(png_decode_memory(cut.data(), cut.size(), &image))
        << "cut at " << size;
    EXPECT_EQ(image.width, 0);
    EXPECT_TRUE(image.rgba.empty());
  }
}

// Offset of the first byte of the named chunk's data.
size_t ChunkData(const std::vector<uint8_t>& file, const char* type) {
  // Chunks start after the 8-byte signature. The bound keeps the length and type fields inside the
  // file.
  for (size_t at = 8; at + 8 <= file.size();) {
    // The length is big-endian. Widening to size_t before the shift keeps a high byte of 128 or
    // more from overflowing int.
    const size_t length = (size_t{file[at]} << 24) |
                          (size_t{file[at + 1]} << 16) |
                          (size_t{file[at + 2]} << 8) | file[at + 3];
    if (std::memcmp(&file[at + 4], type, 4) == 0) return at + 8;
    // Length, type and CRC take 4 bytes each around the data. IHDR at 8 holds 13 bytes, so the
    // next chunk starts at 8 + 12 + 13 = 33.
    at += 12 + length;
  }
  // 0 can mean "not found" because the earliest possible data offset is 16.
  return 0;
}

TEST(PngDecode, BadCrcInCriticalChunksFails) {
  const std::vector<uint8_t> good = SmallRgba();
  for (const char* chunk : {"IHDR", "IDAT"}) {
    const size_t data = ChunkData(good, chunk);
    // Without this check a missing chunk would put the flip into the signature, and the decode
    // would fail for an unrelated reason.
    ASSERT_NE(data, 0u) << chunk;
    std::vector<uint8_t> bad = good;
    bad[data + 1] ^= 0x01;  // the stored CRC no longer matches
    PngImage image;
    EXPECT_FALSE(png_decode_memory(bad.data(), bad.size(), &image)) << chunk;
    EXPECT_TRUE(image.rgba.empty());
  }
}

// The CRC-32 of PNG chunks, bit by bit: fast enough for one header.
uint32_t Crc32(const uint8_t* data, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) {
      // The bracket with 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise,
      // so the polynomial is applied only for a set bit, without a branch.
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
  }
  return crc ^ 0xFFFFFFFFu;
}

void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
  // Highest byte first, as PNG stores integers: 100000 is written as 00 01 86 A0.
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<uint8_t>(v >> shift));
  }
}

TEST(PngDecode, HugeHeaderFailsBeforeAllocating) {
  // Signature and a valid IHDR for 100000 x 100000 RGBA, then nothing: the
  // header alone must be refused (40 GB would be asked for otherwise).
  std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Type and data are gathered apart from the file because the CRC covers both but not the length
  // field.
  std::vector<uint8_t> chunk = {'I', 'H', 'D', 'R'};
  PutBe32(chunk, 100000);
  PutBe32(chunk, 100000);
  // Depth 8, colour type 6 (RGBA), then compression, filter and interlace methods 0. With the two
  // 4-byte sizes this makes the 13 bytes of an IHDR.
  chunk.insert(chunk.end(), {8, 6, 0, 0, 0});
  PutBe32(file, 13);
  file.insert(file.end(), chunk.begin(), chunk.end());
  PutBe32(file, Crc32(chunk.data(), chunk.size()));
  PngImage image;
  EXPECT_FALSE(png_decode_memory(file.data(), file.size(), &image));
  EXPECT_TRUE(image.rgba.empty());
}

TEST(PngDecode, SizeLimitsAreInclusive) {
  const Format gray1{"gray1", G, 1, false, false};
  auto zero = [](int, int) { return uint16_t{0}; };
  struct Case {
    int width, height;
    bool decodes;
  };
  // The side cases need only about 64 KiB of RGBA, so only the side limit can refuse them; 8192 x
  // 2049 has legal sides, so only the total can.
  const Case cases[] = {
      {16384, 1, true},     // longest side allowed
      {16385, 1, false},    // one pixel too wide
      {1, 16385, false},    // one pixel too high
      {8192, 2048, true},   // exactly 64 MiB of RGBA
      {8192, 2049, false},  // a row more
  };
  for (const Case& c : cases) {
    const auto file = Encode(gray1, c.width, c.height, zero);
    ASSERT_FALSE(file.empty());
    PngImage image;
    EXPECT_EQ(png_decode_memory(file.data(), file.size(), &image), c.decodes)
        << c.width << " x " << c.height;
    // A refused image must hold no pixels; an accepted one holds exactly four bytes per pixel.
    EXPECT_EQ(image.rgba.size(),
              c.decodes ? size_t(c.width) * size_t(c.height) * 4 : 0u);
  }
}

TEST(PngDecode, FileVariant) {
  const TempFolder folder("png_decode_test");
  ASSERT_FALSE(folder.path.empty());
  const std::filesystem::path& dir = folder.path;
  const auto good = SmallRgba();
  // The temporary stream closes at the end of its statement, so the bytes are on disk before the
  // path is returned. The returned string lives until the end of the calling expression, which
  // keeps c_str() valid during the decode.
  const auto write = [&](const char* name, const std::vector<uint8_t>& bytes) {
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return (dir / name).string();
  };
  PngImage image;
  EXPECT_TRUE(png_decode_file(write("good.png", good).c_str(), &image));
  EXPECT_EQ(image.width, 4);
  PngImage fromMemory;
  ASSERT_TRUE(png_decode_memory(good.data(), good.size(), &fromMemory));
  EXPECT_EQ(image.rgba, fromMemory.rgba);

  EXPECT_FALSE(png_decode_file(write("empty.png", {}).c_str(), &image));
  // The image still held the good sheet's pixels, so this shows that the failed call cleared them.
  EXPECT_TRUE(image.rgba.empty());
  // Signature and IHDR take 33 bytes, so 40 ends 7 bytes into the next chunk, before its type is
  // complete.
  const std::vector<uint8_t> half(good.begin(), good.begin() + 40);
  EXPECT_FALSE(png_decode_file(write("half.png", half).c_str(), &image));
  EXPECT_FALSE(png_decode_file((dir / "missing.png").c_str(), &image));
  EXPECT_FALSE(png_decode_file(dir.c_str(), &image));  // a directory
  EXPECT_FALSE(png_decode_file(nullptr, &image));
}

// A bad sheet is only a missing one: whatever is wrong with it, nothing
// reaches stderr (libpng's own handlers print every error there).
TEST(PngDecode, CorruptSheetsLeaveStderrEmpty) {
  const std::string folder = MakeTempFolder("png_decode");
  ASSERT_FALSE(folder.empty());
  const std::vector<uint8_t> good = SmallRgba();
  std::vector<std::vector<uint8_t>> bad;
  bad.emplace_back(good.begin(), good.begin() + 8);   // signature only
  bad.emplace_back(good.begin(), good.begin() + 40);  // cut in IHDR/IDAT
  for (const char* chunk : {"IHDR", "IDAT"}) {
    bad.push_back(good);
    bad.back()[ChunkData(good, chunk) + 1] ^= 0x01;  // CRC no longer matches
  }
  bad.push_back(good);
  // IDAT data opens with a two-byte zlib header, so offset 2 is the first byte of the deflate
  // stream.
  bad.back()[ChunkData(good, "IDAT") + 2] ^= 0xFF;  // deflate data broken
  const std::string badPath = folder + "/bad.png";
  const std::string errPath = folder + "/stderr.txt";

  // Sends text buffered earlier to the real stderr, so that it cannot land in the capture file.
  std::fflush(stderr);
  const int saved = ::dup(STDERR_FILENO);
  const int capture = ::open(errPath.c_str(), O_WRONLY | O_CREAT, 0600);
  // Both descriptors are checked before the redirect, since an ASSERT returning after it would
  // leave stderr pointing at the file for the rest of the run.
  ASSERT_GE(saved, 0);
  ASSERT_GE(capture, 0);
  ::dup2(capture, STDERR_FILENO);
  // Inside the redirected stretch results are only counted; the checks wait until stderr is
  // restored.
  int failures = 0;
  for (const auto& bytes : bad) {
    PngImage image;
    failures += png_decode_memory(bytes.data(), bytes.size(), &image) ? 0 : 1;
    // Truncation matters because the sheets differ in length: leftovers of a longer one would
    // otherwise follow a shorter one.
    std::ofstream(badPath, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    failures += png_decode_file(badPath.c_str(), &image) ? 0 : 1;
  }
  // Pushes out anything still buffered while stderr is the capture file, so that the size check
  // below counts it.
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  ::close(capture);

  // Five bad sheets, each decoded from memory and from disk, give 10 failures.
  EXPECT_EQ(failures, static_cast<int>(2 * bad.size()));
  EXPECT_EQ(std::filesystem::file_size(errPath), 0u);
  std::filesystem::remove_all(folder);
}

// Only a regular file is read, and only one no larger than a sheet can
// be: a FIFO with no writer, a device and a folder fail at once, and a
// good sheet padded past kPngMaxFileBytes is refused unread (at the bound
// it still decodes, the padding after its end unread).
TEST(PngDecode, FileMustBeARegularOneWithinTheBound) {
  const std::string folder = MakeTempFolder("png_decode");
  ASSERT_FALSE(folder.empty());
  // A plain blocking open of a FIFO for reading waits for a writer, so a decoder that did so would
  // hang here rather than fail.
  const std::string fifo = folder + "/fifo.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The device is reached through a symlink, so the refusal has to depend on what the link leads
  // to. Reading /dev/zero would never come to an end.
  const std::string device = folder + "/zero.png";
  ASSERT_EQ(::symlink("/dev/zero", device.c_str()), 0);
  PngImage image;
  for (const std::string& odd : {fifo, device, folder}) {
    EXPECT_FALSE(png_decode_file(odd.c_str(), &image)) << odd;
  }

  const std::vector<uint8_t> good = SmallRgba();
  const std::string padded = folder + "/padded.png";
  std::ofstream(padded, std::ios::binary)
      .write(reinterpret_cast<const char*>(good.data()),
             static_cast<std::streamsize>(good.size()));
  for (const int64_t extra : {int64_t{0}, int64_t{1}}) {
    // Extending with truncate appends zeros and leaves the sheet at the front intact. The second
    // pass makes the same file one byte longer, so the size alone decides the outcome.
    ASSERT_EQ(::truncate(padded.c_str(),
                         static_cast<off_t>(kPngMaxFileBytes + extra)),
              0);
    EXPECT_EQ(png_decode_file(padded.c_str(), &image), extra == 0)
        << "padded to the bound + " << extra;
    // The first pass leaves width 4 in the shared image, so the 0 after the refusal proves a
    // reset.
    EXPECT_EQ(image.width, extra == 0 ? 4 : 0);
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
