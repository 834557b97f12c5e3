// The tile map: the built-in level's cells, loading and reloading, the
// marker scans on small fixture maps, the solid test's corners and the
// lookups at and past every edge of the 201 x 201 grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "actors/actors.h"
#include "game/game.h"
#include "support/game_fixture.h"
#include "world/world.h"

namespace {

int32_t& Cell(int row, int column) { return tileMap[row * kMapSide + column]; }

// An empty map of the given size; the rest of the grid keeps its zeros.
void FixtureMap(int rows, int columns) {
  mapRows = rows;
  mapCols = columns;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) Cell(r, c) = -1;
  }
}

Actor Box(int32_t x, int32_t y, int32_t width, int32_t height) {
  Actor a{};
  a.x = x;
  a.y = y;
  a.width = width;
  a.height = height;
  return a;
}

class TileMap : public GameTest {};

TEST_F(TileMap, BuiltInLevelCells) {
  LoadLevelMap(1);
  EXPECT_EQ(mapRows, 25);
  EXPECT_EQ(mapCols, 200);
  struct {
    int row, column, code;
  } const cases[] = {
      {4, 1, 1},    {4, 23, 1},   {4, 24, -1},  {4, 37, 1},    {4, 62, 23},
      {4, 68, 23},  {4, 69, 1},   {4, 198, 1},  {5, 24, 23},   {5, 67, 23},
      {6, 26, 23},  {6, 66, 23},  {23, 43, 23}, {23, 49, 23},  {24, 44, 23},
      {24, 46, 23}, {24, 48, 23}, {24, 49, -1}, {0, 85, 23},   {1, 86, 23},
      {0, 0, 8},    {24, 0, 8},   {0, 199, 6},  {24, 199, 6},  {3, 100, -1},
      {24, 200, 0}, {0, 200, 0},  {25, 0, 0},   {200, 200, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TileAt(c.row, c.column), c.code)
        << "cell (" << c.row << ", " << c.column << ")";
  }

  std::map<int32_t, int> counts;
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 200; ++c) ++counts[Cell(r, c)];
  }
  const std::map<int32_t, int> expected = {
      {-1, 4722}, {1, 178}, {6, 25}, {8, 25}, {23, 50}};
  EXPECT_EQ(counts, expected);
}

TEST_F(TileMap, OtherLevelNumbersChangeNothing) {
  FixtureMap(3, 5);
  Cell(1, 2) = 134;
  const std::vector<int32_t> before(std::begin(tileMap), std::end(tileMap));
  LoadLevelMap(2);
  LoadLevelMap(0);
  EXPECT_EQ(mapRows, 3);
  EXPECT_EQ(mapCols, 5);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), std::begin(tileMap)));
}

TEST_F(TileMap, ReloadRestoresRewrittenCellsAndLeavesTheRest) {
  LoadLevelMap(1);
  Cell(4, 1) = 133;
  Cell(2, 50) = 133;
  Cell(30, 30) = 77;  // outside the level rectangle
  LoadLevelMap(1);
  EXPECT_EQ(Cell(4, 1), 1);
  EXPECT_EQ(Cell(2, 50), -1);
  EXPECT_EQ(Cell(30, 30), 77);
}

TEST_F(TileMap, LookupsAtAndPastTheGridEdges) {
  FixtureMap(3, 5);
  Cell(0, 0) = 10;
  Cell(0, 200) = 11;
  Cell(200, 0) = 12;
  Cell(200, 200) = 13;
  struct {
    int64_t row, column;
    int32_t code;
  } const cases[] = {
      {0, 0, 10},    {0, 200, 11}, {200, 0, 12}, {200, 200, 13}, {-1, 0, -1},
      {0, -1, -1},   {201, 0, -1}, {0, 201, -1}, {201, 201, -1}, {-1, 200, -1},
      {200, -1, -1}, {1, 1, -1},   {1, 5, 0},    {3, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TileAt(c.row, c.column), c.code)
        << "cell (" << c.row << ", " << c.column << ")";
  }
}

TEST_F(TileMap, CentreLookupTruncatesTowardZero) {
  FixtureMap(3, 5);
  Cell(0, 0) = 42;
  Cell(2, 4) = 43;
  struct {
    int32_t x, y, width, height, code;
  } const cases[] = {
      {-11, 0, 13, 23, 42},       // centre x -5: column 0
      {-37, -42, 13, 23, 42},     // centre (-31, -31): still cell (0, 0)
      {-38, 0, 13, 23, -1},       // centre x -32: left of the grid
      {0, -43, 13, 23, -1},       // centre y -32: above the grid
      {128, 64, 1, 1, 43},        // (128, 64)
      {6420, 0, 13, 23, 0},       // centre 6426: column 200, solid filler
      {6426, 0, 13, 23, -1},      // centre 6432: column 201
      {0, 6432 - 11, 13, 23, -1}  // row 201
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TileUnderActor(Box(c.x, c.y, c.width, c.height)), c.code)
        << "actor at (" << c.x << ", " << c.y << ")";
  }
}

