// The game as a native Wayland client of weston, with DISPLAY unset so X11
// cannot stand in. weston's X11 backend on a private Xvfb gives it a seat
// (keyboard and pointer) and shows its output there for screen grabs; its
// headless backend has no seat, where SDL's wayland driver cannot start
// and the game must fall back and report, not crash. Presents are counted
// by the benchmarks' shim, preloaded into the game.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/fixtures.h"
#include "tests/e2e/harness.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;  // the compositor's output
constexpr const char* kSocket = "wl-quibbo";

class Wayland : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = MakePlayFolder();
    ASSERT_FALSE(folder_.empty());
    ASSERT_TRUE(PutFixtureFiles(folder_));
    runtime_ = folder_ + "/.xdg";
    ASSERT_EQ(0, mkdir(runtime_.c_str(), 0700));
  }
  void TearDown() override {
    if (game_.pid > 0) WaitGame(game_, 0);
    if (weston_.pid > 0) WaitGame(weston_, 0);
    StopXvfb(x_);
    RemoveFolder(folder_);
  }

  // weston with its output shown in a window on a private Xvfb, or alone
  // in memory with no input devices.
  void StartWeston(bool onXvfb) {
    std::vector<std::string> args{
        "--socket=" + std::string(kSocket), "--width=" + std::to_string(kWidth),
        "--height=" + std::to_string(kHeight), "--idle-time=0", "--use-pixman"};
    if (onXvfb) {
      x_ = StartXvfb(kWidth, kHeight);
      ASSERT_FALSE(x_.display.empty());
      args.insert(args.begin(), "--backend=x11-backend.so");
    } else {
      args.insert(args.begin(), "--backend=headless-backend.so");
    }
    weston_ = StartProgram("weston", folder_, folder_ + "/.weston", x_.display,
                           {"XDG_RUNTIME_DIR=" + runtime_}, args);
    const std::string socket = runtime_ + "/" + kSocket;
    ASSERT_TRUE(WaitUntil(20, [&] { return std::filesystem::exists(socket); }))
        << Read(folder_ + "/.weston");
  }

  void StartNativeGame(const std::vector<std::string>& args = {}) {
    std::filesystem::remove(folder_ + "/.presents");
    game_ =
        StartGame(folder_, "",
                  {"XDG_RUNTIME_DIR=" + runtime_,
                   "WAYLAND_DISPLAY=" + std::string(kSocket), "SDL_VIDEODRIVER",
                   "SDL_VIDEO_WAYLAND_ALLOW_LIBDECOR", "SDL_AUDIODRIVER=dummy",
                   "LD_PRELOAD=" QUIBBO_PRESENT_SHIM,
                   "QUIBBO_PRESENT_LOG=" + folder_ + "/.presents",
                   // The shim comes before the sanitizer's runtime. With
                   // the shim preloaded, the sanitizer build reports 2.4 KB
                   // left at exit that it cannot name: 1.6 KB from a module
                   // already unloaded and 773 bytes inside SDL 2.26's
                   // Wayland start; none is ours, so leaks are not checked
                   // here (the X11 cases check them).
                   "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"},
                  args);
  }

  // The times of the presents so far, in seconds.
  std::vector<double> Presents() {
    std::istringstream lines(Read(folder_ + "/.presents"));
    std::vector<double> at;
    std::string kind;
    long long call = 0, done = 0;
    while (lines >> kind) {
      if (kind == "P" && lines >> call >> done) {
        at.push_back(static_cast<double>(done) * 1e-9);
      } else {
        std::string rest;
        std::getline(lines, rest);
      }
    }
    return at;
  }

  static std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::string folder_, runtime_;
  XServer x_;
  GameRun weston_, game_;
};

