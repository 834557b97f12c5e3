// The display modes of the real game, each case on Xvfb servers of its own:
// the scale that lets the level reach the display's bottom edge, at each
// common size and for a chain; --window opens a window of that size with
// the title; F11 and Alt+Enter switch to full screen, filling it, and back
// while the game plays on; under a window manager the same holds and
// closing quits; the bar's text keeps its size at 192 DPI. The fixture
// sheets draw snow and particles clear, so two runs show the same picture
// pixel for pixel once the player rests.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include <string>
#include <vector>

#include "tests/e2e/fixtures.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/play_case.h"

namespace {

constexpr const char* kGameTitle = "Mein kleines Quibbo-Game";

class DisplayModes : public ::testing::Test {
 protected:
  void TearDown() override {
    for (GameRun& g : games_) {
      if (g.pid > 0) WaitGame(g, 0);
    }
    for (GameRun& p : helpers_) {
      if (p.pid > 0) WaitGame(p, 0);
    }
    for (XServer& s : servers_) StopXvfb(s);
    for (const std::string& f : folders_) RemoveFolder(f);
  }

  // An Xvfb of this size; "" (and a failure) when none starts.
  std::string Server(int width, int height, int dpi = 0) {
    servers_.push_back(StartXvfb(width, height, 24, dpi));
    EXPECT_FALSE(servers_.back().display.empty()) << "Xvfb did not start";
    return servers_.back().display;
  }
  // The game with the fixture sheets in a fresh folder; its window, or 0.
  unsigned long Game(const std::string& display,
                     const std::vector<std::string>& args = {},
                     const std::vector<std::string>& env = {}) {
    folders_.push_back(MakePlayFolder());
    EXPECT_TRUE(PutFixtureFiles(folders_.back()));
    games_.push_back(StartGame(folders_.back(), display, env, args));
    const unsigned long window = FindWindowByTitle(display, kGameTitle, 20);
    EXPECT_NE(window, 0u) << "no window titled \"" << kGameTitle << "\"";
    return window;
  }
  // openbox with a home of its own, so nothing of the user's is read.
  void WindowManager(const std::string& display) {
    folders_.push_back(MakePlayFolder());
    const std::string home = folders_.back();
    helpers_.push_back(StartCommand({"openbox"}, home, display,
                                    {"HOME=" + home, "XDG_CONFIG_HOME",
                                     "XDG_CACHE_HOME", "XDG_DATA_HOME"}));
  }

