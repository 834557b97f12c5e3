// A campaign of map files on the headless backend: an exit leads to the
// next map of the chain, the last one to the closing screen, where nothing
// moves until R starts a new game at the first map.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actors/actors.h"
#include "hud/hud.h"
#include "support/game_fixture.h"
#include "world/world.h"

namespace {

using Keys = std::vector<int32_t>;

// A map of rows x cols, walls at both sides and a floor of floorCode in
// row 4 under the start (140, 0); an exit over the columns given.
LevelMap SmallMap(const std::string& path, int32_t cols, int16_t floorCode,
                  int32_t exitColumn) {
  LevelMap map;
  map.rows = 8;
  map.cols = cols;
  map.path = path;
  map.codes.assign(static_cast<size_t>(map.rows * cols), -1);
  for (int32_t r = 0; r < map.rows; ++r) {
    map.codes[static_cast<size_t>(r * cols)] = 8;
    map.codes[static_cast<size_t>(r * cols + cols - 1)] = 6;
  }
  for (int32_t c = 1; c < cols - 1; ++c) {
    map.codes[static_cast<size_t>(4 * cols + c)] = floorCode;
  }
  map.exits.push_back(LevelExit{32 * exitColumn, 0, 64, 128});
  return map;
}

int32_t Cell(int32_t row, int32_t column) {
  return tileMap[row * kMapSide + column];
}

// One pass of RunGame's loop with these keys held.
void Pass(const Keys& held = {}) {
  int8_t quit = 0;
  headless_push_keys(held);
  RunPass(quit);
}

class Campaign : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    hudFont = font_load(-1, "Arial", 11);
    levelChain = {SmallMap("one.tmx", 12, 1, 9),
                  SmallMap("two.tmx", 16, 23, 13)};
    fileLevel = levelChain[0];
    chainIndex = 0;
    SetLevelSize();
    OpenScreen();
    hudSprite = static_cast<int32_t>(sprite_create(-1, screen_width(), 40));
    LoadSprites();
    BuildLevel();
    Pass();  // the player starts falling onto the floor
  }

  // Puts the player's centre into the exit of the map being played.
  void StepIntoTheExit() {
    player.x = fileLevel.exits[0].x + 10;
    player.y = 104;  // on the floor of row 4
  }
};

// Departure: the bar's level from the chain (level + 1 on each map).
TEST_F(Campaign, AnExitBuildsTheNextMapKeepingTheCounters) {
  score = 45;
  lives = 2;
  ammo = 1;
  list_add(bullets)->x = 300;
  explosionStep = 2;
  explosionTimerRunning = 1;
  timer_add(0, 789, 60);
  const int32_t oldActor = spriteActor;
  aliens[1].x = 200;  // placed by a marker of the first map
  aliens[1].width = 12;
  platformCount = 1;
  cameraX = -300;  // as after scrolling along a wide map
  cameraY = -40;
  StepIntoTheExit();
  Pass();  // the completion test runs after the pass's update

  EXPECT_EQ(chainIndex, 1);
  EXPECT_EQ(fileLevel.path, "two.tmx");
  EXPECT_EQ(level, 2);
  EXPECT_EQ(score, 45);
  EXPECT_EQ(lives, 2);
  EXPECT_EQ(ammo, 1);
  EXPECT_EQ(list_size(bullets), 0);
  EXPECT_EQ(explosionStep, 0);
  EXPECT_TRUE(headless_running_timers().empty()) << "timer 789 still runs";
  // Built as a restart builds: new sheets, the player at the start, the
  // new map and its size.
  EXPECT_NE(spriteActor, oldActor);
  EXPECT_EQ(headless_sprite_count(), 9);  // the eight sheets and the bar
  EXPECT_EQ(player.x, 140);
  EXPECT_EQ(player.y, 0);
  EXPECT_EQ(mapCols, 16);
  EXPECT_EQ(Cell(4, 5), 23);
  EXPECT_EQ(levelWidthPx, 16 * 32);
  EXPECT_EQ(levelHeightPx, 8 * 32 + 75);
  EXPECT_EQ(cameraX, 0);
  EXPECT_EQ(cameraY, 0);
  EXPECT_EQ(aliens[1].x, 0) << "an alien of the first map stays in the second";
  EXPECT_EQ(aliens[1].width, 0);
  EXPECT_EQ(platformCount, 0);
  EXPECT_EQ(gameWon, 0);

  headless_clear_calls();
  Pass();
  bool shown = false;
  for (const HeadlessCall& c : headless_calls_named("draw_text")) {
    if (c.args[0] == 600 && c.args[1] == 10) shown = c.text == "2";
  }
  EXPECT_TRUE(shown) << "the bar does not show level 2";
}

