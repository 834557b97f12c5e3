// --watch: a map of the chain, or a tileset it reads, saved again is read
// and checked as at start-up in the next pass. A good one is rebuilt in
// place of the old; a bad one leaves the last good map playing and its
// error on the screen. Owns the watch and mapError.
#include <cstdio>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/options.h"
#include "maps/level_file.h"
#include "platform/linux/file_watch.h"
#include "platform/runtime.h"
#include "state/state.h"
#include "world/world.h"

namespace {

std::vector<std::string> ChainSources() {
  std::vector<std::string> files;
  for (const LevelMap& map : levelChain)
    for (const std::string& file : map.sources) files.push_back(file);
  return files;
}

void Watch() {
  std::string why;
  if (!file_watch_start(ChainSources(), why))
    std::fprintf(stderr, "quibbo: %s\n", EscapeForLine(why).c_str());
}

// As a restart builds the level, but a player whose place is still free
// in the new map stays there, mid-leap or mid-fall as it was.
void RebuildKeepingPlayer() {
  const Actor before = player;
  SetLevelSize();
  RestartLevel();
  Actor kept = before;
  kept.sprite = player.sprite;
  kept.width = player.width;
  kept.height = player.height;
  if (ActorHitsSolid(kept) == 0) player = kept;
}

// Whether one of the map's files is among the changed ones.
bool Touches(const LevelMap& map, const std::vector<std::string>& changed) {
  for (const std::string& file : changed)
    for (const std::string& source : map.sources)
      if (file == source) return true;
  return false;
}

}  // namespace

void WatchStart() {
  if (options.watch == 0 || levelChain.empty()) return;
  Watch();
}

void ApplyMapChanges() {
  if (options.watch == 0 || levelChain.empty()) return;
  const std::vector<std::string> changed = file_watch_changes();
  if (changed.empty()) return;
  // The whole chain again: a save may change `next` as well as the tiles.
  std::vector<LevelMap> chain;
  const std::string error = LoadLevelChain(levelChain.front().path, chain);
  if (!error.empty()) {
    std::fprintf(stderr, "quibbo: %s\n", EscapeForLine(error).c_str());
    mapError = error;
    return;
  }
  mapError.clear();
  const bool playedChanged = Touches(fileLevel, changed);
  // The findings --check would give, from the first map saved on (its
  // check covers the maps after it): in a process of their own, as the
  // search takes seconds on a large map.
  for (const LevelMap& map : chain) {
    if (!Touches(map, changed)) continue;
    map_check_start(map.path.c_str());
    break;
  }
  levelChain = std::move(chain);
  if (chainIndex >= static_cast<int32_t>(levelChain.size()))
    chainIndex = static_cast<int32_t>(levelChain.size()) - 1;
  fileLevel = levelChain[static_cast<size_t>(chainIndex)];
  // A save of a later map only replaces it in the chain; the level being
  // played is rebuilt when one of its own files was saved.
  Watch();
  if (playedChanged) RebuildKeepingPlayer();
}
