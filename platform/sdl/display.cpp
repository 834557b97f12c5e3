// How the game's screen reaches the display: full screen or a window, at
// the scale chosen at start, and the switch between the two (F11,
// Alt+Enter). Owns the configuration, the game's screen size, whether the
// window is full screen now, where the game draws whenever its screen is
// not shown one to one, and the switch request.
//
// On the software renderer the game draws onto a game-sized canvas in the
// window surface's own pixel format, with a software renderer of its own.
// While the window surface is the game's screen one to one, the canvas's
// pixels are the window surface's, so the game draws straight onto the
// window. Otherwise they are a buffer of the canvas's own, which each
// present enlarges into the window surface: whole multiples by replicating
// rows, two thirds, a half, three halves or four thirds by our own blend,
// other sizes by SDL's stretch; the black borders are cleared only when
// the surface changes.
// On any other renderer the game draws straight onto the window when its
// output is the game's screen, else into a texture of the game's size that
// each present copies, enlarged with nearest-neighbour sampling, centred
// on a black output.
#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "platform/display_scale.h"
#include "platform/runtime.h"
#include "platform/sdl/enlarge.h"
#include "platform/sdl/sdl_internal.h"

namespace {
constexpr int kDefaultWindowW = 1280, kDefaultWindowH = 720;  // pixels

int32_t askedScale = 0;  // 0: automatic
int64_t fitH = 0;        // game pixels the automatic scale fits within
bool startWindowed = false;
int windowW = 0, windowH = 0;  // the window's size when not full screen
int desktopW = 0, desktopH = 0;
int64_t gameW = 0, gameH = 0;   // game pixels
bool fullScreen = true;         // how the window is shown now
bool watching = false;          // the key watch is installed
SDL_Texture* target = nullptr;  // nullptr: drawn straight onto the window
// The canvas: the game's screen in system memory, its own software
// renderer, and the window's renderer that presents the window surface.
SDL_Surface* canvas = nullptr;  // its pixels: the window's or canvasOwn
uint32_t* canvasOwn = nullptr;  // SDL_calloc: untouched until drawn on
bool canvasInPlace = false;     // drawn straight into the window surface
SDL_Renderer* canvasRenderer = nullptr;  // nullptr: no canvas
SDL_Renderer* shownBy = nullptr;
// The window surface the borders were last cleared on.
struct ClearedFor {
  SDL_Surface* surface;
  void* pixels;
  int w, h, pitch;
};
ClearedFor cleared{nullptr, nullptr, 0, 0, 0};
// Presses of F11 or Alt+Enter not acted on yet: several can come within
// one frame, and each switches once.
std::atomic<int32_t> switchesAsked{0};
std::atomic<bool> resized{false};  // the window's output may have changed

bool OnWayland() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver != nullptr && SDL_strcmp(driver, "wayland") == 0;
}

// In full screen the Windows (Super) keys stay the game's while it has the
// focus; Alt+Tab and Alt+F4 still reach the desktop. In a window the
// keyboard is left alone. On X11 a grab of the Super keys alone does it.
// On Wayland SDL's keyboard grab asks the compositor to inhibit its
// shortcuts (where it offers that), so it is let go while Alt is held.
void HoldSystemKeys(SDL_Window* window, bool full) {
  if (OnWayland()) {
    SDL_SetWindowKeyboardGrab(window, full ? SDL_TRUE : SDL_FALSE);
  } else {
    sdl_x11_hold_super(window, full);
  }
}

// Runs inside SDL's event pump, so the keys never need to reach the
// game's snapshot to act; the switch itself waits for the next present.
int WatchSwitchKeys(void*, SDL_Event* event) {
  if (event->type == SDL_WINDOWEVENT &&
      event->window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
    resized = true;
  }
  if ((event->type == SDL_KEYDOWN || event->type == SDL_KEYUP) && fullScreen &&
      OnWayland()) {
    const SDL_Scancode key = event->key.keysym.scancode;
    if (key == SDL_SCANCODE_LALT || key == SDL_SCANCODE_RALT) {
      SDL_Window* window = sdl_window();
      if (window != nullptr) {
        SDL_SetWindowKeyboardGrab(
            window, event->type == SDL_KEYUP ? SDL_TRUE : SDL_FALSE);
      }
    }
  }
  if (event->type != SDL_KEYDOWN || event->key.repeat != 0) return 1;
  const SDL_Scancode key = event->key.keysym.scancode;
  const bool alt = (event->key.keysym.mod & KMOD_ALT) != 0;
  if (key == SDL_SCANCODE_F11 ||
      (alt && (key == SDL_SCANCODE_RETURN || key == SDL_SCANCODE_KP_ENTER))) {
    ++switchesAsked;
  }
  return 1;
}

