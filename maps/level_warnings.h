// What can be said of a map without playing it: where the first fall from
// the start ends, and what the file holds that the game does not read.
// Said as warnings when the game starts (it plays on), and by --check,
// which plays the map for the rest.
#pragma once

#include <string>
#include <vector>

#include "state/state.h"

// The player's frame in the generated sheet. The game takes it from the
// image; the check and these findings run with no sprites loaded.
constexpr int32_t kPlayerFrameWidth = 13;   // pixels
constexpr int32_t kPlayerFrameHeight = 23;  // pixels

// How the straight fall from the start ends, with no key held.
enum StartFallEnd {
  START_ON_FLOOR,      // on solid cells of the map
  START_ON_LADDER,     // a ladder cell catches it
  START_INSIDE_SOLID,  // the start itself is in solid cells
  START_NO_FLOOR,      // past the map's last row
};
StartFallEnd StartFall(const LevelMap& level);

// One finding per line, "FILE[:PLACE]: what is wrong; what to change",
// in file order: the start's fall, then the map's notes.
std::vector<std::string> LevelFindings(const LevelMap& level);
// The same as warnings at start-up: "FILE[:PLACE]: warning: …".
std::vector<std::string> LevelWarnings(const LevelMap& level);
