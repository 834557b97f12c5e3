// Pads as key codes, through SDL's virtual joystick under the dummy video
// driver: each button and axis, the dead zone, plugging in and pulling out
// while the game runs, and a pad together with the keyboard.
#include <gtest/gtest.h>

#include <array>
#include <set>

#include "platform/runtime.h"
#include "platform/sdl/sdl_internal.h"

namespace {

// A virtual pad with the standard layout: buttons and axes in SDL's own
// order, the triggers at rest.
struct VirtualPad {
  int index = -1;
  SDL_Joystick* joystick = nullptr;
  bool Plug() {
    index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER,
                                      SDL_CONTROLLER_AXIS_MAX,
                                      SDL_CONTROLLER_BUTTON_MAX, 0);
    if (index < 0) return false;
    joystick = SDL_JoystickOpen(index);
    if (joystick == nullptr) return false;
    Axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
    Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
    return true;
  }
  void Pull() {
    if (joystick != nullptr) SDL_JoystickClose(joystick);
    joystick = nullptr;
    if (index >= 0) SDL_JoystickDetachVirtual(index);
    index = -1;
    SDL_PumpEvents();
  }
  void Button(SDL_GameControllerButton b, bool down) {
    SDL_JoystickSetVirtualButton(joystick, b, down ? 1 : 0);
  }
  // Raw virtual values: -32768 … 32767 (a trigger's rest is -32768).
  void Axis(SDL_GameControllerAxis a, Sint16 value) {
    SDL_JoystickSetVirtualAxis(joystick, a, value);
  }
};

// The codes the pads hold after SDL has seen the latest changes.
std::set<int> PadCodes() {
  SDL_PumpEvents();
  uint8_t held[256] = {};
  sdl_gamepad_hold(held);
  std::set<int> codes;
  for (int i = 0; i < 256; ++i) {
    if (held[i] != 0) codes.insert(i);
  }
  return codes;
}

class Gamepad : public ::testing::Test {
 protected:
  void SetUp() override { runtime_init(); }
  void TearDown() override {
    pad_.Pull();
    runtime_shutdown();
  }
  VirtualPad pad_;
};

TEST_F(Gamepad, ButtonsAndAxesHoldTheKeysOfTheKeyboard) {
  ASSERT_TRUE(pad_.Plug()) << SDL_GetError();
  EXPECT_EQ(PadCodes(), std::set<int>{});  // at rest, triggers included

  struct ButtonCase {
    SDL_GameControllerButton button;
    std::set<int> codes;
  };
  const ButtonCase buttons[] = {
      {SDL_CONTROLLER_BUTTON_DPAD_UP, {KEY_UP}},
      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, {KEY_DOWN}},
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, {KEY_LEFT}},
      {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, {KEY_RIGHT}},
      {SDL_CONTROLLER_BUTTON_A, {KEY_UP}},
      {SDL_CONTROLLER_BUTTON_X, {KEY_SPACE}},
      {SDL_CONTROLLER_BUTTON_BACK, {KEY_R}},
      {SDL_CONTROLLER_BUTTON_B, {}},
      {SDL_CONTROLLER_BUTTON_Y, {}},
      {SDL_CONTROLLER_BUTTON_START, {}},  // alone it is nothing
  };
  for (const ButtonCase& c : buttons) {
    pad_.Button(c.button, true);
    EXPECT_EQ(PadCodes(), c.codes) << "button " << c.button;
    pad_.Button(c.button, false);
    EXPECT_EQ(PadCodes(), std::set<int>{}) << "button " << c.button;
  }

  struct AxisCase {
    SDL_GameControllerAxis axis;
    Sint16 value;
    std::set<int> codes;
  };
  const AxisCase axes[] = {
      {SDL_CONTROLLER_AXIS_LEFTX, 32767, {KEY_RIGHT}},
      {SDL_CONTROLLER_AXIS_LEFTX, -32768, {KEY_LEFT}},
      {SDL_CONTROLLER_AXIS_LEFTY, -20000, {KEY_UP}},
      {SDL_CONTROLLER_AXIS_LEFTY, 20000, {KEY_DOWN}},
      {SDL_CONTROLLER_AXIS_LEFTX, 7000, {}},   // inside the dead zone
      {SDL_CONTROLLER_AXIS_LEFTY, -7000, {}},  // inside the dead zone
      {SDL_CONTROLLER_AXIS_LEFTX, 9000, {KEY_RIGHT}},
      {SDL_CONTROLLER_AXIS_RIGHTX, 32767, {}},  // the right stick is free
      {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767, {KEY_SPACE}},
      {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -30000, {}},  // barely touched
      {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767, {}},
  };
  for (const AxisCase& c : axes) {
    pad_.Axis(c.axis, c.value);
    EXPECT_EQ(PadCodes(), c.codes) << "axis " << c.axis << " at " << c.value;
    const bool trigger = c.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT ||
                         c.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
    pad_.Axis(c.axis, trigger ? -32768 : 0);
  }
  EXPECT_EQ(PadCodes(), std::set<int>{});
}

