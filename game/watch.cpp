// --watch: a map of the chain, or a tileset it reads, saved again is read
// and checked as at start-up. The chain is read on a thread of its own and
// swapped in at the first pass that finds it done, so a large map never
// holds a pass up. A good one replaces the old (the map played is found
// in it by its path and rebuilt); a bad one leaves the last good map
// playing and its error on the screen. After a good save --check's
// findings come from a process of its own (game/watch_check.cpp). Owns the
// watch, the chain being read, the check's findings so far and mapError.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "game/game.h"
#include "game/options.h"
#include "maps/level_file.h"
#include "platform/linux/file_watch.h"
#include "platform/runtime.h"
#include "state/state.h"
#include "world/world.h"

namespace {

// One reading of the chain, shared by the frame loop and the thread that
// reads; the thread writes the rest before it sets done.
struct ChainRead {
  std::string start;                 // the chain's first map
  std::vector<std::string> changed;  // what was saved, absolute
  std::mutex lock;  // with ended: for a short wait on the reading
  std::condition_variable ended;
  bool done = false;
  std::string error;
  std::vector<LevelMap> chain;
  std::string hand;  // the maps for the check, from the first one saved on
};

std::shared_ptr<ChainRead> reading;
// Saved since the chain last came in (absolute, each once), and whether a
// save came while the one reading now was already under way.
std::vector<std::string> changedSince;
bool savedDuringRead = false;
bool lastReadFailed = false;
// The check running on the last good chain: its findings so far, the
// first of them, and the end of a finding not yet whole.
bool checking = false;
int64_t findings = 0;
std::string firstFinding, partialFinding;

void Say(const std::string& text) {
  std::fprintf(stderr, "quibbo: %s\n", EscapeForLine(text).c_str());
}

std::string Absolute(const std::string& path) {
  std::error_code error;
  std::filesystem::path p = std::filesystem::absolute(path, error);
  if (error) p = path;
  return p.lexically_normal().string();
}

bool SamePath(const std::string& a, const std::string& b) {
  if (Absolute(a) == Absolute(b)) return true;
  std::error_code error;
  return std::filesystem::equivalent(a, b, error);
}

std::vector<std::string> ChainSources() {
  std::vector<std::string> files;
  for (const LevelMap& map : levelChain)
    for (const std::string& file : map.sources) files.push_back(file);
  return files;
}

void Watch() {
  std::string why;
  if (!file_watch_start(ChainSources(), why)) Say(why);
}

// Whether one of the map's files is among the changed ones (absolute).
bool Touches(const LevelMap& map, const std::vector<std::string>& changed) {
  for (const std::string& source : map.sources) {
    const std::string path = Absolute(source);
    for (const std::string& file : changed)
      if (file == path) return true;
  }
  return false;
}

// On the reading thread: the whole chain again, as a save may change
// `next` as well as the tiles, and the maps the check is to be handed.
void ReadChain(ChainRead& job) {
  job.error = LoadLevelChain(job.start, job.chain);
  if (job.error.empty()) {
    // The check of a map covers the maps after it.
    for (size_t i = 0; i < job.chain.size(); ++i) {
      if (!Touches(job.chain[i], job.changed)) continue;
      job.hand = HandMaps(std::vector<LevelMap>(
          job.chain.begin() + static_cast<std::ptrdiff_t>(i), job.chain.end()));
      break;
    }
  }
  const std::lock_guard<std::mutex> hold(job.lock);
  job.done = true;
  job.ended.notify_all();
}

void StartReading() {
  auto job = std::make_shared<ChainRead>();
  job->start = levelChain.front().path;
  job->changed = changedSince;
  reading = job;
  savedDuringRead = false;
  try {
    std::thread([job] { ReadChain(*job); }).detach();
  } catch (const std::system_error&) {
    ReadChain(*job);  // no thread to be had: read it here
  }
}

// Whether the reading is done, waiting for it a moment: a small map is
// read well within that and comes in at this pass, not the next.
bool ReadingDone(ChainRead& job, std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> hold(job.lock);
  return job.ended.wait_for(hold, wait, [&] { return job.done; });
}

// As a restart builds the level, but a player whose place is still free
// in the new map stays there, mid-leap or mid-fall as it was, and so does
// the view around it.
void RebuildKeepingPlayer() {
  const Actor before = player;
  const int64_t viewX = cameraX, viewY = cameraY;
  ResetForNewMap();
  Actor kept = before;
  kept.sprite = player.sprite;
  kept.width = player.width;
  kept.height = player.height;
  if (ActorHitsSolid(kept) != 0) return;
  player = kept;
  cameraX = viewX;
  cameraY = viewY;
}

void TakeChain(ChainRead& job) {
  const std::vector<std::string> changed = std::move(changedSince);
  changedSince.clear();
  if (!job.error.empty()) {
    // The same error again (an unrelated file of the folder saved while
    // the map is broken) is not news.
    if (job.error != mapError) Say(job.error);
    mapError = job.error;
    lastReadFailed = true;
    Watch();
    return;
  }
  lastReadFailed = false;
  mapError.clear();
  // The map being played is the one at its path in the new chain, wherever
  // the save put it; one the chain no longer reaches gives way to the first.
  int32_t played = -1;
  for (size_t i = 0; i < job.chain.size() && played < 0; ++i)
    if (SamePath(job.chain[i].path, fileLevel.path))
      played = static_cast<int32_t>(i);
  const bool playedChanged =
      played >= 0 && (Touches(fileLevel, changed) ||
                      Touches(job.chain[static_cast<size_t>(played)], changed));
  const std::string left = fileLevel.path;
  levelChain = std::move(job.chain);
  Watch();
  if (!job.hand.empty()) {
    map_check_start(job.hand.data(), static_cast<int64_t>(job.hand.size()));
    checking = true;
  }
  if (played < 0) {
    Say(left + " is no longer in the chain of " + levelChain.front().path +
        "; playing that from its start");
    level = 1;
    PlayMap(0);
    return;
  }
  chainIndex = played;
  level = played + 1;
  fileLevel = levelChain[static_cast<size_t>(played)];
  if (playedChanged) RebuildKeepingPlayer();
}

// Ends the check of an older save, and forgets what it found.
void EndCheck() {
  map_check_start(nullptr, 0);
  checking = false;
  findings = 0;
  firstFinding.clear();
  partialFinding.clear();
}

void Finding(const std::string& line) {
  Say(line);
  if (findings++ == 0) firstFinding = line;
}

// What the check has written: each finding on stderr as it comes; when it
// is done, their count and the first below the bar.
void ReadCheck() {
  char buffer[16 * 1024];
  if (!checking) {
    map_check_read(buffer, 0);  // reaps the checks ended before
    return;
  }
  // A few reads a pass at most: a flood of findings waits for the next.
  for (int reads = 0; reads < 16; ++reads) {
    const int64_t n = map_check_read(buffer, sizeof buffer);
    if (n == 0) return;
    if (n > 0) {
      for (int64_t i = 0; i < n; ++i) {
        if (buffer[i] != '\0') {
          partialFinding += buffer[i];
          continue;
        }
        Finding(partialFinding);
        partialFinding.clear();
      }
      continue;
    }
    checking = false;
    if (n == MAP_CHECK_FAILED)
      Say("the check of the saved map ended before it finished; what it "
          "would find is not known");
    if (findings == 1) mapError = "the check found: " + firstFinding;
    if (findings > 1)
      mapError = "the check found " + std::to_string(findings) +
                 " things (all on stderr); the first: " + firstFinding;
    return;
  }
}

}  // namespace