TEST_F(TileMap, SetTileUnderActorWritesOnlyInsideTheGrid) {
  FixtureMap(3, 5);
  SetTileUnderActor(Box(64, 32, 13, 23), 134);
  EXPECT_EQ(Cell(1, 2), 134);
  SetTileUnderActor(Box(-6, -11, 13, 23), 133);  // centre (0, 0)
  EXPECT_EQ(Cell(0, 0), 133);

  const std::vector<int32_t> before(std::begin(tileMap), std::end(tileMap));
  for (const Actor& outside :
       {Box(-40, 0, 13, 23), Box(0, -60, 13, 23), Box(6432, 0, 13, 23),
        Box(0, 6432, 13, 23), Box(-100000, -100000, 13, 23)}) {
    SetTileUnderActor(outside, 99);
  }
  EXPECT_TRUE(std::equal(before.begin(), before.end(), std::begin(tileMap)));
}

TEST_F(TileMap, SolidCodes) {
  FixtureMap(3, 5);
  struct {
    int32_t code;
    int8_t solid;
  } const cases[] = {{0, 1},   {1, 1},   {23, 1},  {74, 1},  {75, 0},
                     {84, 0},  {85, 0},  {100, 0}, {133, 0}, {134, 0},
                     {148, 0}, {149, 0}, {-1, 0}};
  for (const auto& c : cases) {
    Cell(1, 1) = c.code;
    EXPECT_EQ(ActorHitsSolid(Box(40, 40, 10, 10)), c.solid) << c.code;
  }
}

// Column 1 empty, column 2 solid: only the corners one pixel outside the
// frame reach column 2 (or row 2 below).
TEST_F(TileMap, SolidTestCornersLieOnePixelOutside) {
  FixtureMap(4, 4);
  for (int r = 0; r < 4; ++r) Cell(r, 2) = 1;
  Cell(3, 1) = 1;
  struct {
    int32_t x, y, width, height;
    int8_t hits;
  } const cases[] = {
      {51, 40, 13, 23, 1},  // right corners at x 64: column 2
      {50, 40, 13, 23, 0},  // right corners at x 63
      {33, 40, 13, 23, 0},
      {40, 73, 13, 23, 1},  // last row of pixels 95, corners at 96: row 3
      {40, 72, 13, 23, 0},
      {-20, 40, 13, 23, 0},   // left corners in column 0, right at x -7
      {40, -100, 13, 23, 0},  // above the grid reads empty
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ActorHitsSolid(Box(c.x, c.y, c.width, c.height)), c.hits)
        << "actor at (" << c.x << ", " << c.y << ")";
  }
}

TEST_F(TileMap, PlatformMarkersInRowMajorOrder) {
  FixtureMap(3, 5);
  Cell(2, 0) = 100;
  Cell(0, 4) = 100;
  Cell(0, 1) = 100;
  Cell(1, 5) = 100;  // column 5 lies outside the 5-column map
  platforms[1].speed = 7;
  ScanMapFor(100);
  EXPECT_EQ(platformCount, 3);
  const int expected[3][2] = {{32, 0}, {128, 0}, {0, 64}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(platforms[i].x, expected[i][0]) << i;
    EXPECT_EQ(platforms[i].y, expected[i][1]) << i;
  }
  EXPECT_EQ(platforms[1].speed, 7);  // only x and y are written
  EXPECT_EQ(platforms[3].x, 0);
}

TEST_F(TileMap, ScanThatFindsNothingKeepsTheCounts) {
  LoadLevelMap(1);
  platformCount = 4;
  alienCount = 2;
  ScanMapFor(100);
  ScanMapFor(148);
  EXPECT_EQ(platformCount, 4);
  EXPECT_EQ(alienCount, 2);
  EXPECT_EQ(aliens[0].kind, 0);
}

TEST_F(TileMap, PlayerMarkerMovesThePlayerLastOneWins) {
  FixtureMap(3, 5);
  Cell(0, 3) = 149;
  Cell(2, 1) = 149;
  player.x = 5;
  player.y = 6;
  ScanMapFor(149);
  EXPECT_EQ(player.x, 32);
  EXPECT_EQ(player.y, 64);
}

TEST_F(TileMap, AlienMarkersFillAliensInOrder) {
  OpenScreen();
  LoadSprites();  // alien sheet 96 x 20: one of 8 frames is 12 x 20
  FixtureMap(3, 5);
  Cell(1, 3) = 148;
  Cell(0, 2) = 148;
  Cell(2, 0) = 148;
  ScanMapFor(148);
  EXPECT_EQ(alienCount, 3);
  const int expected[3][2] = {{64, 0}, {96, 32}, {0, 64}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(aliens[i].kind, 2) << i;
    EXPECT_EQ(aliens[i].x, expected[i][0]) << i;
    EXPECT_EQ(aliens[i].y, expected[i][1]) << i;
    EXPECT_EQ(aliens[i].width, 12) << i;
    EXPECT_EQ(aliens[i].height, 20) << i;
  }
  EXPECT_EQ(aliens[3].kind, 0);
}

TEST_F(TileMap, MarkersBeyondTheRecordsAreIgnored) {
  FixtureMap(12, 12);
  for (int c = 0; c < 12; ++c) Cell(0, c) = 100;  // 12 platform markers
  for (int r = 1; r < 10; ++r) {
    for (int c = 0; c < 12; ++c) Cell(r, c) = 148;  // 108 alien markers
  }
  ScanMapFor(100);
  ScanMapFor(148);
  EXPECT_EQ(platformCount, kPlatformSlots);
  EXPECT_EQ(platforms[10].x, 320);
  EXPECT_EQ(alienCount, kAlienSlots);
  EXPECT_EQ(aliens[99].x, 32 * 3);  // the 100th marker: row 9, column 3
  EXPECT_EQ(aliens[99].y, 32 * 9);
}

}  // namespace