// Full screen: placed over the desktop first, since without a window
// manager the X window keeps its old place and size across the switch.
// Where the desktop enlarges windows itself, full screen is the game's
// screen in a window of its size.
bool ShowWindowAs(SDL_Window* window, bool full) {
  if (full && sdl_desktop_enlarges_windows()) {
    SDL_SetWindowSize(window, static_cast<int>(gameW), static_cast<int>(gameH));
  } else if (full) {
    // Held from before the switch, which a window manager can take a
    // while to grant.
    HoldSystemKeys(window, true);
    SDL_SetWindowPosition(window, 0, 0);
    SDL_SetWindowSize(window, desktopW, desktopH);
    if (SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
      HoldSystemKeys(window, false);
      return false;
    }
  } else {
    if (SDL_SetWindowFullscreen(window, 0) != 0) return false;
    HoldSystemKeys(window, false);
    SDL_SetWindowSize(window, windowW, windowH);
    SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED,
                          SDL_WINDOWPOS_CENTERED);
  }
  fullScreen = full;
  return true;
}

void DropTarget(SDL_Renderer* renderer) {
  if (target == nullptr) return;
  if (renderer != nullptr) SDL_SetRenderTarget(renderer, nullptr);
  SDL_DestroyTexture(target);
  target = nullptr;
}

// Draws straight onto the window when its output is the game's screen,
// else into the game-sized texture.
bool ChooseTarget(SDL_Renderer* renderer) {
  if (canvasRenderer != nullptr) return true;  // kept for the whole run
  // With a target set, SDL reports the target's size as the output's.
  if (target != nullptr) SDL_SetRenderTarget(renderer, nullptr);
  int outW = 0, outH = 0;
  SDL_GetRendererOutputSize(renderer, &outW, &outH);
  if (outW == gameW && outH == gameH) {
    DropTarget(renderer);
    return true;
  }
  if (target == nullptr) {
    target = SDL_CreateTexture(
        renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
        static_cast<int>(gameW), static_cast<int>(gameH));
    if (target == nullptr) {
      sdl_set_error(
          (std::string("SDL_CreateTexture: ") + SDL_GetError()).c_str());
      return false;
    }
  }
  if (SDL_SetRenderTarget(renderer, target) != 0) {
    sdl_set_error(
        (std::string("SDL_SetRenderTarget: ") + SDL_GetError()).c_str());
    DropTarget(renderer);
    return false;
  }
  return true;
}

void DropCanvas() {
  if (canvasRenderer != nullptr) SDL_DestroyRenderer(canvasRenderer);
  canvasRenderer = nullptr;
  if (canvas != nullptr) SDL_FreeSurface(canvas);
  canvas = nullptr;
  SDL_free(canvasOwn);
  canvasOwn = nullptr;
  canvasInPlace = false;
  shownBy = nullptr;
  cleared = ClearedFor{nullptr, nullptr, 0, 0, 0};
}

// Points the canvas at the window surface when that is the game's screen
// one to one, else at its own buffer. Called after every present and
// switch: the window surface changes only inside SDL_GetWindowSurface.
void AimCanvas() {
  SDL_Window* window = sdl_window();
  SDL_Surface* shown =
      window != nullptr ? SDL_GetWindowSurface(window) : nullptr;
  if (shown != nullptr && shown->w == gameW && shown->h == gameH &&
      shown->pitch == canvas->pitch &&
      shown->format->format == canvas->format->format) {
    canvas->pixels = shown->pixels;
    canvasInPlace = true;
    return;
  }
  canvas->pixels = canvasOwn;
  canvasInPlace = false;
}

// Only where the window's renderer is the software one, which presents
// the window surface as it is, and where that surface holds whole 32-bit
// pixels; false leaves the texture path to be chosen.
bool OpenCanvas(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0 ||
      (info.flags & SDL_RENDERER_SOFTWARE) == 0) {
    return false;
  }
  SDL_Window* window = sdl_window();
  SDL_Surface* shown =
      window != nullptr ? SDL_GetWindowSurface(window) : nullptr;
  if (shown == nullptr || shown->format->BytesPerPixel != 4) return false;
  canvasOwn = static_cast<uint32_t*>(
      SDL_calloc(static_cast<size_t>(gameW) * static_cast<size_t>(gameH), 4));
  if (canvasOwn == nullptr) return false;
  // Its pixels are set by AimCanvas; the window's stand in until then.
  canvas = SDL_CreateRGBSurfaceWithFormatFrom(
      shown->pixels, static_cast<int>(gameW), static_cast<int>(gameH), 32,
      static_cast<int>(gameW * 4), shown->format->format);
  if (canvas != nullptr) {
    AimCanvas();
    canvasRenderer = SDL_CreateSoftwareRenderer(canvas);
  }
  if (canvasRenderer == nullptr) {
    DropCanvas();
    return false;
  }
  shownBy = renderer;
  return true;
}

