// The reload of --watch on the headless machine, with real files: a good
// save replaces the map and keeps the counters and a player on a free
// spot, a bad one keeps the last good map and sets the line shown below
// the bar, the map played is found in the new chain by its path, the
// chain is read off the frame loop, the check is handed what was read and
// its findings reach the line below the bar, and without --watch nothing
// is read again.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "game/game.h"
#include "hud/hud.h"
#include "maps/level_check.h"
#include "maps/level_file.h"
#include "platform/headless/headless.h"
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

// The watch's step of passes until the chain is read and checked; false
// if that takes longer than a loaded machine could explain.
bool Settle() {
  ApplyMapChanges();
  for (int i = 0; i < 20000 && WatchBusy() != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ApplyMapChanges();
  }
  return WatchBusy() == 0;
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
    WatchStop();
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
  ASSERT_TRUE(Settle());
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
  ASSERT_TRUE(Settle());
  EXPECT_EQ(TileAt(3, 6), 1);
  EXPECT_EQ(player.x, 140);
  EXPECT_EQ(player.y, 0);
}

TEST_F(WatchReload, ABadSaveKeepsTheLastGoodMapUntilAGoodOne) {
  Save(map, MapText({{2, 2}}));
  ASSERT_TRUE(Settle());
  const std::string good = MapText({{1, 1}});
  Save(map, good.substr(0, good.size() / 2));
  ASSERT_TRUE(Settle());
  EXPECT_NE(mapError.find("w.tmx"), std::string::npos) << mapError;
  EXPECT_EQ(TileAt(2, 2), 1) << "the last good map is gone";
  EXPECT_EQ(fileLevel.codes[2 * kCols + 2], 1);

  // Nothing saved since: nothing read, the line stays.
  ASSERT_TRUE(Settle());
  EXPECT_FALSE(mapError.empty());

  Save(map, good);
  ASSERT_TRUE(Settle());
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
  ASSERT_TRUE(Settle());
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
  ASSERT_TRUE(Settle());
  checks = headless_calls_named("map_check_start");
  ASSERT_EQ(checks.size(), 3u);
  EXPECT_EQ(checks[2].args[0], -1) << "a bad save left the older check on";
}

