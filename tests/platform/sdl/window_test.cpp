// Events, timers, pacing and the keyboard of the SDL backend under the
// dummy video driver. Keys are fed to the snapshot as SDL scancode arrays:
// SDL's keyboard state does not follow events pushed from outside.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "platform/runtime.h"
#include "platform/sdl/sdl_internal.h"

namespace {

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime_init();
    ASSERT_NE(window_open(0, 0, 0, 800, 600, "Mein kleines Quibbo-Game",
                          WINDOW_CENTRED | WINDOW_SYSMENU | WINDOW_TITLE_BAR),
              0)
        << runtime_last_error();
    while (window_poll_event() != EVENT_NONE) {
    }
  }
  void TearDown() override { runtime_shutdown(); }

  // Timer ids delivered while polling for about ms milliseconds.
  static std::vector<int32_t> TimerIdsFor(Uint32 ms) {
    std::vector<int32_t> ids;
    const Uint32 end = SDL_GetTicks() + ms;
    while (SDL_GetTicks() < end) {
      for (int32_t e; (e = window_poll_event()) != EVENT_NONE;) {
        if (e == EVENT_TIMER) ids.push_back(event_timer_id());
      }
      SDL_Delay(2);
    }
    return ids;
  }
  static int Count(const std::vector<int32_t>& ids, int32_t id) {
    return static_cast<int>(std::count(ids.begin(), ids.end(), id));
  }
};

