/* Preloaded into a game process by pace_run. It writes to the file named by
 * QUIBBO_PRESENT_LOG one "P call return" line per SDL_RenderPresent and one
 * "W time counter" line at the first SDL_PollEvent after it, where the
 * game's next pass starts. Times are the monotonic clock in ns; counter is
 * the last SDL_GetPerformanceCounter reading before that poll, in ns: the
 * end of screen_flip's wait, which comes just before its present. Without
 * the variable it only passes the calls on. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

typedef void (*PresentFn)(void*);
typedef int (*PollFn)(void*);
typedef unsigned long long (*CounterFn)(void);

static PresentFn realPresent;
static PollFn realPoll;
static CounterFn realCounter, realFrequency;
static unsigned long long lastCounter; /* the latest reading handed out */
static int logFd = -2;                 /* -2: not opened yet, -1: no log */
static int presentSeen = 0; /* a present happened since the last wake line */

static long long NowNs(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static void OpenLog(void) {
  if (logFd != -2) return;
  const char* path = getenv("QUIBBO_PRESENT_LOG");
  logFd = path != NULL ? open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644) : -1;
}

static void WriteLine(const char* line, int n) {
  if (n > 0 && write(logFd, line, (size_t)n) < 0) logFd = -1;
}

void SDL_RenderPresent(void* renderer) {
  if (realPresent == NULL) {
    realPresent = (PresentFn)dlsym(RTLD_NEXT, "SDL_RenderPresent");
    if (realPresent == NULL) return;
  }
  OpenLog();
  const long long before = NowNs();
  realPresent(renderer);
  if (logFd < 0) return;
  char line[64];
  WriteLine(line,
            snprintf(line, sizeof line, "P %lld %lld\n", before, NowNs()));
  presentSeen = 1;
}

int SDL_PollEvent(void* event) {
  if (realPoll == NULL) {
    realPoll = (PollFn)dlsym(RTLD_NEXT, "SDL_PollEvent");
    if (realPoll == NULL) return 0;
  }
  if (presentSeen && logFd >= 0) {
    presentSeen = 0;
    const unsigned long long freq =
        realFrequency != NULL ? realFrequency() : 1000000000ULL;
    const long long counterNs =
        (long long)((__int128)lastCounter * 1000000000 / freq);
    char line[64];
    WriteLine(line,
              snprintf(line, sizeof line, "W %lld %lld\n", NowNs(), counterNs));
  }
  return realPoll(event);
}

unsigned long long SDL_GetPerformanceCounter(void) {
  if (realCounter == NULL) {
    realCounter = (CounterFn)dlsym(RTLD_NEXT, "SDL_GetPerformanceCounter");
    realFrequency = (CounterFn)dlsym(RTLD_NEXT, "SDL_GetPerformanceFrequency");
    if (realCounter == NULL) return 0;
  }
  lastCounter = realCounter();
  return lastCounter;
}
