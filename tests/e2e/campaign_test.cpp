// The real game on a campaign of two hand-written maps, played as a person
// plays it and judged from the screen: the first map's exit leads to the
// second with the bar's level one higher, the second's exit to the still
// closing screen, and R there back to the first map at level 1. A chain
// with a missing, broken or looping `next` is refused before any window
// opens.
#include <string>
#include <vector>

#include "tests/e2e/play_case.h"

namespace {

constexpr const char* kTitle = "Mein kleines Quibbo-Game";
constexpr int kTile = 32;  // pixels
constexpr int kRows = 12, kCols = 20;
// The player rests on the floor of row 8: world (140, 232), drawn a pixel
// lower.
constexpr int kFloorRestY = 8 * kTile - kPlayerH;
// The closing screen's box, centred on the 1024 x 768 screen.
constexpr int kBoxW = 360, kBoxH = 104;
constexpr int kBoxX = (kScreenW - kBoxW) / 2, kBoxY = (kScreenH - kBoxH) / 2;

// A 20 x 12 map: walls at both sides, a floor of floorCode in row 8, an
// exit of two cells over rows 6 and 7 from exitColumn on, and `next` when
// it is not empty. The extra text goes into the map as it stands.
std::string MapFile(int floorCode, int exitColumn, const std::string& next) {
  std::string csv;
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kCols; ++col) {
      int code = -1;
      if (col == 0) code = 8;
      if (col == kCols - 1) code = 6;
      if (row == 8 && code < 0) code = floorCode;
      csv += std::to_string(code + 1);  // gid = code + firstgid
      if (row + 1 < kRows || col + 1 < kCols) csv += ",";
    }
    csv += "\n";
  }
  std::string map =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<map version=\"1.8\" orientation=\"orthogonal\" "
      "renderorder=\"right-down\" width=\"20\" height=\"12\" "
      "tilewidth=\"32\" tileheight=\"32\" infinite=\"0\" nextlayerid=\"3\" "
      "nextobjectid=\"2\">\n";
  if (!next.empty()) {
    map += " <properties>\n  <property name=\"next\" type=\"file\" value=\"" +
           next + "\"/>\n </properties>\n";
  }
  map +=
      " <tileset firstgid=\"1\" name=\"ice\" tilewidth=\"32\" "
      "tileheight=\"32\" tilecount=\"160\" columns=\"10\">\n"
      "  <image source=\"../gfx/tileset-platformer-ice2.png\" width=\"320\" "
      "height=\"512\"/>\n"
      " </tileset>\n"
      " <layer id=\"1\" name=\"level\" width=\"20\" height=\"12\">\n"
      "  <data encoding=\"csv\">\n" +
      csv +
      "</data>\n </layer>\n"
      " <objectgroup id=\"2\" name=\"exits\">\n"
      "  <object id=\"1\" type=\"exit\" x=\"" +
      std::to_string(exitColumn * kTile) + "\" y=\"" +
      std::to_string(6 * kTile) + "\" width=\"64\" height=\"64\"/>\n" +
      " </objectgroup>\n</map>\n";
  return map;
}

bool PutText(const std::string& folder, const std::string& relative,
             const std::string& text) {
  return PutFile(folder, relative,
                 std::vector<uint8_t>(text.begin(), text.end()));
}

// The value colour's pixels in a part of the bar: the shape of the score
// (from x 80) or of the level (from x 600), comparable across frames.
std::vector<bool> BarInk(const Screenshot& shot, int left) {
  std::vector<bool> ink;
  for (int y = 0; y < kHudH; ++y) {
    for (int x = left - 4; x < left + 60; ++x) {
      ink.push_back(IsShadeOf(shot.At(x, y), kValueColour));
    }
  }
  return ink;
}
constexpr int kScoreX = 80, kLivesX = 340, kLevelX = 600;

class CampaignPlay : public PlayCase {
 protected:
  void SetUp() override {
    PlayCase::SetUp();
    ASSERT_TRUE(PutFixtureFiles(folder_));
  }
  // The cell's top-left pixel, above the head of a player on the floor.
  bool CellShows(int row, int col, Rgb want) const {
    return GrabRect(Display(), col * kTile, row * kTile, 1, 1)
        .Is(col * kTile, row * kTile, want.r, want.g, want.b);
  }
  bool ClosingShown() const {
    const Screenshot box = GrabRect(Display(), kBoxX, kBoxY, kBoxW, kBoxH);
    return box.Is(kBoxX + 2, kBoxY + 2, 0, 0, 0) &&
           !ColumnRuns(box, kLabelColour, kBoxY, kBoxY + kBoxH, 12).empty();
  }
  template <typename Done>
  bool WalkRightUntil(Done done, double seconds = 10) {
    if (!KeyDown(Display(), "Right")) return false;
    const bool reached = WaitUntil(seconds, done, 0.005);
    KeyUp(Display(), "Right");
    return reached;
  }
};