TEST_F(WindowTest, OneWindowWithItsTitleAndClientSize) {
  SDL_Window* w = sdl_window();
  ASSERT_NE(w, nullptr);
  EXPECT_STREQ(SDL_GetWindowTitle(w), "Mein kleines Quibbo-Game");
  int width = 0, height = 0;
  SDL_GetWindowSize(w, &width, &height);
  EXPECT_EQ(width, 800);
  EXPECT_EQ(height, 600);
  EXPECT_EQ(SDL_GetWindowFlags(w) & SDL_WINDOW_RESIZABLE, 0u);
  EXPECT_EQ(window_is_open(0), 1);
  EXPECT_EQ(window_is_open(1), 0);
  EXPECT_EQ(window_open(0, 0, 0, 800, 600, "again", 0), 0);

  ASSERT_NE(screen_open(desktop_width(0), desktop_height(0), 32, "screen"), 0);
  EXPECT_EQ(sdl_window(), w);  // the same window turned full screen
  SDL_GetWindowSize(w, &width, &height);
  EXPECT_EQ(width, desktop_width(0));
  EXPECT_EQ(height, desktop_height(0));
  EXPECT_NE(SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
  EXPECT_EQ(screen_width(), desktop_width(0));
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  screen_close();
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
  EXPECT_EQ(sdl_renderer(), nullptr);
}

TEST_F(WindowTest, EventCodes) {
  EXPECT_EQ(window_poll_event(), EVENT_NONE);
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  e.window.windowID = SDL_GetWindowID(sdl_window());
  SDL_PushEvent(&e);
  SDL_zero(e);
  e.type = SDL_KEYDOWN;
  SDL_PushEvent(&e);
  SDL_zero(e);
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
  EXPECT_EQ(window_poll_event(), EVENT_CLOSE);
  EXPECT_EQ(window_poll_event(), EVENT_OTHER);
  EXPECT_EQ(window_poll_event(), EVENT_CLOSE);
  EXPECT_EQ(window_poll_event(), EVENT_NONE);
}

TEST_F(WindowTest, TimersDeliverTheirIds) {
  timer_add(0, 456, 20);
  timer_add(0, 789, 30);
  const auto ids = TimerIdsFor(200);
  EXPECT_GE(Count(ids, 456), 3);
  EXPECT_GE(Count(ids, 789), 2);
  EXPECT_EQ(Count(ids, 456) + Count(ids, 789), static_cast<int>(ids.size()));
}

TEST_F(WindowTest, RemovedOrReplacedTimersLeaveNoEventsBehind) {
  timer_add(0, 789, 5);
  timer_add(0, 456, 5);
  SDL_Delay(60);  // both have queued several events by now
  timer_remove(0, 789);
  timer_add(0, 456, 100000);  // replaced: its period starts anew
  EXPECT_TRUE(TimerIdsFor(60).empty());
  timer_remove(0, 12345);  // not running: ignored
}

TEST_F(WindowTest, FlipsAreMoreThanAFrameApart) {
  ASSERT_NE(screen_open(desktop_width(0), desktop_height(0), 32, "pace"), 0);
  frame_rate_set(40);
  // The first flip returns at once; each later one more than 1/41 s after
  // the one before.
  const Uint64 start = SDL_GetPerformanceCounter();
  for (int i = 0; i < 5; ++i) screen_flip();
  const double seconds =
      static_cast<double>(SDL_GetPerformanceCounter() - start) /
      static_cast<double>(SDL_GetPerformanceFrequency());
  EXPECT_GT(seconds, 4.0 / 41.0);
}

// ---- keyboard ---------------------------------------------------------

struct Keys {
  std::array<uint8_t, SDL_NUM_SCANCODES> state{};
  void Snapshot(bool focused = true) {
    sdl_keyboard_snapshot(state.data(), focused);
  }
};

TEST(Keyboard, ScancodesMapToPcCodes) {
  const std::pair<SDL_Scancode, int32_t> rows[] = {
      {SDL_SCANCODE_UP, KEY_UP},
      {SDL_SCANCODE_DOWN, KEY_DOWN},
      {SDL_SCANCODE_LEFT, KEY_LEFT},
      {SDL_SCANCODE_RIGHT, KEY_RIGHT},
      {SDL_SCANCODE_SPACE, KEY_SPACE},
      {SDL_SCANCODE_R, KEY_R},
      {SDL_SCANCODE_ESCAPE, KEY_ESCAPE},
      {SDL_SCANCODE_A, 30},
      {SDL_SCANCODE_0, 11},
      {SDL_SCANCODE_F12, 88},
      {SDL_SCANCODE_KP_5, 76},
      {SDL_SCANCODE_KP_ENTER, 156},
      {SDL_SCANCODE_RCTRL, 157},
      {SDL_SCANCODE_DELETE, 211},
  };
  for (const auto& [sdl, pc] : rows) {
    Keys keys;
    keys.state[sdl] = 1;
    keys.Snapshot();
    for (int32_t code = 0; code < 256; ++code) {
      ASSERT_EQ(key_down(code), code == pc ? 1 : 0)
          << SDL_GetScancodeName(sdl) << " read as " << code;
    }
  }
  EXPECT_EQ(key_down(-1), 0);
  EXPECT_EQ(key_down(256), 0);
}

TEST(Keyboard, ReleaseIsReportedOnceAfterAReleasedCallSawItHeld) {
  Keys keys;
  keys.Snapshot();
  EXPECT_EQ(key_released(KEY_R), 0);  // never held

  keys.state[SDL_SCANCODE_R] = 1;
  keys.Snapshot();
  EXPECT_EQ(key_released(KEY_R), 0);  // held now
  keys.Snapshot();
  EXPECT_EQ(key_released(KEY_R), 0);  // still held
  keys.state[SDL_SCANCODE_R] = 0;
  keys.Snapshot();
  EXPECT_EQ(key_released(KEY_R), 1);
  EXPECT_EQ(key_released(KEY_R), 0);  // reported once
  keys.Snapshot();
  EXPECT_EQ(key_released(KEY_R), 0);

  // Held only while nobody asked key_released: no release to report.
  keys.state[SDL_SCANCODE_SPACE] = 1;
  keys.Snapshot();
  EXPECT_EQ(key_down(KEY_SPACE), 1);
  keys.state[SDL_SCANCODE_SPACE] = 0;
  keys.Snapshot();
  EXPECT_EQ(key_released(KEY_SPACE), 0);
}

TEST(Keyboard, LosingTheFocusReleasesEveryHeldKeyOnce) {
  Keys keys;
  keys.state[SDL_SCANCODE_LEFT] = 1;
  keys.state[SDL_SCANCODE_SPACE] = 1;
  keys.Snapshot();
  EXPECT_EQ(key_released(KEY_LEFT), 0);
  EXPECT_EQ(key_released(KEY_SPACE), 0);
  keys.Snapshot(false);  // still physically held, but not ours
  EXPECT_EQ(key_down(KEY_LEFT), 0);
  EXPECT_EQ(key_released(KEY_LEFT), 1);  // the game lets go of it now
  EXPECT_EQ(key_released(KEY_SPACE), 1);
  keys.Snapshot(false);
  EXPECT_EQ(key_released(KEY_LEFT), 0);  // once
  keys.state[SDL_SCANCODE_LEFT] = 0;
  keys.Snapshot(true);  // focus back, key up: nothing more to report
  EXPECT_EQ(key_released(KEY_LEFT), 0);
  EXPECT_EQ(key_down(KEY_LEFT), 0);
  keys.state[SDL_SCANCODE_LEFT] = 1;  // pressed again after the focus came
  keys.Snapshot(true);
  EXPECT_EQ(key_down(KEY_LEFT), 1);
}

}  // namespace
