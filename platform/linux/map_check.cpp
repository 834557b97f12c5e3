// --watch's map check: the game's own executable started again with
// --check on a saved map, in a process of its own, so the frame loop never
// waits for the search; its findings reach stderr when they are done. One
// at a time: a newer save ends the check of an older one. Owns that child.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/runtime.h"
#include "platform/sdl/sdl_internal.h"

namespace {
pid_t checkChild = -1;

void EndCheck() {
  if (checkChild <= 0) return;
  kill(checkChild, SIGTERM);
  waitpid(checkChild, nullptr, 0);
  checkChild = -1;
}
}  // namespace

void map_check_start(const char* file) {
  EndCheck();
  if (file == nullptr) return;
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  // Only its stderr is the game's: the findings, one line each.
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  char self[] = "/proc/self/exe";
  char check[] = "--check";
  char end[] = "--";
  std::string path = file;
  char* argv[] = {self, check, end, path.data(), nullptr};
  pid_t child = -1;
  if (posix_spawn(&child, self, &files, nullptr, argv, environ) == 0)
    checkChild = child;
  posix_spawn_file_actions_destroy(&files);
}

void sdl_map_check_end() { EndCheck(); }
