// The levels shipped in levels/ keep the rules a designer must know: they
// load, the player lands on a floor below the start, every code of the
// game is in them, exactly two alien markers (the only two that act), and
// each map is what its text picture in levels/src/ turns into.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "maps/level_file.h"
#include "tests/support/temp_folder.h"

namespace {

// The unit tests run in tests/; the levels lie beside it.
const std::filesystem::path kLevels = "../levels";
const char* const kShipped[] = {"level2", "level3"};

int16_t CodeAt(const LevelMap& level, int32_t row, int32_t col) {
  return level.codes[static_cast<size_t>(row * level.cols + col)];
}

bool Solid(int16_t code) { return code >= 0 && code <= 74; }

TEST(ShippedLevels, KeepTheDesignRules) {
  for (const char* name : kShipped) {
    SCOPED_TRACE(name);
    LevelMap level;
    ASSERT_EQ(
        LoadLevelFile((kLevels / (std::string(name) + ".tmx")).string(), level),
        "");
    // The start (140, 0) falls straight down: x 140 .. 152 all lie in
    // column 4, where some row holds floor and no ladder on the way down
    // catches the fall.
    int32_t floorRow = -1;
    for (int32_t row = 0; row < level.rows && floorRow < 0; ++row) {
      const int16_t code = CodeAt(level, row, 140 / 32);
      ASSERT_NE(code, 84) << "row " << row;
      ASSERT_NE(code, 85) << "row " << row;
      if (Solid(code)) floorRow = row;
    }
    EXPECT_GT(floorRow, 0) << "no floor under the start";

    for (int16_t wanted : {84, 85, 100, 134, 148}) {
      EXPECT_NE(std::count(level.codes.begin(), level.codes.end(), wanted), 0)
          << "code " << wanted;
    }
    const auto aliens = static_cast<int32_t>(
        std::count(level.codes.begin(), level.codes.end(), int16_t{148}));
    const auto platforms = static_cast<int32_t>(
        std::count(level.codes.begin(), level.codes.end(), int16_t{100}));
    EXPECT_EQ(aliens, 2) << "only the first two alien markers act";
    EXPECT_LE(platforms, 11);
    // Nothing rides on a platform marker: one in a gap reads as a bridge
    // and drops the player, so each stands on a floor.
    for (int32_t row = 0; row < level.rows; ++row)
      for (int32_t col = 0; col < level.cols; ++col)
        if (CodeAt(level, row, col) == 100) {
          EXPECT_TRUE(row + 1 < level.rows &&
                      Solid(CodeAt(level, row + 1, col)))
              << "platform marker over a gap at row " << row << ", column "
              << col;
        }
    EXPECT_EQ(std::count(level.codes.begin(), level.codes.end(), int16_t{149}),
              0)
        << "the player marker is not read at level start";
    // several materials: solid codes from at least four tileset rows
    bool rows[8] = {};
    for (int16_t code : level.codes) {
      if (Solid(code)) rows[code / 10] = true;
    }
    EXPECT_GE(std::count(std::begin(rows), std::end(rows), true), 4);
  }
}

// The campaign: level1 → level2 → level3, one exit each, and the exit
// flag (88) stands inside each exit, raised on its pole cell (87), which
// stands on a floor, so that the exit is seen from afar.
TEST(ShippedLevels, MakeACampaignWithAFlagAtEachExit) {
  std::vector<LevelMap> chain;
  ASSERT_EQ(LoadLevelChain((kLevels / "level1.tmx").string(), chain), "");
  ASSERT_EQ(chain.size(), 3u);
  for (size_t i = 0; i < chain.size(); ++i) {
    SCOPED_TRACE(chain[i].path);
    EXPECT_NE(chain[i].path.find("level" + std::to_string(i + 1) + ".tmx"),
              std::string::npos);
    ASSERT_EQ(chain[i].exits.size(), 1u);
    EXPECT_EQ(chain[i].next.empty(), i + 1 == chain.size());
    const LevelExit& e = chain[i].exits[0];
    bool flagInside = false;
    for (int32_t row = e.y / 32; row * 32 < e.y + e.height; ++row)
      for (int32_t col = e.x / 32; col * 32 < e.x + e.width; ++col) {
        if (CodeAt(chain[i], row, col) != 88) continue;
        flagInside = true;
        ASSERT_LT(row + 2, chain[i].rows);
        EXPECT_EQ(CodeAt(chain[i], row + 1, col), 87) << "no pole under it";
        EXPECT_TRUE(Solid(CodeAt(chain[i], row + 2, col))) << "no floor";
      }
    EXPECT_TRUE(flagInside);
  }
}

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A picture edited without writing its map again is caught here.
TEST(ShippedLevels, MapsAreWhatTheirPicturesMake) {
  const TempFolder temp("quibbo_levels");
  ASSERT_FALSE(temp.path.empty());
  const std::string folder = temp.path.string();
  for (const char* name : kShipped) {
    SCOPED_TRACE(name);
    const std::filesystem::path out =
        std::filesystem::path(folder) / (std::string(name) + ".tmx");
    const std::string command =
        "python3 ../tools/levels/picture_to_tmx.py ../levels/src/" +
        std::string(name) + ".txt '" + out.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string made = ReadAll(out);
    EXPECT_FALSE(made.empty());
    EXPECT_EQ(made, ReadAll(kLevels / (std::string(name) + ".tmx")));
  }
}

}  // namespace
