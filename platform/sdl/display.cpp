// How the game's screen reaches the display: full screen or a window, at
// the scale chosen at start, and the switch between the two (F11,
// Alt+Enter). Owns the configuration, the game's screen size, whether the
// window is full screen now, the texture the game draws into whenever its
// screen is not shown one to one, and the switch request.
//
// Shown one to one (full screen at scale 1, or a window of the game's own
// size) the game draws straight onto the window, exactly as without any of
// this; otherwise it draws into a texture of the game's size that each
// present copies, enlarged with nearest-neighbour sampling, centred on a
// black output.
#include <atomic>
#include <string>

#include "platform/display_scale.h"
#include "platform/runtime.h"
#include "platform/sdl/sdl_internal.h"

namespace {
constexpr int kDefaultWindowW = 1280, kDefaultWindowH = 720;  // pixels

int32_t askedScale = 0;  // 0: automatic
bool startWindowed = false;
int windowW = 0, windowH = 0;  // the window's size when not full screen
int desktopW = 0, desktopH = 0;
int64_t gameW = 0, gameH = 0;   // game pixels
bool fullScreen = true;         // how the window is shown now
bool watching = false;          // the key watch is installed
SDL_Texture* target = nullptr;  // nullptr: drawn straight onto the window
std::atomic<bool> switchAsked{false};
std::atomic<bool> resized{false};  // the window's output may have changed

// Runs inside SDL's event pump, so the keys never need to reach the
// game's snapshot to act; the switch itself waits for the next present.
int WatchSwitchKeys(void*, SDL_Event* event) {
  if (event->type == SDL_WINDOWEVENT &&
      event->window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
    resized = true;
  }
  if (event->type != SDL_KEYDOWN || event->key.repeat != 0) return 1;
  const SDL_Scancode key = event->key.keysym.scancode;
  const bool alt = (event->key.keysym.mod & KMOD_ALT) != 0;
  if (key == SDL_SCANCODE_F11 ||
      (alt && (key == SDL_SCANCODE_RETURN || key == SDL_SCANCODE_KP_ENTER))) {
    switchAsked = true;
  }
  return 1;
}

// Full screen: placed over the desktop first, since without a window
// manager the X window keeps its old place and size across the switch.
bool ShowWindowAs(SDL_Window* window, bool full) {
  if (full) {
    SDL_SetWindowPosition(window, 0, 0);
    SDL_SetWindowSize(window, desktopW, desktopH);
    if (SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
      return false;
    }
  } else {
    if (SDL_SetWindowFullscreen(window, 0) != 0) return false;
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
}  // namespace

void display_configure(int32_t scale, int32_t windowed, int64_t width,
                       int64_t height) {
  askedScale = scale;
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
  const GameScreen game = startWindowed
                              ? ChooseGameScreen(askedScale, windowW, windowH)
                              : ChooseGameScreen(askedScale, width, height);
  gameW = game.width;
  gameH = game.height;
  switchAsked = false;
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
  return ChooseTarget(renderer);
}

int64_t sdl_display_game_width() { return gameW; }
int64_t sdl_display_game_height() { return gameH; }
bool sdl_display_full_screen() { return fullScreen; }

void sdl_display_present(SDL_Renderer* renderer) {
  if (target == nullptr) {
    SDL_RenderPresent(renderer);
    return;
  }
  SDL_SetRenderTarget(renderer, nullptr);
  int outW = 0, outH = 0;
  SDL_GetRendererOutputSize(renderer, &outW, &outH);
  const ShownRect r = FitGameScreen(gameW, gameH, outW, outH);
  // Whole multiples keep every game pixel a sharp square; a window smaller
  // than the game's screen is blended instead of dropping rows.
  SDL_SetTextureScaleMode(target, r.width % gameW == 0 && r.width >= gameW
                                      ? SDL_ScaleModeNearest
                                      : SDL_ScaleModeLinear);
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  const SDL_Rect dst{static_cast<int>(r.x), static_cast<int>(r.y),
                     static_cast<int>(r.width), static_cast<int>(r.height)};
  SDL_RenderCopy(renderer, target, nullptr, &dst);
  SDL_RenderPresent(renderer);
  SDL_SetRenderTarget(renderer, target);
}

bool sdl_display_switch_if_asked(SDL_Renderer* renderer) {
  if (renderer == nullptr) return false;
  if (!switchAsked.exchange(false)) {
    // Resized from outside (a window manager): drawn one to one only while
    // the output still is the game's screen.
    if (resized.exchange(false)) ChooseTarget(renderer);
    return false;
  }
  SDL_Window* window = sdl_window();
  if (window == nullptr) return false;
  // The texture keeps the game's screen; only the window changes.
  SDL_SetRenderTarget(renderer, nullptr);
  if (!ShowWindowAs(window, !fullScreen)) {
    ChooseTarget(renderer);
    return false;
  }
  SDL_ShowCursor(fullScreen ? SDL_DISABLE : SDL_ENABLE);
  SDL_PumpEvents();  // lets the renderer see the new window size
  resized = false;
  SDL_RenderSetViewport(renderer, nullptr);
  ChooseTarget(renderer);
  return true;
}

void sdl_display_ask_switch() { switchAsked = true; }

void sdl_display_release(SDL_Renderer* renderer) {
  DropTarget(renderer);
  if (watching) SDL_DelEventWatch(WatchSwitchKeys, nullptr);
  watching = false;
  switchAsked = false;
  resized = false;
  gameW = gameH = 0;
  fullScreen = true;
  // Each display_configure holds for one screen_open … screen_close.
  askedScale = 0;
  startWindowed = false;
  windowW = windowH = 0;
}