void WatchStart() {
  if (options.watch == 0 || levelChain.empty()) return;
  Watch();
}

void ApplyMapChanges() {
  if (options.watch == 0 || levelChain.empty()) return;
  for (const std::string& note : file_watch_notes()) Say(note);
  // While the chain does not load, any file of its folders may be the
  // one it waits for (a missing next, a tileset).
  const std::vector<std::string> changed = file_watch_changes(lastReadFailed);
  if (!changed.empty()) {
    // Any newer save ends the check of an older one, good or bad.
    EndCheck();
    for (const std::string& file : changed) {
      const std::string path = Absolute(file);
      if (std::find(changedSince.begin(), changedSince.end(), path) ==
          changedSince.end())
        changedSince.push_back(path);
    }
    if (reading)
      savedDuringRead = true;
    else
      StartReading();
  }
  // The pass's wait for the frame's beat absorbs these 3 ms.
  if (reading && ReadingDone(*reading, std::chrono::milliseconds(
                                           changed.empty() ? 0 : 3))) {
    const std::shared_ptr<ChainRead> job = std::move(reading);
    reading.reset();
    // Read before the newest save: that one is read instead.
    if (savedDuringRead)
      StartReading();
    else
      TakeChain(*job);
  }
  ReadCheck();
}

int32_t WatchBusy() { return reading || checking ? 1 : 0; }

void WatchStop() {
  reading.reset();  // a thread still reading finishes on its own copy
  changedSince.clear();
  savedDuringRead = lastReadFailed = false;
  EndCheck();
  file_watch_stop();
}
