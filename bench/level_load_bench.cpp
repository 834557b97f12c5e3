// Reading a map file from memory, parse and check, for the largest map the
// game takes (201 x 201) and the built-in level's 200 x 25, in the main
// encodings; beside each, the XML or JSON library's parse of the same bytes
// alone, to show what the reader adds on top of the library.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "support/map_fixture.h"
#include "world/level_file.h"

namespace {

struct Form {
  const char* name;
  bool json;
  const char* encoding;
};
const Form kForms[] = {
    {"tmx_csv", false, "csv"},   {"tmx_zlib", false, "zlib"},
    {"tmx_gzip", false, "gzip"}, {"json_array", true, "array"},
    {"json_zlib", true, "zlib"},
};

std::string MapBytes(const Form& f, int side) {
  const int rows = side == 25 ? 25 : side, cols = side == 25 ? 200 : side;
  std::vector<uint32_t> gids(static_cast<size_t>(rows) * cols);
  for (size_t i = 0; i < gids.size(); ++i) gids[i] = (i * 7919) % 161;
  return f.json ? map_fixture::Json(rows, cols, {gids}, f.encoding, false)
                : map_fixture::Tmx(rows, cols, {gids}, f.encoding, false);
}

void BM_LevelOurs(benchmark::State& state) {
  const Form& f = kForms[state.range(0)];
  const std::string bytes = MapBytes(f, static_cast<int>(state.range(1)));
  for (auto _ : state) {
    TileGrid grid;
    LevelMap level{};
    std::string error = ReadMapBytes("bench", bytes, "", grid);
    if (error.empty()) error = MeanLevel("bench", grid, level);
    if (!error.empty()) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(level.codes.data());
  }
  state.SetLabel(std::string(f.name) + " " + std::to_string(bytes.size()) +
                 " bytes");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(bytes.size()));
}

void BM_LevelLibraryParseOnly(benchmark::State& state) {
  const Form& f = kForms[state.range(0)];
  const std::string bytes = MapBytes(f, static_cast<int>(state.range(1)));
  for (auto _ : state) {
    if (f.json) {
      nlohmann::json doc = nlohmann::json::parse(bytes);
      benchmark::DoNotOptimize(doc);
    } else {
      pugi::xml_document doc;
      benchmark::DoNotOptimize(doc.load_buffer(bytes.data(), bytes.size()));
    }
  }
  state.SetLabel(f.name);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(bytes.size()));
}

void Args(benchmark::internal::Benchmark* b) {
  for (int side : {25, 201}) {
    for (int f = 0; f < static_cast<int>(std::size(kForms)); ++f)
      b->Args({f, side});
  }
  b->ArgNames({"form", "side"})->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_LevelOurs)->Apply(Args);
BENCHMARK(BM_LevelLibraryParseOnly)->Apply(Args);

}  // namespace

BENCHMARK_MAIN();
