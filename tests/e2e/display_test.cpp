// The display modes of the real game, each case on Xvfb servers of its own:
// at 3840 x 2160 every game pixel is a 2 x 2 block and the picture is the
// 1920 x 1080 one doubled; --window opens a window of that size with the
// title; F11 and Alt+Enter switch to full screen and back while the game
// plays on; under a window manager the same holds and closing quits.
// The fixture sheets draw snow and particles clear, so two runs show the
// same picture pixel for pixel once the player rests.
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
  std::string Server(int width, int height) {
    servers_.push_back(StartXvfb(width, height));
    EXPECT_FALSE(servers_.back().display.empty()) << "Xvfb did not start";
    return servers_.back().display;
  }
  // The game with the fixture sheets in a fresh folder; its window, or 0.
  unsigned long Game(const std::string& display,
                     const std::vector<std::string>& args = {}) {
    folders_.push_back(MakePlayFolder());
    EXPECT_TRUE(PutFixtureFiles(folders_.back()));
    games_.push_back(StartGame(folders_.back(), display, {}, args));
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
    const bool rested = WaitUntil(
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
    return WaitUntil(10, [&] {
      const WindowBox b = WindowBoxOf(display, window);
      return b.viewable && b.x == x && b.y == y && b.width == w &&
             b.height == h;
    });
  }
  GameExit QuitGame(const std::string& display) {
    HoldKey(display, "Escape", 0.3);
    return WaitGame(games_.back(), 20);
  }

  std::vector<XServer> servers_;
  std::vector<GameRun> games_, helpers_;
  std::vector<std::string> folders_;
};

TEST_F(DisplayModes, At3840x2160TheGameIs1920x1080Doubled) {
  const std::string big = Server(3840, 2160);
  const std::string full = Server(1920, 1080);
  ASSERT_FALSE(big.empty() || full.empty());
  ASSERT_NE(Game(big), 0u);
  ASSERT_NE(Game(full), 0u);

  // At rest where it rests on any screen, twice as large.
  const ColourBox large = RestingPlayer(big, 2 * kPlayerW, 2 * kPlayerH);
  EXPECT_EQ(large.count, 26 * 46);
  EXPECT_EQ(large.left, 2 * kRestX);
  EXPECT_EQ(large.top, 2 * kRestY);
  const ColourBox small = RestingPlayer(full, kPlayerW, kPlayerH);
  EXPECT_EQ(small.count, kPlayerW * kPlayerH);
  EXPECT_EQ(small.left, kRestX);
  EXPECT_EQ(small.top, kRestY);

  const Screenshot b = GrabScreen(big);
  const Screenshot f = GrabScreen(full);
  ASSERT_EQ(b.width, 3840);
  ASSERT_EQ(f.width, 1920);
  long differ = 0, firstX = -1, firstY = -1;
  for (int y = 0; y < 2160; ++y) {
    for (int x = 0; x < 3840; ++x) {
      const uint8_t* p = b.At(x, y);
      const uint8_t* q = f.At(x / 2, y / 2);
      if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2]) {
        if (differ++ == 0) firstX = x, firstY = y;
      }
    }
  }
  EXPECT_EQ(differ, 0) << "first at " << firstX << "," << firstY;
  EXPECT_EQ(QuitGame(full).code, 0);
}

TEST_F(DisplayModes, AWindowSwitchesToFullScreenAndBackPlayingOn) {
  const std::string display = Server(1920, 1080);
  ASSERT_FALSE(display.empty());
  const unsigned long window = Game(display, {"--window=1024x768"});
  ASSERT_NE(window, 0u);
  // No window manager: SDL centres the window itself.
  const int wx = (1920 - 1024) / 2, wy = (1080 - 768) / 2;
  ASSERT_TRUE(WaitForBox(display, window, wx, wy, 1024, 768));
  ColourBox at = RestingPlayer(display, kPlayerW, kPlayerH);
  ASSERT_EQ(at.left, wx + kRestX);
  ASSERT_EQ(at.top, wy + kRestY);

  // Walked away from the start, so a restart would show.
  HoldKey(display, "Right", 0.5);
  at = RestingPlayer(display, kPlayerW, kPlayerH);
  ASSERT_GT(at.left, wx + kRestX);
  const int gameX = at.left - wx, gameY = at.top - wy;

  struct Switch {
    const char* key;
  };
  for (const Switch s : {Switch{"F11"}, Switch{"alt+Return"}}) {
    SCOPED_TRACE(s.key);
    // Full screen: the 1024 x 768 game screen at scale 1, centred with
    // black around it, the player where it was in the game.
    HoldKey(display, s.key, 0.1);
    ASSERT_TRUE(WaitForBox(display, window, 0, 0, 1920, 1080));
    at = RestingPlayer(display, kPlayerW, kPlayerH);
    EXPECT_EQ(at.left, 448 + gameX);
    EXPECT_EQ(at.top, 156 + gameY);
    const Screenshot shot = GrabScreen(display);
    EXPECT_TRUE(shot.Is(447, 500, 0, 0, 0));
    EXPECT_TRUE(shot.Is(448 + 1024, 500, 0, 0, 0));
    Screenshot game = GrabRect(display, 448, 156, 1024, 768);
    game.left = game.top = 0;  // the bar's places are in game pixels
    EXPECT_EQ(CheckBarTexts(game), "");

    HoldKey(display, s.key, 0.1);
    ASSERT_TRUE(WaitForBox(display, window, wx, wy, 1024, 768));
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
  // 1280 x 720 fits once into 1920 x 1080: centred at (320, 180).
  const WindowBox w = WindowBoxOf(display, window);
  const ColourBox full = RestingPlayer(display, kPlayerW, kPlayerH);
  EXPECT_EQ(full.left, 320 + kRestX);
  EXPECT_EQ(full.top, 180 + kRestY);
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

// On a 1920 x 1080 desktop F11 leaves full screen for the default
// 1280 x 720 window, which shows the whole game's screen at two thirds,
// blended: every pixel within 2 of a bilinear sampling of the full-screen
// picture at its centre, frame after frame.
TEST_F(DisplayModes, TheDefaultWindowShowsTheGameAtTwoThirds) {
  const std::string display = Server(1920, 1080);
  ASSERT_FALSE(display.empty());
  const unsigned long window = Game(display);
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
