// World drawing: the background copies over the whole level, measured once,
// and every non-empty tile of the map, column by column, with its clip.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "actors/actors.h"
#include "support/game_fixture.h"
#include "world/world.h"

namespace {

using Points = std::vector<std::pair<int64_t, int64_t>>;

Points DrawsOf(int32_t sprite) {
  Points out;
  for (const HeadlessCall& c : headless_calls_named("sprite_draw")) {
    if (c.args[0] == sprite) out.emplace_back(c.args[1], c.args[2]);
  }
  return out;
}

class WorldDraw : public GameTest {};

TEST_F(WorldDraw, EveryTileOfTheBuiltInLevelColumnByColumn) {
  StartLevel();
  cameraX = -40;
  cameraY = -7;
  DrawWorld(cameraX, cameraY);

  Points expected;
  std::vector<int64_t> expectedClipX;
  for (int c = 0; c < kLevelCols; ++c) {
    for (int r = 0; r < kLevelRows; ++r) {
      const int16_t code = kLevel1[r * kLevelCols + c];
      if (code == -1) continue;
      expected.emplace_back(32 * c - 40, 32 * r - 7);
      expectedClipX.push_back(32 * (code % 10));
    }
  }
  const Points drawn = DrawsOf(spriteTileset);
  EXPECT_EQ(drawn.size(), 278u);
  EXPECT_EQ(drawn, expected);

  std::vector<int64_t> clipX;
  for (const HeadlessCall& c : headless_calls_named("sprite_clip")) {
    if (c.args[0] == spriteTileset) clipX.push_back(c.args[1]);
  }
  EXPECT_EQ(clipX, expectedClipX);
}

TEST_F(WorldDraw, ZeroCellInsideTheMapIsTileZeroAndOutsideIsSkipped) {
  StartLevel();
  mapRows = 2;
  mapCols = 3;
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 3; ++c) tileMap[r * kMapSide + c] = -1;
  }
  tileMap[1 * kMapSide + 2] = 0;  // the grid's other cells are 0 as well
  DrawWorld(0, 0);
  EXPECT_EQ(DrawsOf(spriteTileset), (Points{{64, 32}}));
  const auto clips = headless_calls_named("sprite_clip");
  ASSERT_FALSE(clips.empty());
  EXPECT_EQ(clips.back().args,
            (std::vector<int64_t>{spriteTileset, 0, 0, 32, 32}));
}

TEST_F(WorldDraw, BackgroundCopiesCoverTheLevelAndAreMeasuredOnce) {
  StartLevel();  // background 640 x 480
  Points expected;
  for (int64_t x = 0; x <= 5760; x += 640) {
    expected.emplace_back(x - 5, 0 - 3);
    expected.emplace_back(x - 5, 480 - 3);
  }
  DrawBackground(-5, -3);
  EXPECT_EQ(DrawsOf(spriteBackground), expected);
  EXPECT_EQ(bgLastX, 639);
  EXPECT_EQ(bgHeight, 480);
  EXPECT_TRUE(headless_calls_named("sprite_clip").empty());

  headless_clear_calls();
  sprite_zoom(spriteBackground, 100, 100);  // a new size is not measured
  DrawBackground(-5, -3);
  EXPECT_EQ(DrawsOf(spriteBackground), expected);
}

TEST_F(WorldDraw, MissingBackgroundDrawsNothing) {
  OpenScreen();
  headless_set_file_size("gfx/background.png", 0, 0);
  LoadSprites();
  BuildLevel();
  EXPECT_EQ(spriteBackground, 0);
  DrawBackground(0, 0);
  DrawWorld(0, 0);
  EXPECT_TRUE(DrawsOf(0).empty());
  EXPECT_EQ(bgMeasure, 0);
}

// Three alien markers: (1, 2) and (1, 4) place aliens[0] and aliens[1] in
// row-major order, (2, 1) places aliens[2]. Once an explosion has moved a
// shot alien away its marker is drawn empty; the map keeps the code and the
// next build shows it again.
// Departure: a shot alien's marker drawn empty.
TEST_F(WorldDraw, AShotAlienMarkerIsDrawnEmptyUntilTheLevelIsBuiltAgain) {
  fileLevel.rows = 3;
  fileLevel.cols = 6;
  fileLevel.codes.assign(18, -1);
  fileLevel.codes[1 * 6 + 2] = 148;
  fileLevel.codes[1 * 6 + 4] = 148;
  fileLevel.codes[2 * 6 + 1] = 148;
  fileLevel.codes[2 * 6 + 5] = 1;
  StartLevel();
  ASSERT_EQ(alienCount, 3);
  const Points all = {{32, 64}, {64, 32}, {128, 32}, {160, 64}};
  const auto drawn = [] {
    headless_clear_calls();
    DrawTiles(0, 0);
    return DrawsOf(spriteTileset);
  };
  EXPECT_EQ(drawn(), all);

  struct Case {
    int32_t alien;
    Points left;  // the tiles still drawn once it is away
  };
  const Case cases[] = {
      {0, {{32, 64}, {128, 32}, {160, 64}}},
      {1, {{32, 64}, {64, 32}, {160, 64}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alien);
    RestartLevel();
    aliens[c.alien].dead = 1;
    for (explosionStep = 0; explosionStep <= 2; ++explosionStep) {
      UpdateExplosion(c.alien);
      EXPECT_EQ(drawn(), all) << "hit but not yet moved away, step "
                              << explosionStep;
    }
    explosionStep = 3;
    UpdateExplosion(c.alien);
    EXPECT_EQ(drawn(), c.left);
    explosionStep = 4;
    UpdateExplosion(c.alien);
    EXPECT_EQ(drawn(), c.left) << "the explosion's end brings nothing back";
    EXPECT_EQ(tileMap[1 * kMapSide + 2 + 2 * c.alien], 148);
    RestartLevel();
    EXPECT_EQ(drawn(), all);
  }

  // Both away: both markers empty; an alien's record not from this map's
  // markers (aliens[2] here never dies) hides nothing.
  for (int32_t a : {0, 1}) {
    aliens[a].dead = 1;
    aliens[a].x = aliens[a].y = kFarAway;
  }
  EXPECT_EQ(drawn(), (Points{{32, 64}, {160, 64}}));
  fileLevel.codes[1 * 6 + 4] = -1;  // a map with one marker fewer
  fileLevel.codes[2 * 6 + 1] = -1;
  RestartLevel();
  aliens[0].dead = 1;
  aliens[0].x = aliens[0].y = kFarAway;
  aliens[1].dead = 1;  // left over from the map before
  aliens[1].x = aliens[1].y = kFarAway;
  EXPECT_EQ(drawn(), (Points{{160, 64}}));
}

}  // namespace
