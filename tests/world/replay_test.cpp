// A replay of the built-in level through the real frame loop: the player
// falls from (140, 0), rests on the floor, walks right and drops into the
// pit. The player's draw of every pass is compared with the expected trace
// in world/replay_level1.txt; the exported levels/level1.tmx gives the same.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "maps/level_file.h"
#include "support/game_fixture.h"
#include "world/world.h"

namespace {

std::vector<std::string> ExpectedTrace() {
  std::ifstream in("world/replay_level1.txt");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  }
  return lines;
}

// "pass x y frame" for every draw of the player sheet.
std::vector<std::string> PlayerTrace() {
  std::vector<std::string> lines;
  int pass = 1;
  int64_t frame = -1;
  for (const HeadlessCall& c : headless_calls()) {
    if (c.op == "screen_flip") ++pass;
    if (c.args.empty() || c.args[0] != spriteActor) continue;
    if (c.op == "sprite_clip") frame = c.args[1] / 13;
    if (c.op == "sprite_draw") {
      std::ostringstream line;
      line << pass << ' ' << c.args[1] << ' ' << c.args[2] << ' ' << frame;
      lines.push_back(line.str());
    }
  }
  return lines;
}

// The run of the test below: 16 passes standing, 265 walking right.
void RunReplayAndCompare() {
  OpenScreen();
  std::vector<std::vector<int32_t>> keys(16);
  keys.resize(16 + 265, {KEY_RIGHT});
  headless_script_keys(keys);  // then Escape: the loop ends
  RunGame();

  const std::vector<std::string> expected = ExpectedTrace();
  ASSERT_EQ(expected.size(), 282u);
  const std::vector<std::string> actual = PlayerTrace();
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(actual[i], expected[i]) << "first difference at pass " << i + 1;
  }
  EXPECT_EQ(player.x, 935);
  EXPECT_EQ(player.y, 246);
}

TEST(Replay, BuiltInLevelFallWalkAndDrop) {
  ResetGame();
  RunReplayAndCompare();
  ClearGameState();
}

// The exported map of the built-in level plays the same run, pass for pass.
TEST(Replay, ExportedLevelFilePlaysTheSame) {
  ResetGame();
  ASSERT_EQ(LoadLevelFile("../levels/level1.tmx", fileLevel), "");
  RunReplayAndCompare();
  EXPECT_EQ(mapCols, kLevelCols);
  EXPECT_EQ(levelWidthPx, 6400);
  EXPECT_EQ(levelHeightPx, 875);
  ClearGameState();
}

}  // namespace