  // The player's box on the whole screen once it has the size given and
  // has stopped moving; count 0 when that does not happen.
  static ColourBox RestingPlayer(const std::string& display, int w, int h) {
    ColourBox last;
    const bool rested = WaitFor(
        "the player at rest, " + std::to_string(w) + " x " + std::to_string(h) +
            ", on " + display,
        20,
        [&] {
          const ColourBox box = FindColour(GrabScreen(display), kPlayerColour.r,
                                           kPlayerColour.g, kPlayerColour.b);
          const bool same = box.count == w * h && box.left == last.left &&
                            box.top == last.top && last.count == w * h;
          last = box;
          return same;
        },
        0.1);
    return rested ? last : ColourBox{};
  }
  static bool WaitForBox(const std::string& display, unsigned long window,
                         int x, int y, int w, int h) {
    return WaitFor("the window at " + std::to_string(x) + "," +
                       std::to_string(y) + ", " + std::to_string(w) + " x " +
                       std::to_string(h) + " on " + display,
                   10, [&] {
                     const WindowBox b = WindowBoxOf(display, window);
                     return b.viewable && b.x == x && b.y == y &&
                            b.width == w && b.height == h;
                   });
  }
  // The bounding box of a colour once two grabs in a row agree on it;
  // count 0 when that does not happen.
  static ColourBox SteadyBox(const std::string& display, Rgb colour) {
    ColourBox last;
    const bool steady = WaitFor(
        "a steady box of colour " + std::to_string(colour.r) + "," +
            std::to_string(colour.g) + "," + std::to_string(colour.b) + " on " +
            display,
        20,
        [&] {
          const ColourBox box =
              FindColour(GrabScreen(display), colour.r, colour.g, colour.b);
          const bool same = box.count > 0 && box.left == last.left &&
                            box.top == last.top && box.right == last.right &&
                            box.bottom == last.bottom;
          last = box;
          return same;
        },
        0.1);
    return steady ? last : ColourBox{};
  }
  // The resting player shown stretched by num/den over the whole display:
  // its box of unblended pixels lies within a pixel or two of the scaled
  // place and size.
  static void ExpectStretched(const ColourBox& at, int num, int den) {
    ASSERT_GT(at.count, 0) << "no player shown";
    const double left = double(kRestX) * num / den;
    const double top = double(kRestY) * num / den;
    const double right = double(kRestX + kPlayerW) * num / den - 1;
    const double bottom = double(kRestY + kPlayerH) * num / den - 1;
    EXPECT_NEAR(at.left, left, 2.0);
    EXPECT_NEAR(at.top, top, 2.0);
    EXPECT_NEAR(at.right, right, 2.0);
    EXPECT_NEAR(at.bottom, bottom, 2.0);
  }
  // Black pixels on the display's left, right and bottom edges below the
  // bar: where borders would be. "" when there are none.
  static std::string BlackAtTheEdges(const Screenshot& shot, int barRows) {
    int left = 0, right = 0, bottom = 0;
    for (int y = barRows; y < shot.height; ++y) {
      if (shot.Is(0, y, 0, 0, 0)) ++left;
      if (shot.Is(shot.width - 1, y, 0, 0, 0)) ++right;
    }
    for (int x = 0; x < shot.width; ++x) {
      if (shot.Is(x, shot.height - 1, 0, 0, 0)) ++bottom;
    }
    if (left + right + bottom == 0) return "";
    return "black pixels: " + std::to_string(left) + " on the left, " +
           std::to_string(right) + " on the right, " + std::to_string(bottom) +
           " at the bottom";
  }
  // Every nth pixel of every nth row: a picture enlarged n times back in
  // game pixels.
  static Screenshot EveryNth(const Screenshot& shot, int n) {
    Screenshot out;
    out.width = shot.width / n;
    out.height = shot.height / n;
    out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
    for (int y = 0; y < out.height; ++y) {
      for (int x = 0; x < out.width; ++x) {
        const uint8_t* p = shot.At(shot.left + x * n, shot.top + y * n);
        std::copy(p, p + 3,
                  &out.rgb[(static_cast<size_t>(y) * out.width + x) * 3]);
      }
    }
    return out;
  }
  GameExit QuitGame(const std::string& display) {
    HoldKey(display, "Escape", 0.3);
    return WaitGame(games_.back(), 20);
  }

