// Start-up and shutdown of the SDL backend, the last error, the desktop size
// measured at start-up and the random numbers. Owns whether SDL runs, the
// error text, the generator and the handling of the stop signals.
#include <dlfcn.h>
#include <link.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/demo.h"
#include "platform/linux/renderer_choice.h"
#include "platform/linux/wayland_probe.h"
#include "platform/runtime.h"
#include "platform/sdl/sdl_internal.h"
#include "platform/web/web.h"

namespace {
bool videoReady = false;
std::string lastError;
std::string initError;  // why SDL's video did not start ("" when it did)
int64_t desktopW = 0;   // pixels
int64_t desktopH = 0;   // pixels
std::mt19937_64 generator{0};
// What the Wayland compositor named by WAYLAND_DISPLAY offered; not asked
// when SDL_VIDEODRIVER names the driver.
WaylandProbe waylandProbe = kWaylandNoAnswer;
int videoAttempts = 0;  // SDL_Init calls the last StartVideo made

// A display that refuses connections for a moment (a busy X server, one
// still starting) is tried again for this long before the game gives up.
constexpr double kVideoRetrySeconds = 2.0;
constexpr auto kVideoRetryPause = std::chrono::milliseconds(50);
// After a stop signal the game has this long to end in order (the quit
// event reaches the frame loop, shutdown gives back the display); then it
// ends at once, so a load, a stopped X server or a driver stuck in a call
// can never keep it alive.
constexpr int64_t kStopGraceNs = 800'000'000;

// SIGTERM, SIGINT and SIGHUP: the handler only posts the semaphore; the
// watchdog thread does the rest. SDL's own handlers for the first two act
// only when events are pumped, which a load or a hung X call never does.
sem_t stopSignal;
std::atomic<bool> stopRequested{false};
bool stopHandlersInstalled = false;
// Held while SDL starts or ends, so the watchdog never pushes an event
// into a queue that is being torn down.
pthread_mutex_t sdlLifeLock = PTHREAD_MUTEX_INITIALIZER;

void OnStopSignal(int) {
  const int saved = errno;
  if (!stopRequested.exchange(true)) sem_post(&stopSignal);
  errno = saved;
}

timespec AfterNs(int64_t ns) {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  const int64_t total = t.tv_nsec + ns;
  t.tv_sec += static_cast<time_t>(total / 1'000'000'000);
  t.tv_nsec = static_cast<long>(total % 1'000'000'000);
  return t;
}

bool Before(const timespec& deadline) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec < deadline.tv_sec ||
         (now.tv_sec == deadline.tv_sec && now.tv_nsec < deadline.tv_nsec);
}

void* StopWatchdog(void*) {
  while (sem_wait(&stopSignal) != 0) {
  }
  const timespec deadline = AfterNs(kStopGraceNs);
  // The quit event takes the same way as a close request.
  for (;;) {
    if (pthread_mutex_trylock(&sdlLifeLock) == 0) {
      if (videoReady) {
        SDL_Event quit;
        SDL_zero(quit);
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
      }
      pthread_mutex_unlock(&sdlLifeLock);
      break;
    }
    if (!Before(deadline)) break;
    const timespec pause{0, 5'000'000};
    nanosleep(&pause, nullptr);
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) ==
         EINTR) {
  }
  // The orderly end has not come in time; a demo under way then lacks
  // its end line, which is said and ends the run with 1.
  _exit(demo_abrupt_end());
}

void InstallStopHandlers() {
  if (stopHandlersInstalled) return;
  stopHandlersInstalled = true;
  sem_init(&stopSignal, 0, 0);
  // The watchdog must exist before any signal can need it; without it the
  // handlers are not installed and the defaults stay.
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstacksize(&attr, 64 * 1024);
  pthread_t thread;
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);  // the handlers run elsewhere
  const bool started =
      pthread_create(&thread, &attr, StopWatchdog, nullptr) == 0;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  pthread_attr_destroy(&attr);
  if (!started) return;
  // With handlers of our own in place SDL installs none of its own.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &action, nullptr);
}

#if defined(__SANITIZE_ADDRESS__)
#define QUIBBO_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUIBBO_LEAK_CHECKED 1
#endif
#endif

#if defined(QUIBBO_LEAK_CHECKED)
int NoteGlDriver(dl_phdr_info* info, size_t, void* names) {
  const char* name = info->dlpi_name;
  if (name != nullptr && std::strstr(name, "/dri/") != nullptr) {
    static_cast<std::vector<std::string>*>(names)->push_back(name);
  }
  return 0;
}
#endif

// LeakSanitizer finds live blocks through the data of the libraries still
// loaded at exit. Mesa's GL driver (dri/*.so) keeps a few blocks there and
// is unloaded with the display, so they would read as our leak; in the
// sanitizer build it stays loaded until the process ends.
void KeepGlDriverForLeakCheck() {
#if defined(QUIBBO_LEAK_CHECKED)
  std::vector<std::string> names;
  dl_iterate_phdr(NoteGlDriver, &names);
  for (const std::string& name : names) {
    dlopen(name.c_str(), RTLD_NOLOAD | RTLD_LAZY);  // one more reference
  }
#endif
}

bool NonEmpty(const char* value) { return value != nullptr && *value != '\0'; }