// Black everywhere once, after which only the game's rectangle is written.
void ClearBordersIfNew(SDL_Surface* shown) {
  const ClearedFor now{shown, shown->pixels, shown->w, shown->h, shown->pitch};
  if (resized.exchange(false) || now.surface != cleared.surface ||
      now.pixels != cleared.pixels || now.w != cleared.w ||
      now.h != cleared.h || now.pitch != cleared.pitch) {
    SDL_FillRect(shown, nullptr, SDL_MapRGB(shown->format, 0, 0, 0));
    cleared = now;
  }
}

// One thread writes up to about 8 M pixels (3840 x 2160) in 2 ms; beyond
// that memory takes more writers, up to four (7680 x 4320: 6 ms on one,
// under 3 ms on four).
int32_t BandsFor(int64_t outputPixels) {
  constexpr int64_t kPixelsPerBand = 8 << 20;
  const int64_t cores = std::max(1, SDL_GetCPUCount());
  return static_cast<int32_t>(
      std::clamp<int64_t>((outputPixels + kPixelsPerBand - 1) / kPixelsPerBand,
                          1, std::min<int64_t>(4, cores)));
}

// The frame made ready to show: the canvas's queued draws run, and unless
// it was drawn in place it is enlarged or shrunk into the window surface.
// false: nothing to show this time.
bool FinishCanvas() {
  SDL_RenderFlush(canvasRenderer);  // the canvas's queued draws land now
  SDL_Window* window = sdl_window();
  SDL_Surface* shown =
      window != nullptr ? SDL_GetWindowSurface(window) : nullptr;
  if (shown == nullptr) return false;
  // Drawn where it is shown; a surface made anew since (a resize) has
  // missed this frame and gets the next.
  if (canvasInPlace) return shown->pixels == canvas->pixels;
  ClearBordersIfNew(shown);
  const ShownRect r = FitGameScreen(gameW, gameH, shown->w, shown->h);
  SDL_Rect dst{static_cast<int>(r.x), static_cast<int>(r.y),
               static_cast<int>(r.width), static_cast<int>(r.height)};
  const int64_t n = r.width / gameW;
  const bool whole = n >= 1 && r.width == n * gameW && r.height == n * gameH;
  bool done = false;
  if (shown->format->format == canvas->format->format) {
    if (SDL_MUSTLOCK(shown) && SDL_LockSurface(shown) != 0) return false;
    auto* at = static_cast<unsigned char*>(shown->pixels) +
               static_cast<ptrdiff_t>(r.y) * shown->pitch + r.x * 4;
    const auto* from = static_cast<const uint32_t*>(canvas->pixels);
    auto* to = reinterpret_cast<uint32_t*>(at);
    if (whole) {
      EnlargePixelsInBands(from, static_cast<size_t>(canvas->pitch), gameW,
                           gameH, to, static_cast<size_t>(shown->pitch),
                           static_cast<int32_t>(n),
                           BandsFor(r.width * r.height));
      done = true;
    } else {
      // Two thirds or a half (a window of a larger game), three halves or
      // four thirds (full screen after a window start, a window after a
      // full-screen start at the default scale): SDL's stretch of the same
      // took as much CPU again as the whole game in full screen.
      const size_t fromPitch = static_cast<size_t>(canvas->pitch);
      const size_t toPitch = static_cast<size_t>(shown->pitch);
      done = ShrinkPixels(from, fromPitch, gameW, gameH, to, toPitch, r.width,
                          r.height) ||
             StretchPixels(from, fromPitch, gameW, gameH, to, toPitch, r.width,
                           r.height);
    }
    if (SDL_MUSTLOCK(shown)) SDL_UnlockSurface(shown);
  }
  if (!done &&
      (whole || SDL_SoftStretchLinear(canvas, nullptr, shown, &dst) != 0)) {
    // A window smaller than the game's screen is blended instead of
    // dropping rows; a surface in another format is converted by SDL.
    SDL_BlitScaled(canvas, nullptr, shown, &dst);
  }
  return true;
}
}  // namespace

void display_configure(int32_t scale, int32_t windowed, int64_t width,
                       int64_t height, int64_t fitHeight) {
  askedScale = scale;
  fitH = fitHeight > 0 ? fitHeight : 0;
  startWindowed = windowed != 0;
  windowW = width > 0 ? static_cast<int>(width) : kDefaultWindowW;
  windowH = height > 0 ? static_cast<int>(height) : kDefaultWindowH;
}

