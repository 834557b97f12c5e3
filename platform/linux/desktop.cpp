// What the game asks of the display server past SDL: the keys held on the
// keyboard itself, the Super keys kept from the desktop while the game is
// full screen, and one line of ours when the connection to the display is
// lost. Owns the Super grab's state; everything else is asked anew.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/sdl/sdl_internal.h"

namespace {
// The window the Super grabs were put on; 0: none.
Window superGrabbedOn = 0;
Display* superDisplay = nullptr;

bool X11Window(SDL_Window* window, Display** display, Window* xwindow) {
  if (window == nullptr) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
      info.subsystem != SDL_SYSWM_X11) {
    return false;
  }
  *display = info.info.x11.display;
  *xwindow = info.info.x11.window;
  return *display != nullptr;
}

int OnGrabError(Display*, XErrorEvent*) { return 0; }

// Xlib ends the process once this returns; the line comes first.
int OnLostDisplay(Display* display) {
  const char* name = display != nullptr ? DisplayString(display) : nullptr;
  sdl_report_lost_display(name != nullptr && *name != '\0' ? name : "(X11)");
}

// X key codes are the Linux input codes + 8 on every server that uses the
// evdev key map, which SDL's own table assumes too. The PC set-1 code of a
// key in the main block is its input code; the extended ones differ.
struct Extended {
  uint8_t pc;
  uint8_t input;
};
constexpr Extended kExtended[] = {
    {156, 96},  {157, 97},  {181, 98},  {183, 99},  {184, 100},
    {197, 119}, {199, 102}, {200, 103}, {201, 104}, {203, 105},
    {205, 106}, {207, 107}, {208, 108}, {209, 109}, {210, 110},
    {211, 111}, {219, 125}, {220, 126}, {221, 127},
};

// The server's map puts Space, Up and Super_L where the evdev map does.
bool EvdevKeyCodes(Display* display) {
  return XKeysymToKeycode(display, XK_space) == 57 + 8 &&
         XKeysymToKeycode(display, XK_Up) == 103 + 8 &&
         XKeysymToKeycode(display, XK_Super_L) == 125 + 8;
}
}  // namespace

void sdl_x11_watch_display() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver != nullptr && std::strcmp(driver, "x11") == 0) {
    XSetIOErrorHandler(OnLostDisplay);
  }
}

bool sdl_x11_keys_held(uint8_t held[256]) {
  Display* display = nullptr;
  Window xwindow = 0;
  if (!X11Window(sdl_window(), &display, &xwindow) || !EvdevKeyCodes(display)) {
    return false;
  }
  char keys[32];
  XQueryKeymap(display, keys);
  const auto down = [&](int input) {
    const int code = input + 8;
    return code < 256 && (keys[code / 8] & (1 << (code % 8))) != 0;
  };
  std::memset(held, 0, 256);
  for (int pc = 1; pc <= 88; ++pc) {
    if (pc != 84 && pc != 85 && down(pc)) held[pc] = 1;
  }
  for (const Extended& e : kExtended) {
    if (down(e.input)) held[e.pc] = 1;
  }
  return true;
}

bool sdl_desktop_enlarges_windows() { return false; }

void sdl_x11_hold_super(SDL_Window* window, bool hold) {
  // An X error here (BadAccess: another client holds the same grab;
  // BadWindow: SDL has made the window anew since) would reach SDL's
  // error handler, which passes it on to Xlib's, ending the game.
  const auto each = [](Display* display, Window on, bool grab) {
    XSync(display, False);
    const auto previous = XSetErrorHandler(OnGrabError);
    for (KeySym sym : {XK_Super_L, XK_Super_R}) {
      const KeyCode code = XKeysymToKeycode(display, sym);
      if (code == 0) continue;
      if (grab) {
        XGrabKey(display, code, AnyModifier, on, True, GrabModeAsync,
                 GrabModeAsync);
      } else {
        XUngrabKey(display, code, AnyModifier, on);
      }
    }
    XSync(display, False);
    XSetErrorHandler(previous);
  };
  Display* display = nullptr;
  Window xwindow = 0;
  const bool x11 = X11Window(window, &display, &xwindow);
  if (superGrabbedOn != 0) {
    // Only on the connection it was made on, which is SDL's one.
    if (x11 && display == superDisplay) each(display, superGrabbedOn, false);
    superGrabbedOn = 0;
    superDisplay = nullptr;
  }
  if (!hold || !x11) return;
  // A press of Super while the game has the focus makes the keyboard the
  // game's until Super is let go, so the desktop's Super bindings never
  // see the keys pressed with it; Alt and every other key stay free.
  each(display, xwindow, true);
  superGrabbedOn = xwindow;
  superDisplay = display;
}

void sdl_report_lost_display(const char* name) {
  const std::string line =
      std::string("quibbo: lost the display ") + name + "\n";
  // Nothing more can be shown or given back: the line, then the end.
  const ssize_t written = write(STDERR_FILENO, line.data(), line.size());
  (void)written;
  _exit(1);
}

void sdl_check_display_lost() {
  SDL_Window* window = sdl_window();
  if (window == nullptr) return;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
      info.subsystem != SDL_SYSWM_WAYLAND || info.info.wl.display == nullptr) {
    return;
  }
  // SDL turns a broken compositor connection into a quit request.
  if (wl_display_get_error(info.info.wl.display) == 0) return;
  const char* name = std::getenv("WAYLAND_DISPLAY");
  sdl_report_lost_display(name != nullptr && *name != '\0' ? name
                                                           : "wayland-0");
}
