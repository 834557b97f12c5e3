// The display's modes under the dummy video driver: a window or the full
// screen as configured, the switch between them keeping the game's
// screen, and the game's screen enlarged into the output with borders:
// every shown pixel against the game's own picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/display_scale.h"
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
  // The present of screen_flip without its wait and its rule of when.
  static void Present() {
    SDL_Renderer* renderer = sdl_window_renderer();
    sdl_display_present(renderer, sdl_display_finish(renderer));
  }
  static bool CursorShown() { return SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE; }
  // A key going down as SDL reports it, through the event watches.
  static void PushKey(SDL_Scancode key, Uint16 mod) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = key;
    e.key.keysym.mod = mod;
    e.key.windowID = SDL_GetWindowID(sdl_window());
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }
};

TEST_F(Display, AWindowThatSwitchesToFullScreenAndBack) {
  display_configure(0, 1, 640, 480, 0);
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

// Presses of F11 faster than the frames: each one switches, so an even
// number of them ends where it began.
TEST_F(Display, EveryPressOfTheSwitchKeysSwitchesOnce) {
  display_configure(0, 1, 640, 480, 0);
  ASSERT_NE(screen_open(desktop_width(0), desktop_height(0), 32, "title"), 0)
      << runtime_last_error();
  for (int presses = 1; presses <= 4; ++presses) {
    SCOPED_TRACE(presses);
    const bool before = FullScreen();
    for (int i = 0; i < presses; ++i) {
      PushKey(SDL_SCANCODE_F11, KMOD_NONE);
      PushKey(SDL_SCANCODE_RETURN, KMOD_LALT);
    }
    screen_flip();
    EXPECT_EQ(FullScreen(), before);  // two per round: always even
    PushKey(SDL_SCANCODE_F11, KMOD_NONE);
    for (int i = 1; i < presses; ++i) {
      PushKey(SDL_SCANCODE_F11, KMOD_NONE);
      PushKey(SDL_SCANCODE_KP_ENTER, KMOD_RALT);
    }
    screen_flip();
    EXPECT_NE(FullScreen(), before);  // one more: odd
  }
  screen_close();
}

// SDL's own allocator, refusing blocks over a gigabyte: a game screen too
// large for memory fails after the window has been made full screen.
SDL_malloc_func realMalloc = nullptr;
SDL_calloc_func realCalloc = nullptr;
SDL_realloc_func realRealloc = nullptr;
SDL_free_func realFree = nullptr;
constexpr size_t kRefusedAbove = size_t{1} << 30;
void* SmallMalloc(size_t n) {
  return n > kRefusedAbove ? nullptr : realMalloc(n);
}
void* SmallCalloc(size_t n, size_t size) {
  return n * size > kRefusedAbove ? nullptr : realCalloc(n, size);
}
void* SmallRealloc(void* p, size_t n) {
  return n > kRefusedAbove ? nullptr : realRealloc(p, n);
}

TEST_F(Display, AFailedOpenGivesBackTheWindowAndTheSwitchKeys) {
  SDL_GetMemoryFunctions(&realMalloc, &realCalloc, &realRealloc, &realFree);
  // The same free: blocks from before and after stay interchangeable.
  ASSERT_EQ(
      SDL_SetMemoryFunctions(SmallMalloc, SmallCalloc, SmallRealloc, realFree),
      0);
  display_configure(1, 0, 0, 0, 0);
  const int32_t opened = screen_open(1 << 16, 1 << 16, 32, "title");
  SDL_SetMemoryFunctions(realMalloc, realCalloc, realRealloc, realFree);
  ASSERT_EQ(opened, 0);
  EXPECT_FALSE(FullScreen());
  EXPECT_EQ(WindowSize(), std::make_pair(800, 600));
  EXPECT_EQ(sdl_display_game_width(), 0);
  // F11 with no display open switches nothing.
  PushKey(SDL_SCANCODE_F11, KMOD_NONE);
  EXPECT_FALSE(sdl_display_switch_if_asked(sdl_window_renderer()));
  EXPECT_FALSE(FullScreen());
  // And the next open starts afresh.
  ASSERT_NE(screen_open(desktop_width(0), desktop_height(0), 32, "title"), 0)
      << runtime_last_error();
  EXPECT_TRUE(FullScreen());
  screen_flip();
  EXPECT_TRUE(FullScreen());
  screen_close();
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
  display_configure(3, 0, 0, 0, 0);
  ASSERT_NE(screen_open(desktop_width(0), desktop_height(0), 32, "title"), 0)
      << runtime_last_error();
  const int64_t dw = desktop_width(0), dh = desktop_height(0);
  ASSERT_EQ(screen_width(), dw / 3);
  ASSERT_EQ(screen_height(), dh / 3);
  screen_clear(rgb(255, 0, 0));
  Present();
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

// A noisy picture drawn with the game's renderer, and the game's screen
// read back from it: what every shown pixel must come from.
std::vector<Uint32> DrawNoise() {
  const int w = static_cast<int>(screen_width());
  const int h = static_cast<int>(screen_height());
  SDL_Texture* noise = SDL_CreateTexture(
      sdl_renderer(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
  if (noise == nullptr) return {};
  std::vector<Uint32> pixels(static_cast<size_t>(w) * h);
  Uint32 seed = 99;
  for (auto& p : pixels) p = (seed = seed * 1103515245u + 12345u) | 0xFF000000;
  SDL_UpdateTexture(noise, nullptr, pixels.data(), w * 4);
  SDL_RenderCopy(sdl_renderer(), noise, nullptr, nullptr);
  SDL_DestroyTexture(noise);
  std::vector<Uint32> game(pixels.size());
  if (SDL_RenderReadPixels(sdl_renderer(), nullptr, SDL_PIXELFORMAT_ARGB8888,
                           game.data(), w * 4) != 0) {
    return {};
  }
  return game;
}

// The window surface as packed 0xRRGGBB.
std::vector<Uint32> ShownPixels(int* w, int* h) {
  SDL_Surface* shown = SDL_GetWindowSurface(sdl_window());
  if (shown == nullptr) return {};
  *w = shown->w;
  *h = shown->h;
  std::vector<Uint32> out(static_cast<size_t>(shown->w) * shown->h);
  SDL_ConvertPixels(shown->w, shown->h, shown->format->format, shown->pixels,
                    shown->pitch, SDL_PIXELFORMAT_ARGB8888, out.data(),
                    shown->w * 4);
  for (auto& p : out) p &= 0xFFFFFF;
  return out;
}

// Full screen on the dummy driver's 1024 x 768 and windows of odd sizes:
// the game's picture in N x N squares, centred, black everywhere else even
// where the surface held something before.
TEST_F(Display, EveryShownPixelIsItsGamePixelOrBlack) {
  struct Case {
    int32_t scale, windowed;
    int64_t w, h;  // the window's size when windowed
  };
  const Case cases[] = {{2, 0, 0, 0},    {3, 0, 0, 0},     {4, 0, 0, 0},
                        {5, 0, 0, 0},    {2, 1, 777, 555}, {3, 1, 641, 481},
                        {1, 1, 500, 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << " window "
                                    << c.windowed << " " << c.w << "x" << c.h);
    display_configure(c.scale, c.windowed, c.w, c.h, 0);
    ASSERT_NE(screen_open(desktop_width(0), desktop_height(0), 32, "title"), 0)
        << runtime_last_error();
    SDL_Surface* before = SDL_GetWindowSurface(sdl_window());
    ASSERT_NE(before, nullptr) << SDL_GetError();
    SDL_FillRect(before, nullptr, SDL_MapRGB(before->format, 255, 255, 255));
    const std::vector<Uint32> game = DrawNoise();
    ASSERT_FALSE(game.empty()) << SDL_GetError();

    Present();

    int ow = 0, oh = 0;
    const std::vector<Uint32> shown = ShownPixels(&ow, &oh);
    ASSERT_FALSE(shown.empty()) << SDL_GetError();
    const int64_t gw = screen_width(), gh = screen_height();
    const int64_t n = std::min(ow / gw, oh / gh);
    ASSERT_GE(n, 1);
    EXPECT_EQ(n, c.scale);
    const int64_t left = (ow - gw * n) / 2, top = (oh - gh * n) / 2;
    int64_t wrong = 0;
    for (int64_t y = 0; y < oh; ++y) {
      for (int64_t x = 0; x < ow; ++x) {
        const int64_t gx = (x - left) / n, gy = (y - top) / n;
        const bool inside = x >= left && y >= top && gx < gw && gy < gh;
        const Uint32 want =
            inside ? game[static_cast<size_t>(gy * gw + gx)] & 0xFFFFFF : 0;
        if (shown[static_cast<size_t>(y * ow + x)] != want && wrong++ < 3) {
          ADD_FAILURE() << "pixel " << x << "," << y;
        }
      }
    }
    EXPECT_EQ(wrong, 0);
    screen_close();
  }
}

// After a switch the game's screen fills its new output, keeping its
// shape: shrunk into a smaller window, stretched over a larger full screen
// (a window start), whole where a whole multiple fills it; every pixel
// inside is the game's colour and every one outside black.
TEST_F(Display, AfterASwitchTheGameScreenFillsItsOutput) {
  struct Case {
    int32_t scale, windowed;
    int64_t w, h;  // the window's size
    int64_t gameW, gameH;
    ShownRect shown;  // on the output after the switch
  };
  // The dummy driver's desktop is 1024 x 768.
  const Case cases[] = {
      {2, 0, 300, 200, 512, 384, {17, 0, 266, 200}},   // shrunk
      {0, 1, 640, 360, 640, 360, {0, 96, 1024, 576}},  // stretched by 1.6
      {0, 1, 400, 300, 400, 300, {0, 0, 1024, 768}},   // by 2.56, not 2
      {0, 1, 512, 384, 512, 384, {0, 0, 1024, 768}},   // exactly twice
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << " window "
                                    << c.windowed << " " << c.w << "x" << c.h);
    display_configure(c.scale, c.windowed, c.w, c.h, 0);
    ASSERT_NE(screen_open(desktop_width(0), desktop_height(0), 32, "title"), 0)
        << runtime_last_error();
    ASSERT_EQ(screen_width(), c.gameW);
    ASSERT_EQ(screen_height(), c.gameH);
    sdl_display_ask_switch();
    screen_flip();
    ASSERT_EQ(FullScreen(), c.windowed != 0);
    screen_clear(rgb(255, 0, 0));
    Present();
    int ow = 0, oh = 0;
    const std::vector<Uint32> shown = ShownPixels(&ow, &oh);
    ASSERT_FALSE(shown.empty()) << SDL_GetError();
    const ShownRect r = c.shown;
    int64_t wrong = 0;
    for (int64_t y = 0; y < oh; ++y) {
      for (int64_t x = 0; x < ow; ++x) {
        const bool inside =
            x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
        const Uint32 want = inside ? 0xFF0000u : 0u;
        if (shown[static_cast<size_t>(y * ow + x)] != want && wrong++ < 3) {
          ADD_FAILURE() << "pixel " << x << "," << y << " on " << ow << "x"
                        << oh;
        }
      }
    }
    EXPECT_EQ(wrong, 0);
    screen_close();
  }
}

// Whether screen_flip shows the frame: a window while it can be seen,
// focused or not (the departure "a window presents while visible"), full
// screen only with the focus, which the dummy driver never gives.
TEST_F(Display, AWindowPresentsWhileVisibleAndFullScreenOnlyWithTheFocus) {
  struct Case {
    int32_t windowed;
    bool hidden;
    bool presents;
  };
  const Case cases[] = {{1, false, true}, {1, true, false}, {0, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "windowed " << c.windowed << " hidden " << c.hidden);
    // At scale 2 the frame reaches the window surface only when presented.
    display_configure(2, c.windowed, 640, 480, 0);
    ASSERT_NE(screen_open(desktop_width(0), desktop_height(0), 32, "title"), 0)
        << runtime_last_error();
    ASSERT_EQ(SDL_GetWindowFlags(sdl_window()) & SDL_WINDOW_INPUT_FOCUS, 0u);
    if (c.hidden) SDL_HideWindow(sdl_window());
    SDL_Surface* before = SDL_GetWindowSurface(sdl_window());
    ASSERT_NE(before, nullptr) << SDL_GetError();
    SDL_FillRect(before, nullptr, SDL_MapRGB(before->format, 255, 255, 255));
    screen_clear(rgb(255, 0, 0));
    screen_flip();
    int ow = 0, oh = 0;
    const std::vector<Uint32> shown = ShownPixels(&ow, &oh);
    ASSERT_FALSE(shown.empty()) << SDL_GetError();
    const Uint32 middle = shown[static_cast<size_t>(oh / 2 * ow + ow / 2)];
    EXPECT_EQ(middle, c.presents ? 0xFF0000u : 0xFFFFFFu);
    if (c.hidden) SDL_ShowWindow(sdl_window());
    screen_close();
  }
}

}  // namespace
