// The cost of one frame of game logic plus draw submission: UpdateFrame on
// the built-in level, 1920 x 1080, 40 particles alive. Linked twice: with
// the headless backend (frame_bench), which records every call, and with
// the null runtime (frame_bench_null), which records nothing.
#include <benchmark/benchmark.h>

#include "bench/bench_backend.h"
#include "game/game.h"
#include "platform/runtime.h"
#include "state/state.h"

namespace {

constexpr int kWarmFrames = 60;  // the particle list is full after 40

// The game as RunGame leaves it before its first pass, with plausible
// sheet sizes instead of files.
void StartLevel() {
  bench_backend_reset();
  ClearGameState();
  SetStartValues();
  runtime_init();
  OpenGameWindow();
  levelWidthPx = 6400;
  levelHeightPx = 875;
  frame_rate_set(40);
  LoadSprites();
  BuildLevel();
}

void Pass() {
  BeginFrame();
  UpdateFrame();
  bench_backend_end_frame();
}

void RunFullFrames(benchmark::State& state, bool record) {
  StartLevel();
  bench_backend_record(record);
  for (int i = 0; i < kWarmFrames; ++i) Pass();
  if (list_size(particles) != 40) {
    state.SkipWithError("the particle list is not full");
    return;
  }
  for (auto _ : state) {
    UpdateFrame();
    bench_backend_end_frame();
  }
  state.counters["particles"] = static_cast<double>(list_size(particles));
  ClearGameState();
}

// Logic plus draw submission: the backend acts on every call (sprite
// clips, sizes, zooms) but keeps no record of them.
void BM_UpdateFrame(benchmark::State& state) { RunFullFrames(state, false); }
BENCHMARK(BM_UpdateFrame)->Unit(benchmark::kMicrosecond);

// The same with the call record the tests read, about 715 calls a frame.
void BM_UpdateFrameRecorded(benchmark::State& state) {
  RunFullFrames(state, true);
}
BENCHMARK(BM_UpdateFrameRecorded)->Unit(benchmark::kMicrosecond);

// The same frame walking right, so the camera scrolls and the player
// animates; the level's right end stops the walk, so it is turned round.
void BM_UpdateFrameWalking(benchmark::State& state) {
  StartLevel();
  for (int i = 0; i < kWarmFrames; ++i) Pass();
  keyRight = 1;
  for (auto _ : state) {
    AdvanceFrameTick();
    UpdateFrame();
    bench_backend_end_frame();
    if (player.x > 5000) {
      keyRight = 0;
      keyLeft = 1;
    } else if (player.x < 200) {
      keyLeft = 0;
      keyRight = 1;
    }
  }
  ClearGameState();
}
BENCHMARK(BM_UpdateFrameWalking)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
