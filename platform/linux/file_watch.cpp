// inotify on the folders of the watched files. Owns the inotify descriptor,
// the watch of each folder, the watched files and what was seen but not
// yet handed out.
#include "platform/linux/file_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

namespace {

// A save by rename shows as IN_MOVED_TO, one in place as IN_CLOSE_WRITE;
// IN_MODIFY would fire in the middle of a write. The folder itself going
// (deleted, or renamed away) ends what its watch can see.
constexpr uint32_t kEvents =
    IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

struct Folder {
  int wd = -1;  // -1: not watched now (gone, or never could be)
};
struct File {
  std::string path;    // absolute, normalised
  std::string given;   // as the caller named it
  std::string folder;  // absolute, normalised
};

int inotifyFd = -1;
std::map<std::string, Folder> folders;
std::vector<File> files;
std::vector<std::string> pending;  // watched files, as given
std::vector<std::string> others;   // other files of the folders, absolute
std::vector<std::string> notes;

std::string Absolute(const std::string& path) {
  std::error_code error;
  std::filesystem::path p = std::filesystem::absolute(path, error);
  if (error) p = path;
  return p.lexically_normal().string();
}

void Add(std::vector<std::string>& list, const std::string& name) {
  if (std::find(list.begin(), list.end(), name) == list.end())
    list.push_back(name);
}

void Note(const std::string& path) {
  bool watched = false;
  for (const File& file : files) {
    if (file.path != path) continue;
    Add(pending, file.given);
    watched = true;
  }
  if (!watched) Add(others, path);
}

// Every watched file of the folder, as a folder that is back may hold
// other versions of them.
void NoteFolder(const std::string& folder) {
  for (const File& file : files)
    if (file.folder == folder) Add(pending, file.given);
}

// Two names of one folder (a symlink) share the kernel's watch.
bool WatchShared(int wd, const std::string& besides) {
  for (const auto& [name, folder] : folders)
    if (folder.wd == wd && name != besides) return true;
  return false;
}

bool Arm(const std::string& name, Folder& folder, std::string& why) {
  folder.wd = ::inotify_add_watch(inotifyFd, name.c_str(), kEvents);
  if (folder.wd >= 0) return true;
  why = "cannot watch " + name + ": " + std::strerror(errno);
  return false;
}

void Lose(const std::string& name, Folder& folder, const char* how) {
  if (folder.wd >= 0 && !WatchShared(folder.wd, name))
    ::inotify_rm_watch(inotifyFd, folder.wd);  // its IN_IGNORED is skipped
  folder.wd = -1;
  notes.push_back("lost the watch on " + name + " (" + how +
                  "); saves there are seen again once it is back");
}

// Folders whose watch was lost, tried again: a folder deleted and made
// again, or renamed back, is watched as before.
void Rearm() {
  for (auto& [name, folder] : folders) {
    if (folder.wd >= 0) continue;
    std::string why;
    if (!Arm(name, folder, why)) continue;
    notes.push_back("watching " + name + " again");
    NoteFolder(name);
  }
}

void Handle(const inotify_event& event, const char* name) {
  if ((event.mask & IN_Q_OVERFLOW) != 0) {
    // The kernel dropped events: any watched file may have changed.
    for (const File& file : files) Add(pending, file.given);
    return;
  }
  for (auto& [folderName, folder] : folders) {
    if (folder.wd != event.wd) continue;
    if ((event.mask & IN_MOVE_SELF) != 0) {
      Lose(folderName, folder, "it was renamed");
    } else if ((event.mask & (IN_DELETE_SELF | IN_IGNORED)) != 0) {
      // The kernel has ended the watch itself.
      folder.wd = -1;
      notes.push_back("lost the watch on " + folderName +
                      " (it was deleted); saves there are seen again once "
                      "it is back");
    } else if (event.len > 0) {
      Note((std::filesystem::path(folderName) / name).string());
    }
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
      Handle(event, name);
    }
  }
}

}  // namespace

bool file_watch_start(const std::vector<std::string>& wanted,
                      std::string& why) {
  if (inotifyFd < 0) {
    inotifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotifyFd < 0) {
      why = std::string("cannot watch files: ") + std::strerror(errno);
      return false;
    }
  }
  // What is queued belongs to the old set: read it before the set changes.
  ReadEvents();
  std::vector<File> next;
  for (const std::string& given : wanted) {
    const std::string path = Absolute(given);
    next.push_back({path, given, std::filesystem::path(path).parent_path()});
  }
  for (auto it = folders.begin(); it != folders.end();) {
    const bool needed = std::any_of(next.begin(), next.end(), [&](auto& f) {
      return f.folder == it->first;
    });
    if (needed) {
      ++it;
      continue;
    }
    if (it->second.wd >= 0 && !WatchShared(it->second.wd, it->first))
      ::inotify_rm_watch(inotifyFd, it->second.wd);
    it = folders.erase(it);
  }
  bool ok = true;
  for (const File& file : next) {
    if (folders.count(file.folder) != 0) continue;
    Folder& folder = folders[file.folder];
    if (!Arm(file.folder, folder, why)) ok = false;
  }
  files = std::move(next);
  // Changes seen of files no longer watched are no longer news.
  std::erase_if(pending, [](const std::string& given) {
    return std::none_of(files.begin(), files.end(),
                        [&](const File& f) { return f.given == given; });
  });
  return ok;
}

std::vector<std::string> file_watch_changes(bool everyFile) {
  ReadEvents();
  Rearm();
  std::vector<std::string> out;
  out.swap(pending);
  if (everyFile)
    for (const std::string& other : others) Add(out, other);
  others.clear();
  return out;
}

std::vector<std::string> file_watch_notes() {
  ReadEvents();
  std::vector<std::string> out;
  out.swap(notes);
  return out;
}

void file_watch_stop() {
  if (inotifyFd >= 0) ::close(inotifyFd);
  inotifyFd = -1;
  folders.clear();
  files.clear();
  pending.clear();
  others.clear();
  notes.clear();
}