// After the move on, both ways of rebuilding build the map being played.
// The second map is narrower and the first's cells beyond it are gone:
// outside a map the cells read 0, as at the first start.
TEST_F(Campaign, ASmallerNextMapKeepsNothingOfTheOneBefore) {
  ASSERT_EQ(Cell(0, 11), 6);  // the first map's right wall
  levelChain = {SmallMap("two.tmx", 16, 23, 13), SmallMap("one.tmx", 10, 1, 7)};
  fileLevel = levelChain[0];
  PlayMap(0);
  ASSERT_EQ(Cell(4, 12), 23);
  PlayMap(1);
  EXPECT_EQ(Cell(4, 12), 0);
  EXPECT_EQ(Cell(4, 15), 0);
  EXPECT_EQ(Cell(0, 9), 6);
}

TEST_F(Campaign, RestartAndALostLifeRebuildTheCurrentMap) {
  StepIntoTheExit();
  Pass();
  ASSERT_EQ(chainIndex, 1);
  for (const bool byKey : {true, false}) {
    SCOPED_TRACE(byKey ? "R" : "a lost life");
    tileMap[4 * kMapSide + 5] = 133;
    player.x = 300;
    if (byKey) {
      Pass({KEY_R});
      Pass();
    } else {
      aliens[0] = Actor{};
      aliens[0].x = player.x;
      aliens[0].y = player.y;
      aliens[0].width = 12;
      aliens[0].height = 20;
      CheckAlienContact();
    }
    EXPECT_EQ(chainIndex, 1);
    EXPECT_EQ(level, 2);
    EXPECT_EQ(Cell(4, 5), 23);
    EXPECT_EQ(mapCols, 16);
    EXPECT_LE(player.x, 141);
  }
}

TEST_F(Campaign, TheLastExitShowsTheClosingScreenWhereNothingMoves) {
  StepIntoTheExit();
  Pass();
  score = 30;
  list_add(particles)->life = 5.0f;
  StepIntoTheExit();
  keyRight = 1;
  Pass({KEY_RIGHT});
  ASSERT_EQ(gameWon, 1);
  EXPECT_EQ(chainIndex, 1);
  EXPECT_EQ(level, 2);
  EXPECT_EQ(score, 30);

  // Keys held, a shot asked for, timers firing: every pass draws the same.
  const int32_t x = player.x, y = player.y;
  const int64_t flakeY = snowY[0];
  const int64_t oldCameraX = cameraX;
  std::vector<std::vector<HeadlessCall>> draws;
  for (int i = 0; i < 3; ++i) {
    headless_clear_calls();
    headless_queue_timer(789);
    headless_event_pass_end();
    Pass({KEY_RIGHT, KEY_UP, KEY_SPACE});
    std::vector<HeadlessCall> pass;
    for (const HeadlessCall& c : headless_calls()) {
      if (c.op == "sprite_draw" || c.op == "sprite_clip" ||
          c.op == "sprite_zoom" || c.op == "sprite_draw_opaque" ||
          c.op == "draw_text") {
        pass.push_back(c);
      }
    }
    draws.push_back(pass);
  }
  EXPECT_EQ(player.x, x);
  EXPECT_EQ(player.y, y);
  EXPECT_EQ(snowY[0], flakeY);
  EXPECT_EQ(cameraX, oldCameraX);
  EXPECT_EQ(list_size(bullets), 0);
  EXPECT_EQ(ammo, 5);
  ASSERT_FALSE(draws[0].empty());
  for (size_t i = 1; i < draws.size(); ++i) {
    ASSERT_EQ(draws[i].size(), draws[0].size());
    for (size_t k = 0; k < draws[0].size(); ++k) {
      EXPECT_EQ(draws[i][k].op, draws[0][k].op) << k;
      EXPECT_EQ(draws[i][k].args, draws[0][k].args) << draws[0][k].op;
    }
  }
  // The scene is drawn: the floor tiles, the player and the particle.
  EXPECT_FALSE(DrawsOf(spriteTileset, draws[0]).empty());
  EXPECT_EQ(DrawsOf(spriteActor, draws[0]).size(), 1u);
  EXPECT_EQ(DrawsOf(spriteSnow, draws[0]).size(),
            21u + static_cast<size_t>(list_size(particles)));

  // The message, each line centred in the box (7 px a glyph here), the
  // box centred on the 1920 x 1080 screen after the bar.
  struct Line {
    std::string text;
    int64_t x, y;
    int32_t colour;
  };
  const std::vector<Line> lines = {
      {"Well done!", (360 - 70) / 2, 16, rgb(200, 100, 0)},
      {"Score:", (360 - 63) / 2, 44, rgb(200, 100, 0)},
      {"30", (360 - 63) / 2 + 49, 44, rgb(200, 200, 200)},
      {"R: play again   Escape: quit", (360 - 196) / 2, 72, rgb(200, 200, 200)},
  };
  std::vector<HeadlessCall> texts;
  for (const HeadlessCall& c : draws[0]) {
    if (c.op == "draw_text" && c.args[0] >= 0 && c.args[1] > 10) {
      texts.push_back(c);
    }
  }
  ASSERT_EQ(texts.size(), lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(texts[i].text, lines[i].text);
    EXPECT_EQ(texts[i].args[0], lines[i].x) << lines[i].text;
    EXPECT_EQ(texts[i].args[1], lines[i].y) << lines[i].text;
    EXPECT_EQ(texts[i].colour, lines[i].colour) << lines[i].text;
    EXPECT_EQ(texts[i].font, font_id(hudFont));
  }
  ASSERT_NE(closingSprite, 0);
  EXPECT_EQ(draws[0].back().op, "sprite_draw_opaque");
  EXPECT_EQ(draws[0].back().args,
            (std::vector<int64_t>{closingSprite, (1920 - 360) / 2,
                                  (1080 - 104) / 2}));
}

