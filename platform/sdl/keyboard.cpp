// The keyboard as PC set-1 scan codes (extended keys + 128), read from
// SDL's scancode state once per keyboard_poll. Owns the latest snapshot, the
// held state each key_released call remembers and the presses an event
// watch counted since the last snapshot.
#include <array>
#include <atomic>

#include "platform/runtime.h"
#include "platform/sdl/sdl_internal.h"

namespace {
struct KeyMap {
  SDL_Scancode sdl;
  uint8_t pc;
};

// clang-format off
constexpr KeyMap kKeys[] = {
    {SDL_SCANCODE_ESCAPE, 1},
    {SDL_SCANCODE_1, 2}, {SDL_SCANCODE_2, 3}, {SDL_SCANCODE_3, 4},
    {SDL_SCANCODE_4, 5}, {SDL_SCANCODE_5, 6}, {SDL_SCANCODE_6, 7},
    {SDL_SCANCODE_7, 8}, {SDL_SCANCODE_8, 9}, {SDL_SCANCODE_9, 10},
    {SDL_SCANCODE_0, 11},
    {SDL_SCANCODE_MINUS, 12}, {SDL_SCANCODE_EQUALS, 13},
    {SDL_SCANCODE_BACKSPACE, 14}, {SDL_SCANCODE_TAB, 15},
    {SDL_SCANCODE_Q, 16}, {SDL_SCANCODE_W, 17}, {SDL_SCANCODE_E, 18},
    {SDL_SCANCODE_R, 19}, {SDL_SCANCODE_T, 20}, {SDL_SCANCODE_Y, 21},
    {SDL_SCANCODE_U, 22}, {SDL_SCANCODE_I, 23}, {SDL_SCANCODE_O, 24},
    {SDL_SCANCODE_P, 25},
    {SDL_SCANCODE_LEFTBRACKET, 26}, {SDL_SCANCODE_RIGHTBRACKET, 27},
    {SDL_SCANCODE_RETURN, 28}, {SDL_SCANCODE_LCTRL, 29},
    {SDL_SCANCODE_A, 30}, {SDL_SCANCODE_S, 31}, {SDL_SCANCODE_D, 32},
    {SDL_SCANCODE_F, 33}, {SDL_SCANCODE_G, 34}, {SDL_SCANCODE_H, 35},
    {SDL_SCANCODE_J, 36}, {SDL_SCANCODE_K, 37}, {SDL_SCANCODE_L, 38},
    {SDL_SCANCODE_SEMICOLON, 39}, {SDL_SCANCODE_APOSTROPHE, 40},
    {SDL_SCANCODE_GRAVE, 41}, {SDL_SCANCODE_LSHIFT, 42},
    {SDL_SCANCODE_BACKSLASH, 43}, {SDL_SCANCODE_NONUSHASH, 43},
    {SDL_SCANCODE_Z, 44}, {SDL_SCANCODE_X, 45}, {SDL_SCANCODE_C, 46},
    {SDL_SCANCODE_V, 47}, {SDL_SCANCODE_B, 48}, {SDL_SCANCODE_N, 49},
    {SDL_SCANCODE_M, 50},
    {SDL_SCANCODE_COMMA, 51}, {SDL_SCANCODE_PERIOD, 52},
    {SDL_SCANCODE_SLASH, 53}, {SDL_SCANCODE_RSHIFT, 54},
    {SDL_SCANCODE_KP_MULTIPLY, 55}, {SDL_SCANCODE_LALT, 56},
    {SDL_SCANCODE_SPACE, 57}, {SDL_SCANCODE_CAPSLOCK, 58},
    {SDL_SCANCODE_F1, 59}, {SDL_SCANCODE_F2, 60}, {SDL_SCANCODE_F3, 61},
    {SDL_SCANCODE_F4, 62}, {SDL_SCANCODE_F5, 63}, {SDL_SCANCODE_F6, 64},
    {SDL_SCANCODE_F7, 65}, {SDL_SCANCODE_F8, 66}, {SDL_SCANCODE_F9, 67},
    {SDL_SCANCODE_F10, 68},
    {SDL_SCANCODE_NUMLOCKCLEAR, 69}, {SDL_SCANCODE_SCROLLLOCK, 70},
    {SDL_SCANCODE_KP_7, 71}, {SDL_SCANCODE_KP_8, 72}, {SDL_SCANCODE_KP_9, 73},
    {SDL_SCANCODE_KP_MINUS, 74},
    {SDL_SCANCODE_KP_4, 75}, {SDL_SCANCODE_KP_5, 76}, {SDL_SCANCODE_KP_6, 77},
    {SDL_SCANCODE_KP_PLUS, 78},
    {SDL_SCANCODE_KP_1, 79}, {SDL_SCANCODE_KP_2, 80}, {SDL_SCANCODE_KP_3, 81},
    {SDL_SCANCODE_KP_0, 82}, {SDL_SCANCODE_KP_PERIOD, 83},
    {SDL_SCANCODE_NONUSBACKSLASH, 86},
    {SDL_SCANCODE_F11, 87}, {SDL_SCANCODE_F12, 88},
    {SDL_SCANCODE_KP_EQUALS, 89},
    {SDL_SCANCODE_F13, 100}, {SDL_SCANCODE_F14, 101}, {SDL_SCANCODE_F15, 102},
    {SDL_SCANCODE_INTERNATIONAL2, 112},   // katakana/hiragana
    {SDL_SCANCODE_INTERNATIONAL1, 115},   // ro
    {SDL_SCANCODE_INTERNATIONAL4, 121},   // henkan
    {SDL_SCANCODE_INTERNATIONAL5, 123},   // muhenkan
    {SDL_SCANCODE_INTERNATIONAL3, 125},   // yen
    // Extended keys (E0 prefix): + 128.
    {SDL_SCANCODE_AUDIOPREV, 144}, {SDL_SCANCODE_AUDIONEXT, 153},
    {SDL_SCANCODE_KP_ENTER, 156}, {SDL_SCANCODE_RCTRL, 157},
    {SDL_SCANCODE_MUTE, 160}, {SDL_SCANCODE_CALCULATOR, 161},
    {SDL_SCANCODE_AUDIOPLAY, 162}, {SDL_SCANCODE_AUDIOSTOP, 164},
    {SDL_SCANCODE_VOLUMEDOWN, 174}, {SDL_SCANCODE_VOLUMEUP, 176},
    {SDL_SCANCODE_AC_HOME, 178},
    {SDL_SCANCODE_KP_DIVIDE, 181}, {SDL_SCANCODE_PRINTSCREEN, 183},
    {SDL_SCANCODE_RALT, 184}, {SDL_SCANCODE_PAUSE, 197},
    {SDL_SCANCODE_HOME, 199}, {SDL_SCANCODE_UP, 200},
    {SDL_SCANCODE_PAGEUP, 201}, {SDL_SCANCODE_LEFT, 203},
    {SDL_SCANCODE_RIGHT, 205}, {SDL_SCANCODE_END, 207},
    {SDL_SCANCODE_DOWN, 208}, {SDL_SCANCODE_PAGEDOWN, 209},
    {SDL_SCANCODE_INSERT, 210}, {SDL_SCANCODE_DELETE, 211},
    {SDL_SCANCODE_LGUI, 219}, {SDL_SCANCODE_RGUI, 220},
    {SDL_SCANCODE_APPLICATION, 221}, {SDL_SCANCODE_POWER, 222},
    {SDL_SCANCODE_SLEEP, 223},
    {SDL_SCANCODE_AC_SEARCH, 229}, {SDL_SCANCODE_AC_BOOKMARKS, 230},
    {SDL_SCANCODE_AC_REFRESH, 231}, {SDL_SCANCODE_AC_STOP, 232},
    {SDL_SCANCODE_AC_FORWARD, 233}, {SDL_SCANCODE_AC_BACK, 234},
    {SDL_SCANCODE_COMPUTER, 235}, {SDL_SCANCODE_MAIL, 236},
    {SDL_SCANCODE_MEDIASELECT, 237},
};
// clang-format on

std::array<uint8_t, 256> held{};      // latest snapshot, by PC code
std::array<uint8_t, 256> seenHeld{};  // key_released saw the key held
// Presses not shown yet, by PC code. A tap shorter than a frame is over
// before the next snapshot reads the state, so each press shows as held in
// one snapshot and, when it has ended, as up in the one after.
std::array<uint8_t, 256> pressesDue{};
constexpr uint8_t kMaxPressesDue = 4;  // a stalled frame queues no more
// Keys still held on the keyboard when the focus came back: they read as
// up until they are let go, so a press made before the focus left, which
// the game has already acted on, never acts again. The X server's repeat
// of a held key would otherwise arrive as a new press.
std::array<uint8_t, 256> heldAcross{};
std::array<uint8_t, 256> letGo{};    // released since the previous snapshot
bool wasFocused = false;             // at the previous snapshot
std::atomic<bool> focusLeft{false};  // since the previous snapshot
std::array<uint8_t, SDL_NUM_SCANCODES> pcOf{};  // 0: not a key of ours
bool pcOfFilled = false;

void FillPcOf() {
  if (pcOfFilled) return;
  for (const KeyMap& k : kKeys) pcOf[k.sdl] = k.pc;
  pcOfFilled = true;
}

// Runs inside SDL_PushEvent, on the thread that pumps the events (timer
// events come from SDL's timer thread and are not looked at).
int CountPress(void*, SDL_Event* event) {
  if (event->type == SDL_WINDOWEVENT &&
      event->window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
    focusLeft = true;  // even when it is back before the next snapshot
    return 0;
  }
  if (event->type != SDL_KEYDOWN && event->type != SDL_KEYUP) return 0;
  const int sc = static_cast<int>(event->key.keysym.scancode);
  if (sc < 0 || sc >= SDL_NUM_SCANCODES) return 0;
  const uint8_t pc = pcOf[static_cast<size_t>(sc)];
  if (pc == 0) return 0;
  if (event->type == SDL_KEYUP) {
    letGo[pc] = 1;
  } else if (event->key.repeat == 0 && pressesDue[pc] < kMaxPressesDue) {
    ++pressesDue[pc];
  }
  return 0;
}

bool AnyHeldAcross() {
  for (uint8_t h : heldAcross) {
    if (h != 0) return true;
  }
  return false;
}
}  // namespace

