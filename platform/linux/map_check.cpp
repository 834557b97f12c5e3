// --watch's map check: the game's own executable started again, in a
// process of its own, on the maps the game has read, so the frame loop
// never waits for the search. The maps are handed over as bytes on the
// child's stdin, never by name: a save that lands while the child starts
// would otherwise be checked in place of the one the game plays. Its
// findings come back through a pipe. One at a time: a newer save ends the
// check of an older one. Owns that child and the pipe's read end.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/runtime.h"
#include "platform/sdl/sdl_internal.h"

namespace {
// The child's first argument; nothing a player types.
constexpr const char* kCheckWord = "--quibbo-map-check";

pid_t checkChild = -1;
int fromChild = -1;  // the read end of its stdout, -1 once all is read
// Checks ended and not yet reaped: a search of a large map holds hundreds
// of MB, and the kernel takes tens of ms to free them, so a pass does not
// wait for it.
std::vector<pid_t> ending;

void CloseFromChild() {
  if (fromChild >= 0) close(fromChild);
  fromChild = -1;
}

void ReapEnded() {
  std::erase_if(ending, [](pid_t pid) {
    const pid_t reaped = waitpid(pid, nullptr, WNOHANG);
    return reaped == pid || (reaped < 0 && errno == ECHILD);
  });
}

void EndCheck() {
  CloseFromChild();
  if (checkChild <= 0) return;
  kill(checkChild, SIGKILL);
  ending.push_back(checkChild);
  checkChild = -1;
  ReapEnded();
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

void Spawn(int held, int toGame) {
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_adddup2(&files, held, 0);
  posix_spawn_file_actions_adddup2(&files, toGame, 1);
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
}
}  // namespace

void map_check_start(const char* bytes, int64_t size) {
  EndCheck();
  if (bytes == nullptr || size < 0) return;
  const int held = HoldBytes(bytes, size);
  int pipeEnds[2] = {-1, -1};
  if (held < 0 || pipe2(pipeEnds, O_CLOEXEC) != 0) {
    std::fprintf(stderr, "quibbo: cannot start the map check: %s\n",
                 std::strerror(errno));
    if (held >= 0) close(held);
    return;
  }
  fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK);
  Spawn(held, pipeEnds[1]);
  close(held);
  close(pipeEnds[1]);
  if (checkChild > 0)
    fromChild = pipeEnds[0];
  else
    close(pipeEnds[0]);
}

int64_t map_check_read(char* buffer, int64_t size) {
  ReapEnded();
  if (checkChild <= 0) return MAP_CHECK_IDLE;
  if (fromChild >= 0 && size > 0) {
    const ssize_t n = read(fromChild, buffer, static_cast<size_t>(size));
    if (n > 0) return n;
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
    CloseFromChild();  // its end of the pipe is closed: it is ending
  }
  int status = 0;
  const pid_t reaped = waitpid(checkChild, &status, WNOHANG);
  if (reaped == 0) return 0;
  checkChild = -1;
  CloseFromChild();
  const bool finished = reaped > 0 && WIFEXITED(status) &&
                        (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 1);
  return finished ? MAP_CHECK_IDLE : MAP_CHECK_FAILED;
}

int32_t map_check_child(int argc, const char* const* argv) {
  if (argc != 3 || std::strcmp(argv[1], kCheckWord) != 0) return 0;
  // Ends with the game, however the game ends (a kill -9 included). The
  // game starts it from its main thread, which lives as long as the game.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != static_cast<pid_t>(std::atol(argv[2]))) _exit(0);
  return 1;
}

// The game is ending: nothing of its checks is left behind.
void sdl_map_check_end() {
  EndCheck();
  for (const pid_t pid : ending)
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  ending.clear();
}
