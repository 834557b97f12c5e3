// The reload of --watch on the headless machine, with real files: a good
// save replaces the map and keeps the counters and a player on a free
// spot, a bad one keeps the last good map and sets the line shown below
// the bar, a save of a later map of the chain only replaces it there, and
// without --watch nothing is read again.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "game/game.h"
#include "hud/hud.h"
#include "maps/level_check.h"
#include "maps/level_file.h"
#include "platform/linux/file_watch.h"
#include "support/game_fixture.h"
#include "support/map_fixture.h"
#include "tests/support/temp_folder.h"
#include "world/world.h"

namespace {

constexpr int kRows = 6, kCols = 12;  // cells

// A floor in row 5, a block of code 1 at each cell of blocks.
std::vector<uint32_t> Gids(const std::vector<std::pair<int, int>>& blocks) {
  std::vector<uint32_t> gids(kRows * kCols, 0);
  for (int c = 0; c < kCols; ++c) gids[5 * kCols + c] = 2;
  for (const auto& b : blocks) gids[b.first * kCols + b.second] = 2;
  return gids;
}

void Save(const std::string& path, const std::string& text) {
  const std::string temporary = path + ".new";
  std::ofstream(temporary, std::ios::binary) << text;
  std::rename(temporary.c_str(), path.c_str());
}

std::string MapText(const std::vector<std::pair<int, int>>& blocks) {
  return map_fixture::Tmx(kRows, kCols, {Gids(blocks)}, "csv", false);
}

class WatchReload : public GameTest {
 protected:
  TempFolder folder{"quibbo_watch_reload"};
  std::string map = folder.File("w.tmx");

  void SetUp() override {
    GameTest::SetUp();
    ASSERT_FALSE(folder.path.empty());
    Save(map, MapText({}));
    ASSERT_EQ(LoadLevelChain(map, levelChain), "");
    fileLevel = levelChain[0];
    options.watch = 1;
    StartLevel();
    WatchStart();
  }
  void TearDown() override {
    file_watch_stop();
    GameTest::TearDown();
  }
};

TEST_F(WatchReload, AGoodSaveRebuildsKeepingCountersAndAFreeSpot) {
  score = 45;
  lives = 2;
  ammo = 1;
  player.x = 200;
  player.y = 100;
  Save(map, MapText({{2, 2}}));
  ApplyMapChanges();
  EXPECT_EQ(TileAt(2, 2), 1);
  EXPECT_EQ(mapError, "");
  EXPECT_EQ(score, 45);
  EXPECT_EQ(lives, 2);
  EXPECT_EQ(ammo, 1);
  EXPECT_EQ(player.x, 200);
  EXPECT_EQ(player.y, 100);
}

TEST_F(WatchReload, APlayerInsideTheNewBlocksGoesToTheStart) {
  player.x = 200;  // cell (3, 6)
  player.y = 100;
  Save(map, MapText({{3, 6}, {4, 6}, {3, 7}, {4, 7}}));
  ApplyMapChanges();
  EXPECT_EQ(TileAt(3, 6), 1);
  EXPECT_EQ(player.x, 140);
  EXPECT_EQ(player.y, 0);
}

TEST_F(WatchReload, ABadSaveKeepsTheLastGoodMapUntilAGoodOne) {
  Save(map, MapText({{2, 2}}));
  ApplyMapChanges();
  const std::string good = MapText({{1, 1}});
  Save(map, good.substr(0, good.size() / 2));
  ApplyMapChanges();
  EXPECT_NE(mapError.find("w.tmx"), std::string::npos) << mapError;
  EXPECT_EQ(TileAt(2, 2), 1) << "the last good map is gone";
  EXPECT_EQ(fileLevel.codes[2 * kCols + 2], 1);

  // Nothing saved since: nothing read, the line stays.
  ApplyMapChanges();
  EXPECT_FALSE(mapError.empty());

  Save(map, good);
  ApplyMapChanges();
  EXPECT_EQ(mapError, "");
  EXPECT_EQ(TileAt(1, 1), 1);
  EXPECT_EQ(TileAt(2, 2), -1);
}

// After a good save the check is handed the maps the game read, never
// their name: a file saved or removed again before the check reads it
// changes nothing. Any newer save, a bad one too, ends the older check.
TEST_F(WatchReload, TheCheckIsHandedTheMapsReadAndEndedByAnyNewerSave) {
  std::vector<uint32_t> gids = Gids({});
  for (int c : {2, 5, 8}) gids[4 * kCols + c] = 149;  // three alien markers
  for (int r = 0; r < kRows; ++r)  // walls keep the check's search small
    gids[r * kCols] = gids[r * kCols + kCols - 1] = 2;
  Save(map, map_fixture::Tmx(kRows, kCols, {gids}, "csv", false));
  ApplyMapChanges();
  auto checks = headless_calls_named("map_check_start");
  ASSERT_EQ(checks.size(), 2u);
  EXPECT_EQ(checks[0].args[0], -1) << "the older check was not ended first";
  std::vector<LevelMap> handed;
  ASSERT_TRUE(MapsFromHand(checks[1].text, handed));
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0].path, map);
  EXPECT_EQ(handed[0].codes, fileLevel.codes);
  ASSERT_EQ(std::remove(map.c_str()), 0);
  bool ok = false;
  const std::vector<std::string> found = CheckHandedMaps(checks[1].text, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(found, CheckLevel(fileLevel));
  EXPECT_TRUE(std::any_of(found.begin(), found.end(), [](const auto& line) {
    return line.find("alien marker number 3") != std::string::npos;
  })) << testing::PrintToString(found);

  const std::string good = MapText({});
  Save(map, good.substr(0, good.size() / 3));
  ApplyMapChanges();
  checks = headless_calls_named("map_check_start");
  ASSERT_EQ(checks.size(), 3u);
  EXPECT_EQ(checks[2].args[0], -1) << "a bad save left the older check on";
}

