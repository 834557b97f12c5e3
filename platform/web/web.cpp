// The browser's side of the SDL backend, built only for the web page: the
// video driver, the bundled font, the renderer, and the probes and file
// watch that a page has no use for. shell.html and page_library.js make
// the page the desktop; page_post.js ends the program when main returns.
#include <SDL.h>
#include <emscripten.h>

#include <string>

#include "platform/linux/file_watch.h"
#include "platform/linux/renderer_choice.h"
#include "platform/linux/wayland_probe.h"
#include "platform/runtime.h"
#include "platform/sdl/sdl_internal.h"
#include "platform/web/web.h"

namespace {
// The page's .data holds one face, put there by scripts/web: Liberation
// Sans, the metric twin of Arial that fontconfig picks for it, cut to the
// characters the game's texts can hold and renamed, as its licence asks
// of a cut (tools/web/font_cut.py).
constexpr const char* kBundledSans = "/fonts/QuibboSans-Regular.ttf";
}  // namespace

bool web_choose_video_driver() {
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "emscripten");
  return true;
}

// Every family is the bundled sans, as fontconfig's match falls back to
// its default sans for families it does not have.
std::string sdl_font_file(const char*) { return kBundledSans; }

void sdl_font_files_release() {}

// A page has no X display to probe, nor a process to start for it. The
// page has asked the browser instead (shell.html): WebGL, drawn through
// SDL's GLES2 renderer, where the browser draws it on a GPU; SDL's
// software renderer into a 2D canvas where WebGL is itself drawn in
// software, or missing, as the desktop's probe decides for OpenGL.
EM_JS(int, web_page_wants_webgl, (), {
  return Module['pageRenderer'] === 'webgl' ? 1 : 0;
});
int32_t runtime_helper_run(int, const char* const*) { return -1; }
void sdl_probe_gl_start() {}
void sdl_probe_gl_stop() {}
GlProbe sdl_probe_gl_renderer() { return GlProbe{}; }
RendererPick sdl_pick_renderer(const GlProbe&, bool) {
  return web_page_wants_webgl() != 0 ? kRendererSdlPick : kRendererSoftware;
}

// Nor an X display whose keyboard or connection could be asked about: the
// browser owns the keys and the page's lifetime.
void sdl_x11_watch_display() {}
bool sdl_x11_keys_held(uint8_t[256]) { return false; }
void sdl_x11_hold_super(SDL_Window*, bool) {}
// The page's canvas is laid out over the page by shell.html, at a whole
// multiple of its pixels where one fills it.
bool sdl_desktop_enlarges_windows() { return true; }
void sdl_check_display_lost() {}

// A page has no Wayland compositor to ask.
WaylandProbe sdl_wayland_probe() { return kWaylandNoAnswer; }
const char* sdl_wayland_why(WaylandProbe) { return "a web page has none"; }

// Nor a process to check a map in: nothing is saved again to be checked.
void map_check_start(const char*, int64_t) {}
int64_t map_check_read(char*, int64_t) { return MAP_CHECK_IDLE; }
int32_t map_check_child(int, const char* const*) { return 0; }
void sdl_map_check_end() {}

// The page's files are packed into its .data and never saved again.
bool file_watch_start(const std::vector<std::string>&, std::string& why) {
  why = "a web page has no files that change";
  return false;
}
std::vector<std::string> file_watch_changes(bool) { return {}; }
std::vector<std::string> file_watch_notes() { return {}; }
void file_watch_stop() {}
