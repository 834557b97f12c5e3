// Keys as a person and a desktop use them on the real game: a walk that
// stops when the focus goes to another client, taps shorter than a frame,
// a key held across a switch to another window and back, a window
// manager's Alt+F4 and Alt+Tab reaching it past the game, and its Super
// bindings kept from it while the game is full screen.
#include <filesystem>
#include <fstream>

#include "tests/e2e/play_case.h"
#include "tests/support/temp_folder.h"

// After the test headers: Xlib's macros (None, Bool) would break them.
#include <X11/Xlib.h>

namespace {

constexpr const char* kTitle = "Mein kleines Quibbo-Game";
constexpr int kWallRight = 32;  // the player stops here walking left

// The presents the benchmarks' shim has logged so far, one line each.
int64_t PresentsIn(const std::string& log) {
  std::ifstream in(log);
  std::string line;
  int64_t count = 0;
  while (std::getline(in, line)) {
    if (line.rfind("P ", 0) == 0) ++count;
  }
  return count;
}

// Runs of bullet pixels in the row shots fly in.
int ShotsInFlight(const std::string& display) {
  const Screenshot row = GrabRect(display, 0, kRestY + 5, kScreenW, 1);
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
  int ShotsInFlight() const { return ::ShotsInFlight(Display()); }
};

// Departure: held keys released on focus loss.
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

// Departure: sub-frame taps latched.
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
    // The desktop's own keys: switching, closing and a Super binding that
    // leaves a mark in the suite's folder.
    std::filesystem::create_directories(home_ + "/config/openbox");
    std::ofstream(home_ + "/config/openbox/rc.xml")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
           "<keyboard>\n"
           "<keybind key=\"A-Tab\"><action name=\"NextWindow\"/></keybind>\n"
           "<keybind key=\"A-F4\"><action name=\"Close\"/></keybind>\n"
           "<keybind key=\"W-e\"><action name=\"Execute\"><command>touch "
        << Marker()
        << "</command></action></keybind>\n"
           "</keyboard>\n</openbox_config>\n";
    manager_ = StartWindowManager(server_.display, home_);
  }
  static std::string Marker() { return home_ + "/super-e-ran"; }
  static bool MarkerShows(double seconds) {
    return WaitUntil(seconds, [] { return std::filesystem::exists(Marker()); });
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
  void LaunchFocused(const std::vector<std::string>& args = {},
                     const std::vector<std::string>& env = {}) {
    run_ = StartGame(folder_, server_.display, env, args);
    window_ = FindWindowByTitle(server_.display, kTitle, 20);
    ASSERT_NE(window_, 0u);
    const int width = args.empty() ? kScreenW : 800;
    ASSERT_TRUE(WaitUntil(10, [&] {
      const WindowBox box = WindowBoxOf(server_.display, window_);
      return box.viewable && box.width == width &&
             FocusedWindow(server_.display) == window_;
    })) << "the game never had the focus";
  }
  bool Activate(unsigned long window) {
    return RunWithDisplay(server_.display,
                          {"xdotool", "windowactivate", "--sync",
                           std::to_string(window)}) == 0 &&
           WaitUntil(5,
                     [&] { return FocusedWindow(server_.display) == window; });
  }
  // The game plays: the player has come to rest where it starts.
  bool WaitForRest() {
    return WaitUntil(20, [&] {
      const ColourBox box =
          FindColour(GrabScreen(server_.display), kPlayerColour.r,
                     kPlayerColour.g, kPlayerColour.b);
      return box.left == kRestX && box.top == kRestY;
    });
  }
  int Press(const std::string& keys) {
    return RunWithDisplay(server_.display, {"xdotool", "key", keys});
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

// Space held while the player switches to another window and back: the
// X server repeats the held key to whichever window has the focus, and
// the repeat that reaches the game when it is back must not read as a
// second press.
// Departure: a key held across a focus return reads as up until released.
TEST_F(UnderWindowManager, ASpaceHeldAcrossAFocusRoundTripFiresOnce) {
  ASSERT_TRUE(PutFixtureFiles(folder_));
  const unsigned long other = OpenOtherClient();
  ASSERT_NE(other, 0u);
  LaunchFocused();
  ASSERT_TRUE(WaitForRest());
  ASSERT_TRUE(KeyDown(server_.display, "space"));
  EXPECT_TRUE(
      WaitUntil(3, [&] { return ShotsInFlight(server_.display) == 1; }));
  ASSERT_TRUE(Activate(other)) << "the other client never had the focus";
  SleepFor(1.0);  // the key repeats by now
  ASSERT_TRUE(Activate(window_)) << "the focus never came back";
  SleepFor(0.6);  // repeats reaching the game
  ASSERT_TRUE(KeyUp(server_.display, "space"));
  SleepFor(0.3);
  EXPECT_EQ(ShotsInFlight(server_.display), 1) << "one press, shots fired";
  // Pressed again, it fires again.
  ASSERT_TRUE(HoldKey(server_.display, "space"));
  EXPECT_TRUE(
      WaitUntil(3, [&] { return ShotsInFlight(server_.display) == 2; }));
  ASSERT_TRUE(SendCloseRequest(server_.display, window_));
  EXPECT_EQ(WaitGame(run_, 10).code, 0);
}

// The Windows (Super) keys belong to the full-screen game while it has the
// focus; the window manager's Alt keys still work, and in a window the
// keyboard is left to the desktop.
TEST_F(UnderWindowManager, SuperStaysWithTheFullScreenGame) {
  std::filesystem::remove(Marker());
  // The binding works, with either Super key, while the game is not there.
  std::vector<std::string> supers;
  for (const std::string key : {"super+e", "Super_R+e"}) {
    ASSERT_EQ(Press(key), 0);
    if (MarkerShows(3)) supers.push_back(key);
    std::filesystem::remove(Marker());
  }
  ASSERT_FALSE(supers.empty()) << "openbox never ran its Super binding";
  ASSERT_TRUE(PutFixtureFiles(folder_));
  LaunchFocused();
  ASSERT_TRUE(WaitForRest());
  for (const std::string& key : supers) {
    SCOPED_TRACE(key);
    EXPECT_EQ(Press(key), 0);
    EXPECT_FALSE(MarkerShows(1.5)) << "the desktop saw " << key;
    std::filesystem::remove(Marker());
  }
  // As a person presses it: Super first, then e.
  ASSERT_TRUE(KeyDown(server_.display, "super"));
  SleepFor(0.1);
  EXPECT_EQ(Press("e"), 0);
  ASSERT_TRUE(KeyUp(server_.display, "super"));
  EXPECT_FALSE(MarkerShows(1.5));
  EXPECT_TRUE(GameRunning(run_));
  EXPECT_EQ(Press("alt+F4"), 0);
  const GameExit exit = WaitGame(run_, 10);
  EXPECT_TRUE(exit.exited) << "Alt+F4 left the game running";
  EXPECT_EQ(exit.code, 0) << exit.stderrText;

  // In a window the desktop keeps its Super binding.
  LaunchFocused({"--window=800x600"});
  EXPECT_EQ(Press(supers.front()), 0);
  EXPECT_TRUE(MarkerShows(3)) << "the windowed game kept Super";
  EXPECT_EQ(Press("alt+F4"), 0);
  EXPECT_EQ(WaitGame(run_, 10).code, 0);
}

// A window goes on presenting while another client has the focus (the
// departure "a window presents while visible"), and the game leaves the
// focus where the player put it; full screen presents nothing while the
// game is switched away from, and presents again once it is back.
TEST_F(UnderWindowManager,
       AVisibleWindowPresentsUnfocusedButFullScreenDoesNot) {
  ASSERT_TRUE(PutFixtureFiles(folder_));
  const unsigned long other = OpenOtherClient();
  ASSERT_NE(other, 0u);
  const std::string log = folder_ + "/.presents";
  // The shim comes before the sanitizer's runtime in the sanitizer build.
  LaunchFocused({"--window=800x600"},
                {"LD_PRELOAD=" QUIBBO_PRESENT_SHIM, "QUIBBO_PRESENT_LOG=" + log,
                 "ASAN_OPTIONS=verify_asan_link_order=0"});
  ASSERT_TRUE(
      WaitFor("the first presents", 10, [&] { return PresentsIn(log) >= 10; }));
  const auto presentsWithin = [&](double seconds) {
    const int64_t before = PresentsIn(log);
    SleepFor(seconds);
    return PresentsIn(log) - before;
  };

  ASSERT_TRUE(Activate(other)) << "the other client never had the focus";
  const int64_t unfocused = presentsWithin(1.0);
  EXPECT_GE(unfocused, 20) << "presents in a second with the focus elsewhere";
  EXPECT_EQ(FocusedWindow(server_.display), other)
      << "the game took the focus back";
  EXPECT_TRUE(WindowBoxOf(server_.display, window_).viewable);

  ASSERT_TRUE(Activate(window_));
  ASSERT_EQ(Press("F11"), 0);
  ASSERT_TRUE(WaitFor("the game full screen", 10, [&] {
    const WindowBox box = WindowBoxOf(server_.display, window_);
    return box.viewable && box.width == kScreenW && box.height == kScreenH &&
           FocusedWindow(server_.display) == window_;
  }));
  EXPECT_GE(presentsWithin(0.5), 5) << "full screen with the focus";
  ASSERT_TRUE(Activate(other)) << "the other client never had the focus";
  SleepFor(0.2);  // a pass under way at the switch may still present
  EXPECT_EQ(presentsWithin(1.0), 0) << "full screen presented while away";
  ASSERT_TRUE(Activate(window_)) << "the focus never came back";
  EXPECT_TRUE(WaitFor(
      "presents after the return", 5,
      [&, from = PresentsIn(log)] { return PresentsIn(log) >= from + 5; }));
  ASSERT_TRUE(SendCloseRequest(server_.display, window_));
  EXPECT_EQ(WaitGame(run_, 10).code, 0);
}

}  // namespace
