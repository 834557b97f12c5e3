// Maps that load but will not play as their designer meant: warnings, not
// errors. Small and separate, so that a fuller check of a map can start
// from them.
#pragma once

#include <string>
#include <vector>

#include "state/state.h"

// One line per warning, "FILE: warning: what, and what to change".
std::vector<std::string> LevelWarnings(const LevelMap& level);
