// Warnings for maps that load but do not play as meant: the player, put at
// (140, 0) by every level build, needs something solid in column 4 below.
#include "maps/level_warnings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// rows x cols, empty but for a floor in the bottom row over the given
// columns (end exclusive), and the odd cell.
LevelMap Map(int32_t rows, int32_t cols, int32_t floorFrom, int32_t floorTo) {
  LevelMap m{};
  m.rows = rows;
  m.cols = cols;
  m.codes.assign(static_cast<size_t>(rows) * cols, -1);
  for (int32_t c = floorFrom; c < floorTo && c < cols; ++c)
    m.codes[static_cast<size_t>(rows - 1) * cols + c] = 1;
  m.path = "levels/x.tmx";
  return m;
}

TEST(LevelWarnings, NoFloorUnderTheStartIsWarnedOf) {
  LevelMap ladderOnly = Map(6, 10, 0, 0);
  ladderOnly.codes[5 * 10 + 4] = 84;  // a ladder is not a floor
  LevelMap wallHigh = Map(6, 10, 0, 0);
  wallHigh.codes[2 * 10 + 4] = 30;  // solid anywhere below the start counts
  const struct {
    const char* label;
    LevelMap map;
    bool warned;
  } cases[] = {
      {"floor everywhere", Map(6, 10, 0, 10), false},
      {"floor under column 4 only", Map(6, 10, 4, 5), false},
      {"a gap at column 4", Map(6, 10, 5, 10), true},
      {"floor ends at column 3", Map(6, 10, 0, 4), true},
      {"a ladder there", ladderOnly, true},
      {"a wall lower down", wallHigh, false},
      {"map narrower than the start", Map(6, 4, 0, 0), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::vector<std::string> warnings = LevelWarnings(c.map);
    if (!c.warned) {
      EXPECT_TRUE(warnings.empty()) << warnings.front();
      continue;
    }
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0],
              "levels/x.tmx: warning: no floor under the start: the player "
              "starts at (140, 0) and falls; put solid tiles under x 140…152 "
              "(column 4)");
  }
}

}  // namespace