  std::vector<XServer> servers_;
  std::vector<GameRun> games_, helpers_;
  std::vector<std::string> folders_;
};

// The default scale (a departure): the smallest scale at which the game's
// screen is no taller than the level and its bar (915 game pixels), so the
// level reaches the display's bottom edge. Each display at once, on a
// server of its own. 2560 x 1440 and 3840 x 2160 both give a 1280 x 720
// game's screen: their pictures are the one of a 1280 x 720 display
// doubled and tripled.
TEST_F(DisplayModes, TheScaleLetsTheLevelReachTheBottomEdge) {
  struct Case {
    int width, height, scale;
  };
  const Case cases[] = {
      {1280, 720, 1},  {1366, 768, 1},  {1920, 1080, 2},
      {2560, 1440, 2}, {3840, 2160, 3},
  };
  std::vector<std::string> displays;
  for (const Case& c : cases) {
    displays.push_back(Server(c.width, c.height));
    ASSERT_FALSE(displays.back().empty());
    ASSERT_NE(Game(displays.back()), 0u);
  }
  std::vector<Screenshot> shots;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    const int n = c.scale;
    const ColourBox at = RestingPlayer(displays[i], n * kPlayerW, n * kPlayerH);
    EXPECT_EQ(at.count, n * kPlayerW * n * kPlayerH) << "not at scale " << n;
    EXPECT_EQ(at.left, n * kRestX);
    EXPECT_EQ(at.top, n * kRestY);
    shots.push_back(GrabScreen(displays[i]));
    const Screenshot& shot = shots.back();
    ASSERT_EQ(shot.width, c.width);
    // No black band: the bottom row is the level's, across the display.
    int black = 0;
    for (int x = 0; x < c.width; ++x) {
      if (shot.Is(x, c.height - 1, 0, 0, 0)) ++black;
    }
    EXPECT_EQ(black, 0) << "black pixels in the bottom row";
  }
  const Screenshot& one = shots[0];
  for (size_t i : {size_t{3}, size_t{4}}) {
    const int n = cases[i].scale;
    long differ = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < cases[i].height; ++y) {
      for (int x = 0; x < cases[i].width; ++x) {
        const uint8_t* p = shots[i].At(x, y);
        const uint8_t* q = one.At(x / n, y / n);
        if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2]) {
          if (differ++ == 0) firstX = x, firstY = y;
        }
      }
    }
    EXPECT_EQ(differ, 0) << cases[i].width << "x" << cases[i].height
                         << ": first at " << firstX << "," << firstY;
  }
  for (size_t i = 0; i < displays.size(); ++i) {
    HoldKey(displays[i], "Escape", 0.3);
    EXPECT_EQ(WaitGame(games_[i], 20).code, 0);
  }
}

// A chain's scale is its tallest map's: a short first map followed by a
// tall one keeps the tall one's scale from the start.
TEST_F(DisplayModes, AChainTakesTheScaleOfItsTallestMap) {
  const std::string display = Server(1920, 1080);
  ASSERT_FALSE(display.empty());
  // 8 rows: 8 x 32 + 75 + 40 = 371 game pixels, scale 3 on its own. Floor
  // in row 4 under the start, an exit far to the right.
  const auto shortMap = [](const std::string& next) {
    std::string tmx = CsvMap(
        8, 40, [](int row, int col) { return row == 4 || col == 0 ? 1 : -1; });
    if (!next.empty()) {
      tmx.replace(tmx.find("<tileset"), 0,
                  "<properties><property name=\"next\" type=\"file\" "
                  "value=\"" +
                      next + "\"/></properties>\n");
    }
    return tmx;
  };
  const std::string tall = CsvMap(
      25, 40, [](int row, int col) { return row == 4 || col == 0 ? 1 : -1; });
  struct Case {
    std::vector<std::pair<std::string, std::string>> files;
    int scale;
  };
  const Case cases[] = {
      {{{"first.tmx", shortMap("")}}, 3},
      {{{"first.tmx", shortMap("tall.tmx")}, {"tall.tmx", tall}}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files.size());
    folders_.push_back(MakePlayFolder());
    ASSERT_TRUE(PutFixtureFiles(folders_.back()));
    for (const auto& [name, text] : c.files) {
      ASSERT_TRUE(PutFile(folders_.back(), name,
                          std::vector<uint8_t>(text.begin(), text.end())));
    }
    games_.push_back(StartGame(folders_.back(), display, {},
                               {folders_.back() + "/first.tmx"}));
    ASSERT_NE(FindWindowByTitle(display, kGameTitle, 20), 0u);
    const int n = c.scale;
    const ColourBox at = RestingPlayer(display, n * kPlayerW, n * kPlayerH);
    EXPECT_EQ(at.count, n * kPlayerW * n * kPlayerH) << "not at scale " << n;
    EXPECT_EQ(QuitGame(display).code, 0);
  }
}

