// The real game's window under a private 1024 x 768 Xvfb with no window
// manager: its title, that it covers the whole screen, that Escape and a
// close request end it with 0, and that without a display it says why and
// ends with 1 at once. It runs in an empty folder: no sheets, no sound.
#include <gtest/gtest.h>

#include "tests/e2e/harness.h"

namespace {

constexpr const char* kTitle = "Mein kleines Quibbo-Game";
constexpr int kScreenW = 1024, kScreenH = 768;
constexpr int kHudRows = 40;  // the HUD's text may show there

class GameWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = StartXvfb(kScreenW, kScreenH); }
  static void TearDownTestSuite() { StopXvfb(server_); }

  void SetUp() override {
    ASSERT_FALSE(server_.display.empty()) << "Xvfb did not start";
    folder_ = MakePlayFolder();
    ASSERT_FALSE(folder_.empty());
    run_ = StartGame(folder_, server_.display);
    window_ = FindWindowByTitle(server_.display, kTitle, 10);
    ASSERT_NE(window_, 0u) << "no window titled \"" << kTitle << "\"";
  }
  void TearDown() override {
    if (run_.pid > 0) WaitGame(run_, 0);  // kills a game left running
    RemoveFolder(folder_);
  }

  // Waits for the window to be mapped over the whole screen.
  WindowBox WaitForFullScreen(double seconds) {
    WindowBox box;
    for (int i = 0; i < seconds * 20; ++i) {
      box = WindowBoxOf(server_.display, window_);
      if (box.viewable && box.x == 0 && box.y == 0 && box.width == kScreenW &&
          box.height == kScreenH) {
        break;
      }
      usleep(50000);
    }
    return box;
  }

  // Pixels below the HUD that are not black; -1 when no grab could be had.
  static int NotBlackBelowHud() {
    const Screenshot shot = GrabScreen(server_.display);
    if (shot.width != kScreenW || shot.height != kScreenH) return -1;
    int notBlack = 0;
    for (int y = kHudRows; y < kScreenH; ++y) {
      for (int x = 0; x < kScreenW; ++x) {
        const uint8_t* p = shot.At(x, y);
        if (p[0] != 0 || p[1] != 0 || p[2] != 0) ++notBlack;
      }
    }
    return notBlack;
  }
  // Waits until the frame loop presents: the screen below the HUD is black.
  static int WaitForFrames(double seconds) {
    int notBlack = -1;
    for (int i = 0; i < seconds * 10 && notBlack != 0; ++i) {
      usleep(100000);  // the first frames take a while with software GL
      notBlack = NotBlackBelowHud();
    }
    return notBlack;
  }

  static XServer server_;
  std::string folder_;
  GameRun run_;
  unsigned long window_ = 0;
};
XServer GameWindow::server_;

TEST_F(GameWindow, CoversTheWholeScreenInBlack) {
  const WindowBox box = WaitForFullScreen(10);
  EXPECT_TRUE(box.viewable);
  EXPECT_EQ(box.x, 0);
  EXPECT_EQ(box.y, 0);
  EXPECT_EQ(box.width, kScreenW);
  EXPECT_EQ(box.height, kScreenH);

  // Xvfb's root is a grey weave: any pixel the game does not cover shows
  // it. With no sheets to draw, everything below the HUD is black.
  EXPECT_EQ(WaitForFrames(4), 0) << "pixels not covered by the game";
  EXPECT_TRUE(GameRunning(run_));
}

TEST_F(GameWindow, EscapeEndsTheGameWithZero) {
  WaitForFullScreen(10);
  WaitForFrames(4);
  FocusWindow(server_.display, window_);
  ASSERT_TRUE(HoldKey(server_.display, "Escape", 0.4));
  const GameExit exit = WaitGame(run_, 10);
  ASSERT_TRUE(exit.exited) << "still running after Escape";
  EXPECT_EQ(exit.code, 0) << exit.stderrText;
}

TEST_F(GameWindow, CloseRequestEndsTheGameWithZero) {
  WaitForFullScreen(10);
  ASSERT_TRUE(SendCloseRequest(server_.display, window_));
  const GameExit exit = WaitGame(run_, 10);
  ASSERT_TRUE(exit.exited) << "still running after the close request";
  EXPECT_EQ(exit.code, 0) << exit.stderrText;
}

// No X server needed.
TEST(NoDisplay, SaysWhyOnOneLineAndEndsWithOneAtOnce) {
  const std::string folder = MakePlayFolder();
  ASSERT_FALSE(folder.empty());
  // No display named gives up at once; one that no server answers on is
  // tried for about two seconds first (it may be on its way).
  struct Case {
    std::string display;
    double seconds;
  };
  for (const Case& c : {Case{"", 1.0}, Case{":7391", 6.0}}) {
    GameRun run = StartGame(folder, c.display, {"WAYLAND_DISPLAY"});
    const GameExit exit = WaitGame(run, c.seconds);
    ASSERT_TRUE(exit.exited)
        << "still running after " << c.seconds << " s, DISPLAY=" << c.display;
    EXPECT_EQ(exit.code, 1);
    const std::string& text = exit.stderrText;
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
    EXPECT_NE(text.find("window"), std::string::npos) << text;
  }
  RemoveFolder(folder);
}

}  // namespace