bool sdl_display_show(SDL_Window* window, int desktopWidth, int desktopHeight,
                      int64_t width, int64_t height) {
  desktopW = desktopWidth;
  desktopH = desktopHeight;
  if (windowW <= 0 || windowH <= 0) {
    windowW = kDefaultWindowW;
    windowH = kDefaultWindowH;
  }
  // The window the switch leaves full screen for fits on the desktop.
  if (!startWindowed && desktopW > 0 && desktopH > 0) {
    if (windowW > desktopW) windowW = desktopW;
    if (windowH > desktopH) windowH = desktopH;
  }
  const GameScreen game =
      startWindowed ? ChooseGameScreen(askedScale, windowW, windowH, fitH)
                    : ChooseGameScreen(askedScale, width, height, fitH);
  gameW = game.width;
  gameH = game.height;
  switchesAsked = 0;
  if (!watching) SDL_AddEventWatch(WatchSwitchKeys, nullptr);
  watching = true;
  if (!ShowWindowAs(window, !startWindowed)) {
    sdl_set_error(
        (std::string("SDL_SetWindowFullscreen: ") + SDL_GetError()).c_str());
    return false;
  }
  return true;
}

bool sdl_display_attach(SDL_Renderer* renderer) {
  if (OpenCanvas(renderer)) return true;
  return ChooseTarget(renderer);
}

SDL_Renderer* sdl_display_canvas_renderer() { return canvasRenderer; }

int64_t sdl_display_game_width() { return gameW; }
int64_t sdl_display_game_height() { return gameH; }
bool sdl_display_full_screen() { return fullScreen; }

bool sdl_display_finish(SDL_Renderer* renderer) {
  if (canvasRenderer != nullptr) return FinishCanvas();
  if (target == nullptr) {
    SDL_RenderFlush(renderer);
    return true;
  }
  SDL_SetRenderTarget(renderer, nullptr);
  int outW = 0, outH = 0;
  SDL_GetRendererOutputSize(renderer, &outW, &outH);
  const ShownRect r = FitGameScreen(gameW, gameH, outW, outH);
  // Whole multiples keep every game pixel a sharp square; any other size
  // is blended instead of dropping or doubling rows unevenly.
  SDL_SetTextureScaleMode(target, r.width % gameW == 0 && r.width >= gameW
                                      ? SDL_ScaleModeNearest
                                      : SDL_ScaleModeLinear);
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  const SDL_Rect dst{static_cast<int>(r.x), static_cast<int>(r.y),
                     static_cast<int>(r.width), static_cast<int>(r.height)};
  SDL_RenderCopy(renderer, target, nullptr, &dst);
  SDL_RenderFlush(renderer);
  return true;
}

void sdl_display_present(SDL_Renderer* renderer, bool finished) {
  if (canvasRenderer != nullptr) {
    // The software renderer shows the window surface as it is.
    if (finished) SDL_RenderPresent(shownBy);
    AimCanvas();
    return;
  }
  SDL_RenderPresent(renderer);
  if (target != nullptr) SDL_SetRenderTarget(renderer, target);
}

bool sdl_display_switch_if_asked(SDL_Renderer* renderer) {
  if (renderer == nullptr) return false;
  // An even number of presses since the last present ends where it began.
  const int32_t asked = switchesAsked.exchange(0);
  if (asked % 2 == 0) {
    // Resized from outside (a window manager): drawn one to one only while
    // the output still is the game's screen. The canvas's present sees
    // the flag itself.
    if (canvasRenderer == nullptr && resized.exchange(false)) {
      ChooseTarget(renderer);
    }
    return false;
  }
  SDL_Window* window = sdl_window();
  if (window == nullptr) return false;
  // The texture or canvas keeps the game's screen; only the window changes.
  if (canvasRenderer == nullptr) SDL_SetRenderTarget(renderer, nullptr);
  if (!ShowWindowAs(window, !fullScreen)) {
    ChooseTarget(renderer);
    return false;
  }
  SDL_ShowCursor(fullScreen ? SDL_DISABLE : SDL_ENABLE);
  SDL_PumpEvents();  // lets the renderer see the new window size
  resized = canvasRenderer != nullptr;  // the canvas clears the new borders
  SDL_RenderSetViewport(renderer, nullptr);
  if (canvasRenderer != nullptr) AimCanvas();
  ChooseTarget(renderer);
  return true;
}

void sdl_display_ask_switch() { ++switchesAsked; }

void sdl_display_release(SDL_Renderer* renderer) {
  if (SDL_Window* window = sdl_window()) HoldSystemKeys(window, false);
  DropTarget(renderer);
  DropCanvas();
  if (watching) SDL_DelEventWatch(WatchSwitchKeys, nullptr);
  watching = false;
  switchesAsked = 0;
  resized = false;
  gameW = gameH = 0;
  fullScreen = true;
  // Each display_configure holds for one screen_open … screen_close.
  askedScale = 0;
  fitH = 0;
  startWindowed = false;
  windowW = windowH = 0;
}