// What the check is handed is read back exactly, and anything cut short or
// claiming more than it holds is refused whole.
TEST(MapHandover, ReadsBackExactlyAndRefusesEveryCutAndABadCount) {
  LevelMap a{2,
             3,
             {1, -1, 5, 148, 84, 0},
             {{1, 2, 3, 4}},
             "maps/a.tmx",
             "maps/b.tmx",
             {"maps/a.tmx", "maps/ice.tsx"},
             77};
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
  ASSERT_TRUE(Settle());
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

// A save with fewer alien markers leaves no alien of the old map behind,
// as the chain's next map does not: one reset for both.
TEST_F(WatchReload, ASaveWithFewerAlienMarkersLeavesNoAlienOfTheOldMap) {
  std::vector<uint32_t> gids = Gids({});
  gids[4 * kCols + 3] = gids[4 * kCols + 8] = 149;  // alien markers
  Save(map, map_fixture::Tmx(kRows, kCols, {gids}, "csv", false));
  ASSERT_TRUE(Settle());
  ASSERT_EQ(aliens[1].x, 8 * 32);
  gids[4 * kCols + 8] = 0;
  Save(map, map_fixture::Tmx(kRows, kCols, {gids}, "csv", false));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(aliens[0].x, 3 * 32);
  EXPECT_EQ(aliens[1].x, 0) << "an alien of the old map stays in the new";
  EXPECT_EQ(aliens[1].width, 0);
}

// The line below the bar after a good save: how many findings the check
// gave and the first, until a save with none.
TEST_F(WatchReload, TheChecksCountAndFirstFindingShowUntilASaveHasNone) {
  const std::string two("w.tmx: row 1: one\0w.tmx: row 2: two\0", 36);
  struct Case {
    std::string output;
    bool fails;
    std::string shown;
  };
  const Case cases[] = {
      {two, false,
       "the check found 2 things (all on stderr); the first: w.tmx: row 1: "
       "one"},
      {std::string("w.tmx: row 3: three\0", 20), false,
       "the check found: w.tmx: row 3: three"},
      {"", false, ""},
      {two, false,
       "the check found 2 things (all on stderr); the first: "
       "w.tmx: row 1: one"},
      // Ended before it finished: its half line is no finding.
      {"w.tmx: row 4: ha", true, ""},
  };
  int block = 0;
  for (const Case& c : cases) {
    headless_script_map_check(c.output, c.fails);
    Save(map, MapText({{1, block++}}));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(mapError, c.shown) << testing::PrintToString(c.output);
  }
}

// A bad save may wait for a file the chain did not hold yet (here the map
// its next names): that file is seen when it is made.
TEST_F(WatchReload, AfterABadSaveTheFileItWaitsForIsSeenWhenMade) {
  Save(map,
       map_fixture::TmxWith(MapText({}), {}, {{"next", "file", "later.tmx"}}));
  ASSERT_TRUE(Settle());
  EXPECT_NE(mapError.find("later.tmx"), std::string::npos) << mapError;
  Save(folder.File("later.tmx"), MapText({{1, 1}}));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(mapError, "");
  EXPECT_EQ(levelChain.size(), 2u);
}

// The chain is read on a thread while passes go on, and comes in at the
// pass that finds it read: here a map with a tileset of 16 MiB.
TEST_F(WatchReload, TheChainIsReadOffTheFrameLoopAndTheNewestSaveWins) {
  std::string tileset = map_fixture::TsxFile();
  const std::string padding =
      "<!--" + std::string((16 << 20) - tileset.size() - 64, 'x') + "-->\n";
  tileset.insert(tileset.find("<tileset"), padding);
  Save(folder.File("ice.tsx"), tileset);
  Save(map, map_fixture::Tmx(kRows, kCols, {Gids({{2, 2}})}, "csv", true));
  ApplyMapChanges();
  EXPECT_EQ(TileAt(2, 2), -1) << "the pass waited for the reading";
  EXPECT_EQ(WatchBusy(), 1);
  // Saved while that reading goes on: read again, and only that shows.
  Save(map, map_fixture::Tmx(kRows, kCols, {Gids({{3, 3}})}, "csv", true));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(mapError, "");
  EXPECT_EQ(TileAt(3, 3), 1);
  EXPECT_EQ(TileAt(2, 2), -1);
}

// A chain a -> b with b played: the map played is found in the new chain
// by its path, never by its old place in it.
class WatchChain : public WatchReload {
 protected:
  std::string a = folder.File("a.tmx"), b = folder.File("b.tmx"),
              c = folder.File("c.tmx");
  static std::string Linked(const std::string& tmx, const std::string& next) {
    if (next.empty()) return tmx;
    return map_fixture::TmxWith(tmx, {}, {{"next", "file", next}});
  }
  void SetUp() override {
    WatchReload::SetUp();
    WatchStop();
    Save(a, Linked(MapText({{1, 1}}), "b.tmx"));
    Save(b, MapText({{2, 2}}));
    ASSERT_EQ(LoadLevelChain(a, levelChain), "");
    PlayMap(1);
    level = 2;
    WatchStart();
    player.x = 200;
    player.y = 100;
  }
};

TEST_F(WatchChain, AMapPlayedThatTheChainNoLongerReachesGivesWayToTheFirst) {
  Save(a, MapText({{1, 1}}));  // its next taken out
  ASSERT_TRUE(Settle());
  ASSERT_EQ(levelChain.size(), 1u);
  EXPECT_EQ(fileLevel.path, a);
  EXPECT_EQ(chainIndex, 0);
  EXPECT_EQ(level, 1);
  EXPECT_EQ(TileAt(1, 1), 1) << "the first map's record on the old tiles";
  EXPECT_EQ(TileAt(2, 2), -1);
  EXPECT_EQ(player.x, 140);
}

TEST_F(WatchChain, AMapPlayedThatMovedInTheChainPlaysOnWhereItIs) {
  Save(c, Linked(MapText({{3, 3}}), "b.tmx"));
  Save(a, Linked(MapText({{1, 1}}), "c.tmx"));  // a -> c -> b
  ASSERT_TRUE(Settle());
  ASSERT_EQ(levelChain.size(), 3u);
  EXPECT_EQ(fileLevel.path, levelChain[2].path);
  EXPECT_EQ(chainIndex, 2);
  EXPECT_EQ(level, 3);
  EXPECT_EQ(TileAt(2, 2), 1);
  EXPECT_EQ(TileAt(3, 3), -1);
  EXPECT_EQ(player.x, 200) << "a map not saved was rebuilt";
}

}  // namespace
