// The game's screen under each display and scale on the headless backend:
// the game still opens the display at the desktop's size, and the HUD, the
// view and the snow all see the game's screen that the scale leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/game_fixture.h"

namespace {

struct DisplayCase {
  int64_t desktopW, desktopH;
  int32_t scale, windowed, windowW, windowH;  // as display_configure takes
  int64_t fitH;                               // game pixels
  int64_t gameW, gameH;
};

class GameScreenTest : public GameTest {};

// The automatic scale fits the level and its bar (915 game pixels for the
// built-in level), the default-scale departure.
TEST_F(GameScreenTest, HudViewAndSnowSeeTheGameScreen) {
  // clang-format off
  const DisplayCase cases[] = {
      {1920, 1080, 0, 0, 0, 0, 915, 960, 540},
      {1024, 768, 0, 0, 0, 0, 915, 1024, 768},
      {3840, 2160, 0, 0, 0, 0, 915, 1280, 720},
      {7680, 4320, 0, 0, 0, 0, 915, 1536, 864},
      {1920, 1080, 0, 0, 0, 0, 0, 1920, 1080},    // nothing to fit
      {1920, 1080, 1, 0, 0, 0, 915, 1920, 1080},
      {1920, 1080, 2, 0, 0, 0, 915, 960, 540},
      {3840, 2160, 0, 1, 1280, 720, 915, 1280, 720},  // the window is the display
      {3840, 2160, 0, 1, 0, 0, 915, 1280, 720},       // --window alone
      {3840, 2160, 0, 1, 1920, 1080, 915, 960, 540},
      {3840, 2160, 2, 1, 2560, 1600, 915, 1280, 800},
  };
  // clang-format on
  for (const DisplayCase& c : cases) {
    ResetGame();
    headless_use_default_sheets();
    headless_set_desktop(c.desktopW, c.desktopH);
    runtime_init();
    display_configure(c.scale, c.windowed, c.windowW, c.windowH, c.fitH);
    OpenGameWindow();
    LoadSprites();
    BuildLevel();
    const auto where = testing::Message()
                       << c.desktopW << "x" << c.desktopH << " scale "
                       << c.scale << " windowed " << c.windowed;
    ASSERT_EQ(headless_calls_named("screen_open").size(), 1u) << where;
    EXPECT_EQ(headless_calls_named("screen_open")[0].args,
              (std::vector<int64_t>{c.desktopW, c.desktopH, 32}))
        << where;
    EXPECT_EQ(screen_width(), c.gameW) << where;
    EXPECT_EQ(screen_height(), c.gameH) << where;
    EXPECT_EQ(headless_calls_named("sprite_create")[0].args[1], c.gameW)
        << where;
    EXPECT_EQ(viewport.viewWidth, c.gameW) << where;
    EXPECT_EQ(viewport.viewHeight, c.gameH - 52) << where;
    // Flakes start all over the game's screen and nowhere beyond it (the
    // headless generator is seeded, so the spread is the same every run).
    const int64_t maxX = *std::max_element(snowX.begin(), snowX.end());
    const int64_t maxY = *std::max_element(snowY.begin(), snowY.end());
    EXPECT_LE(maxX, c.gameW) << where;
    EXPECT_LE(maxY, c.gameH) << where;
    EXPECT_GT(maxX, c.gameW * 3 / 4) << where;
    EXPECT_GT(maxY, c.gameH * 3 / 4) << where;
    screen_close();
  }
}

TEST_F(GameScreenTest, MainRefusesAWindowLargerThanTheDesktop) {
  struct Case {
    const char* arg;
    int result;
  };
  const Case cases[] = {
      {"--window=1921x1080", 2},
      {"--window=1920x1081", 2},
      {"--window=1920x1080", 0},  // the whole desktop is allowed
  };
  for (const Case& c : cases) {
    ResetGame();
    headless_use_default_sheets();
    headless_script_keys({{KEY_ESCAPE}});
    const char* argv[] = {"quibbo", c.arg};
    EXPECT_EQ(Main(2, argv), c.result) << c.arg;
    EXPECT_EQ(headless_calls_named("window_open").size(),
              c.result == 0 ? 1u : 0u)
        << c.arg;
  }
}

}  // namespace
