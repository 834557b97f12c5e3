// Start-up and shutdown of the SDL backend, the last error, the desktop size
// measured at start-up and the random numbers. Owns whether SDL runs, the
// error text and the generator.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "platform/runtime.h"
#include "platform/sdl/sdl_internal.h"
#include "platform/sdl/wayland_probe.h"

namespace {
bool videoReady = false;
std::string lastError;
std::string initError;  // why SDL's video did not start ("" when it did)
int64_t desktopW = 0;   // pixels
int64_t desktopH = 0;   // pixels
std::mt19937_64 generator{0};
}  // namespace

void runtime_init() {
  lastError.clear();
  initError.clear();
  generator.seed(static_cast<uint64_t>(
      std::chrono::steady_clock::now().time_since_epoch().count()));
  if (videoReady) return;
  // SDL falls back to its invisible offscreen driver when no display can
  // be reached, which would run a game nobody sees and nobody can end. So
  // unless SDL_VIDEODRIVER names one, only drivers that show a window are
  // tried: Wayland first where a compositor with a seat answers, X11 (or
  // Xwayland) otherwise and as the fallback.
  if (std::getenv("SDL_VIDEODRIVER") == nullptr) {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool native =
        wayland != nullptr && *wayland != '\0' && sdl_wayland_has_seat();
    SDL_SetHint(SDL_HINT_VIDEODRIVER, native ? "wayland,x11" : "x11");
    // With a libdecor plugin SDL 2.26 aborts (in a window) or spins for
    // ever in its present, deaf to SIGTERM (full screen), once the
    // compositor goes away; plain xdg-shell ends cleanly. The variable of
    // the same name still overrides this.
    if (native) SDL_SetHint(SDL_HINT_VIDEO_WAYLAND_ALLOW_LIBDECOR, "0");
  }
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS) != 0) {
    const char* display = std::getenv("DISPLAY");
    initError = std::string("SDL cannot start its video (DISPLAY=") +
                (display != nullptr && *display != '\0' ? display : "unset") +
                "): " + SDL_GetError();
    lastError = initError;
    SDL_Quit();
    return;
  }
  videoReady = true;
  sdl_events_init();
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
    desktopW = mode.w;
    desktopH = mode.h;
  } else {
    sdl_set_error(
        (std::string("SDL_GetDesktopDisplayMode: ") + SDL_GetError()).c_str());
  }
}

void runtime_shutdown() {
  sdl_sound_shutdown();
  sdl_text_shutdown();
  screen_close();
  sdl_window_close();
  if (videoReady) SDL_Quit();
  videoReady = false;
  desktopW = desktopH = 0;
}

const char* runtime_last_error() { return lastError.c_str(); }

void sdl_set_error(const char* what) {
  lastError = what != nullptr ? what : "";
}

bool sdl_video_ready() { return videoReady; }

const char* sdl_init_error() { return initError.c_str(); }

float sdl_display_dpi() {
  float diagonal = 0, horizontal = 0, vertical = 0;
  if (!videoReady ||
      SDL_GetDisplayDPI(0, &diagonal, &horizontal, &vertical) != 0 ||
      !(vertical > 0)) {
    return 96.0f;
  }
  return vertical;
}

int64_t desktop_width(int32_t desktop) { return desktop == 0 ? desktopW : 0; }
int64_t desktop_height(int32_t desktop) { return desktop == 0 ? desktopH : 0; }

int64_t random_int(int64_t high, int64_t low) {
  if (high < low) std::swap(high, low);
  return std::uniform_int_distribution<int64_t>(low, high)(generator);
}