TEST_F(Gamepad, BackAndStartTogetherQuitWithoutReleasingR) {
  ASSERT_TRUE(pad_.Plug()) << SDL_GetError();
  pad_.Button(SDL_CONTROLLER_BUTTON_BACK, true);
  EXPECT_EQ(PadCodes(), std::set<int>{KEY_R});
  pad_.Button(SDL_CONTROLLER_BUTTON_START, true);
  EXPECT_EQ(PadCodes(), (std::set<int>{KEY_ESCAPE, KEY_R}));
  pad_.Button(SDL_CONTROLLER_BUTTON_BACK, false);
  EXPECT_EQ(PadCodes(), std::set<int>{});
}

TEST_F(Gamepad, PluggedInWorksAtOncePulledOutLetsGo) {
  EXPECT_EQ(PadCodes(), std::set<int>{});  // no pad yet
  ASSERT_TRUE(pad_.Plug()) << SDL_GetError();
  pad_.Button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
  EXPECT_EQ(PadCodes(), std::set<int>{KEY_RIGHT});  // the first look finds it
  pad_.Pull();                                      // while Right is held
  EXPECT_EQ(PadCodes(), std::set<int>{});
  ASSERT_TRUE(pad_.Plug()) << SDL_GetError();  // and again
  pad_.Button(SDL_CONTROLLER_BUTTON_X, true);
  EXPECT_EQ(PadCodes(), std::set<int>{KEY_SPACE});
}

TEST_F(Gamepad, AKeyIsDownWhileKeyboardOrPadHoldsIt) {
  ASSERT_TRUE(pad_.Plug()) << SDL_GetError();
  std::array<uint8_t, SDL_NUM_SCANCODES> keys{};
  auto snapshot = [&keys] {
    SDL_PumpEvents();
    sdl_keyboard_snapshot(keys.data(), true);
  };
  keys[SDL_SCANCODE_RIGHT] = 1;
  pad_.Button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
  snapshot();
  EXPECT_EQ(key_down(KEY_RIGHT), 1);
  EXPECT_EQ(key_released(KEY_RIGHT), 0);
  keys[SDL_SCANCODE_RIGHT] = 0;  // the pad still holds it
  snapshot();
  EXPECT_EQ(key_down(KEY_RIGHT), 1);
  EXPECT_EQ(key_released(KEY_RIGHT), 0);
  pad_.Button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false);
  snapshot();
  EXPECT_EQ(key_down(KEY_RIGHT), 0);
  EXPECT_EQ(key_released(KEY_RIGHT), 1);

  // The pad's Back acts on its release, as R does.
  pad_.Button(SDL_CONTROLLER_BUTTON_BACK, true);
  snapshot();
  EXPECT_EQ(key_released(KEY_R), 0);
  keys[SDL_SCANCODE_SPACE] = 1;  // keyboard and pad at once, other keys
  snapshot();
  EXPECT_EQ(key_down(KEY_SPACE), 1);
  EXPECT_EQ(key_released(KEY_R), 0);
  pad_.Button(SDL_CONTROLLER_BUTTON_BACK, false);
  snapshot();
  EXPECT_EQ(key_released(KEY_R), 1);
  EXPECT_EQ(key_down(KEY_SPACE), 1);

  // Without the focus the pad is not read either.
  pad_.Button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
  SDL_PumpEvents();
  sdl_keyboard_snapshot(keys.data(), false);
  EXPECT_EQ(key_down(KEY_LEFT), 0);
}

}  // namespace
