// Every input the fuzzers once tripped on, and a few hostile files made by
// hand, runs through the same entry code as the fuzz targets: it traps when
// a decoder breaks its contract, and under AddressSanitizer the targets'
// options make an allocation over the fuzzers' cap an error too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// The fuzz sources define the libFuzzer entry; renamed here, both fit in one
// binary without the fuzzer's runtime. The Ogg inputs need whole stacks for
// the excused leak of libvorbisfile (tests/fuzz/sanitizer_options.h).
#define QUIBBO_FUZZ_WHOLE_STACKS 1
#define LLVMFuzzerTestOneInput PngFuzzEntry
#include "tests/fuzz/png_fuzz.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput OggFuzzEntry
#include "tests/fuzz/ogg_fuzz.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput LevelFuzzEntry
#include "tests/fuzz/level_fuzz.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput LinkFuzzEntry
#include "tests/fuzz/link_fuzz.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput DemoFuzzEntry
#include "tests/fuzz/demo_fuzz.cpp"
#undef LLVMFuzzerTestOneInput

namespace {

std::vector<std::filesystem::path> RegressionFiles(const char* kind) {
  const std::filesystem::path dir =
      std::filesystem::path(QUIBBO_FUZZ_REGRESSIONS_DIR) / kind;
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct RegressionSet {
  const char* kind;
  int (*entry)(const uint8_t*, size_t);
};

class FuzzRegressions : public testing::TestWithParam<RegressionSet> {};

TEST_P(FuzzRegressions, EveryKeptInputPassesTheTargetsChecks) {
  const RegressionSet& set = GetParam();
  const std::vector<std::filesystem::path> files = RegressionFiles(set.kind);
  ASSERT_FALSE(files.empty()) << "no regression inputs for " << set.kind;
  for (const auto& file : files) {
    SCOPED_TRACE(file.filename().string());
    const std::vector<uint8_t> bytes = ReadAll(file);
    ASSERT_EQ(bytes.size(), std::filesystem::file_size(file));
    EXPECT_EQ(set.entry(bytes.data(), bytes.size()), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Loaders, FuzzRegressions,
                         testing::Values(RegressionSet{"png", PngFuzzEntry},
                                         RegressionSet{"ogg", OggFuzzEntry},
                                         RegressionSet{"level", LevelFuzzEntry},
                                         RegressionSet{"link", LinkFuzzEntry},
                                         RegressionSet{"demo", DemoFuzzEntry}),
                         [](const auto& info) {
                           return std::string(info.param.kind);
                         });

// The hand-made hostile files, whose outcome is known: none decodes, except
// the image exactly at the size limit.
TEST(FuzzRegressions, HostilePngsAreRefusedAtTheirHeaders) {
  struct Case {
    const char* file;
    bool decodes;
  };
  const Case cases[] = {
      {"empty.png", false},
      {"header-100000x100000.png", false},
      {"signature-then-garbage.png", false},
      {"ztxt-claims-2gb.png", false},
      {"zeros-4096x4096-at-limit.png", true},
  };
  const std::filesystem::path dir =
      std::filesystem::path(QUIBBO_FUZZ_REGRESSIONS_DIR) / "png";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::vector<uint8_t> bytes = ReadAll(dir / c.file);
    PngImage image;
    EXPECT_EQ(png_decode_memory(bytes.data(), bytes.size(), &image), c.decodes);
    EXPECT_EQ(image.width, c.decodes ? 4096 : 0);
  }
}

// The hand-made hostile maps: each refused for its own reason, the bombs
// at the layer's size, the nesting by the layer count or the JSON pass
// before any tree is built.
TEST(FuzzRegressions, HostileMapsAreRefusedForTheirReason) {
  const struct {
    const char* file;
    const char* fragment;
  } cases[] = {
      {"zlib-64mb-for-6-cells.tmx", "layer data inflates past its 6 cells"},
      {"gzip-64mb-for-6-cells.tmx", "layer data inflates past its 6 cells"},
      {"groups-nested-5000.tmx", "has more than 64 layers"},
      {"json-groups-nested-3000.tmj", "JSON nested deeper than"},
      {"json-arrays-nested-100000.tmj", "JSON nested deeper than"},
  };
  const std::filesystem::path dir =
      std::filesystem::path(QUIBBO_FUZZ_REGRESSIONS_DIR) / "level";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::vector<uint8_t> bytes = ReadAll(dir / c.file);
    ASSERT_FALSE(bytes.empty());
    TileGrid grid;
    const std::string error =
        ReadMapBytes("m", std::string(bytes.begin(), bytes.end()), "", grid);
    EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
    EXPECT_EQ(grid.rows, 0);
  }
}

// The hand-made hostile links, as the link target reads them (after its
// form byte): each refused for its own reason, the bombs before their
// bytes are made.
TEST(FuzzRegressions, HostileLinksAreRefusedForTheirReason) {
  const struct {
    const char* file;
    const char* line;
  } cases[] = {
      {"zstd-bomb",
       "link: the map would inflate to 20971520 bytes, past the 16777216 a "
       "link may hold"},
      {"zlib-bomb", "link: the map inflates past the 16777216 bytes a link"},
      {"layer-bomb",
       "link: bomb.tmx:1:233: layer \"L1\": layer data inflates past its 1 "
       "cells"},
      {"markup", "link: the map holds '<' at character 1"},
      {"broken-list", "link: the map is damaged (its list of files is broken)"},
      {"slash-name", "link: the map is damaged (a file name in it is not one)"},
  };
  const std::filesystem::path dir =
      std::filesystem::path(QUIBBO_FUZZ_REGRESSIONS_DIR) / "link";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::vector<uint8_t> bytes = ReadAll(dir / c.file);
    ASSERT_GT(bytes.size(), 1u);
    const std::string rest(bytes.begin() + 1, bytes.end());
    const std::string link =
        bytes[0] == 0
            ? rest
            : "https://x/#map=" + Base64Url(bytes.data() + 1, bytes.size() - 1);
    std::vector<LevelMap> chain;
    std::string demo;
    const std::string error = OpenLink(link, chain, demo);
    EXPECT_EQ(error.rfind(c.line, 0), 0u) << error;
    EXPECT_TRUE(chain.empty());
  }
}

}  // namespace
