// Reading a map file from memory, parse and check, for the largest map the
// game takes (201 x 201) and the built-in level's 200 x 25, in the main
// encodings; beside each, the XML or JSON library's parse of the same bytes
// alone, to show what the reader adds on top of the library.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "maps/level_file.h"
#include "support/map_fixture.h"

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

// Parse and check with our reader.
void LevelOurs(benchmark::State& state, const Form& f, int side) {
  const std::string bytes = MapBytes(f, side);
  for (auto _ : state) {
    TileGrid grid;
    LevelMap level{};
    std::string error = ReadMapBytes("bench", bytes, "", grid);
    if (error.empty()) error = MeanLevel("bench", grid, level);
    if (!error.empty()) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(level.codes.data());
  }
  state.SetLabel(std::to_string(bytes.size()) + " bytes");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(bytes.size()));
}

// The library's parse of the same bytes, nothing else.
void LibraryParseOnly(benchmark::State& state, const Form& f, int side) {
  const std::string bytes = MapBytes(f, side);
  for (auto _ : state) {
    if (f.json) {
      nlohmann::json doc = nlohmann::json::parse(bytes);
      benchmark::DoNotOptimize(doc);
    } else {
      pugi::xml_document doc;
      benchmark::DoNotOptimize(doc.load_buffer(bytes.data(), bytes.size()));
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(bytes.size()));
}

}  // namespace

// Names without '/', one per form and size: BM_Level_tmx_csv_201 and
// BM_LevelLibraryOnly_tmx_csv_201, as bench/report.py reads them.
int main(int argc, char** argv) {
  for (int side : {25, 201}) {
    for (const Form& f : kForms) {
      const std::string tail = std::string(f.name) + "_" + std::to_string(side);
      benchmark::RegisterBenchmark(("BM_Level_" + tail).c_str(), LevelOurs, f,
                                   side)
          ->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark(("BM_LevelLibraryOnly_" + tail).c_str(),
                                   LibraryParseOnly, f, side)
          ->Unit(benchmark::kMicrosecond);
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
