// A thousand level restarts on the SDL backend (dummy video and audio), in a
// folder of small sheets of the real frame layouts and a looping sound, with
// a frame played now and then. Resident memory must stay flat after a
// warm-up, and LeakSanitizer (in the sanitizer build) checks the exit.
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "game/game.h"
#include "platform/png_fixture.h"
#include "platform/runtime.h"
#include "platform/vorbis_fixture.h"
#include "state/state.h"
#include "tests/support/temp_folder.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUIBBO_SOAK_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QUIBBO_SOAK_ASAN 1
#endif

#ifdef QUIBBO_SOAK_ASAN
// Freed memory waits in AddressSanitizer's quarantine before it is reused,
// and a restart that reloads unchanged sheets frees so little that even a
// small quarantine would still be filling long after the warm-up and look
// like growth. Without one, resident memory is what the game holds; the
// other test binaries keep the quarantine for use-after-free checks.
extern "C" const char* __asan_default_options() {
  return "quarantine_size_mb=0";
}

// The sanitizer runtime's count of live heap bytes (gcc ships no header).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

constexpr int kRestarts = 1000;
constexpr int kWarmUp = 50;                      // restarts before the baseline
constexpr int kFrameEvery = 10;                  // restarts between frames
constexpr int64_t kAllowedGrowth = 1024 * 1024;  // bytes after the warm-up

struct Sheet {
  const char* file;
  int width;   // pixels
  int height;  // pixels
};
// The frame layouts the game cuts the sheets by: 10 player frames of
// 13 x 23, 8 aliens 12 wide, 16 rows of 10 tiles of 32 x 32, 3 explosion
// frames 15 wide, snow frames 11 wide.
const Sheet kSheets[] = {
    {"gfx/actor.png", 130, 23},
    {"gfx/alien.png", 96, 16},
    {"gfx/bullet.png", 8, 4},
    {"gfx/plattform.png", 64, 16},
    {"gfx/tileset-platformer-ice2.png", 320, 512},
    {"gfx/explosion.png", 45, 15},
    {"gfx/background.png", 256, 200},
    {"gfx/snowsmall.png", 22, 11},
};

// Free heap pages go back to the system first, so what is left is what
// the game holds, not how the allocator happened to split its arenas.
// Under AddressSanitizer the process's resident size also counts the
// sanitizer's shadow and allocator pages, which grow by about 1 MB over
// the run on their own; there the bytes the game holds are asked of the
// sanitizer's allocator instead (the plain build checks resident memory).
int64_t ResidentBytes() {
#ifdef QUIBBO_SOAK_ASAN
  return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#endif
  malloc_trim(0);
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return -1;
  long long size = 0, resident = 0;
  const int read = std::fscanf(statm, "%lld %lld", &size, &resident);
  std::fclose(statm);
  if (read != 2) return -1;
  return resident * sysconf(_SC_PAGESIZE);
}

void PlayOneFrame() {
  int8_t quitRequested = 0;
  RunPass(quitRequested);
}

class RestartSoak : public testing::Test {
 protected:
  void SetUp() override {
    home_ = std::filesystem::current_path();
    dir_ = MakeTempFolder("quibbo_soak");
    ASSERT_FALSE(dir_.empty());
    std::filesystem::create_directories(dir_ / "gfx");
    std::filesystem::create_directories(dir_ / "snd");
    for (const Sheet& s : kSheets) {
      // Opaque-free RGBA with a pattern, so blending and clipping do work.
      const std::vector<uint8_t> png =
          EncodePng(PngSpec{}, s.width, s.height, [](int i, int k) {
            return k == 3 ? (i % 3 == 0 ? 0 : 255) : (i * 29 + k * 71) % 256;
          });
      ASSERT_FALSE(png.empty());
      ASSERT_TRUE(WriteBytes((dir_ / s.file).string(), png));
    }
    const std::vector<uint8_t> tune =
        EncodeVorbis(SineTone(22050, 1, 11025, 440.0, 0.3), 22050, 1);
    ASSERT_FALSE(tune.empty());
    ASSERT_TRUE(WriteBytes((dir_ / "snd/hsound.ogg").string(), tune));
    std::filesystem::current_path(dir_);
  }

  void TearDown() override {
    std::filesystem::current_path(home_);
    std::error_code error;
    std::filesystem::remove_all(dir_, error);
  }

  std::filesystem::path home_;
  std::filesystem::path dir_;
};

TEST_F(RestartSoak, ThousandRestartsLeaveMemoryFlat) {
  ClearGameState();
  runtime_init();
  SetStartValues();
  hudFont = font_load(-1, "Arial", 11);
  OpenGameWindow();
  ASSERT_EQ(window_is_open(0), 1) << runtime_last_error();
  ASSERT_EQ(screen_is_open(), 1) << runtime_last_error();
  levelWidthPx = 6400;
  levelHeightPx = 875;
  frame_rate_set(100000);  // pacing would only slow the soak down
  LoadSprites();
  BuildLevel();

  const int32_t* const sheets[] = {
      &spriteActor,   &spriteAlien,     &spriteBullet,     &spritePlatform,
      &spriteTileset, &spriteExplosion, &spriteBackground, &spriteSnow};
  for (size_t i = 0; i < std::size(kSheets); ++i) {
    ASSERT_NE(*sheets[i], 0) << kSheets[i].file << " did not load";
    EXPECT_EQ(sprite_width(*sheets[i]), kSheets[i].width) << kSheets[i].file;
  }
  PlayOneFrame();

  int64_t baseline = 0;
  int64_t highest = 0;
  int32_t previousActor = spriteActor;
  for (int i = 1; i <= kRestarts; ++i) {
    RestartLevel();
    if (i % kFrameEvery == 0) PlayOneFrame();
    if (i == 1) {
      // The sheets are new sprites and the old ones are gone.
      EXPECT_NE(spriteActor, previousActor);
      EXPECT_EQ(sprite_width(previousActor), 0);
      EXPECT_EQ(sprite_width(spriteActor), 130);
    }
    previousActor = spriteActor;
    if (i == kWarmUp) baseline = highest = ResidentBytes();
    if (i > kWarmUp && i % kFrameEvery == 0) {
      highest = std::max(highest, ResidentBytes());
    }
  }
  ASSERT_GT(baseline, 0);
  std::printf("memory after %d restarts: %lld KiB, highest after: %lld KiB\n",
              kWarmUp, static_cast<long long>(baseline / 1024),
              static_cast<long long>(highest / 1024));
  EXPECT_LE(highest - baseline, kAllowedGrowth)
      << "memory " << baseline / 1024 << " KiB after " << kWarmUp
      << " restarts, up to " << highest / 1024 << " KiB by " << kRestarts;
  EXPECT_EQ(levelReady, 1);
  EXPECT_EQ(player.x, 140);

  screen_close();
  runtime_shutdown();
  ClearGameState();
}

}  // namespace