// A window of half the desktop's size: full screen shows its game's
// screen doubled, filling the display, with the player where it was.
TEST_F(DisplayModes, AWindowSwitchesToFullScreenAndBackPlayingOn) {
  const std::string display = Server(1920, 1080);
  ASSERT_FALSE(display.empty());
  const unsigned long window = Game(display, {"--window=960x540"});
  ASSERT_NE(window, 0u);
  // No window manager: SDL centres the window itself.
  const int wx = (1920 - 960) / 2, wy = (1080 - 540) / 2;
  ASSERT_TRUE(WaitForBox(display, window, wx, wy, 960, 540));
  ColourBox at = RestingPlayer(display, kPlayerW, kPlayerH);
  ASSERT_EQ(at.left, wx + kRestX);
  ASSERT_EQ(at.top, wy + kRestY);

  // Walked away from the start, so a restart would show.
  HoldKey(display, "Right", 0.5);
  at = RestingPlayer(display, kPlayerW, kPlayerH);
  ASSERT_GT(at.left, wx + kRestX);
  const int gameX = at.left - wx, gameY = at.top - wy;

  for (const char* key : {"F11", "alt+Return"}) {
    SCOPED_TRACE(key);
    HoldKey(display, key, 0.1);
    ASSERT_TRUE(WaitForBox(display, window, 0, 0, 1920, 1080));
    at = RestingPlayer(display, 2 * kPlayerW, 2 * kPlayerH);
    EXPECT_EQ(at.left, 2 * gameX);
    EXPECT_EQ(at.top, 2 * gameY);
    const Screenshot shot = GrabScreen(display);
    EXPECT_EQ(BlackAtTheEdges(shot, 2 * kHudH), "");
    EXPECT_EQ(CheckBarTexts(EveryNth(shot, 2)), "");

    HoldKey(display, key, 0.1);
    ASSERT_TRUE(WaitForBox(display, window, wx, wy, 960, 540));
    at = RestingPlayer(display, kPlayerW, kPlayerH);
    EXPECT_EQ(at.left, wx + gameX);
    EXPECT_EQ(at.top, wy + gameY);
  }
  // Still playing: the keys move the player on.
  HoldKey(display, "Right", 0.3);
  at = RestingPlayer(display, kPlayerW, kPlayerH);
  EXPECT_GT(at.left, wx + gameX);
  const GameExit end = QuitGame(display);
  EXPECT_EQ(end.code, 0) << end.stderrText;
}

// Alt+Enter from the default 1280 x 720 window on a 1920 x 1080 desktop:
// no whole scale fills it, so the picture is stretched by 3/2 to fill it,
// edge to edge, the player half as large again.
TEST_F(DisplayModes, AltEnterFromTheDefaultWindowFillsTheDisplay) {
  const std::string display = Server(1920, 1080);
  ASSERT_FALSE(display.empty());
  const unsigned long window = Game(display, {"--window"});
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(WaitForBox(display, window, 320, 180, 1280, 720));
  ASSERT_EQ(RestingPlayer(display, kPlayerW, kPlayerH).count,
            kPlayerW * kPlayerH);
  HoldKey(display, "alt+Return", 0.1);
  ASSERT_TRUE(WaitForBox(display, window, 0, 0, 1920, 1080));
  const ColourBox at = SteadyBox(display, kPlayerColour);
  ExpectStretched(at, 3, 2);
  EXPECT_EQ(BlackAtTheEdges(GrabScreen(display), 3 * kHudH / 2), "");
  const GameExit end = QuitGame(display);
  EXPECT_EQ(end.code, 0) << end.stderrText;
}

