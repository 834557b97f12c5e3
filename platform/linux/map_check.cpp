// --watch's map check: the game's own executable started again, in a
// process of its own, on the maps the game has read, so the frame loop
// never waits for the search. The maps are handed over as bytes on the
// child's stdin, never by name: a save that lands while the child starts
// would otherwise be checked in place of the one the game plays. One at a
// time: a newer save ends the check of an older one. Owns that child.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/runtime.h"
#include "platform/sdl/sdl_internal.h"

namespace {
// The child's first argument; nothing a player types.
constexpr const char* kCheckWord = "--quibbo-map-check";

pid_t checkChild = -1;

void EndCheck() {
  if (checkChild <= 0) return;
  kill(checkChild, SIGKILL);
  while (waitpid(checkChild, nullptr, 0) < 0 && errno == EINTR) {
  }
  checkChild = -1;
}

// A descriptor holding bytes, read from its start: memory only, or an
// unnamed temporary file where the kernel has no memfd.
int HoldBytes(const char* bytes, int64_t size) {
  int fd = memfd_create("quibbo-map-check", MFD_CLOEXEC);
  if (fd < 0) fd = open(P_tmpdir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  for (int64_t at = 0; at < size;) {
    const ssize_t n = write(fd, bytes + at, static_cast<size_t>(size - at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(fd);
      return -1;
    }
    at += n;
  }
  if (lseek(fd, 0, SEEK_SET) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}
}  // namespace

void map_check_start(const char* bytes, int64_t size) {
  EndCheck();
  if (bytes == nullptr || size < 0) return;
  const int held = HoldBytes(bytes, size);
  if (held < 0) {
    std::fprintf(stderr, "quibbo: cannot hand the map to its check: %s\n",
                 std::strerror(errno));
    return;
  }
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  // The maps on stdin; only its stderr is the game's: the findings, one
  // line each.
  posix_spawn_file_actions_adddup2(&files, held, 0);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  char self[] = "/proc/self/exe";
  char word[64];
  std::snprintf(word, sizeof word, "%s", kCheckWord);
  // The game's pid, so that a child whose game ended before it could ask
  // to end with it ends at once.
  char parent[24];
  std::snprintf(parent, sizeof parent, "%ld", static_cast<long>(getpid()));
  char* argv[] = {self, word, parent, nullptr};
  pid_t child = -1;
  if (posix_spawn(&child, self, &files, nullptr, argv, environ) == 0)
    checkChild = child;
  posix_spawn_file_actions_destroy(&files);
  close(held);
}

int32_t map_check_child(int argc, const char* const* argv) {
  if (argc != 3 || std::strcmp(argv[1], kCheckWord) != 0) return 0;
  // Ends with the game, however the game ends (a kill -9 included).
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != static_cast<pid_t>(std::atol(argv[2]))) _exit(0);
  return 1;
}

void sdl_map_check_end() { EndCheck(); }
