// Keys as a person and a desktop use them on the real game: a walk that
// stops when the focus goes to another client, taps shorter than a frame,
// and a window manager's Alt+F4 and Alt+Tab reaching it past the game.
#include "tests/e2e/play_case.h"
#include "tests/support/temp_folder.h"

// After the test headers: Xlib's macros (None, Bool) would break them.
#include <X11/Xlib.h>

namespace {

constexpr const char* kTitle = "Mein kleines Quibbo-Game";
constexpr int kWallRight = 32;  // the player stops here walking left

// Down and up again within 8 ms: shorter than one of the game's frames.
bool Tap(const std::string& display, const std::string& key) {
  return RunWithDisplay(display,
                        {"xdotool", "keydown", "--delay", "0", key, "sleep",
                         "0.008", "keyup", "--delay", "0", key}) == 0;
}

class FocusKeys : public PlayCase {
 protected:
  void SetUp() override {
    PlayCase::SetUp();
    ASSERT_TRUE(PutFixtureFiles(folder_));
    ASSERT_TRUE(Launch());
    ASSERT_TRUE(WaitForPlayerAt(kRestX, kRestY));
  }
  // Runs of bullet pixels in the row shots fly in.
  int ShotsInFlight() const {
    const Screenshot row = GrabRect(Display(), 0, kRestY + 5, kScreenW, 1);
    int runs = 0;
    for (int x = 0; x < kScreenW; ++x) {
      const bool shot = row.Is(x, kRestY + 5, kBulletColour.r, kBulletColour.g,
                               kBulletColour.b);
      const bool before = x > 0 && row.Is(x - 1, kRestY + 5, kBulletColour.r,
                                          kBulletColour.g, kBulletColour.b);
      if (shot && !before) ++runs;
    }
    return runs;
  }
};

TEST_F(FocusKeys, AWalkStopsWhenTheFocusLeaves) {
  ASSERT_TRUE(KeyDown(Display(), "Left"));
  ASSERT_TRUE(WaitUntil(5, [&] { return Player().left <= kRestX - 12; }))
      << "Left did not move the player";
  thief_ = StealFocus(Display());
  ASSERT_NE(thief_.connection, nullptr);
  // Released where the game cannot see it; the game presents no frames
  // without the focus, so this is the last position it showed.
  ASSERT_TRUE(KeyUp(Display(), "Left"));
  const int leftWhenStolen = Player().left;
  SleepFor(1.5);  // walking on, the player would reach the wall by now
  StopStealingFocus(thief_);
  ASSERT_TRUE(FocusWindow(Display(), window_));
  SleepFor(0.5);
  const int leftAfter = Player().left;
  RecordProperty("pixelsWalkedUnseen", leftWhenStolen - leftAfter);
  EXPECT_GT(leftAfter, kWallRight);
  EXPECT_GE(leftAfter, leftWhenStolen - 9) << "it walked on unseen";
  SleepFor(0.3);
  EXPECT_EQ(Player().left, leftAfter) << "it walks on with the focus back";
  EXPECT_EQ(Quit().code, 0);
}

TEST_F(FocusKeys, TapsShorterThanAFrameFireRestartAndQuit) {
  // Five shots are at hand from the start; a refill only sets five again.
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(Tap(Display(), "space"));
    SleepFor(0.12);
  }
  EXPECT_TRUE(WaitUntil(3, [&] { return ShotsInFlight() == 5; }))
      << ShotsInFlight() << " shots from five taps";

  ASSERT_TRUE(HoldKey(Display(), "Right", 0.3));
  ASSERT_TRUE(WaitUntil(5, [&] { return Player().left > kRestX; }));
  ASSERT_TRUE(Tap(Display(), "r"));
  EXPECT_TRUE(WaitForPlayerAt(kRestX, kRestY, 5)) << "a tap of R restarts";