TEST_F(DisplayModes, UnderAWindowManagerTheSwitchWorksAndClosingQuits) {
  const std::string display = Server(1920, 1080);
  ASSERT_FALSE(display.empty());
  WindowManager(display);
  SleepFor(0.5);  // lets openbox take over the screen first
  const unsigned long window = Game(display, {"--window"});
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(WaitUntil(10, [&] {
    const WindowBox b = WindowBoxOf(display, window);
    return b.viewable && b.width == 1280 && b.height == 720;
  }));
  const ColourBox before = RestingPlayer(display, kPlayerW, kPlayerH);
  ASSERT_EQ(before.count, kPlayerW * kPlayerH);

  HoldKey(display, "F11", 0.1);
  ASSERT_TRUE(WaitForBox(display, window, 0, 0, 1920, 1080));
  // 1280 x 720 stretched by 3/2 fills 1920 x 1080.
  const WindowBox w = WindowBoxOf(display, window);
  ExpectStretched(SteadyBox(display, kPlayerColour), 3, 2);
  EXPECT_EQ(BlackAtTheEdges(GrabScreen(display), 3 * kHudH / 2), "");
  HoldKey(display, "F11", 0.1);
  ASSERT_TRUE(WaitUntil(10,
                        [&] {
                          const WindowBox b = WindowBoxOf(display, window);
                          return b.viewable && b.width == 1280 &&
                                 b.height == 720;
                        }))
      << "was " << w.width << "x" << w.height;

  // The window manager's close (Alt+F4) ends the game as Escape does.
  FocusWindow(display, window);
  ASSERT_EQ(RunWithDisplay(display, {"xdotool", "key", "alt+F4"}), 0);
  const GameExit end = WaitGame(games_.back(), 20);
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(end.code, 0) << end.stderrText;
}

// At --scale=1 on a 1920 x 1080 desktop F11 leaves full screen for the
// default 1280 x 720 window, which shows the whole game's screen at two
// thirds, blended: every pixel within 2 of a bilinear sampling of the
// full-screen picture at its centre, frame after frame.
TEST_F(DisplayModes, TheDefaultWindowShowsTheGameAtTwoThirds) {
  const std::string display = Server(1920, 1080);
  ASSERT_FALSE(display.empty());
  const unsigned long window = Game(display, {"--scale=1"});
  ASSERT_NE(window, 0u);
  ASSERT_EQ(RestingPlayer(display, kPlayerW, kPlayerH).count,
            kPlayerW * kPlayerH);
  const Screenshot full = GrabScreen(display);
  HoldKey(display, "F11", 0.1);
  const int wx = (1920 - 1280) / 2, wy = (1080 - 720) / 2;
  ASSERT_TRUE(WaitForBox(display, window, wx, wy, 1280, 720));
  // Weights 3/4 and 1/4 on each axis: output 2k samples source 3k + 1/4,
  // output 2k + 1 samples 3k + 1 + 3/4.
  const auto tap = [](int out, int* a, int* b) {
    const int k = out / 2 * 3;
    *a = out % 2 == 0 ? k : k + 2;
    *b = k + 1;
  };
  for (int frame = 0; frame < 3; ++frame) {
    SleepFor(0.2);
    const Screenshot shown = GrabRect(display, wx, wy, 1280, 720);
    long wrong = 0;
    int firstX = -1, firstY = -1;
    for (int y = 0; y < 720; ++y) {
      int ya = 0, yb = 0;
      tap(y, &ya, &yb);
      for (int x = 0; x < 1280; ++x) {
        int xa = 0, xb = 0;
        tap(x, &xa, &xb);
        const uint8_t* p = shown.At(wx + x, wy + y);
        for (int c = 0; c < 3; ++c) {
          const double want =
              (9.0 * full.At(xa, ya)[c] + 3.0 * full.At(xb, ya)[c] +
               3.0 * full.At(xa, yb)[c] + full.At(xb, yb)[c]) /
              16.0;
          if (std::abs(p[c] - want) > 2.0 && wrong++ == 0) {
            firstX = x, firstY = y;
          }
        }
      }
    }
    EXPECT_EQ(wrong, 0) << "frame " << frame << ", first at " << firstX << ","
                        << firstY;
  }
  const GameExit end = QuitGame(display);
  EXPECT_EQ(end.code, 0) << end.stderrText;
}

