// Noticing that a file the game read has been saved again, for --watch.
// The kernel's inotify watches the folders that hold the files, not the
// files themselves: an editor that writes a temporary file and renames it
// over the old one replaces the inode, and a watch on the file would go
// with it. Free of SDL; nothing here waits.
#pragma once

#include <string>
#include <vector>

// Watches these files from now on, in place of any earlier set. Only the
// difference is applied: folders still needed keep their watch, so a save
// that lands while the set changes is still reported. Paths are compared
// as given, after making them absolute. false (with why) when inotify
// cannot be had or a folder cannot be watched; a folder that cannot is
// tried again on every call of file_watch_changes.
bool file_watch_start(const std::vector<std::string>& files, std::string& why);
// The watched files that were written and closed or renamed into place
// since the last call, each once, named as file_watch_start was given
// them, in the order first seen; everyFile adds the other files of the
// watched folders, by their absolute path. A folder deleted or renamed
// away is watched again once it is back, and then each of its watched
// files counts as changed. Never waits.
std::vector<std::string> file_watch_changes(bool everyFile = false);
// What the player should be told since the last call, one line each: a
// folder's watch lost, and found again.
std::vector<std::string> file_watch_notes();
void file_watch_stop();
