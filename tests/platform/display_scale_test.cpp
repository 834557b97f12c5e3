// The scale chosen for a display and where the game's screen lands on an
// output, as tables of sizes.
#include "platform/display_scale.h"

#include <gtest/gtest.h>

namespace {

// The shipped levels and the built-in one: 25 rows (875 pixels) and the
// 40-pixel bar.
constexpr int64_t kLevelAndBar = 915;  // game pixels

struct ScaleCase {
  int32_t asked;  // 0: automatic
  int64_t displayW, displayH, fitH;
  int32_t scale;
  int64_t gameW, gameH;
};

// The default scale is a departure: the smallest scale whose game screen
// is no taller than the level and its bar, so no black band shows below.
TEST(DisplayScale, GameScreenForEachDisplay) {
  constexpr int64_t L = kLevelAndBar;
  // clang-format off
  const ScaleCase cases[] = {
      {0, 1366, 768, L, 1, 1366, 768},
      {0, 1920, 1080, L, 2, 960, 540},
      {0, 2560, 1440, L, 2, 1280, 720},
      {0, 3840, 2160, L, 3, 1280, 720},
      {0, 1280, 1024, L, 2, 640, 512},
      {0, 1024, 915, L, 1, 1024, 915},      // exactly as tall: one to one
      {0, 1024, 916, L, 2, 512, 458},       // one row more is too tall
      {0, 3660, 1831, L, 2, 1830, 915},     // the last row left over
      {0, 3840, 2160, 371, 6, 640, 360},    // an 8-row map fits its own
      {0, 7680, 4320, L, 5, 1536, 864},
      {0, 20000, 20000, L, 8, 2500, 2500},  // never beyond the largest --scale
      {0, 1920, 1080, 0, 1, 1920, 1080},    // no height to fit: one to one
      {3, 1920, 1080, L, 3, 640, 360},
      {1, 3840, 2160, L, 1, 3840, 2160},
      {8, 7680, 4320, L, 8, 960, 540},
      {8, 5, 3, L, 3, 1, 1},                // lowered until a game pixel fits
      {9, 7680, 4320, L, 8, 960, 540},
  };
  // clang-format on
  for (const ScaleCase& c : cases) {
    const GameScreen g =
        ChooseGameScreen(c.asked, c.displayW, c.displayH, c.fitH);
    const auto where = testing::Message()
                       << c.asked << " on " << c.displayW << "x" << c.displayH
                       << " fitting " << c.fitH;
    EXPECT_EQ(g.scale, c.scale) << where;
    EXPECT_EQ(g.width, c.gameW) << where;
    EXPECT_EQ(g.height, c.gameH) << where;
  }
}

struct FitCase {
  int64_t gameW, gameH, outW, outH;
  ShownRect shown;
};

TEST(DisplayScale, PlacementOnAnOutput) {
  // clang-format off
  const FitCase cases[] = {
      {1920, 1080, 1920, 1080, {0, 0, 1920, 1080}},      // one to one
      {1920, 1080, 3840, 2160, {0, 0, 3840, 2160}},      // exactly x2
      {1706, 960, 5120, 2880, {1, 0, 5118, 2880}},       // x3, centred
      {1536, 864, 7680, 4321, {0, 0, 7680, 4320}},       // x5, a row spare
      {1280, 720, 3840, 2160, {0, 0, 3840, 2160}},       // x3
      {1280, 720, 1920, 1080, {0, 0, 1920, 1080}},       // stretched by 3/2
      {960, 540, 1280, 720, {0, 0, 1280, 720}},          // stretched by 4/3
      {1024, 768, 1920, 1080, {240, 0, 1440, 1080}},     // height binds
      {1366, 768, 1920, 1080, {0, 0, 1920, 1079}},       // width binds
      {1920, 1080, 1280, 720, {0, 0, 1280, 720}},        // shrunk, same shape
      {1920, 1080, 1024, 768, {0, 96, 1024, 576}},       // width binds
      {1024, 768, 1280, 720, {160, 0, 960, 720}},        // height binds
      {1920, 1080, 0, 0, {0, 0, 0, 0}},                  // no output
  };
  // clang-format on
  for (const FitCase& c : cases) {
    const ShownRect r = FitGameScreen(c.gameW, c.gameH, c.outW, c.outH);
    EXPECT_EQ(r.x, c.shown.x)
        << c.gameW << "x" << c.gameH << " on " << c.outW << "x" << c.outH;
    EXPECT_EQ(r.y, c.shown.y) << c.outW << "x" << c.outH;
    EXPECT_EQ(r.width, c.shown.width) << c.outW << "x" << c.outH;
    EXPECT_EQ(r.height, c.shown.height) << c.outW << "x" << c.outH;
  }
}

}  // namespace
