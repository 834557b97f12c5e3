// The designer's check of a map (quibbo --check): what loads but cannot be
// played as meant. It plays the player's own movement code, every key
// combination in every frame, from the start, so "reachable" means what a
// player can do without R or a lost life.
#pragma once

#include <string>
#include <vector>

#include "state/state.h"

// The player's frame in the generated sheet (the game takes it from the
// image; the check runs with no sprites loaded).
constexpr int32_t kCheckPlayerWidth = 13;
constexpr int32_t kCheckPlayerHeight = 23;

// One line per finding: "FILE: row R, column C: what is wrong; what to do".
// The map's exits are its goal; a map without exits is taken to end at the
// furthest column to the right that the player can stand in.
// The game state is used as scratch and restored before it returns.
std::vector<std::string> CheckLevel(const LevelMap& level);
