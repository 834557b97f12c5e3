// inotify on the folders of the watched files. Owns the inotify descriptor,
// the folder of each watch and the changes read but not yet handed out.
#include "platform/linux/file_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

namespace {

int inotifyFd = -1;
std::map<int, std::string> folderOf;  // watch descriptor -> folder
std::vector<std::string> watched;     // absolute, normalised
std::vector<std::string> givenAs;     // the same files as the caller named them
std::vector<std::string> pending;

std::string Absolute(const std::string& path) {
  std::error_code error;
  std::filesystem::path p = std::filesystem::absolute(path, error);
  if (error) p = path;
  return p.lexically_normal().string();
}

void Note(const std::string& path) {
  for (size_t i = 0; i < watched.size(); ++i) {
    if (watched[i] != path) continue;
    const std::string& name = givenAs[i];
    if (std::find(pending.begin(), pending.end(), name) == pending.end())
      pending.push_back(name);
  }
}

// Everything the kernel has queued; a partial read cannot happen, as each
// read returns whole events.
void ReadEvents() {
  if (inotifyFd < 0) return;
  alignas(inotify_event) char buffer[16 * 1024];
  for (;;) {
    const ssize_t n = ::read(inotifyFd, buffer, sizeof buffer);
    if (n <= 0) return;  // EAGAIN: nothing more for now
    for (ssize_t at = 0; at < n;) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      const char* name = buffer + at + sizeof event;
      at += static_cast<ssize_t>(sizeof event + event.len);
      const auto folder = folderOf.find(event.wd);
      if (folder == folderOf.end() || event.len == 0) continue;
      Note((std::filesystem::path(folder->second) / name).string());
    }
  }
}

}  // namespace

bool file_watch_start(const std::vector<std::string>& files, std::string& why) {
  file_watch_stop();
  inotifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotifyFd < 0) {
    why = std::string("cannot watch files: ") + std::strerror(errno);
    return false;
  }
  for (const std::string& file : files) {
    const std::string path = Absolute(file);
    watched.push_back(path);
    givenAs.push_back(file);
    const std::string folder = std::filesystem::path(path).parent_path();
    // A save by rename shows as IN_MOVED_TO, one in place as IN_CLOSE_WRITE;
    // IN_MODIFY would fire in the middle of a write.
    const int wd = ::inotify_add_watch(inotifyFd, folder.c_str(),
                                       IN_CLOSE_WRITE | IN_MOVED_TO);
    if (wd < 0) {
      why = "cannot watch " + folder + ": " + std::strerror(errno);
      file_watch_stop();
      return false;
    }
    folderOf[wd] = folder;
  }
  return true;
}

std::vector<std::string> file_watch_changes() {
  ReadEvents();
  std::vector<std::string> out;
  out.swap(pending);
  return out;
}

void file_watch_stop() {
  if (inotifyFd >= 0) ::close(inotifyFd);
  inotifyFd = -1;
  folderOf.clear();
  watched.clear();
  givenAs.clear();
  pending.clear();
}
