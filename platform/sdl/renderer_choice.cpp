// The renderer choice and its probe. The probe runs in a child process on
// an X connection of its own: a GL context made in the game keeps the
// driver loaded for the rest of the run (llvmpipe and its compiler, which
// cannot be unloaded: 50-80 MB resident), even once the context is gone.
#include "platform/sdl/renderer_choice.h"

#include <SDL.h>
#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
// GL_RENDERER fragments of software rasterisers, as Mesa names them;
// matched without regard to case (virgl in a guest says "LLVMPIPE").
constexpr const char* kSoftwareRasterisers[] = {
    "llvmpipe",                       // Mesa's LLVM rasteriser, its default
    "softpipe",                       // Mesa's reference rasteriser
    "software rasterizer",            // Mesa's classic swrast
    "swr (",                          // Mesa's OpenSWR: "SWR (LLVM ...)"
    "microsoft basic render driver",  // d3d12 on WSL without a GPU: WARP
};

// The few Xlib and GLX entry points the probe calls, by their C types.
using OpenDisplayFn = void* (*)(const char*);
using CloseDisplayFn = int (*)(void*);
using DefaultScreenFn = int (*)(void*);
using FreeFn = int (*)(void*);
using ChooseFbConfigFn = void** (*)(void*, int, const int*, int*);
using CreatePbufferFn = unsigned long (*)(void*, void*, const int*);
using DestroyPbufferFn = void (*)(void*, unsigned long);
using CreateNewContextFn = void* (*)(void*, void*, int, void*, int);
using DestroyContextFn = void (*)(void*, void*);
using MakeContextCurrentFn = int (*)(void*, unsigned long, unsigned long,
                                     void*);
using GetStringFn = const unsigned char* (*)(unsigned);

constexpr int kGlxDrawableType = 0x8010;
constexpr int kGlxPbufferBit = 0x4;
constexpr int kGlxRenderType = 0x8011;
constexpr int kGlxRgbaBit = 0x1;
constexpr int kGlxRgbaType = 0x8014;
constexpr int kGlxPbufferWidth = 0x8041;
constexpr int kGlxPbufferHeight = 0x8040;
constexpr unsigned kGlRenderer = 0x1F01;

constexpr int kProbeTimeoutMs = 3000;  // a driver that hangs costs no more

template <typename Fn>
Fn Symbol(void* library, const char* name) {
  return reinterpret_cast<Fn>(dlsym(library, name));
}

// A 1 x 1 pbuffer and a context on it: all GL_RENDERER needs.
std::string QueryRenderer(void* x11, void* gl) {
  const auto openDisplay = Symbol<OpenDisplayFn>(x11, "XOpenDisplay");
  const auto closeDisplay = Symbol<CloseDisplayFn>(x11, "XCloseDisplay");
  const auto defaultScreen = Symbol<DefaultScreenFn>(x11, "XDefaultScreen");
  const auto xFree = Symbol<FreeFn>(x11, "XFree");
  const auto chooseConfig = Symbol<ChooseFbConfigFn>(gl, "glXChooseFBConfig");
  const auto createPbuffer = Symbol<CreatePbufferFn>(gl, "glXCreatePbuffer");
  const auto destroyPbuffer = Symbol<DestroyPbufferFn>(gl, "glXDestroyPbuffer");
  const auto createContext =
      Symbol<CreateNewContextFn>(gl, "glXCreateNewContext");
  const auto destroyContext = Symbol<DestroyContextFn>(gl, "glXDestroyContext");
  const auto makeCurrent =
      Symbol<MakeContextCurrentFn>(gl, "glXMakeContextCurrent");
  const auto getString = Symbol<GetStringFn>(gl, "glGetString");
  if (!openDisplay || !closeDisplay || !defaultScreen || !xFree ||
      !chooseConfig || !createPbuffer || !destroyPbuffer || !createContext ||
      !destroyContext || !makeCurrent || !getString) {
    return {};
  }
  void* display = openDisplay(nullptr);
  if (display == nullptr) return {};
  std::string name;
  const int configAttributes[] = {kGlxDrawableType, kGlxPbufferBit,
                                  kGlxRenderType, kGlxRgbaBit, 0};
  int count = 0;
  void** configs =
      chooseConfig(display, defaultScreen(display), configAttributes, &count);
  if (configs != nullptr && count > 0) {
    const int pbufferAttributes[] = {kGlxPbufferWidth, 1, kGlxPbufferHeight, 1,
                                     0};
    const unsigned long pbuffer =
        createPbuffer(display, configs[0], pbufferAttributes);
    void* context =
        createContext(display, configs[0], kGlxRgbaType, nullptr, 1);
    if (pbuffer != 0 && context != nullptr &&
        makeCurrent(display, pbuffer, pbuffer, context)) {
      if (const unsigned char* s = getString(kGlRenderer)) {
        name = reinterpret_cast<const char*>(s);
      }
      makeCurrent(display, 0, 0, nullptr);
    }
    if (context != nullptr) destroyContext(display, context);
    if (pbuffer != 0) destroyPbuffer(display, pbuffer);
  }
  if (configs != nullptr) xFree(configs);
  closeDisplay(display);
  return name;
}

// In the child: the renderer string, written whole to fd.
[[noreturn]] void ProbeChild(int fd) {
  std::string name;
  if (void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL)) {
    if (void* gl = dlopen("libGL.so.1", RTLD_NOW | RTLD_LOCAL)) {
      name = QueryRenderer(x11, gl);
    }
  }
  const char* p = name.data();
  size_t left = name.size();
  while (left > 0) {
    const ssize_t n = write(fd, p, left);
    if (n <= 0) break;
    p += n;
    left -= static_cast<size_t>(n);
  }
  _exit(0);  // no exit handlers: they belong to the game
}
}  // namespace

bool sdl_gl_is_software(const std::string& glRenderer) {
  std::string lower = glRenderer;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const char* fragment : kSoftwareRasterisers) {
    if (lower.find(fragment) != std::string::npos) return true;
  }
  return false;
}

RendererPick sdl_pick_renderer(const std::string& glRenderer, bool userDriver) {
  if (userDriver) return kRendererSdlPick;
  return sdl_gl_is_software(glRenderer) ? kRendererSoftware : kRendererSdlPick;
}

std::string sdl_probe_gl_renderer() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || std::strcmp(driver, "x11") != 0) return {};
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    ProbeChild(fds[1]);
  }
  close(fds[1]);
  std::string name;
  if (child > 0) {
    char buffer[256];
    constexpr size_t kMaxName = 1024;  // GL_RENDERER strings are short
    pollfd ready{fds[0], POLLIN, 0};
    while (name.size() < kMaxName && poll(&ready, 1, kProbeTimeoutMs) > 0) {
      const ssize_t n = read(fds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      name.append(buffer, static_cast<size_t>(n));
    }
    kill(child, SIGKILL);  // at most a child that outstayed its time
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  close(fds[0]);
  return name;
}
