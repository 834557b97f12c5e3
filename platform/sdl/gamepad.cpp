// Gamepads through SDL's game controller API, read into the keyboard's
// snapshot so the game sees only key codes: D-pad and left stick are the
// arrows, south is Up, west and the right trigger are Space, Back is R,
// Back and Start held together are Escape. Owns the open controllers.
// Pads plugged in or pulled out are found on every snapshot, whoever took
// SDL's device events off the queue.
#include <vector>

#include "platform/runtime.h"
#include "platform/sdl/sdl_internal.h"

namespace {
constexpr Sint16 kStickDeadZone = 8000;  // of 32767: a resting stick drifts
constexpr Sint16 kTriggerDown = 8000;    // of 32767: a light pull shoots

struct Pad {
  SDL_JoystickID id;
  SDL_GameController* controller;
};
std::vector<Pad> pads;
bool started = false;  // the game controller subsystem runs

bool IsOpen(SDL_JoystickID id) {
  for (const Pad& p : pads) {
    if (p.id == id) return true;
  }
  return false;
}

// Closes pads that are gone, so their buttons read up, and opens new ones.
void FindPads() {
  for (size_t i = pads.size(); i-- > 0;) {
    if (SDL_GameControllerGetAttached(pads[i].controller) == SDL_FALSE) {
      SDL_GameControllerClose(pads[i].controller);
      pads.erase(pads.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  const int n = SDL_NumJoysticks();
  for (int i = 0; i < n; ++i) {
    if (SDL_IsGameController(i) == SDL_FALSE) continue;
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
    if (id < 0 || IsOpen(id)) continue;
    if (SDL_GameController* c = SDL_GameControllerOpen(i)) {
      pads.push_back(Pad{id, c});
    }
  }
}

bool Button(SDL_GameController* c, SDL_GameControllerButton b) {
  return SDL_GameControllerGetButton(c, b) != 0;
}
}  // namespace

void sdl_gamepad_init() {
  if (started) return;
  started = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

void sdl_gamepad_shutdown() {
  for (const Pad& p : pads) SDL_GameControllerClose(p.controller);
  pads.clear();
  if (started) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  started = false;
}

void sdl_gamepad_hold(uint8_t held[256]) {
  if (!started) return;
  FindPads();
  for (const Pad& p : pads) {
    SDL_GameController* c = p.controller;
    const Sint16 x = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
    const Sint16 y = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY);
    const Sint16 trigger =
        SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    if (Button(c, SDL_CONTROLLER_BUTTON_DPAD_UP) || y < -kStickDeadZone ||
        Button(c, SDL_CONTROLLER_BUTTON_A)) {
      held[KEY_UP] = 1;
    }
    if (Button(c, SDL_CONTROLLER_BUTTON_DPAD_DOWN) || y > kStickDeadZone) {
      held[KEY_DOWN] = 1;
    }
    if (Button(c, SDL_CONTROLLER_BUTTON_DPAD_LEFT) || x < -kStickDeadZone) {
      held[KEY_LEFT] = 1;
    }
    if (Button(c, SDL_CONTROLLER_BUTTON_DPAD_RIGHT) || x > kStickDeadZone) {
      held[KEY_RIGHT] = 1;
    }
    if (Button(c, SDL_CONTROLLER_BUTTON_X) || trigger > kTriggerDown) {
      held[KEY_SPACE] = 1;
    }
    // R stays held with the quit gesture, so adding Start is no release.
    const bool back = Button(c, SDL_CONTROLLER_BUTTON_BACK);
    if (back) held[KEY_R] = 1;
    if (back && Button(c, SDL_CONTROLLER_BUTTON_START)) held[KEY_ESCAPE] = 1;
  }
}