// F11 pressed faster than the frames come: every press switches once, so
// after an even number the game is where it began and after an odd one
// it has switched.
TEST_F(DisplayModes, EveryPressOfF11SwitchesOnce) {
  const std::string display = Server(1920, 1080);
  ASSERT_FALSE(display.empty());
  const unsigned long window = Game(display, {"--window=1024x768"});
  ASSERT_NE(window, 0u);
  const int wx = (1920 - 1024) / 2, wy = (1080 - 768) / 2;
  ASSERT_TRUE(WaitForBox(display, window, wx, wy, 1024, 768));
  ASSERT_EQ(RestingPlayer(display, kPlayerW, kPlayerH).count,
            kPlayerW * kPlayerH);
  const auto press = [&](int times) {
    std::vector<std::string> argv{"xdotool", "key", "--delay", "5"};
    for (int i = 0; i < times; ++i) argv.push_back("F11");
    return RunWithDisplay(display, argv);
  };
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(press(200), 0);
    SleepFor(1.0);  // the frames after the last press
    EXPECT_TRUE(WaitForBox(display, window, wx, wy, 1024, 768))
        << "200 presses left the game full screen";
  }
  ASSERT_EQ(press(201), 0);
  EXPECT_TRUE(WaitForBox(display, window, 0, 0, 1920, 1080))
      << "201 presses left the game in its window";
  const GameExit end = QuitGame(display);
  EXPECT_EQ(end.code, 0) << end.stderrText;
}

// Text is sized in game pixels: on a screen of 192 DPI, as SDL reports
// it, the bar reads as at 96, every label clear of its number.
TEST_F(DisplayModes, At192DpiNoLabelOfTheBarRunsIntoItsNumber) {
  const std::string display = Server(1024, 768, 192);
  ASSERT_FALSE(display.empty());
  // SDL takes the DPI from the X screen's size only without XRandR.
  ASSERT_NE(Game(display, {}, {"SDL_VIDEO_X11_XRANDR=0"}), 0u);
  ASSERT_EQ(RestingPlayer(display, kPlayerW, kPlayerH).count,
            kPlayerW * kPlayerH);
  const Screenshot shot = GrabScreen(display);
  constexpr int kWordGap = 12;  // pixels: wider than a gap between letters
  const auto labels = ColumnRuns(shot, kLabelColour, 0, kHudH, kWordGap);
  const auto values = ColumnRuns(shot, kValueColour, 0, kHudH, kWordGap);
  ASSERT_EQ(labels.size(), 3u);
  ASSERT_EQ(values.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_LT(labels[i].second, values[i].first)
        << "label " << i << " spans " << labels[i].first << "-"
        << labels[i].second << ", its number starts at " << values[i].first;
  }
  EXPECT_EQ(CheckBarTexts(shot), "");
  const GameExit end = QuitGame(display);
  EXPECT_EQ(end.code, 0) << end.stderrText;
}

// The X server going away under the game: it ends with exit 1 and one
// line of its own that names the display.
TEST_F(DisplayModes, LosingTheXServerEndsTheGameWithOneLine) {
  for (const int sig : {SIGKILL, SIGTERM}) {
    SCOPED_TRACE(sig);
    const std::string display = Server(1024, 768);
    ASSERT_FALSE(display.empty());
    folders_.push_back(MakePlayFolder());
    ASSERT_TRUE(PutFixtureFiles(folders_.back()));
    games_.push_back(
        StartGame(folders_.back(), display, {"SDL_AUDIODRIVER=dummy"}));
    ASSERT_NE(FindWindowByTitle(display, kGameTitle, 20), 0u);
    ASSERT_EQ(RestingPlayer(display, kPlayerW, kPlayerH).count,
              kPlayerW * kPlayerH);
    kill(servers_.back().pid, sig);
    const GameExit end = WaitGame(games_.back(), 10);
    StopXvfb(servers_.back());
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(end.code, 1);
    EXPECT_EQ(end.stderrText, "quibbo: lost the display " + display + "\n");
  }
}

TEST_F(DisplayModes, AWindowLargerThanTheDesktopIsRefused) {
  const std::string display = Server(1024, 768);
  ASSERT_FALSE(display.empty());
  folders_.push_back(MakePlayFolder());
  games_.push_back(
      StartGame(folders_.back(), display, {}, {"--window=1280x720"}));
  const GameExit end = WaitGame(games_.back(), 20);
  EXPECT_EQ(end.code, 2);
  EXPECT_NE(end.stderrText.find("larger than the desktop (1024x768)"),
            std::string::npos)
      << end.stderrText;
}

}  // namespace
