// Presses that come and go between two snapshots, fed as SDL key events
// through SDL_PushEvent under the dummy video driver; the scancode state
// each snapshot reads is given alongside, as SDL's own state would be.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/runtime.h"
#include "platform/sdl/sdl_internal.h"

namespace {

class KeyEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime_init();
    ASSERT_NE(window_open(0, 0, 0, 800, 600, "keys", 0), 0)
        << runtime_last_error();
  }
  void TearDown() override { runtime_shutdown(); }

  static void Push(Uint32 type, SDL_Scancode key, bool repeat = false) {
    SDL_Event e;
    SDL_zero(e);
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = key;
    e.key.windowID = SDL_GetWindowID(sdl_window());
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }
  static void Tap(SDL_Scancode key) {
    Push(SDL_KEYDOWN, key);
    Push(SDL_KEYUP, key);
  }

  // One snapshot of Space as the game's pass reads it: "D" held, "R" the
  // release reported, "-" neither.
  std::string Pass() {
    sdl_keyboard_snapshot(state.data(), true);
    const bool down = key_down(KEY_SPACE) != 0;
    const bool released = key_released(KEY_SPACE) != 0;
    return down ? "D" : released ? "R" : "-";
  }

  std::array<uint8_t, SDL_NUM_SCANCODES> state{};
};

