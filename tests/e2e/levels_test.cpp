// The real game on a map file, played as a person plays it and judged from
// the screen: it starts on the map, a ladder carries the player up and down,
// a pick-up turns into a taken one, a shot at the first alien scores 15 and
// shows the three explosion frames at the alien's corner, and touching the
// alien costs a life and rebuilds the level with its pick-ups.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "tests/e2e/play_case.h"

namespace {

constexpr const char* kTitle = "Mein kleines Quibbo-Game";
constexpr int kTile = 32;  // pixels

// A 20 x 12 map, small enough that the view never scrolls (the screen
// shows world pixels as they are). Legend: [ ] walls 8 and 6, # floor 1,
// h/H ladder 85/84, * pick-up 134, A alien marker 148, = platform 100.
// clang-format off
constexpr std::array<const char*, 12> kMap = {
    "[..................]",
    "[..................]",
    "[..................]",
    "[..................]",
    "[......hh..........]",
    "[......HH....=.....]",
    "[......HH..........]",
    "[......HH.*.....A.A]",
    "[##################]",
    "[..................]",
    "[..................]",
    "[..................]",
};
// clang-format on
constexpr int kMapRows = static_cast<int>(kMap.size()), kMapCols = 20;

int CodeAt(int row, int col) {
  switch (kMap[static_cast<size_t>(row)][col]) {
    case '[':
      return 8;
    case ']':
      return 6;
    case '#':
      return 1;
    case 'h':
      return 85;
    case 'H':
      return 84;
    case '*':
      return 134;
    case 'A':
      return 148;
    case '=':
      return 100;
    default:
      return -1;
  }
}

// The player comes to rest on the floor of row 8: world (140, 232), drawn
// one pixel lower.
constexpr int kFloorRestY = 8 * kTile - kPlayerH - 1 + 1;
constexpr int kPickupRow = 7, kPickupCol = 10;
constexpr int kAlienX = 16 * kTile, kAlienY = 7 * kTile;  // aliens[0]
constexpr int kExplosionSide = 15;                        // pixels
// Each explosion frame in a colour of its own; frame 0 is never shown.
const std::vector<Rgb> kExplosionFrames = {
    {255, 128, 0}, {255, 255, 0}, {0, 128, 255}, {255, 255, 255}};

std::string MapFile() { return CsvMap(kMapRows, kMapCols, CodeAt); }

// Which pixels of screen columns [left, left + width) in the bar are drawn
// in the value colour: the shape of a text, comparable across texts.
struct Ink {
  int width = 0;
  std::vector<bool> on;  // width * kHudH, row after row
  bool operator==(const Ink&) const = default;
};

Ink InkOf(const Screenshot& shot, int left, int width) {
  Ink ink{width, std::vector<bool>(static_cast<size_t>(width * kHudH))};
  for (int y = 0; y < kHudH; ++y) {
    for (int x = 0; x < width; ++x) {
      ink.on[static_cast<size_t>(y * width + x)] =
          IsShadeOf(shot.At(left + x, y), kValueColour);
    }
  }
  return ink;
}

bool Inked(const Screenshot& shot, int x) {
  for (int y = 0; y < kHudH; ++y) {
    if (IsShadeOf(shot.At(x, y), kValueColour)) return true;
  }
  return false;
}

// The bar's three values (score, lives, level), each cut into its glyphs
// at the blank columns between them.
std::vector<std::vector<Ink>> BarValues(const Screenshot& shot) {
  std::vector<std::vector<Ink>> values;
  for (const auto& word : ColumnRuns(shot, kValueColour, 0, kHudH, 12)) {
    std::vector<Ink> glyphs;
    for (int x = word.first; x <= word.second; ++x) {
      if (!Inked(shot, x)) continue;
      int end = x;
      while (end < word.second && Inked(shot, end + 1)) ++end;
      glyphs.push_back(InkOf(shot, x, end - x + 1));
      x = end;
    }
    values.push_back(glyphs);
  }
  return values;
}

class LevelPlay : public PlayCase {
 protected:
  void SetUp() override {
    PlayCase::SetUp();
    ASSERT_TRUE(PutFixtureFiles(folder_));
    ASSERT_TRUE(
        PutFile(folder_, "gfx/explosion.png",
                StripPng(kExplosionSide, kExplosionSide, kExplosionFrames)));
    const std::string map = MapFile();
    ASSERT_TRUE(PutFile(folder_, "maps/small.tmx",
                        std::vector<uint8_t>(map.begin(), map.end())));
  }
  // Starts the game on the map and waits until the player stands on the
  // floor below the start.
  void StartOnTheMap() {
    // At scale 1: the default scale would enlarge a map this short.
    run_ = StartGame(folder_, Display(), {}, {"--scale=1", "maps/small.tmx"});
    window_ = FindWindowByTitle(Display(), kTitle, 20);
    ASSERT_NE(window_, 0u) << WaitGame(run_, 0).stderrText;
    ASSERT_TRUE(WaitForPlayerAt(kRestX, kFloorRestY))
        << "the player never came to rest on the map's floor";
  }
  // The player in the map's rows below the bar.
  ColourBox PlayerOnMap() const {
    return FindColour(GrabRect(Display(), 0, kHudH, kMapCols * kTile,
                               kMapRows * kTile - kHudH),
                      kPlayerColour.r, kPlayerColour.g, kPlayerColour.b);
  }
  // Holds Right until done() holds (false after seconds).
  template <typename Done>
  bool WalkRightUntil(Done done, double seconds = 10) {
    if (!KeyDown(Display(), "Right")) return false;
    const bool reached = WaitUntil(seconds, done, 0.005);
    KeyUp(Display(), "Right");
    return reached;
  }
  bool CellShows(int row, int col, int code) const {
    const Rgb want = TileColour(code);
    // the cell's top-left pixel: above the head of a player on the floor
    return GrabRect(Display(), col * kTile, row * kTile, 1, 1)
        .Is(col * kTile, row * kTile, want.r, want.g, want.b);
  }
};

TEST_F(LevelPlay, StartsOnTheMapItWasGiven) {
  StartOnTheMap();
  const Screenshot shot = GrabScreen(Display());
  const ColourBox player =
      FindColour(shot, kPlayerColour.r, kPlayerColour.g, kPlayerColour.b);
  int wrong = 0;
  for (int row = 0; row < kMapRows; ++row) {
    for (int col = 0; col < kMapCols; ++col) {
      const int x = col * kTile + kTile / 2, y = row * kTile + kTile / 2;
      if (y < kHudH || (x >= player.left && x <= player.right &&
                        y >= player.top && y <= player.bottom)) {
        continue;
      }
      const int code = CodeAt(row, col);
      const Rgb want = code < 0 ? kBackgroundColour : TileColour(code);
      if (!shot.Is(x, y, want.r, want.g, want.b)) {
        ADD_FAILURE() << "cell " << row << "," << col << " (code " << code
                      << ") shows " << int(shot.At(x, y)[0]) << ","
                      << int(shot.At(x, y)[1]) << "," << int(shot.At(x, y)[2]);
        if (++wrong > 10) return;
      }
    }
  }
  // The level ends with the map: nothing is drawn right of it, and the
  // built-in level's floor (row 4) is nowhere.
  EXPECT_TRUE(shot.Is(kMapCols * kTile + 16, 8 * kTile + 16, 0, 0, 0));
  EXPECT_EQ(FindColour(GrabRect(Display(), 0, 4 * kTile, kScreenW, kTile),
                       TileColour(1).r, TileColour(1).g, TileColour(1).b)
                .count,
            0);
  EXPECT_EQ(Quit().code, 0);
}

TEST_F(LevelPlay, LadderCarriesThePlayerUpAndBackDown) {
  StartOnTheMap();
  // Into the ladder's columns (7 and 8): the player's centre is 6 px in.
  ASSERT_TRUE(WalkRightUntil([&] { return PlayerOnMap().left >= 7 * kTile; }));
  SleepFor(0.2);
  const ColourBox foot = PlayerOnMap();
  ASSERT_LE(foot.left + 6, 9 * kTile - 1) << "walked past the ladder";
  ASSERT_EQ(foot.top, kFloorRestY) << "a ladder on a floor holds no one up";

  // Up is let go a cell and a half up the four-cell ladder: on a loaded
  // machine the screen is read slowly, and a higher mark let the climb
  // run past the ladder's top before the key came up.
  ASSERT_TRUE(KeyDown(Display(), "Up"));
  const bool climbed =
      WaitUntil(5, [&] { return PlayerOnMap().top <= kFloorRestY - 48; });
  ASSERT_TRUE(KeyUp(Display(), "Up"));
  ASSERT_TRUE(climbed) << "Up on the ladder did not move the player up";
  SleepFor(0.3);
  const ColourBox high = PlayerOnMap();
  EXPECT_EQ(high.left, foot.left) << "climbing moves straight up";
  EXPECT_EQ(high.count, kPlayerW * kPlayerH);
  EXPECT_LE(high.top, kFloorRestY - 48);
  EXPECT_GE(high.top + kPlayerH / 2, 4 * kTile) << "climbed past the ladder";
  SleepFor(0.5);
  EXPECT_EQ(PlayerOnMap().top, high.top) << "on a ladder nothing falls";

  ASSERT_TRUE(KeyDown(Display(), "Down"));
  const bool down =
      WaitUntil(5, [&] { return PlayerOnMap().top >= kFloorRestY - 3; });
  SleepFor(0.3);  // held on: the floor stops the climb
  ASSERT_TRUE(KeyUp(Display(), "Down"));
  ASSERT_TRUE(down) << "Down on the ladder did not bring the player down";
  const ColourBox low = PlayerOnMap();
  EXPECT_GE(low.top, kFloorRestY - 3);
  EXPECT_LE(low.top, kFloorRestY) << "climbed down into the floor";
  EXPECT_EQ(low.left, foot.left);
  const GameExit exit = Quit();
  EXPECT_EQ(exit.code, 0) << exit.stderrText;
}

TEST_F(LevelPlay, StandingOnAPickupTakesIt) {
  StartOnTheMap();
  ASSERT_TRUE(CellShows(kPickupRow, kPickupCol, 134));
  ASSERT_TRUE(WalkRightUntil([&] {
    return CellShows(kPickupRow, kPickupCol, 133);
  })) << "walking over the pick-up did not turn it into a taken one";
  const ColourBox player = PlayerOnMap();
  EXPECT_LT(player.right, kAlienX) << "walked on into the alien";
  // the player's centre was in the cell when it turned
  EXPECT_GE(player.left + 6, kPickupCol * kTile);
  EXPECT_LE(player.left + 6, (kPickupCol + 1) * kTile + 8);
  SleepFor(0.5);
  EXPECT_TRUE(CellShows(kPickupRow, kPickupCol, 133)) << "it stays taken";
  EXPECT_EQ(Quit().code, 0);
}

// The explosion's last frame shows for one frame only, so its corner is
// sampled as fast as it can be read; a missed frame is tried again on a
// rebuilt level (R), where the alien is back at its marker.
TEST_F(LevelPlay, ShotAtTheFirstAlienScoresFifteenAndExplodesAtItsCorner) {
  StartOnTheMap();
  const auto before = BarValues(GrabScreen(Display()));
  ASSERT_EQ(before.size(), 3u);
  ASSERT_EQ(before[0].size(), 1u) << "score 0";
  ASSERT_EQ(before[2].size(), 1u) << "level 1";
  const Ink zero = before[0][0], one = before[2][0];

  bool scoreChecked = false;
  for (int attempt = 0; attempt < 3; ++attempt) {
    ASSERT_TRUE(HoldKey(Display(), "space"));
    std::array<double, 4> firstSeen{-1, -1, -1, -1};
    std::array<ColourBox, 4> where{};
    const double start = SecondsSinceStart();
    while (SecondsSinceStart() - start < 8 &&
           (firstSeen[3] < 0 || SecondsSinceStart() - firstSeen[3] < 0.3)) {
      const Screenshot corner =
          GrabRect(Display(), kAlienX - 16, kAlienY - 16, 48, 48);
      for (size_t f = 0; f < kExplosionFrames.size(); ++f) {
        const Rgb c = kExplosionFrames[f];
        const ColourBox box = FindColour(corner, c.r, c.g, c.b);
        if (box.count > 0 && firstSeen[f] < 0) {
          firstSeen[f] = SecondsSinceStart();
          where[f] = box;
        }
      }
    }
    if (!scoreChecked) {
      ASSERT_GE(firstSeen[1], 0) << "the shot did not make the alien explode";
      // Score: "1" then a digit that is neither 0 nor 1; a multiple of 15
      // below 100 that starts with 1 is 15.
      const auto after = BarValues(GrabScreen(Display()));
      ASSERT_EQ(after.size(), 3u);
      ASSERT_EQ(after[0].size(), 2u) << "the score is not two digits";
      EXPECT_EQ(after[0][0], one);
      EXPECT_NE(after[0][1], one);
      EXPECT_NE(after[0][1], zero);
      scoreChecked = true;
    }
    EXPECT_LT(firstSeen[0], 0) << "frame 0 is never shown";
    if (firstSeen[1] < 0 || firstSeen[2] < 0 || firstSeen[3] < 0) {
      HoldKey(Display(), "r");
      ASSERT_TRUE(WaitForPlayerAt(kRestX, kFloorRestY));
      continue;
    }
    EXPECT_LT(firstSeen[1], firstSeen[2]);
    EXPECT_LT(firstSeen[2], firstSeen[3]);
    for (int f = 1; f <= 3; ++f) {
      EXPECT_EQ(where[f].count, kExplosionSide * kExplosionSide) << f;
      EXPECT_EQ(where[f].left, kAlienX) << "frame " << f;
      EXPECT_EQ(where[f].top, kAlienY) << "frame " << f;
    }
    RecordProperty("attempts", attempt + 1);
    EXPECT_EQ(Quit().code, 0);
    return;
  }
  FAIL() << "the three explosion frames were never all seen";
}

// The marker picture is the alien, so a shot alien's cell must not go on
// showing it once the explosion has moved the alien away; R builds the
// level again and the alien is back at its marker.
TEST_F(LevelPlay, AShotAlienDisappearsUntilTheLevelIsBuiltAgain) {
  const Rgb alien = TileColour(148);
  const auto alienPixels = [&](int col) {
    return FindColour(GrabRect(Display(), col * kTile, kAlienY, kTile, kTile),
                      alien.r, alien.g, alien.b)
        .count;
  };
  StartOnTheMap();
  ASSERT_EQ(alienPixels(16), kTile * kTile);
  ASSERT_TRUE(HoldKey(Display(), "space"));
  ASSERT_TRUE(WaitUntil(5, [&] { return alienPixels(16) == 0; }))
      << "the shot alien's marker still shows it";
  SleepFor(0.5);  // past the explosion's end
  EXPECT_EQ(alienPixels(16), 0) << "the alien came back on its own";
  EXPECT_EQ(alienPixels(18), kTile * kTile) << "the other alien went too";
  ASSERT_TRUE(HoldKey(Display(), "r"));
  EXPECT_TRUE(WaitUntil(5, [&] { return alienPixels(16) == kTile * kTile; }))
      << "the rebuilt level does not show the alien again";
  EXPECT_EQ(Quit().code, 0);
}

TEST_F(LevelPlay, TouchingAnAlienCostsALifeAndBringsThePickupsBack) {
  StartOnTheMap();
  const auto before = BarValues(GrabScreen(Display()));
  ASSERT_EQ(before.size(), 3u);
  ASSERT_EQ(before[1].size(), 1u) << "lives 3";
  const Ink zero = before[0][0], three = before[1][0], one = before[2][0];

  bool taken = false;
  ASSERT_TRUE(WalkRightUntil([&] {
    taken = taken || CellShows(kPickupRow, kPickupCol, 133);
    // back at the start: the level was rebuilt
    const ColourBox p = PlayerOnMap();
    return taken && p.count > 0 && p.left < 6 * kTile;
  })) << "walking into the alien did not restart the level";
  ASSERT_TRUE(WaitUntil(10, [&] {
    const ColourBox p = PlayerOnMap();
    return p.count == kPlayerW * kPlayerH && p.top == kFloorRestY;
  })) << "the player did not come to rest after the restart";
  EXPECT_LT(PlayerOnMap().left, kPickupCol * kTile - kPlayerW);
  EXPECT_TRUE(CellShows(kPickupRow, kPickupCol, 134))
      << "the rebuilt level did not bring the pick-up back";

  // Lives: one glyph that is no longer 3 and neither 1 nor 0; the rest of
  // the bar as it was.
  const auto after = BarValues(GrabScreen(Display()));
  ASSERT_EQ(after.size(), 3u);
  ASSERT_EQ(after[1].size(), 1u);
  EXPECT_NE(after[1][0], three);
  EXPECT_NE(after[1][0], one);
  EXPECT_NE(after[1][0], zero);
  EXPECT_EQ(after[0], before[0]) << "the score changed";
  EXPECT_EQ(after[2], before[2]) << "the level changed";
  EXPECT_EQ(Quit().code, 0);
}

}  // namespace