// Departure: no vsync on Wayland; the frame pacing alone keeps the rate.
TEST_F(Wayland, NativeClientCoversTheOutputPacedAndEndsOnSigterm) {
  StartWeston(true);
  StartNativeGame();
  // The output shows the game once the level's backdrop spans it from the
  // bar (40 rows) to the bottom and from the left wall (one 32-pixel tile)
  // to the right edge; weston's own desktop shows none of that colour.
  const auto covered = [&] {
    const Screenshot shot = GrabScreen(x_.display);
    const ColourBox sky = FindColour(shot, kBackgroundColour.r,
                                     kBackgroundColour.g, kBackgroundColour.b);
    return sky.count > kWidth * kHeight / 4 && sky.left == 32 &&
           sky.top == 40 && sky.right == kWidth - 1 &&
           sky.bottom == kHeight - 1;
  };
  EXPECT_TRUE(WaitUntil(20, [&] { return !GameRunning(game_) || covered(); }));
  ASSERT_TRUE(GameRunning(game_)) << WaitGame(game_, 1).stderrText;
  EXPECT_TRUE(covered());

  // Paced at 41 frames a second: the median gap between presents is about
  // 24 ms, far from the compositor's 60 Hz and from no pacing at all.
  ASSERT_TRUE(WaitUntil(20, [&] { return Presents().size() >= 80; }));
  std::vector<double> at = Presents();
  std::vector<double> gaps;
  for (size_t i = at.size() - 60; i < at.size(); ++i)
    gaps.push_back(at[i] - at[i - 1]);
  std::nth_element(gaps.begin(), gaps.begin() + 30, gaps.end());
  EXPECT_NEAR(1.0 / 41, gaps[30], 0.004);

  kill(game_.pid, SIGTERM);
  const GameExit end = WaitGame(game_, 10);
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(0, end.code) << end.stderrText;
}

TEST_F(Wayland, KeyboardReachesTheGameThroughTheSeat) {
  StartWeston(true);
  StartNativeGame();
  ASSERT_TRUE(WaitUntil(20, [&] { return Presents().size() >= 10; }))
      << WaitGame(game_, 1).stderrText;
  // Keys typed on the X server reach weston's window, and weston hands them
  // to the focused client: Escape ends the game.
  EXPECT_TRUE(HoldKey(x_.display, "Escape"));
  const GameExit end = WaitGame(game_, 10);
  EXPECT_EQ(0, end.code) << end.stderrText;
}

// A compositor that goes away, closed or killed, ends the game with exit
// 1 and one line naming the display; also with libdecor's plugin
// installed, as desktops have it: SDL 2.26 with it aborted in a window and
// hung in full screen.
TEST_F(Wayland, LosingTheCompositorEndsTheGameWithOneLine) {
  for (const int sig : {SIGTERM, SIGKILL}) {
    for (const bool windowed : {false, true}) {
      SCOPED_TRACE(windowed ? "in a window" : "full screen");
      SCOPED_TRACE(sig == SIGKILL ? "killed" : "closed");
      StartWeston(true);
      StartNativeGame(windowed ? std::vector<std::string>{"--window=800x600"}
                               : std::vector<std::string>{});
      ASSERT_TRUE(WaitUntil(20, [&] { return Presents().size() >= 10; }))
          << WaitGame(game_, 1).stderrText;
      kill(weston_.pid, sig);
      WaitGame(weston_, 10);
      const GameExit end = WaitGame(game_, 10);
      EXPECT_TRUE(end.exited);
      EXPECT_EQ(1, end.code) << end.stderrText;
      EXPECT_EQ("quibbo: lost the display " + std::string(kSocket) + "\n",
                end.stderrText);
      StopXvfb(x_);
      // A killed weston leaves its socket and lock behind.
      std::filesystem::remove(runtime_ + "/" + kSocket);
      std::filesystem::remove(runtime_ + "/" + kSocket + ".lock");
    }
  }
}

// SDL 2.26's wayland driver writes through a null pointer on a compositor
// without a seat; the game must not choose it there. With no DISPLAY
// either, the one line says why neither Wayland nor X11 served.
TEST_F(Wayland, CompositorWithoutSeatIsRefusedWithAReason) {
  StartWeston(false);
  StartNativeGame();
  const GameExit end = WaitGame(game_, 20);
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(1, end.code) << end.stderrText;
  EXPECT_EQ(end.stderrText.rfind(
                "quibbo: cannot open the window: SDL cannot start its video: "
                "neither on Wayland (WAYLAND_DISPLAY=wl-quibbo: the compositor "
                "has no seat (no keyboard)) nor on X11 (DISPLAY=unset): ",
                0),
            0u)
      << end.stderrText;
  EXPECT_EQ(end.stderrText.find('\n'), end.stderrText.size() - 1)
      << end.stderrText;
}

TEST_F(Wayland, NoCompositorAtTheNameIsNamedBesideX11) {
  StartNativeGame();  // no weston: nothing serves the socket
  const GameExit end = WaitGame(game_, 20);
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(1, end.code) << end.stderrText;
  EXPECT_NE(
      std::string::npos,
      end.stderrText.find("neither on Wayland (WAYLAND_DISPLAY=wl-quibbo: "
                          "no compositor answers) nor on X11 "
                          "(DISPLAY=unset)"))
      << end.stderrText;
}

}  // namespace