// Departure: sub-frame taps latched (a press between two snapshots shows in
// the next one).
TEST_F(KeyEvents, EveryPressShowsHeldOnceThenReleased) {
  struct Case {
    const char* name;
    void (*between)(std::array<uint8_t, SDL_NUM_SCANCODES>&);
    const char* passes;  // what the passes after the events read
  };
  const Case cases[] = {
      {"one tap", [](auto&) { Tap(SDL_SCANCODE_SPACE); }, "DR--"},
      {"two taps",
       [](auto&) {
         Tap(SDL_SCANCODE_SPACE);
         Tap(SDL_SCANCODE_SPACE);
       },
       "DRDR-"},
      {"pressed and held",
       [](auto& s) {
         Push(SDL_KEYDOWN, SDL_SCANCODE_SPACE);
         s[SDL_SCANCODE_SPACE] = 1;
       },
       "DDD"},
      {"a tap of another key", [](auto&) { Tap(SDL_SCANCODE_R); }, "---"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state.fill(0);
    Pass();
    Pass();
    c.between(state);
    std::string seen;
    for (size_t i = 0; c.passes[i] != '\0'; ++i) seen += Pass();
    EXPECT_EQ(seen, c.passes);
  }
}

// Departure: sub-frame taps latched.
TEST_F(KeyEvents, EachTapOfTheGameKeysShowsInItsOwnPass) {
  for (SDL_Scancode sc : {SDL_SCANCODE_R, SDL_SCANCODE_ESCAPE,
                          SDL_SCANCODE_LEFT, SDL_SCANCODE_KP_ENTER}) {
    Tap(sc);
    sdl_keyboard_snapshot(state.data(), true);
  }
  // Taken one per snapshot above, none is left for this one.
  sdl_keyboard_snapshot(state.data(), true);
  for (int32_t code = 0; code < 256; ++code) EXPECT_EQ(key_down(code), 0);
  Tap(SDL_SCANCODE_R);
  Tap(SDL_SCANCODE_ESCAPE);
  sdl_keyboard_snapshot(state.data(), true);
  EXPECT_EQ(key_down(KEY_R), 1);
  EXPECT_EQ(key_down(KEY_ESCAPE), 1);
  EXPECT_EQ(key_released(KEY_R), 0);
  sdl_keyboard_snapshot(state.data(), true);
  EXPECT_EQ(key_released(KEY_R), 1);  // a tap of R restarts one pass later
}

TEST_F(KeyEvents, AHeldKeyLetGoAndPressedAgainShowsItsRelease) {
  Push(SDL_KEYDOWN, SDL_SCANCODE_SPACE);
  state[SDL_SCANCODE_SPACE] = 1;
  EXPECT_EQ(Pass(), "D");
  // Auto-repeat while held is not a new press.
  Push(SDL_KEYDOWN, SDL_SCANCODE_SPACE, true);
  Push(SDL_KEYDOWN, SDL_SCANCODE_SPACE, true);
  EXPECT_EQ(Pass(), "D");
  Push(SDL_KEYUP, SDL_SCANCODE_SPACE);
  Push(SDL_KEYDOWN, SDL_SCANCODE_SPACE);  // still held at the snapshot
  EXPECT_EQ(Pass(), "R");
  EXPECT_EQ(Pass(), "D");
  state[SDL_SCANCODE_SPACE] = 0;
  Push(SDL_KEYUP, SDL_SCANCODE_SPACE);
  EXPECT_EQ(Pass(), "R");
  EXPECT_EQ(Pass(), "-");
}

// A key held while the focus went to another window and came back: the
// X server's repeat of it arrives as a new press, which the keyboard
// itself (the keys it reports held) shows is the same press still held.
// Departure: a key held across a focus return reads as up until released.
TEST_F(KeyEvents, AKeyHeldAcrossAFocusRoundTripActsOnce) {
  const auto passHolding = [&](bool onKeyboard, bool focused = true) {
    std::array<uint8_t, 256> keyboard{};
    keyboard[KEY_SPACE] = onKeyboard ? 1 : 0;
    sdl_keyboard_snapshot(state.data(), focused, keyboard.data());
    const bool down = key_down(KEY_SPACE) != 0;
    const bool released = key_released(KEY_SPACE) != 0;
    return std::string(down ? "D" : released ? "R" : "-");
  };
  const auto focusLost = [] {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    e.window.windowID = SDL_GetWindowID(sdl_window());
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  };
  for (const bool seenAway : {true, false}) {
    SCOPED_TRACE(seenAway ? "a pass ran while away" : "away between passes");
    state.fill(0);
    std::string seen = passHolding(false);
    Push(SDL_KEYDOWN, SDL_SCANCODE_SPACE);
    state[SDL_SCANCODE_SPACE] = 1;
    seen += passHolding(true);
    // SDL lets go of every key when the focus leaves.
    focusLost();
    Push(SDL_KEYUP, SDL_SCANCODE_SPACE);
    state[SDL_SCANCODE_SPACE] = 0;
    if (seenAway) seen += passHolding(true, false);
    // Back, still held: the repeat reads as a fresh press to SDL.
    Push(SDL_KEYDOWN, SDL_SCANCODE_SPACE);
    state[SDL_SCANCODE_SPACE] = 1;
    seen += passHolding(true);
    Push(SDL_KEYDOWN, SDL_SCANCODE_SPACE, true);
    seen += passHolding(true);
    Push(SDL_KEYUP, SDL_SCANCODE_SPACE);
    state[SDL_SCANCODE_SPACE] = 0;
    seen += passHolding(false);
    // A new press after it was let go acts again.
    Push(SDL_KEYDOWN, SDL_SCANCODE_SPACE);
    state[SDL_SCANCODE_SPACE] = 1;
    seen += passHolding(true);
    Push(SDL_KEYUP, SDL_SCANCODE_SPACE);
    state[SDL_SCANCODE_SPACE] = 0;
    seen += passHolding(false);
    EXPECT_EQ(seen, seenAway ? "-DR---DR" : "-DR--DR");
  }
  // Let go and pressed again between two passes, the keyboard showing it
  // held again: the release seen in between makes it a new press.
  state.fill(0);
  passHolding(false);
  focusLost();
  Push(SDL_KEYDOWN, SDL_SCANCODE_SPACE);
  state[SDL_SCANCODE_SPACE] = 1;
  std::string seen = passHolding(true);
  Push(SDL_KEYUP, SDL_SCANCODE_SPACE);
  Push(SDL_KEYDOWN, SDL_SCANCODE_SPACE);
  seen += passHolding(true);
  seen += passHolding(true);
  EXPECT_EQ(seen, "-DD");
}

// Departure: held keys released on focus loss.
TEST_F(KeyEvents, PressesBeforeTheFocusLeftAreDropped) {
  Tap(SDL_SCANCODE_SPACE);
  sdl_keyboard_snapshot(state.data(), false);
  EXPECT_EQ(key_down(KEY_SPACE), 0);
  EXPECT_EQ(Pass(), "-");
}

}  // namespace
