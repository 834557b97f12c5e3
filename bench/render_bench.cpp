// The SDL backend at the desktop's size (1920 x 1080 under the benchmark's
// Xvfb): one whole frame (clear, background copies, 278 tiles, snow, 40
// particles, HUD, present), off-screen draws, and the level restart with
// the real sheets. Run from the folder that holds gfx/ and snd/; the
// renderer is the one SDL picks, or SDL_RENDER_DRIVER's.
#include <benchmark/benchmark.h>

#include <string>

#include "actors/actors.h"
#include "game/game.h"
#include "hud/hud.h"
#include "platform/runtime.h"
#include "platform/sdl/sdl_internal.h"
#include "state/state.h"

namespace {

constexpr int kWarmFrames = 60;  // fills the particle list, warms the GL

bool gameOpen = false;

// Main's start-up and RunGame's set-up, without the frame cap: the frames
// run back to back.
bool OpenGame() {
  if (gameOpen) return true;
  ClearGameState();
  runtime_init();
  SetStartValues();
  hudFont = font_load(-1, "Arial", 11);
  OpenGameWindow();
  if (!window_is_open(0) || !screen_is_open()) return false;
  levelWidthPx = 6400;
  levelHeightPx = 875;
  LoadSprites();
  BuildLevel();
  gameOpen = true;
  return true;
}

void Pass() {
  keyboard_poll();
  BeginFrame();
  UpdateFrame();
  screen_flip();
}

// The renderer's name and the screen size, for the report.
void Describe(benchmark::State& state) {
  SDL_RendererInfo info;
  std::string name = "none";
  if (sdl_renderer() != nullptr &&
      SDL_GetRendererInfo(sdl_renderer(), &info) == 0) {
    name = info.name;
  }
  state.SetLabel(name + " " + std::to_string(screen_width()) + "x" +
                 std::to_string(screen_height()));
}

bool Ready(benchmark::State& state) {
  if (OpenGame() && spriteTileset != 0 && spriteBackground != 0) return true;
  state.SkipWithError(
      ("no display or no sheets: " + std::string(runtime_last_error()))
          .c_str());
  return false;
}

void BM_Frame(benchmark::State& state) {
  if (!Ready(state)) return;
  for (int i = 0; i < kWarmFrames; ++i) Pass();
  for (auto _ : state) Pass();
  Describe(state);
  state.counters["particles"] = static_cast<double>(list_size(particles));
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The frame without its present: what the game hands the renderer, with
// the renderer's queue run at the end (SDL_RenderFlush).
void BM_FrameNoPresent(benchmark::State& state) {
  if (!Ready(state)) return;
  for (int i = 0; i < kWarmFrames; ++i) Pass();
  for (auto _ : state) {
    BeginFrame();
    UpdateFrame();
    SDL_RenderFlush(sdl_renderer());
  }
  Describe(state);
}
BENCHMARK(BM_FrameNoPresent)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The HUD step alone: the bar drawn onto its sprite and shown.
void BM_Hud(benchmark::State& state) {
  if (!Ready(state)) return;
  for (int i = 0; i < kWarmFrames; ++i) Pass();
  for (auto _ : state) {
    HudStep();
    SDL_RenderFlush(sdl_renderer());
  }
  Describe(state);
}
BENCHMARK(BM_Hud)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// A tile drawn wholly off the screen, as most of the 278 are each frame:
// the cost per draw, clip included.
void BM_OffscreenTile(benchmark::State& state) {
  if (!Ready(state)) return;
  for (auto _ : state) {
    DrawSpriteFrame(spriteTileset, 3, 9000, 300, 0, 0);
  }
  SDL_RenderFlush(sdl_renderer());
  Describe(state);
}
BENCHMARK(BM_OffscreenTile)->Unit(benchmark::kNanosecond);

// RestartLevel alone: free, decode the eight sheets, build. The textures
// are made when a sheet is first shown, in the next frame.
void BM_RestartLevel(benchmark::State& state) {
  if (!Ready(state)) return;
  Pass();
  for (auto _ : state) {
    RestartLevel();
    state.PauseTiming();
    Pass();  // uploads the new sheets, so each restart frees real textures
    state.ResumeTiming();
  }
  Describe(state);
}
// A fixed count: the untimed pass (16 ms on opengl) would otherwise run
// thousands of times to fill a minimum time of fast restarts.
BENCHMARK(BM_RestartLevel)->Unit(benchmark::kMillisecond)->Iterations(300);

// A pass with a restart in it: RestartLevel, then the frame that uploads
// the new sheets. Less BM_Frame, this is what a restart adds to its pass.
void BM_RestartPass(benchmark::State& state) {
  if (!Ready(state)) return;
  Pass();
  for (auto _ : state) {
    RestartLevel();
    Pass();
  }
  Describe(state);
}
BENCHMARK(BM_RestartPass)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The pass after a restart alone, the restart itself untimed: a fresh
// level's frame (player in the air at the start, new snow), to tell the
// restart's own cost from what its level draws.
void BM_FrameAfterRestart(benchmark::State& state) {
  if (!Ready(state)) return;
  Pass();
  for (auto _ : state) {
    state.PauseTiming();
    RestartLevel();
    state.ResumeTiming();
    Pass();
  }
  Describe(state);
}
BENCHMARK(BM_FrameAfterRestart)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (gameOpen) {
    screen_close();
    runtime_shutdown();
    ClearGameState();
  }
  return 0;
}
