// The renderer choice and its probe. The probe is the game's own executable
// run afresh in its probe mode, on an X connection of its own: a GL context
// made in the game keeps the driver loaded for the rest of the run
// (llvmpipe and its compiler, which cannot be unloaded: 50-80 MB
// resident), even once the context is gone; and a fork of the game, whose
// threads already run, may not call the loader, Xlib or the driver at all.
#include "platform/linux/renderer_choice.h"

#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/runtime.h"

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
// The word that starts the executable as the probe; no option is named so.
constexpr const char* kProbeWord = "--quibbo-renderer-probe";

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
  if (display == nullptr) _exit(3);  // no display: nothing was learnt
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

// The probe mode: the renderer string, written whole to stdout.
[[noreturn]] void RunProbe() {
  // It never outlives the game, nor hangs for long on its own.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  alarm(kProbeTimeoutMs / 1000 + 1);
  std::string name;
  if (void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL)) {
    if (void* gl = dlopen("libGL.so.1", RTLD_NOW | RTLD_LOCAL)) {
      name = QueryRenderer(x11, gl);
    }
  }
  const char* p = name.data();
  size_t left = name.size();
  while (left > 0) {
    const ssize_t n = write(STDOUT_FILENO, p, left);
    if (n <= 0) break;
    p += n;
    left -= static_cast<size_t>(n);
  }
  // No exit handlers, no leak check: the driver's state is not ours.
  _exit(0);
}

pid_t probeChild = -1;  // the running probe, until collected
int probeOutput = -1;   // the read end of its stdout
int64_t probeStartNs = 0;
bool probeCollected = false;
GlProbe probeAnswer;

int64_t NowNs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// The child's environment: the game's, with Mesa's disk cache off, so the
// probe writes nothing (the game promises to write no files).
std::vector<char*> ProbeEnvironment(std::vector<std::string>& storage) {
  storage = {"MESA_SHADER_CACHE_DISABLE=true", "MESA_GLSL_CACHE_DISABLE=true"};
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "MESA_SHADER_CACHE_DISABLE=", 26) == 0 ||
        std::strncmp(*e, "MESA_GLSL_CACHE_DISABLE=", 24) == 0) {
      continue;
    }
    storage.emplace_back(*e);
  }
  std::vector<char*> pointers;
  for (std::string& entry : storage) pointers.push_back(entry.data());
  pointers.push_back(nullptr);
  return pointers;
}

void EndProbe() {
  if (probeChild > 0) {
    kill(probeChild, SIGKILL);  // at most a child that outstayed its time
    while (waitpid(probeChild, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  if (probeOutput >= 0) close(probeOutput);
  probeChild = -1;
  probeOutput = -1;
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

RendererPick sdl_pick_renderer(const GlProbe& probe, bool userDriver) {
  if (userDriver) return kRendererSdlPick;
  // A driver that crashed or hung its probe would do the same in the game.
  if (probe.outcome == kGlProbeFailed) return kRendererSoftware;
  return sdl_gl_is_software(probe.renderer) ? kRendererSoftware
                                            : kRendererSdlPick;
}

void sdl_probe_gl_start() {
  if (probeChild > 0 || probeCollected) return;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  // stdin and stderr on /dev/null: Mesa's warnings are not the game's.
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY,
                                   0);
  posix_spawn_file_actions_adddup2(&files, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY,
                                   0);
  // The game's handlers and its blocked set are not the probe's.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGALRM}) {
    sigaddset(&defaults, sig);
  }
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<std::string> storage;
  std::vector<char*> env = ProbeEnvironment(storage);
  char self[] = "/proc/self/exe";
  char word[64];
  std::strncpy(word, kProbeWord, sizeof word - 1);
  word[sizeof word - 1] = '\0';
  char* argv[] = {self, word, nullptr};
  pid_t child = -1;
  const int failed =
      posix_spawn(&child, self, &files, &attributes, argv, env.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&files);
  close(fds[1]);
  if (failed != 0) {
    close(fds[0]);
    return;
  }
  probeChild = child;
  probeOutput = fds[0];
  probeStartNs = NowNs();
}

GlProbe sdl_probe_gl_renderer() {
  if (probeCollected) return probeAnswer;
  if (probeChild <= 0) return GlProbe{};  // not started: not on x11
  std::string name;
  constexpr size_t kMaxName = 1024;  // GL_RENDERER strings are short
  bool ended = false;                // the child closed its output
  for (;;) {
    const int64_t leftMs =
        kProbeTimeoutMs - (NowNs() - probeStartNs) / 1'000'000;
    if (leftMs <= 0 || name.size() >= kMaxName) break;
    pollfd ready{probeOutput, POLLIN, 0};
    const int r = poll(&ready, 1, static_cast<int>(leftMs));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    char buffer[256];
    const ssize_t n = read(probeOutput, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ended = n == 0;
      break;
    }
    name.append(buffer, static_cast<size_t>(n));
  }
  // Its output closed: it is ending, so its status comes soon; still not
  // waited for past the probe's time.
  int status = 0;
  pid_t reaped = 0;
  while (ended && reaped == 0 &&
         NowNs() - probeStartNs < int64_t{kProbeTimeoutMs} * 1'000'000) {
    reaped = waitpid(probeChild, &status, WNOHANG);
    if (reaped < 0 && errno == EINTR) reaped = 0;
    if (reaped == 0) {
      const timespec pause{0, 500'000};
      nanosleep(&pause, nullptr);
    }
  }
  const bool answered =
      reaped == probeChild && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (reaped == probeChild) probeChild = -1;
  EndProbe();
  probeCollected = true;
  probeAnswer =
      answered ? GlProbe{kGlProbeAnswered, name} : GlProbe{kGlProbeFailed, ""};
  return probeAnswer;
}

void sdl_probe_gl_stop() {
  EndProbe();
  probeCollected = false;
  probeAnswer = GlProbe{};
}

int32_t runtime_helper_run(int argc, const char* const* argv) {
  if (argc == 2 && std::strcmp(argv[1], kProbeWord) == 0) RunProbe();
  return -1;
}