// What the check is handed is read back exactly, and anything cut short or
// claiming more than it holds is refused whole.
TEST(MapHandover, ReadsBackExactlyAndRefusesEveryCutAndABadCount) {
  LevelMap a{2, 3, {1, -1, 5, 148, 84, 0}, {{1, 2, 3, 4}}, "maps/a.tmx",
             "maps/b.tmx", {"maps/a.tmx", "maps/ice.tsx"}, 77};
  LevelMap b{1, 1, {0}, {}, "maps/b.tmx", "", {"maps/b.tmx"}, 5};
  const std::string hand = HandMaps({a, b});
  std::vector<LevelMap> back;
  ASSERT_TRUE(MapsFromHand(hand, back));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].codes, a.codes);
  EXPECT_EQ(back[0].exits.size(), 1u);
  EXPECT_EQ(back[0].exits[0].height, 4);
  EXPECT_EQ(back[0].sources, a.sources);
  EXPECT_EQ(back[0].next, a.next);
  EXPECT_EQ(back[1].path, b.path);
  EXPECT_EQ(back[1].fileHash, 5u);
  for (size_t n = 0; n < hand.size(); ++n)
    EXPECT_FALSE(MapsFromHand(hand.substr(0, n), back)) << "cut at " << n;
  EXPECT_FALSE(MapsFromHand(hand + "x", back));
  std::string tooMany = hand;
  tooMany[4] = 3;  // the map count
  EXPECT_FALSE(MapsFromHand(tooMany, back));
  LevelMap wide = b;
  wide.rows = kMapSide + 1;
  wide.codes.assign(static_cast<size_t>(wide.rows), 0);
  EXPECT_FALSE(MapsFromHand(HandMaps({wide}), back));
  bool ok = true;
  EXPECT_TRUE(CheckHandedMaps("not a handover", ok).empty());
  EXPECT_FALSE(ok);
}

TEST_F(WatchReload, WithoutWatchNothingIsReadAgain) {
  options.watch = 0;
  Save(map, MapText({{2, 2}}));
  ApplyMapChanges();
  EXPECT_EQ(TileAt(2, 2), -1);
}

TEST_F(WatchReload, TheErrorLineIsDrawnBelowTheBarOnlyWhileThereIsOne) {
  MapErrorStep();
  EXPECT_TRUE(headless_calls_named("draw_text").empty());
  mapError = "w.tmx:3:1: something is wrong";
  MapErrorStep();
  const auto texts = headless_calls_named("draw_text");
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, mapError);
  const auto shown = headless_calls_named("sprite_draw_opaque");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].args[1], 0);
  EXPECT_EQ(shown[0].args[2], kHudHeight);
}

}  // namespace
