// The real game against files that are no files, a sound with a long tail
// of junk, stop signals at awkward moments and an X server that is slow to
// answer or not there yet. Whatever happens, the game shows frames, ends
// on Escape or a signal with 0, and never waits on a file.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "tests/e2e/play_case.h"

namespace {

constexpr off_t kGiB = off_t{1} << 30;

bool BarShows(const std::string& display, double seconds) {
  return WaitUntil(seconds, [&] {
    return CheckBarTexts(GrabRect(display, 0, 0, kScreenW, kHudH)).empty();
  });
}

bool GrowBy(const std::string& path, off_t bytes) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 &&
         ::truncate(path.c_str(), info.st_size + bytes) == 0;
}

class HostileFiles : public PlayCase {
 protected:
  void SetUp() override {
    PlayCase::SetUp();
    ASSERT_TRUE(PutFixtureFiles(folder_));
  }
  std::string At(const std::string& relative) const {
    return folder_ + "/" + relative;
  }
  void Replace(const std::string& relative) const {
    std::filesystem::remove(At(relative));
  }
};

// A valid sound followed by zeros: the game presents its frames, the
// sheets draw, Escape ends it, whatever the tail's length. (Before, the
// open of the sound scanned the tail: seconds for 64 MiB, never for 1 GiB.)
TEST_F(HostileFiles, SoundWithAGigabyteOfZerosAfterItsEnd) {
  ASSERT_TRUE(GrowBy(At(kSoundPath), kGiB));
  ASSERT_TRUE(Launch({kDummyAudio}));
  EXPECT_TRUE(BarShows(Display(), 20)) << "no frame presented";
  EXPECT_TRUE(WaitForPlayerAt(kRestX, kRestY));
  const GameExit exit = Quit();
  EXPECT_TRUE(exit.exited) << "still running after Escape";
  EXPECT_EQ(exit.code, 0) << exit.stderrText;
}

// A FIFO as the player's sheet and as the sound, /dev/zero as the
// background and a 1 GB sparse file as the tiles: each is a missing file.
// The rest draws, nothing waits for a writer, memory stays small.
TEST_F(HostileFiles, FifoDeviceAndHugeFilesAreMissingFiles) {
  const std::string actor = "gfx/actor.png";
  const std::string background = "gfx/background.png";
  const std::string tiles = "gfx/plattform.png";
  for (const std::string& path : {actor, std::string(kSoundPath)}) {
    Replace(path);
    ASSERT_EQ(::mkfifo(At(path).c_str(), 0600), 0) << path;
  }
  Replace(background);
  ASSERT_EQ(::symlink("/dev/zero", At(background).c_str()), 0);
  ASSERT_TRUE(GrowBy(At(tiles), kGiB));

  ASSERT_TRUE(Launch({kDummyAudio}));
  EXPECT_TRUE(BarShows(Display(), 20)) << "no frame presented";
  // The player's sheet was the FIFO: nothing of the player shows.
  SleepFor(1.0);
  EXPECT_EQ(Player().count, 0);
  ExpectSmallPeakThenCleanQuit();
}

// ---- stop signals ----------------------------------------------------------
// Generous: the game's own bound is under a second; this only tells
// "ended" from "ignored the signal" on a loaded machine.
constexpr double kEndSeconds = 5;

struct StopSignal {
  const char* name;
  int number;
};
void PrintTo(const StopSignal& s, std::ostream* out) { *out << s.name; }
const StopSignal kStopSignals[] = {
    {"Term", SIGTERM}, {"Int", SIGINT}, {"Hup", SIGHUP}};

class SignalCase : public PlayCase,
                   public ::testing::WithParamInterface<StopSignal> {
 protected:
  void SetUp() override {
    PlayCase::SetUp();
    ASSERT_TRUE(PutFixtureFiles(folder_));
  }
  void ExpectEndsWithZero() {
    const GameExit exit = WaitGame(run_, kEndSeconds);
    EXPECT_TRUE(exit.exited) << "still running after " << GetParam().name;
    EXPECT_EQ(exit.code, 0) << exit.stderrText;
  }
};

