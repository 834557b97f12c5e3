// The designer's check of a map (quibbo --check): what loads but cannot be
// played as meant. It plays the player's own movement code, every key
// combination in every frame, from the start, so "reachable" means what a
// player can do without R or a lost life. The two aliens that act kill at
// a touch until a shot the player can fire has hit them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "maps/level_warnings.h"
#include "state/state.h"

// The alien's and the shot's frames in the generated sheets, beside the
// player's (level_warnings.h): the game takes them from the images.
constexpr int32_t kAlienFrameWidth = 12, kAlienFrameHeight = 24;  // pixels
constexpr int32_t kShotFrameWidth = 7, kShotFrameHeight = 4;      // pixels

// What one map's search may use. Its time is counted in moves tried (one
// frame of the movement code from one state with one key combination),
// not read off a clock, so that the check says the same on any machine,
// loaded or not: 60 million take 15 to 25 s on the machine of
// docs/PERFORMANCE.md. Past either bound it stops, says how far it got
// ("checked N of M states; the rest unknown"), and a search over cells
// instead of states decides what it still can.
struct CheckLimits {
  size_t maxBytes = size_t{128} << 20;  // the search's own tables
  uint64_t maxMoves = 60000000;         // a map's
};
// A chain is checked within this many moves together; maps past it are
// named as not checked.
constexpr uint64_t kCheckChainMoves = 240000000;
// Lines of one kind of finding per map; the rest are counted in one line.
constexpr size_t kCheckLinesPerKind = 10;

// One line per finding: "FILE: row R, column C: what is wrong; what to do".
// The map's exits are its goal; a map without exits is taken to end at the
// furthest column to the right that the player can stand in.
// The game state is used as scratch and restored before it returns.
std::vector<std::string> CheckLevel(const LevelMap& level,
                                    const CheckLimits& limits = {});
// Every map of a chain in turn, each within limits and all within
// kCheckChainMoves; say gets each line as soon as it is known. Returns
// how many lines were said.
size_t CheckLevels(const std::vector<LevelMap>& maps,
                   const std::function<void(const std::string&)>& say,
                   const CheckLimits& limits = {});

// For tests: the cells (row, column of the centre, counted from the map's
// top-left, negative above and left of it) that the full search reaches
// but the cell search, which stands in when the full one cannot finish,
// says no player reaches. Empty when the cell search holds for this map.
std::vector<std::pair<int32_t, int32_t>> CellSearchMisses(
    const LevelMap& level);
