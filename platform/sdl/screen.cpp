// The full-screen display on window 0: its renderer, size, clearing,
// presentation and frame pacing. Owns the renderer, whether the display is
// open, the frame rate and the time of the previous present (the beat).
#include <string>

#include "platform/linux/renderer_choice.h"
#include "platform/runtime.h"
#include "platform/sdl/sdl_internal.h"

namespace {
SDL_Renderer* renderer = nullptr;
bool screenOpen = false;
int64_t screenW = 0;    // pixels
int64_t screenH = 0;    // pixels
int32_t frameRate = 0;  // 0: no cap
Uint64 lastBeat = 0;    // performance counter ticks at the last wait's end
int windowedW = 0, windowedH = 0;  // window 0's size before the switch
// The tail of the wait spent spinning. A page's timers wake closer to
// time than SDL_Delay on a desktop (Chromium: 0.4 ms late at the median,
// 0.9 ms at the 99th percentile), and each look at its clock is a call
// out to the browser.
#if defined(__EMSCRIPTEN__)
constexpr double kSpinSeconds = 0.0008;
#else
constexpr double kSpinSeconds = 0.0015;
#endif

// Waits until more than 1/(rate + 1) s has passed since the previous wait
// ended, just before the previous present. Sleeping covers all but the
// last ~1.5 ms, where SDL_Delay's wake-up jitter would show; the counter
// is spun only for that tail.
void WaitForFrame() {
  const Uint64 now0 = SDL_GetPerformanceCounter();
  if (frameRate <= 0 || lastBeat == 0) {
    lastBeat = now0;
    return;
  }
  const Uint64 freq = SDL_GetPerformanceFrequency();
  const Uint64 period = freq / static_cast<Uint64>(frameRate + 1);
  Uint64 now = now0;
#if defined(QUIBBO_PACING_BUSY)
  while (now - lastBeat <= period) now = SDL_GetPerformanceCounter();
#elif defined(QUIBBO_PACING_SLEEP)
  while (now - lastBeat <= period) {
    const Uint64 left = period - (now - lastBeat);
    SDL_Delay(static_cast<Uint32>(left * 1000 / freq + 1));
    now = SDL_GetPerformanceCounter();
  }
#else
  const Uint64 spin =
      static_cast<Uint64>(kSpinSeconds * static_cast<double>(freq));
  if (now - lastBeat + spin < period) {
    const Uint64 sleepTicks = period - (now - lastBeat) - spin;
    SDL_Delay(static_cast<Uint32>(sleepTicks * 1000 / freq));
    now = SDL_GetPerformanceCounter();
  }
  while (now - lastBeat <= period) now = SDL_GetPerformanceCounter();
#endif
  lastBeat = now;
}

// Full screen presents nothing while the game has been switched away from
// (it has lost the focus). A window is presented while it can be seen,
// focused or not: a map editor in front must not freeze it. The game never
// takes the focus back itself.
bool Shown(Uint32 flags, bool fullScreen) {
  if ((flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0) return false;
  return !fullScreen || (flags & SDL_WINDOW_INPUT_FOCUS) != 0;
}

void SetSdlError(const char* what) {
  sdl_set_error((std::string(what) + ": " + SDL_GetError()).c_str());
}

// A screen_open that failed after the display was shown: its key watch,
// canvas and settings go, and the window is as it was before.
void UndoShow(SDL_Window* window) {
  const std::string why = runtime_last_error();
  sdl_display_release(renderer);
  SDL_SetWindowFullscreen(window, 0);
  SDL_SetWindowSize(window, windowedW, windowedH);
  SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  sdl_set_error(why.c_str());
}
}  // namespace

SDL_Renderer* sdl_window_renderer() {
  if (renderer != nullptr) return renderer;
  SDL_Window* window = sdl_window();
  if (window == nullptr) return nullptr;
  const bool userDriver = SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr;
  if (!userDriver &&
      sdl_pick_renderer(sdl_probe_gl_renderer(), false) == kRendererSoftware) {
    // Shown straight from the window's surface: through a texture the
    // frame would be copied once more by the same software GL.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  }
  if (renderer == nullptr) {
    // On Wayland SDL 2.26 waits for the compositor's frame callback inside
    // a vsynced present and spins there for ever once the compositor has
    // gone; the frame pacing holds the rate without it.
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool wayland =
        driver != nullptr && SDL_strcmp(driver, "wayland") == 0;
    renderer = SDL_CreateRenderer(
        window, -1,
        SDL_RENDERER_ACCELERATED | (wayland ? 0 : SDL_RENDERER_PRESENTVSYNC));
  }
  if (renderer == nullptr) {
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  }
  if (renderer == nullptr) SetSdlError("SDL_CreateRenderer");
  return renderer;
}

void sdl_window_renderer_destroy() {
  screen_close();
  if (renderer != nullptr) SDL_DestroyRenderer(renderer);
  renderer = nullptr;
}

SDL_Renderer* sdl_renderer() {
  if (!screenOpen) return nullptr;
  SDL_Renderer* canvas = sdl_display_canvas_renderer();
  return canvas != nullptr ? canvas : renderer;
}

int32_t screen_open(int64_t width, int64_t height, int32_t, const char* title) {
  if (screenOpen) return 1;
  SDL_Window* window = sdl_window();
  if (window == nullptr) {
    sdl_set_error("the full-screen display needs an open window");
    return 0;
  }
  if (width <= 0 || height <= 0 || width > 1 << 16 || height > 1 << 16) {
    sdl_set_error("the display size must be positive");
    return 0;
  }
  if (title != nullptr) SDL_SetWindowTitle(window, title);
  SDL_DisplayMode desktop;
  if (SDL_GetDesktopDisplayMode(SDL_GetWindowDisplayIndex(window) < 0
                                    ? 0
                                    : SDL_GetWindowDisplayIndex(window),
                                &desktop) != 0) {
    SetSdlError("SDL_GetDesktopDisplayMode");
    return 0;
  }
  // Without a window manager the X window keeps its old place and size
  // across the switch; placed over the desktop first, it covers it.
  SDL_GetWindowSize(window, &windowedW, &windowedH);
  if (!sdl_display_show(window, desktop.w, desktop.h, width, height) ||
      sdl_window_renderer() == nullptr) {
    UndoShow(window);
    return 0;
  }
  SDL_PumpEvents();  // lets the renderer see the new window size
  SDL_RenderSetViewport(renderer, nullptr);
  if (!sdl_display_attach(renderer)) {
    UndoShow(window);
    return 0;
  }
  SDL_ShowCursor(sdl_display_full_screen() ? SDL_DISABLE : SDL_ENABLE);
  // No keyboard grab: it would keep the window manager's own keys (Alt+F4,
  // Alt+Tab) from it, and without a window manager nothing else takes them.
  screenW = sdl_display_game_width();
  screenH = sdl_display_game_height();
  screenOpen = true;
  lastBeat = 0;
  return 1;
}

int32_t screen_is_open() { return screenOpen ? 1 : 0; }

void screen_close() {
  if (!screenOpen) return;
  sdl_sprites_free_all();
  screenOpen = false;
  screenW = screenH = 0;
  sdl_display_release(renderer);
  if (renderer != nullptr) SDL_DestroyRenderer(renderer);
  renderer = nullptr;
  if (SDL_Window* window = sdl_window()) {
    SDL_SetWindowFullscreen(window, 0);
    SDL_SetWindowSize(window, windowedW, windowedH);
    SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED,
                          SDL_WINDOWPOS_CENTERED);
  }
  SDL_ShowCursor(SDL_ENABLE);
}

int64_t screen_width() { return screenW; }
int64_t screen_height() { return screenH; }

void screen_clear(int32_t colour) {
  if (!screenOpen) return;
  SDL_Renderer* drawer = sdl_renderer();
  SDL_SetRenderDrawColor(drawer, static_cast<Uint8>(rgb_red(colour)),
                         static_cast<Uint8>(rgb_green(colour)),
                         static_cast<Uint8>(rgb_blue(colour)), 255);
  SDL_RenderClear(drawer);
}

// The frame is finished first (its draws run, it is enlarged into the
// output), and only then does the wait for the beat run, so the present
// call itself lands on the beat whatever the frame cost.
void screen_flip() {
  if (sdl_video_ready()) SDL_PumpEvents();
  if (!screenOpen) {
    WaitForFrame();
    return;
  }
  if (Shown(SDL_GetWindowFlags(sdl_window()), sdl_display_full_screen())) {
    const bool finished = sdl_display_finish(renderer);
    WaitForFrame();
    sdl_display_present(renderer, finished);
  } else {
    // Runs the queued draws so they do not pile up while hidden.
    SDL_RenderFlush(sdl_renderer());
    WaitForFrame();
  }
  sdl_display_switch_if_asked(renderer);
}

void frame_rate_set(int32_t rate) { frameRate = rate > 0 ? rate : 0; }