TEST_P(SignalCase, DuringPlayEndsTheGameWithZero) {
  ASSERT_TRUE(Launch({kDummyAudio}));
  ASSERT_TRUE(WaitForPlayerAt(kRestX, kRestY));
  ASSERT_EQ(::kill(run_.pid, GetParam().number), 0);
  ExpectEndsWithZero();
}

// Sent as soon as the window shows: the display, the sheets and the sound
// are still being set up (the sound with a junk tail that once took the
// open forever).
TEST_P(SignalCase, DuringTheLoadEndsTheGameWithZero) {
  ASSERT_TRUE(GrowBy(folder_ + "/" + kSoundPath, kGiB));
  run_ = StartGame(folder_, Display(), {kDummyAudio});
  ASSERT_NE(FindWindowByTitle(Display(), "Mein kleines Quibbo-Game", 20), 0u);
  ASSERT_EQ(::kill(run_.pid, GetParam().number), 0);
  ExpectEndsWithZero();
}

// With the X server stopped every call into it waits; the game still ends,
// and its connection closing gives back what it held.
TEST_P(SignalCase, WhileTheXServerIsStoppedEndsTheGameWithZero) {
  XServer own = StartXvfb(kScreenW, kScreenH);
  ASSERT_FALSE(own.display.empty());
  run_ = StartGame(folder_, own.display, {kDummyAudio});
  ASSERT_TRUE(BarShows(own.display, 20));
  ASSERT_EQ(::kill(own.pid, SIGSTOP), 0);
  SleepFor(0.3);  // the game is now blocked in a call to the server
  ASSERT_EQ(::kill(run_.pid, GetParam().number), 0);
  const GameExit exit = WaitGame(run_, kEndSeconds);
  ::kill(own.pid, SIGCONT);
  EXPECT_TRUE(exit.exited) << "still running with the server stopped";
  EXPECT_EQ(exit.code, 0) << exit.stderrText;
  StopXvfb(own);
}

INSTANTIATE_TEST_SUITE_P(TermIntHup, SignalCase,
                         ::testing::ValuesIn(kStopSignals),
                         [](const auto& info) { return info.param.name; });

// ---- a display that is not there yet ---------------------------------------
// The game started before its X server accepts connections (as under a
// busy or slow server) waits for it briefly and then runs normally.
TEST(LateDisplay, GameStartedBeforeItsServerRuns) {
  // A free display number far above the low ones that servers picking
  // their own number (-displayfd, the other tests) take first, so no other
  // server can slip in before the late one.
  std::string display;
  for (int n = 600 + static_cast<int>(getpid() % 300); display.empty(); ++n) {
    const std::string id = std::to_string(n);
    if (!std::filesystem::exists("/tmp/.X" + id + "-lock") &&
        !std::filesystem::exists("/tmp/.X11-unix/X" + id)) {
      display = ":" + id;
    }
  }
  const std::string folder = MakePlayFolder();
  ASSERT_FALSE(folder.empty());
  ASSERT_TRUE(PutFixtureFiles(folder));

  GameRun run = StartGame(folder, display, {kDummyAudio});
  SleepFor(0.5);
  XServer late = StartXvfbAt(display, kScreenW, kScreenH);
  ASSERT_GT(late.pid, 0);
  EXPECT_TRUE(BarShows(display, 20)) << "no frame on the late server";
  EXPECT_TRUE(GameRunning(run));
  HoldKey(display, "Escape", 0.3);
  const GameExit exit = WaitGame(run, 20);
  EXPECT_TRUE(exit.exited);
  EXPECT_EQ(exit.code, 0) << exit.stderrText;
  StopXvfb(late);
  RemoveFolder(folder);
}

}  // namespace