// What was tried, for the message of a video that would not start: with
// WAYLAND_DISPLAY set both ways are named, and why Wayland was passed by.
std::string VideoError() {
  const char* display = std::getenv("DISPLAY");
  const std::string x11 =
      std::string("DISPLAY=") + (NonEmpty(display) ? display : "unset");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (!NonEmpty(wayland) || std::getenv("SDL_VIDEODRIVER") != nullptr) {
    return "SDL cannot start its video (" + x11 + "): " + SDL_GetError();
  }
  const std::string named = std::string("WAYLAND_DISPLAY=") + wayland;
  if (waylandProbe == kWaylandUsable) {
    return "SDL cannot start its video on Wayland (" + named + ") or X11 (" +
           x11 + "): " + SDL_GetError();
  }
  return "SDL cannot start its video: neither on Wayland (" + named + ": " +
         sdl_wayland_why(waylandProbe) + ") nor on X11 (" + x11 +
         "): " + SDL_GetError();
}

// SDL's video, timers and events, tried again while a named display is
// not yet reachable; false when they would not start.
bool StartVideo() {
  const bool displayNamed = NonEmpty(std::getenv("DISPLAY")) ||
                            NonEmpty(std::getenv("WAYLAND_DISPLAY"));
  const auto giveUp =
      std::chrono::steady_clock::now() +
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::duration<double>(kVideoRetrySeconds));
  // A failed SDL_Init has already undone its own steps; SDL_Quit is kept
  // for the end, as it would also forget the hints set before.
  videoAttempts = 0;
  for (;;) {
    ++videoAttempts;
    pthread_mutex_lock(&sdlLifeLock);
    videoReady =
        SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS) == 0;
    pthread_mutex_unlock(&sdlLifeLock);
    if (videoReady) return true;
    initError = VideoError();
    // Stopped while waiting for a display: nothing is open yet, so this is
    // the whole of an orderly end.
    if (stopRequested) _exit(0);
    if (!displayNamed || std::chrono::steady_clock::now() >= giveUp) break;
    std::this_thread::sleep_for(kVideoRetryPause);
  }
  SDL_Quit();
  return false;
}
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
  if (!web_choose_video_driver() && std::getenv("SDL_VIDEODRIVER") == nullptr) {
    waylandProbe = NonEmpty(std::getenv("WAYLAND_DISPLAY"))
                       ? sdl_wayland_probe()
                       : kWaylandNoAnswer;
    const bool native = waylandProbe == kWaylandUsable;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, native ? "wayland,x11" : "x11");
    // With a libdecor plugin SDL 2.26 aborts (in a window) or spins for
    // ever in its present, deaf to SIGTERM (full screen), once the
    // compositor goes away; plain xdg-shell ends cleanly. The variable of
    // the same name still overrides this.
    if (native) SDL_SetHint(SDL_HINT_VIDEO_WAYLAND_ALLOW_LIBDECOR, "0");
  }
  if (!web_page()) InstallStopHandlers();
  // The renderer's probe runs beside SDL's start and the rest of the
  // start-up; the display waits for its answer only when it makes the
  // renderer. Where SDL can only pick x11 it starts first.
  const bool probe = SDL_GetHint(SDL_HINT_RENDER_DRIVER) == nullptr;
  const char* driver = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  if (probe && NonEmpty(std::getenv("DISPLAY")) && driver != nullptr &&
      std::strcmp(driver, "x11") == 0) {
    sdl_probe_gl_start();
  }
  if (!StartVideo()) {
    sdl_probe_gl_stop();
    lastError = initError;
    return;
  }
  const char* chosen = SDL_GetCurrentVideoDriver();
  if (!probe || chosen == nullptr || std::strcmp(chosen, "x11") != 0 ||
      videoAttempts > 1) {
    sdl_probe_gl_stop();  // not needed, or it ran before the display did
  }
  if (probe && chosen != nullptr && std::strcmp(chosen, "x11") == 0) {
    sdl_probe_gl_start();  // nothing when it runs already
  }
  sdl_events_init();
  sdl_x11_watch_display();
  sdl_gamepad_init();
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
  sdl_probe_gl_stop();
  sdl_map_check_end();
  if (videoReady) KeepGlDriverForLeakCheck();
  sdl_sound_shutdown();
  sdl_text_shutdown();
  screen_close();
  sdl_window_close();
  sdl_gamepad_shutdown();
  pthread_mutex_lock(&sdlLifeLock);
  if (videoReady) SDL_Quit();
  videoReady = false;
  pthread_mutex_unlock(&sdlLifeLock);
  desktopW = desktopH = 0;
}

const char* runtime_last_error() { return lastError.c_str(); }

void sdl_set_error(const char* what) {
  lastError = what != nullptr ? what : "";
}

bool sdl_video_ready() { return videoReady; }

const char* sdl_init_error() { return initError.c_str(); }

int64_t desktop_width(int32_t desktop) { return desktop == 0 ? desktopW : 0; }
int64_t desktop_height(int32_t desktop) { return desktop == 0 ? desktopH : 0; }

int64_t backend_random_int(int64_t high, int64_t low) {
  if (high < low) std::swap(high, low);
  return std::uniform_int_distribution<int64_t>(low, high)(generator);
}