// Started by --campaign in a data folder whose levels/level1.tmx leads to
// level2.tmx beside it, the way the shipped campaign is read.
TEST_F(CampaignPlay, TwoMapsToTheClosingScreenAndBackToLevelOne) {
  ASSERT_TRUE(PutText(folder_, "levels/level1.tmx",
                      MapFile(1, 7, "level2.tmx")));
  ASSERT_TRUE(PutText(folder_, "levels/level2.tmx", MapFile(23, 9, "")));
  // At scale 1: the default scale would enlarge maps this short.
  run_ = StartGame(folder_, Display(), {}, {"--scale=1", "--campaign"});
  window_ = FindWindowByTitle(Display(), kTitle, 20);
  ASSERT_NE(window_, 0u) << WaitGame(run_, 0).stderrText;
  ASSERT_TRUE(WaitForPlayerAt(kRestX, kFloorRestY));
  const Screenshot start = GrabScreen(Display());
  ASSERT_EQ(CheckBarTexts(start), "");
  const std::vector<bool> score0 = BarInk(start, kScoreX);
  const std::vector<bool> lives3 = BarInk(start, kLivesX);
  const std::vector<bool> level1 = BarInk(start, kLevelX);
  ASSERT_TRUE(CellShows(8, 12, TileColour(1)));

  // Map 1's exit starts at x 224: the second map's floor shows.
  ASSERT_TRUE(WalkRightUntil([&] { return CellShows(8, 12, TileColour(23)); }))
      << "the first map's exit did not lead to the second";
  // Right is let go a few frames into the new map: the player lands a few
  // pixels right of the start.
  ASSERT_TRUE(WaitUntil(10, [&] {
    const ColourBox p = Player();
    return p.count == kPlayerW * kPlayerH && p.top == kFloorRestY &&
           p.left >= kRestX && p.left < kRestX + 40;
  })) << "the second map does not start the player at the start";
  const Screenshot second = GrabScreen(Display());
  EXPECT_EQ(CheckBarTexts(second), "");
  EXPECT_NE(BarInk(second, kLevelX), level1) << "the bar's level is still 1";
  EXPECT_EQ(BarInk(second, kScoreX), score0);
  EXPECT_EQ(BarInk(second, kLivesX), lives3);
  EXPECT_FALSE(ClosingShown());

  ASSERT_TRUE(WalkRightUntil([&] { return ClosingShown(); }))
      << "the last exit did not open the closing screen";
  // Keys held and timers running: not a pixel changes.
  const Screenshot still = GrabScreen(Display());
  ASSERT_TRUE(KeyDown(Display(), "Left"));
  SleepFor(0.4);
  const Screenshot later = GrabScreen(Display());
  ASSERT_TRUE(KeyUp(Display(), "Left"));
  EXPECT_TRUE(still.rgb == later.rgb) << "something moved on the closing screen";
  // Three lines, each centred: the title in the label colour, the score
  // and the keys in the value colour below it.
  const Screenshot box = GrabRect(Display(), kBoxX, kBoxY, kBoxW, kBoxH);
  const auto title = ColumnRuns(box, kLabelColour, kBoxY, kBoxY + 36, 12);
  ASSERT_EQ(title.size(), 1u) << "\"Well done!\" is not one word run";
  EXPECT_NEAR((title[0].first + title[0].second) / 2.0, kScreenW / 2.0, 4);
  const auto keys =
      ColumnRuns(box, kValueColour, kBoxY + 66, kBoxY + kBoxH, 30);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_NEAR((keys[0].first + keys[0].second) / 2.0, kScreenW / 2.0, 4);
  EXPECT_FALSE(
      ColumnRuns(box, kValueColour, kBoxY + 38, kBoxY + 64, 12).empty())
      << "no final score";
  EXPECT_EQ(Player().count, kPlayerW * kPlayerH) << "the scene is not drawn";

  ASSERT_TRUE(HoldKey(Display(), "r"));
  ASSERT_TRUE(WaitUntil(5, [&] { return !ClosingShown(); }));
  ASSERT_TRUE(WaitForPlayerAt(kRestX, kFloorRestY));
  const Screenshot again = GrabScreen(Display());
  EXPECT_TRUE(again.Is(12 * kTile, 8 * kTile, TileColour(1).r,
                       TileColour(1).g, TileColour(1).b))
      << "R did not go back to the first map";
  EXPECT_EQ(BarInk(again, kLevelX), level1);
  EXPECT_EQ(BarInk(again, kScoreX), score0);
  EXPECT_EQ(BarInk(again, kLivesX), lives3);
  EXPECT_EQ(Quit().code, 0);
}

// Each bad chain: exit 2 before any window, one line naming the file.
TEST_F(CampaignPlay, ABadNextIsRefusedNamingTheFile) {
  struct Case {
    const char* what;
    const char* next;        // one.tmx's next
    const char* twoNext;     // two.tmx's next, when it is written
    const char* brokenText;  // written as two.tmx instead of a map
    const char* named;       // the file the line names
  };
  const Case cases[] = {
      {"missing", "gone.tmx", nullptr, nullptr, "gone.tmx"},
      {"broken", "two.tmx", nullptr, "<map width=", "two.tmx"},
      {"looping", "two.tmx", "one.tmx", nullptr, "two.tmx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = MakePlayFolder();
    ASSERT_FALSE(folder.empty());
    ASSERT_TRUE(PutFixtureFiles(folder));
    ASSERT_TRUE(PutText(folder, "maps/one.tmx", MapFile(1, 7, c.next)));
    if (c.brokenText != nullptr) {
      ASSERT_TRUE(PutText(folder, "maps/two.tmx", c.brokenText));
    } else if (c.twoNext != nullptr) {
      ASSERT_TRUE(PutText(folder, "maps/two.tmx", MapFile(23, 9, c.twoNext)));
    }
    GameRun run = StartGame(folder, Display(), {}, {"maps/one.tmx"});
    const GameExit exit = WaitGame(run, 20);
    EXPECT_TRUE(exit.exited);
    EXPECT_EQ(exit.code, 2);
    const std::string& said = exit.stderrText;
    EXPECT_EQ(said.rfind("quibbo: ", 0), 0u) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "not one line: " << said;
    EXPECT_NE(said.find(c.named), std::string::npos) << said;
    EXPECT_EQ(FindWindowByTitle(Display(), kTitle, 0), 0u);
    RemoveFolder(folder);
  }
}

}  // namespace
