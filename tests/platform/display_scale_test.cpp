// The scale chosen for a display and where the game's screen lands on an
// output, as tables of sizes.
#include "platform/display_scale.h"

#include <gtest/gtest.h>

namespace {

struct ScaleCase {
  int32_t asked;  // 0: automatic
  int64_t displayW, displayH;
  int32_t scale;
  int64_t gameW, gameH;
};

TEST(DisplayScale, GameScreenForEachDisplay) {
  // clang-format off
  const ScaleCase cases[] = {
      {0, 1024, 768, 1, 1024, 768},
      {0, 1920, 1080, 1, 1920, 1080},
      {0, 2560, 1440, 1, 2560, 1440},   // 1440 / 2 = 720 < 768
      {0, 2047, 1536, 1, 2047, 1536},   // one column short of N = 2
      {0, 2048, 1535, 1, 2048, 1535},   // one row short of N = 2
      {0, 2048, 1536, 2, 1024, 768},
      {0, 3840, 2160, 2, 1920, 1080},
      {0, 5120, 2880, 3, 1706, 960},    // the remainder becomes a border
      {0, 7680, 4320, 5, 1536, 864},
      {0, 20000, 20000, 8, 2500, 2500}, // never beyond the largest --scale
      {0, 800, 600, 1, 800, 600},       // smaller than the minimum: as it is
      {0, 1280, 720, 1, 1280, 720},
      {3, 1920, 1080, 3, 640, 360},
      {1, 3840, 2160, 1, 3840, 2160},
      {8, 7680, 4320, 8, 960, 540},
      {8, 5, 3, 3, 1, 1},               // lowered until a game pixel fits
      {9, 7680, 4320, 8, 960, 540},
  };
  // clang-format on
  for (const ScaleCase& c : cases) {
    const GameScreen g = ChooseGameScreen(c.asked, c.displayW, c.displayH);
    EXPECT_EQ(g.scale, c.scale)
        << c.asked << " on " << c.displayW << "x" << c.displayH;
    EXPECT_EQ(g.width, c.gameW) << c.displayW << "x" << c.displayH;
    EXPECT_EQ(g.height, c.gameH) << c.displayW << "x" << c.displayH;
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
      {1024, 768, 1920, 1080, {448, 156, 1024, 768}},    // x1 with borders
      {1280, 720, 3840, 2160, {0, 0, 3840, 2160}},       // x3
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
