// The display's modes under the dummy video driver: a window or the full
// screen as configured, the switch between them keeping the game's
// screen, and the game's screen enlarged into the output with borders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/runtime.h"
#include "platform/sdl/sdl_internal.h"

namespace {

class Display : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime_init();
    ASSERT_NE(window_open(0, 0, 0, 800, 600, "Mein kleines Quibbo-Game",
                          WINDOW_CENTRED | WINDOW_SYSMENU | WINDOW_TITLE_BAR),
              0)
        << runtime_last_error();
  }
  void TearDown() override { runtime_shutdown(); }

  static bool FullScreen() {
    return (SDL_GetWindowFlags(sdl_window()) & SDL_WINDOW_FULLSCREEN) != 0;
  }
  static std::pair<int, int> WindowSize() {
    int w = 0, h = 0;
    SDL_GetWindowSize(sdl_window(), &w, &h);
    return {w, h};
  }
  static bool CursorShown() { return SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE; }
};

TEST_F(Display, AWindowThatSwitchesToFullScreenAndBack) {
  display_configure(0, 1, 640, 480);
  ASSERT_NE(screen_open(desktop_width(0), desktop_height(0), 32, "title"), 0)
      << runtime_last_error();
  EXPECT_FALSE(FullScreen());
  EXPECT_EQ(WindowSize(), std::make_pair(640, 480));
  EXPECT_TRUE(CursorShown());
  EXPECT_EQ(screen_width(), 640);
  EXPECT_EQ(screen_height(), 480);

  sdl_display_ask_switch();
  screen_flip();
  EXPECT_TRUE(FullScreen());
  EXPECT_FALSE(CursorShown());
  EXPECT_EQ(screen_width(), 640);  // the game's screen stays
  EXPECT_EQ(screen_height(), 480);

  sdl_display_ask_switch();
  screen_flip();
  EXPECT_FALSE(FullScreen());
  EXPECT_EQ(WindowSize(), std::make_pair(640, 480));
  EXPECT_TRUE(CursorShown());
  screen_flip();  // no request: stays as it is
  EXPECT_FALSE(FullScreen());
}

TEST_F(Display, FullScreenLeavesForADefaultWindowThatFitsTheDesktop) {
  ASSERT_NE(screen_open(desktop_width(0), desktop_height(0), 32, "title"), 0)
      << runtime_last_error();
  EXPECT_TRUE(FullScreen());
  EXPECT_FALSE(CursorShown());
  EXPECT_EQ(screen_width(), desktop_width(0));
  sdl_display_ask_switch();
  screen_flip();
  EXPECT_FALSE(FullScreen());
  const auto [w, h] = WindowSize();
  EXPECT_EQ(w, std::min<int64_t>(1280, desktop_width(0)));
  EXPECT_EQ(h, std::min<int64_t>(720, desktop_height(0)));
  EXPECT_EQ(screen_width(), desktop_width(0));
}

// With the software renderer the presented frame is the window's surface.
TEST_F(Display, TheGameScreenIsEnlargedWholeAndCentred) {
  display_configure(3, 0, 0, 0);
  ASSERT_NE(screen_open(desktop_width(0), desktop_height(0), 32, "title"), 0)
      << runtime_last_error();
  const int64_t dw = desktop_width(0), dh = desktop_height(0);
  ASSERT_EQ(screen_width(), dw / 3);
  ASSERT_EQ(screen_height(), dh / 3);
  screen_clear(rgb(255, 0, 0));
  // screen_flip presents only with the focus, which the dummy driver never
  // gives: the present itself.
  sdl_display_present(sdl_renderer());
  SDL_Surface* shown = SDL_GetWindowSurface(sdl_window());
  ASSERT_NE(shown, nullptr) << SDL_GetError();
  ASSERT_EQ(shown->w, dw);
  SDL_LockSurface(shown);
  auto red = [shown](int x, int y) {
    Uint8 r = 0, g = 0, b = 0;
    const auto* row = static_cast<const Uint8*>(shown->pixels) +
                      static_cast<ptrdiff_t>(y) * shown->pitch;
    Uint32 pixel = 0;
    std::memcpy(&pixel, row + x * shown->format->BytesPerPixel,
                shown->format->BytesPerPixel);
    SDL_GetRGB(pixel, shown->format, &r, &g, &b);
    return r == 255 && g == 0 && b == 0;
  };
  const int64_t w = dw / 3 * 3, h = dh / 3 * 3;
  const int left = static_cast<int>((dw - w) / 2);
  const int top = static_cast<int>((dh - h) / 2);
  EXPECT_TRUE(red(left, top));
  EXPECT_TRUE(
      red(static_cast<int>(left + w - 1), static_cast<int>(top + h - 1)));
  // 1024 x 768 at 3 leaves one black column; at least one border shows.
  ASSERT_TRUE(left > 0 || left + w < dw || top > 0 || top + h < dh);
  if (left > 0) {
    EXPECT_FALSE(red(left - 1, top));
  }
  if (left + w < dw) {
    EXPECT_FALSE(red(static_cast<int>(left + w), top));
  }
  if (top + h < dh) {
    EXPECT_FALSE(red(left, static_cast<int>(top + h)));
  }
  SDL_UnlockSurface(shown);
}

}  // namespace