  ASSERT_TRUE(Tap(Display(), "Escape"));
  const GameExit exit = WaitGame(run_, 5);
  EXPECT_TRUE(exit.exited) << "a tap of Escape quits";
  EXPECT_EQ(exit.code, 0) << exit.stderrText;
}

// The game under openbox, with another client's window to switch to.
class UnderWindowManager : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = StartXvfb(kScreenW, kScreenH);
    if (server_.display.empty()) return;
    home_ = MakeTempFolder("quibbo_openbox");
    manager_ = StartWindowManager(server_.display, home_);
  }
  static void TearDownTestSuite() {
    StopProcess(manager_);
    StopXvfb(server_);
    RemoveFolder(home_);
  }
  void SetUp() override {
    ASSERT_FALSE(server_.display.empty()) << "Xvfb did not start";
    ASSERT_GT(manager_, 0) << "openbox did not start";
    folder_ = MakePlayFolder();
    ASSERT_FALSE(folder_.empty());
  }
  void TearDown() override {
    if (run_.pid > 0) WaitGame(run_, 0);
    if (other_ != nullptr) XCloseDisplay(other_);
    RemoveFolder(folder_);
  }

  // A plain 300 x 200 window of another client, mapped.
  unsigned long OpenOtherClient() {
    other_ = XOpenDisplay(server_.display.c_str());
    if (other_ == nullptr) return 0;
    const Window w =
        XCreateSimpleWindow(other_, DefaultRootWindow(other_), 10, 10, 300, 200,
                            0, 0, WhitePixel(other_, 0));
    XStoreName(other_, w, "other client");
    XMapRaised(other_, w);
    XSync(other_, False);
    return w;
  }
  // Starts the game and waits until openbox has given it the focus.
  void LaunchFocused() {
    run_ = StartGame(folder_, server_.display);
    window_ = FindWindowByTitle(server_.display, kTitle, 20);
    ASSERT_NE(window_, 0u);
    ASSERT_TRUE(WaitUntil(10, [&] {
      const WindowBox box = WindowBoxOf(server_.display, window_);
      return box.viewable && box.width == kScreenW &&
             FocusedWindow(server_.display) == window_;
    })) << "the game never had the focus full screen";
  }

  static XServer server_;
  static std::string home_;
  static pid_t manager_;
  std::string folder_;
  GameRun run_;
  unsigned long window_ = 0;
  Display* other_ = nullptr;
};
XServer UnderWindowManager::server_;
std::string UnderWindowManager::home_;
pid_t UnderWindowManager::manager_ = -1;

TEST_F(UnderWindowManager, AltF4EndsTheGame) {
  LaunchFocused();
  ASSERT_EQ(RunWithDisplay(server_.display, {"xdotool", "key", "alt+F4"}), 0);
  const GameExit exit = WaitGame(run_, 10);
  EXPECT_TRUE(exit.exited) << "Alt+F4 left the game running";
  EXPECT_EQ(exit.code, 0) << exit.stderrText;
}

TEST_F(UnderWindowManager, AltTabSwitchesToAnotherClient) {
  const unsigned long other = OpenOtherClient();
  ASSERT_NE(other, 0u);
  LaunchFocused();
  // openbox can still be busy with the switch to full screen and drop a
  // first Alt+Tab; a grab would swallow every one.
  bool switched = false;
  for (int attempt = 0; attempt < 3 && !switched; ++attempt) {
    ASSERT_EQ(RunWithDisplay(server_.display, {"xdotool", "key", "alt+Tab"}),
              0);
    switched =
        WaitUntil(2, [&] { return FocusedWindow(server_.display) == other; });
  }
  EXPECT_TRUE(switched) << "the focus is on " << FocusedWindow(server_.display)
                        << ", the game is " << window_ << ", the other client "
                        << other;
  EXPECT_TRUE(GameRunning(run_));
  ASSERT_TRUE(SendCloseRequest(server_.display, window_));
  EXPECT_EQ(WaitGame(run_, 10).code, 0);
}

}  // namespace