TEST_F(Campaign, RThereStartsANewGameAtTheFirstMap) {
  StepIntoTheExit();
  Pass();
  StepIntoTheExit();
  Pass();
  ASSERT_EQ(gameWon, 1);
  score = 90;
  lives = -1;
  ammo = 0;
  Pass({KEY_R});
  EXPECT_EQ(gameWon, 1) << "R acts on its release";
  Pass();
  EXPECT_EQ(gameWon, 0);
  EXPECT_EQ(chainIndex, 0);
  EXPECT_EQ(fileLevel.path, "one.tmx");
  EXPECT_EQ(score, 0);
  EXPECT_EQ(lives, 3);
  EXPECT_EQ(ammo, 5);
  EXPECT_EQ(level, 1);
  EXPECT_EQ(Cell(4, 5), 1);
  EXPECT_EQ(mapCols, 12);
  EXPECT_EQ(levelWidthPx, 12 * 32);
  EXPECT_EQ(player.x, 140);
  // Play goes on: the player falls again.
  Pass();
  EXPECT_GT(player.y, 0);
}

// A chain of one map whose exit covers the start: the first pass wins,
// and Escape on the closing screen ends the loop as always.
TEST_F(Campaign, EscapeQuitsTheClosingScreen) {
  ResetGame();
  hudFont = font_load(-1, "Arial", 11);
  LevelMap only = SmallMap("only.tmx", 12, 1, 4);
  levelChain = {only};
  fileLevel = only;
  OpenScreen();
  headless_script_keys({Keys{}, Keys{}, Keys{}, Keys{KEY_ESCAPE}});
  RunGame();
  EXPECT_EQ(gameWon, 1);
  EXPECT_EQ(headless_calls_named("screen_flip").size(), 4u);
}

TEST_F(Campaign, TheBuiltInLevelHasNoEnd) {
  ResetGame();
  StartLevel();
  for (const int32_t x : {140, 3000, 6300, 6390}) {
    player.x = x;
    HandleKeys();
    EXPECT_EQ(gameWon, 0);
    EXPECT_EQ(level, 1);
    EXPECT_EQ(chainIndex, 0);
  }
}

// The centre (x + 6, y + 11 for the 13 x 23 player) against an exit of
// 20 x 10 at (100, 50): its edges belong to it.
TEST_F(Campaign, TheCentreIsInAnExitUpToAndWithItsEdges) {
  fileLevel.exits = {LevelExit{100, 50, 20, 10}};
  struct Case {
    int32_t centreX, centreY;
    int8_t inside;
  };
  const Case cases[] = {
      {100, 50, 1}, {120, 60, 1}, {110, 55, 1}, {99, 55, 0},
      {121, 55, 0}, {110, 49, 0}, {110, 61, 0},
  };
  ASSERT_EQ(player.width, 13);
  ASSERT_EQ(player.height, 23);
  for (const Case& c : cases) {
    player.x = c.centreX - 6;
    player.y = c.centreY - 11;
    EXPECT_EQ(PlayerInExit(), c.inside) << c.centreX << "," << c.centreY;
  }
  fileLevel.exits.push_back(LevelExit{0, 0, 1, 1});
  player.x = -6;
  player.y = -11;
  EXPECT_EQ(PlayerInExit(), 1) << "any exit of several";
}

}  // namespace
