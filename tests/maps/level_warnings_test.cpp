// The findings that need no search: where the fall from the start (140, 0)
// ends, one rule for the warning at start-up and for --check, and the
// loader's notes, said as warnings.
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

LevelMap With(LevelMap m, int32_t row, int32_t col, int16_t code) {
  m.codes[static_cast<size_t>(row) * m.cols + col] = code;
  return m;
}

// A ladder under the start catches the fall: the warning said "no floor"
// there while the check, which plays the fall, said nothing; now both read
// StartFall.
TEST(LevelWarnings, TheStartsFallEndsWhereThePlayerWouldStop) {
  const struct {
    const char* label;
    LevelMap map;
    StartFallEnd end;
  } cases[] = {
      {"floor everywhere", Map(6, 10, 0, 10), START_ON_FLOOR},
      {"floor under column 4 only", Map(6, 10, 4, 5), START_ON_FLOOR},
      {"a gap at column 4", Map(6, 10, 5, 10), START_NO_FLOOR},
      {"floor ends at column 3", Map(6, 10, 0, 4), START_NO_FLOOR},
      {"a ladder at the foot of column 4", With(Map(6, 10, 0, 0), 5, 4, 84),
       START_ON_LADDER},
      {"a ladder over a floor", With(Map(6, 10, 0, 10), 2, 4, 85),
       START_ON_LADDER},
      {"a wall lower down", With(Map(6, 10, 0, 0), 2, 4, 30), START_ON_FLOOR},
      {"solid in the start's own cell", With(Map(6, 10, 0, 10), 0, 4, 7),
       START_INSIDE_SOLID},
      {"solid beside it, in column 5", With(Map(6, 10, 5, 10), 0, 5, 7),
       START_NO_FLOOR},
      {"map narrower than the start: inside the filler", Map(6, 4, 0, 4),
       START_INSIDE_SOLID},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(StartFall(c.map), c.end);
  }
}

TEST(LevelWarnings, EachEndIsSaidOnceWithWhatToChange) {
  const std::string noFloor =
      "levels/x.tmx: warning: row 0, column 4: no floor under the start: the "
      "player starts at (140, 0) and falls past the map's last row; put a "
      "floor in column 4 (x 140 … 152)";
  const std::string inside =
      "levels/x.tmx: warning: row 0, column 4: the player starts inside "
      "solid cells: every level puts it at (140, 0) (x 140 … 152), where it "
      "hangs unseen above the map and drifts out of it; leave row 0, column 4 "
      "empty and put the floor lower in that column";
  const std::string narrow =
      "levels/x.tmx: warning: row 0, column 4: the player starts right of "
      "the map, inside the cells that count as solid there: every level puts "
      "it at (140, 0); make the map at least 5 columns wide";
  const struct {
    const char* label;
    LevelMap map;
    std::vector<std::string> lines;
  } cases[] = {
      {"floor", Map(6, 10, 0, 10), {}},
      {"ladder", With(Map(6, 10, 0, 0), 5, 4, 84), {}},
      {"no floor", Map(6, 10, 5, 10), {noFloor}},
      {"inside", With(Map(6, 10, 0, 10), 0, 4, 7), {inside}},
      {"narrow", Map(6, 4, 0, 4), {narrow}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(LevelWarnings(c.map), c.lines);
  }
}

// The loader's notes come after the start's line, the word after their
// place; --check gives the same lines without it.
TEST(LevelWarnings, NotesAreWarnedOfAfterThePlace) {
  LevelMap map = Map(6, 10, 5, 10);
  map.notes = {{"levels/x.tmx:3:4",
                "nxet: not a property the game reads; "
                "did you mean next?"}};
  const std::vector<std::string> warned = LevelWarnings(map);
  ASSERT_EQ(warned.size(), 2u);
  EXPECT_EQ(warned[1],
            "levels/x.tmx:3:4: warning: nxet: not a property the game reads; "
            "did you mean next?");
  const std::vector<std::string> found = LevelFindings(map);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[1],
            "levels/x.tmx:3:4: nxet: not a property the game reads; did you "
            "mean next?");
}

}  // namespace
