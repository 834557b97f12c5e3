// Noticing that a file the game read has been saved again, for --watch.
// The kernel's inotify watches the folders that hold the files, not the
// files themselves: an editor that writes a temporary file and renames it
// over the old one replaces the inode, and a watch on the file would go
// with it. Free of SDL; nothing here waits.
#pragma once

#include <string>
#include <vector>

// Watches these files from now on, in place of any earlier set. Paths are
// compared as given, after making them absolute. false (with why) when
// inotify or a folder's watch cannot be had.
bool file_watch_start(const std::vector<std::string>& files, std::string& why);
// The watched files that were written and closed or renamed into place
// since the last call, each once, named as file_watch_start was given
// them, in the order first seen. Never waits.
std::vector<std::string> file_watch_changes();
void file_watch_stop();