void sdl_keyboard_init() {
  FillPcOf();
  held.fill(0);
  seenHeld.fill(0);
  pressesDue.fill(0);
  heldAcross.fill(0);
  letGo.fill(0);
  wasFocused = false;
  focusLeft = false;
  SDL_DelEventWatch(CountPress, nullptr);
  SDL_AddEventWatch(CountPress, nullptr);
}

bool sdl_keyboard_wants_keys_held() {
  return !wasFocused || focusLeft || AnyHeldAcross();
}

void sdl_keyboard_snapshot(const uint8_t* scancodes, bool focused,
                           const uint8_t* keysHeld) {
  FillPcOf();
  std::array<uint8_t, 256> down{};
  const bool reading = focused && scancodes != nullptr;
  const bool back = reading && (!wasFocused || focusLeft.exchange(false));
  if (reading) {
    for (const KeyMap& k : kKeys) {
      if (scancodes[k.sdl] != 0) down[k.pc] = 1;
    }
    for (size_t pc = 0; pc < heldAcross.size(); ++pc) {
      if (back) {
        // SDL's own release of every key as the focus left says nothing.
        heldAcross[pc] = keysHeld != nullptr ? keysHeld[pc] : 0;
      } else if (letGo[pc] != 0 || (keysHeld != nullptr && keysHeld[pc] == 0)) {
        heldAcross[pc] = 0;  // let go at last: a press from now on counts
      }
      if (heldAcross[pc] != 0) {
        down[pc] = 0;
        pressesDue[pc] = 0;  // the keyboard's repeat, not a press
      }
    }
  } else {
    // Without the focus every key is up, and the keys held until now read
    // as released, so nothing keeps moving while the player is elsewhere.
    pressesDue.fill(0);
    heldAcross.fill(0);
    focusLeft = false;
  }
  letGo.fill(0);
  wasFocused = reading;
  for (size_t pc = 0; pc < held.size(); ++pc) {
    if (held[pc] != 0) {
      // A press after the one shown means the key went up in between.
      held[pc] = pressesDue[pc] == 0 && down[pc] != 0 ? 1 : 0;
    } else if (pressesDue[pc] != 0) {
      held[pc] = 1;
      --pressesDue[pc];
    } else {
      held[pc] = down[pc];
    }
  }
  // The pads hold keys too, read only while the game has the focus.
  if (focused && scancodes != nullptr) sdl_gamepad_hold(held.data());
}

void backend_keyboard_poll() {
  if (!sdl_video_ready()) {
    sdl_keyboard_snapshot(nullptr, false);
    return;
  }
  SDL_PumpEvents();
  SDL_Window* focus = SDL_GetKeyboardFocus();
  const bool focused = focus != nullptr && focus == sdl_window();
  // Asked of the keyboard itself only when the focus has come back or a
  // key held across that is not yet let go.
  uint8_t keysHeld[256];
  const bool known =
      focused && sdl_keyboard_wants_keys_held() && sdl_x11_keys_held(keysHeld);
  sdl_keyboard_snapshot(SDL_GetKeyboardState(nullptr), focused,
                        known ? keysHeld : nullptr);
}

int32_t backend_key_down(int32_t code) {
  if (code < 0 || code > 255) return 0;
  return held[static_cast<size_t>(code)];
}

int32_t backend_key_released(int32_t code) {
  if (code < 0 || code > 255) return 0;
  const size_t i = static_cast<size_t>(code);
  if (held[i] != 0) {
    seenHeld[i] = 1;
    return 0;
  }
  if (seenHeld[i] == 0) return 0;
  seenHeld[i] = 0;
  return 1;
}
