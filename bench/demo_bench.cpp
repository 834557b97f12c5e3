// Demos on the headless backend: a ten-minute run replayed through Main and
// the real frame loop as the shipped-demo check does it (passes a second),
// and the pieces of that cost: reading the file, the state hash of a
// checkpoint, and writing one pass as a recording does.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "demo/demo_file.h"
#include "demo/state_hash.h"
#include "game/game.h"
#include "platform/headless/headless.h"
#include "platform/runtime.h"
#include "state/state.h"
#include "support/demo_replay.h"

namespace {

constexpr int kPasses = 40 * 600;  // ten minutes at 40 passes a second
const std::string kSource = QUIBBO_SOURCE_DIR;
const std::string kGfx = std::string(QUIBBO_RUN_DIR) + "/gfx";

int QuietMain(std::vector<const char*> argv) {
  std::fflush(stdout);
  const int saved = dup(1);
  FILE* devNull = std::fopen("/dev/null", "w");
  dup2(fileno(devNull), 1);
  const int status = Main(static_cast<int>(argv.size()), argv.data());
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  std::fclose(devNull);
  return status;
}

// Ten minutes on level 2: walking both ways, leaping, shooting, a restart
// now and then, the ammo timer every five seconds. Recorded once.
const std::string& TenMinuteDemo() {
  static const std::string path = [] {
    const std::string file =
        (std::filesystem::temp_directory_path() /
         ("demo_bench_" + std::to_string(getpid()) + ".qdemo"))
            .string();
    headless_reset();
    headless_record_calls(false);
    UseRealSheets(kGfx);
    std::vector<std::vector<int32_t>> keys;
    for (int i = 0; i < kPasses - 1; ++i) {
      const int t = i % 400;
      std::vector<int32_t> held;
      if (t < 150) held.push_back(KEY_RIGHT);
      if (t >= 150 && t < 180) held = {KEY_UP, KEY_RIGHT};
      if (t >= 200 && t < 350) held.push_back(KEY_LEFT);
      if (t % 50 == 10) held.push_back(KEY_SPACE);
      if (t == 390 && i % 1600 == 390) held.push_back(KEY_R);
      keys.push_back(held);
      if (i % 200 == 199) headless_queue_timer(456);
      headless_event_pass_end();
    }
    headless_script_keys(keys);  // then Escape: pass kPasses
    const std::string record = "--record=" + file;
    const std::string map = kSource + "/levels/level2.tmx";
    QuietMain({"quibbo", record.c_str(), map.c_str()});
    std::atexit([] { std::filesystem::remove(path); });
    return file;
  }();
  return path;
}

void BM_ReplayTenMinutes(benchmark::State& state) {
  const std::string& demo = TenMinuteDemo();
  int64_t passes = 0;
  for (auto _ : state) {
    const HeadlessReplay r =
        ReplayDemoHeadless(demo, kSource + "/levels", kGfx);
    if (r.status != 0 || r.endLine != r.recordedEndLine) {
      state.SkipWithError(("replay failed: " + r.problem).c_str());
      return;
    }
    passes += r.passes;
  }
  state.counters["passes/s"] = benchmark::Counter(static_cast<double>(passes),
                                                  benchmark::Counter::kIsRate);
  state.counters["file_bytes"] =
      static_cast<double>(std::filesystem::file_size(demo));
  ClearGameState();
}
BENCHMARK(BM_ReplayTenMinutes)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_ReadTenMinuteDemo(benchmark::State& state) {
  std::ifstream in(TenMinuteDemo(), std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  for (auto _ : state) {
    Demo demo;
    benchmark::DoNotOptimize(ReadDemo(bytes, demo));
    benchmark::DoNotOptimize(demo.passes);
  }
}
BENCHMARK(BM_ReadTenMinuteDemo)->Unit(benchmark::kMicrosecond);

// One checkpoint's hash of the whole state (the 201 x 201 map most of it).
void BM_StateHash(benchmark::State& state) {
  ClearGameState();
  for (auto _ : state) benchmark::DoNotOptimize(StateHash());
}
BENCHMARK(BM_StateHash)->Unit(benchmark::kMicrosecond);

// A recording's cost per pass: the record coded and handed to the file.
void BM_RecordOnePass(benchmark::State& state) {
  const std::string file =
      (std::filesystem::temp_directory_path() /
       ("demo_bench_write_" + std::to_string(getpid()) + ".qdemo"))
          .string();
  DemoWriter w;
  if (!DemoCreate(file, w).empty()) {
    state.SkipWithError("cannot write a file");
    return;
  }
  DemoWriteHeader(w, DemoHeader{});  // no timers: records of keys only
  int64_t i = 0;
  for (auto _ : state) {
    PassInput in{};
    in.held = (i++ / 20) % 2 == 0 ? 8 : 0;  // a key's bit, as Right's
    DemoWritePass(w, in);
    DemoFlush(w);
  }
  DemoClose(w);
  std::filesystem::remove(file);
}
BENCHMARK(BM_RecordOnePass)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
