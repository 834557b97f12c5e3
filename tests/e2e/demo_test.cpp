// Demos in the real game under a private Xvfb: a run played with held keys
// on a small map and recorded replays at the normal pace to the same end
// line, also while keys are pressed during the replay; a stop signal
// completes a recording and SIGKILL leaves one that replays up to its last
// whole pass, which it says; a changed map, random bytes, a FIFO and a
// flood of timer events are refused before the window opens; a recording
// writes over no file that is not an older demo; running out of memory is
// one line; and a run whose demo or end line was not written ends with 1.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "demo/demo_file.h"
#include "tests/e2e/fixtures.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/play_case.h"
#include "tests/support/map_fixture.h"

namespace {

constexpr const char* kTitle = "Mein kleines Quibbo-Game";
constexpr int kRows = 8, kCols = 40;

// A floor along row 5, a pick-up on the way and an alien at its end.
std::string SmallMap(uint32_t changedCell = 0) {
  std::vector<uint32_t> gids(kRows * kCols, 0);
  for (int c = 0; c < kCols; ++c) gids[5 * kCols + c] = 2;
  for (int r = 0; r < 5; ++r) {
    gids[r * kCols] = 9;
    gids[r * kCols + kCols - 1] = 7;
  }
  gids[4 * kCols + 9] = 135;   // pick-up
  gids[4 * kCols + 30] = 149;  // alien marker
  if (changedCell != 0) gids[changedCell] = 2;
  return map_fixture::Tmx(kRows, kCols, {gids}, "csv", false);
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class Demos : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = StartXvfb(kScreenW, kScreenH); }
  static void TearDownTestSuite() { StopXvfb(server_); }
  void SetUp() override {
    ASSERT_FALSE(server_.display.empty()) << "Xvfb did not start";
    folder_ = MakePlayFolder();
    ASSERT_TRUE(PutFixtureFiles(folder_));
    const std::string map = SmallMap();
    ASSERT_TRUE(PutFile(folder_, "map.tmx", {map.begin(), map.end()}));
  }
  void TearDown() override { RemoveFolder(folder_); }

  // The game with its stdout in folder/out.txt.
  GameRun Start(const std::vector<std::string>& args) {
    return Shell("exec \"$0\" \"$@\" >out.txt", args);
  }
  // The game started by this sh script, as "$0" "$@".
  GameRun Shell(const std::string& script, const std::vector<std::string>& args,
                const std::string& display = "-") {
    std::vector<std::string> argv{"/bin/sh", "-c", script, GameExecutable()};
    argv.insert(argv.end(), args.begin(), args.end());
    return StartCommand(argv, folder_,
                        display == "-" ? server_.display : display,
                        {kDummyAudio});
  }
  std::string Out() const { return ReadText(folder_ + "/out.txt"); }
  bool WindowShows() const {
    return FindWindowByTitle(server_.display, kTitle, 20) != 0;
  }

  // Walks right holding the key, shoots, leaps, walks back: about 3 s.
  void PlaySomeKeys() {
    const std::string& d = server_.display;
    SleepFor(0.5);  // the player comes to rest first
    ASSERT_TRUE(KeyDown(d, "Right"));
    SleepFor(1.0);
    ASSERT_TRUE(HoldKey(d, "space"));
    ASSERT_TRUE(KeyDown(d, "Up"));
    SleepFor(0.4);
    ASSERT_TRUE(KeyUp(d, "Up"));
    ASSERT_TRUE(KeyUp(d, "Right"));
    ASSERT_TRUE(HoldKey(d, "space"));
    ASSERT_TRUE(HoldKey(d, "Left", 0.6));
  }

  // Records a run ended by Escape; its end line.
  std::string Record() {
    GameRun run = Start({"--record=run.qdemo", "map.tmx"});
    EXPECT_TRUE(WindowShows());
    PlaySomeKeys();
    EXPECT_TRUE(HoldKey(server_.display, "Escape", 0.3));
    const GameExit exit = WaitGame(run, 20);
    EXPECT_TRUE(exit.exited);
    EXPECT_EQ(exit.code, 0) << exit.stderrText;
    return Out();
  }

  static XServer server_;
  std::string folder_;
};

XServer Demos::server_;

TEST_F(Demos, ARecordedRunReplaysToTheSameEndLineAlsoWhileKeysArePressed) {
  const std::string recorded = Record();
  ASSERT_EQ(recorded.rfind("end: passes=", 0), 0u) << recorded;
  Demo demo;
  ASSERT_EQ(ReadDemoFile(folder_ + "/run.qdemo", demo), "");
  EXPECT_EQ(demo.endLine + "\n", recorded);
  EXPECT_GT(demo.passes, 80);  // about 40 a second for over 3 s

  // At the normal pace: about as long as the recording took.
  const double seconds = static_cast<double>(demo.passes) / 40 + 20;
  GameRun calm = Start({"--replay=run.qdemo", "map.tmx"});
  GameExit exit = WaitGame(calm, seconds);
  EXPECT_TRUE(exit.exited);
  EXPECT_EQ(exit.code, 0) << exit.stderrText;
  EXPECT_EQ(Out(), recorded);

  GameRun busy = Start({"--replay=run.qdemo", "map.tmx"});
  ASSERT_TRUE(WindowShows());
  for (int i = 0; i < 4 && GameRunning(busy); ++i) {
    HoldKey(server_.display, i % 2 == 0 ? "Right" : "Left", 0.2);
    HoldKey(server_.display, "space", 0.1);
    HoldKey(server_.display, "r", 0.1);
    HoldKey(server_.display, "Up", 0.1);
  }
  exit = WaitGame(busy, seconds);
  EXPECT_TRUE(exit.exited);
  EXPECT_EQ(exit.code, 0) << exit.stderrText;
  EXPECT_EQ(Out(), recorded);
}

TEST_F(Demos, ASignalCompletesARecordingAndAKilledOneReplaysToItsLastPass) {
  for (const int sig : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(sig == SIGTERM ? "SIGTERM" : "SIGKILL");
    // A new name each: over an older demo a killed recording would leave
    // the older one in place.
    const std::string name = sig == SIGTERM ? "term.qdemo" : "kill.qdemo";
    GameRun run = Start({"--record=" + name, "map.tmx"});
    ASSERT_TRUE(WindowShows());
    PlaySomeKeys();
    kill(run.pid, sig);
    const GameExit exit = WaitGame(run, 20);
    EXPECT_EQ(exit.code, sig == SIGTERM ? 0 : -SIGKILL);
    const std::string recorded = Out();

    Demo demo;
    ASSERT_EQ(ReadDemoFile(folder_ + "/" + name, demo), "");
    ASSERT_GT(demo.passes, 80);
    if (sig == SIGTERM) {
      EXPECT_EQ(demo.endLine + "\n", recorded);
    } else {
      EXPECT_EQ(demo.endLine, "");
      EXPECT_EQ(recorded, "");
    }
    GameRun replay = Start({"--replay=" + name, "map.tmx"});
    const GameExit played =
        WaitGame(replay, static_cast<double>(demo.passes) / 40 + 20);
    EXPECT_EQ(played.code, 0) << played.stderrText;
    const std::string line = Out();
    EXPECT_EQ(line.rfind("end: passes=" + std::to_string(demo.passes) + " ", 0),
              0u)
        << line;
    if (sig == SIGTERM) {
      EXPECT_EQ(line, recorded);
      EXPECT_EQ(played.stderrText, "");
    } else {
      EXPECT_EQ(played.stderrText, "quibbo: " + name + ": ends at pass " +
                                       std::to_string(demo.passes) +
                                       " without its end: replayed that far\n");
    }
  }
}

TEST_F(Demos, AChangedMapAndRandomBytesAreRefusedBeforeTheWindowOpens) {
  ASSERT_EQ(Record().rfind("end: ", 0), 0u);
  const std::string changed = SmallMap(3 * kCols + 5);
  ASSERT_TRUE(
      PutFile(folder_, "changed.tmx", {changed.begin(), changed.end()}));
  std::vector<uint8_t> noise(300);
  uint32_t x = 2463534242u;
  for (uint8_t& b : noise) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<uint8_t>(x);
  }
  ASSERT_TRUE(PutFile(folder_, "noise.qdemo", noise));
  const std::string cut = ReadText(folder_ + "/run.qdemo").substr(0, 20);
  ASSERT_TRUE(PutFile(folder_, "cut.qdemo", {cut.begin(), cut.end()}));
  // The recording's header and one record of 2^32 - 1 events of each timer:
  // the drain of that pass would never end.
  Demo recorded;
  ASSERT_EQ(ReadDemoFile(folder_ + "/run.qdemo", recorded), "");
  const std::string header = recorded.bytes.substr(0, recorded.stream);
  const std::string flood =
      header + std::string("\x84\xff\xff\xff\xff\x0f\xff\xff\xff\xff\x0f", 11);
  ASSERT_TRUE(PutFile(folder_, "flood.qdemo", {flood.begin(), flood.end()}));
  ASSERT_EQ(mkfifo((folder_ + "/fifo.qdemo").c_str(), 0600), 0);
  const struct {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"--replay=run.qdemo", "changed.tmx"},
       "quibbo: run.qdemo: recorded on another map than changed.tmx\n"},
      {{"--replay=run.qdemo"},
       "quibbo: run.qdemo: recorded on another map than the built-in level\n"},
      {{"--replay=noise.qdemo", "map.tmx"},
       "quibbo: noise.qdemo: not a demo file\n"},
      {{"--replay=cut.qdemo", "map.tmx"},
       "quibbo: cut.qdemo: truncated header\n"},
      {{"--replay=flood.qdemo", "map.tmx"},
       "quibbo: flood.qdemo: damaged at byte " + std::to_string(header.size()) +
           " (a pass of 8589934590 timer events, more than play can drain)\n"},
      // Neither waits for a writer or reader of the FIFO.
      {{"--replay=fifo.qdemo", "map.tmx"},
       "quibbo: fifo.qdemo: is not a regular file\n"},
      {{"--record=fifo.qdemo", "map.tmx"},
       "quibbo: fifo.qdemo: is not a regular file\n"},
      {{"--record=/dev/full", "map.tmx"},
       "quibbo: /dev/full: is not a regular file\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    GameRun run = Start(c.args);
    const GameExit exit = WaitGame(run, 10);
    EXPECT_TRUE(exit.exited);
    EXPECT_EQ(exit.code, 2);
    EXPECT_EQ(exit.stderrText, c.line);
    EXPECT_EQ(Out(), "");
  }
}

// The shortest shipped demo, replayed by the real game at the normal pace
// with the sheets the build drew (their sizes shape play), ends with the
// line it was recorded with.
TEST_F(Demos, AShippedDemoReplaysInTheRealGameToItsEndLine) {
  namespace fs = std::filesystem;
  const fs::path source = QUIBBO_SOURCE_DIR;
  std::error_code error;
  std::string shortest;
  Demo demo;
  for (const auto& e : fs::directory_iterator(source / "levels/demos", error)) {
    Demo d;
    if (e.path().extension() != ".qdemo" ||
        !ReadDemoFile(e.path().string(), d).empty()) {
      continue;
    }
    if (shortest.empty() || d.passes < demo.passes) {
      shortest = e.path().string();
      demo = d;
    }
  }
  if (shortest.empty()) GTEST_SKIP() << "no demos in levels/demos/ yet";
  ASSERT_FALSE(demo.endLine.empty()) << shortest << " was cut short";
  for (const char* folder : {"gfx", "snd"}) {
    fs::copy(fs::path(QUIBBO_RUN_DIR) / folder, fs::path(folder_) / folder,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing,
             error);
    ASSERT_FALSE(error) << folder;
  }
  fs::copy(source / "levels", fs::path(folder_) / "levels",
           fs::copy_options::recursive, error);
  ASSERT_FALSE(error);
  // A shipped demo is named after the level it plays.
  std::vector<std::string> args{"--replay=" + shortest};
  if ((demo.header.flags & DEMO_FLAG_CAMPAIGN) != 0) {
    args.push_back("--campaign");
  } else {
    args.push_back("levels/" + fs::path(shortest).stem().string() + ".tmx");
  }
  GameRun run = Start(args);
  const GameExit exit =
      WaitGame(run, static_cast<double>(demo.passes) / 40 + 30);
  EXPECT_TRUE(exit.exited);
  EXPECT_EQ(exit.code, 0) << exit.stderrText;
  EXPECT_EQ(Out(), demo.endLine + "\n") << shortest;
}

// A recording writes a new name, or over an older demo once it has ended;
// it never takes the map after a space for its file, and never writes over
// the map it plays, a file that is not a demo or a link's target. A run
// that fails before its first pass leaves nothing behind.
TEST_F(Demos, ARecordingWritesOverNoFileThatIsNotAnOlderDemo) {
  const std::string map = ReadText(folder_ + "/map.tmx");
  ASSERT_TRUE(PutFile(folder_, "notes.txt", {'n', 'o', 't', 'e', 's'}));
  ASSERT_EQ(symlink("notes.txt", (folder_ + "/link.qdemo").c_str()), 0);
  const struct {
    std::vector<std::string> args;
    std::string line;  // the first line on stderr
  } cases[] = {
      {{"--window", "--record", "map.tmx"},
       "quibbo: --record: the file goes after '=': --record=FILE\n"},
      {{"--record=map.tmx", "map.tmx"},
       "quibbo: map.tmx: is map.tmx, which this run reads\n"},
      {{"--record=notes.txt", "map.tmx"},
       "quibbo: notes.txt: exists and is not a demo; --record replaces only "
       "an older demo\n"},
      {{"--record=link.qdemo", "map.tmx"},
       "quibbo: link.qdemo: is a symbolic link; a demo is written to a file "
       "of its own name, never through a link\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    GameRun run = Start(c.args);
    const GameExit exit = WaitGame(run, 10);
    EXPECT_TRUE(exit.exited);
    EXPECT_EQ(exit.code, 2);
    EXPECT_EQ(exit.stderrText.substr(0, c.line.size()), c.line);
    EXPECT_FALSE(WindowShows());
  }
  EXPECT_EQ(ReadText(folder_ + "/map.tmx"), map);
  EXPECT_EQ(ReadText(folder_ + "/notes.txt"), "notes");

  // No display, and a window larger than the desktop: no file is made, and
  // an older demo stays whole.
  for (const bool older : {false, true}) {
    SCOPED_TRACE(older ? "over an older demo" : "a new name");
    if (older) {
      ASSERT_EQ(Record().rfind("end: ", 0), 0u);
    }
    const std::string before = ReadText(folder_ + "/run.qdemo");
    GameRun dark = Shell("exec \"$0\" \"$@\" >out.txt",
                         {"--record=run.qdemo", "map.tmx"}, "");
    EXPECT_EQ(WaitGame(dark, 20).code, 1);
    GameRun large =
        Start({"--window=5000x5000", "--record=run.qdemo", "map.tmx"});
    EXPECT_EQ(WaitGame(large, 20).code, 2);
    struct stat info;
    EXPECT_EQ(lstat((folder_ + "/run.qdemo").c_str(), &info) == 0, older);
    EXPECT_EQ(ReadText(folder_ + "/run.qdemo"), before);
    // Nothing but the files of the case: no half-made demo beside it.
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder_)) {
      files += e.path().filename().string().rfind("run.qdemo", 0) == 0;
    }
    EXPECT_EQ(files, older ? 1u : 0u);
  }
}

bool UnderAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#endif
#endif
  return false;
}

// Short of memory (ulimit -v), the game says so in one line and ends with 1
// instead of aborting: here the read of a 16 MiB demo cannot have its bytes.
TEST_F(Demos, RunningOutOfMemoryIsOneLineAndExitOne) {
  if (UnderAddressSanitizer())
    GTEST_SKIP() << "an address-space limit under AddressSanitizer";
  const std::vector<uint8_t> large(16 << 20, 0);
  ASSERT_TRUE(PutFile(folder_, "large.qdemo", large));
  // The least address space (KiB) in which the game starts and prints its
  // version, found by halving.
  const auto starts = [&](long kib) {
    GameRun run = Shell("ulimit -v " + std::to_string(kib) +
                            "; exec \"$0\" --version >/dev/null",
                        {});
    return WaitGame(run, 20).code == 0;
  };
  long low = 1024, high = 4 << 20;
  ASSERT_TRUE(starts(high));
  while (high - low > 512) {
    const long mid = (low + high) / 2;
    (starts(mid) ? high : low) = mid;
  }
  GameRun run = Shell("ulimit -v " + std::to_string(high + 8192) +
                          "; exec \"$0\" \"$@\" >out.txt",
                      {"--replay=large.qdemo"});
  const GameExit exit = WaitGame(run, 20);
  EXPECT_TRUE(exit.exited);
  EXPECT_EQ(exit.code, 1);
  EXPECT_EQ(exit.stderrText, "quibbo: out of memory\n");
}

// What a run had to write and could not: the demo on a full disk, the end
// line on a full one, --help with stdout closed, and the end line a stop
// signal's watchdog cut off. Each ends with 1 and says so.
TEST_F(Demos, ARunWhoseDemoOrEndLineWasNotWrittenEndsWithOne) {
  ASSERT_EQ(Record().rfind("end: ", 0), 0u);
  {
    SCOPED_TRACE("a full disk");
    // No file may grow (ulimit -f 0); stdout and stderr go through pipes to
    // processes started before the limit, so only the demo is cut off.
    GameRun run = Shell(
        "mkfifo o e; cat o >out.txt & cat e >&2 & "
        "(ulimit -f 0; trap '' XFSZ; exec \"$0\" \"$@\") >o 2>e; "
        "s=$?; wait; exit $s",
        {"--record=new.qdemo", "map.tmx"});
    ASSERT_TRUE(WindowShows());
    SleepFor(0.5);
    EXPECT_TRUE(HoldKey(server_.display, "Escape", 0.3));
    const GameExit exit = WaitGame(run, 20);
    EXPECT_EQ(exit.code, 1);
    EXPECT_EQ(exit.stderrText,
              "quibbo: new.qdemo: cannot be written: File too large\n");
    EXPECT_EQ(Out().rfind("end: passes=", 0), 0u) << Out();
  }
  {
    SCOPED_TRACE("the end line into /dev/full");
    GameRun run = Shell("exec \"$0\" \"$@\" >/dev/full",
                        {"--replay=run.qdemo", "map.tmx"});
    const GameExit exit = WaitGame(run, 30);
    EXPECT_EQ(exit.code, 1);
    EXPECT_EQ(exit.stderrText,
              "quibbo: the end line could not be written: No space left on "
              "device\n");
  }
  {
    SCOPED_TRACE("--help with stdout closed");
    GameRun run = Shell("exec \"$0\" --help >&-", {});
    const GameExit exit = WaitGame(run, 10);
    EXPECT_EQ(exit.code, 1);
    EXPECT_EQ(exit.stderrText, "quibbo: write error: Bad file descriptor\n");
  }
  {
    SCOPED_TRACE("SIGTERM with the X server stopped");
    XServer own = StartXvfb(kScreenW, kScreenH);
    ASSERT_FALSE(own.display.empty());
    GameRun run = Shell("exec \"$0\" \"$@\" >out.txt",
                        {"--record=stopped.qdemo", "map.tmx"}, own.display);
    ASSERT_NE(FindWindowByTitle(own.display, kTitle, 20), 0u);
    SleepFor(1.0);
    ASSERT_EQ(kill(own.pid, SIGSTOP), 0);
    SleepFor(0.3);  // the game is now blocked in a call to the server
    ASSERT_EQ(kill(run.pid, SIGTERM), 0);
    const GameExit exit = WaitGame(run, 10);
    kill(own.pid, SIGCONT);
    StopXvfb(own);
    EXPECT_EQ(exit.code, 1);
    EXPECT_EQ(exit.stderrText,
              "quibbo: stopped.qdemo: the recording was stopped before its "
              "end; it replays up to its last whole pass\n");
    Demo demo;
    EXPECT_EQ(ReadDemoFile(folder_ + "/stopped.qdemo", demo), "");
    EXPECT_EQ(demo.endLine, "");
  }
}

// The build's launcher (what scripts/play starts) runs the game in its data
// folder, so a demo's FILE is made absolute from the caller's folder, as a
// level is; after a space it reaches the game, which refuses it.
TEST(DemoLauncher, ADemosFileIsNamedFromTheCallersFolder) {
  if (!std::filesystem::exists(QUIBBO_BUILD_LAUNCHER)) {
    GTEST_SKIP() << "this build makes no launcher (QUIBBO_ASSETS=OFF)";
  }
  const std::string caller = MakePlayFolder();
  ASSERT_FALSE(caller.empty());
  const struct {
    std::vector<std::string> args;
    std::string said;  // the game's first line
  } cases[] = {
      {{"--record=sub/run.qdemo"},
       "quibbo: " + caller +
           "/sub/run.qdemo: cannot be written: No such file or directory\n"},
      {{"--replay=none.qdemo"},
       "quibbo: " + caller +
           "/none.qdemo: cannot be read: No such file or directory\n"},
      {{"--record", "run.qdemo"},
       "quibbo: --record: the file goes after '=': --record=FILE\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    GameRun run = StartProgram(QUIBBO_BUILD_LAUNCHER, caller,
                               caller + "/.stderr", "", {}, c.args);
    const GameExit exit = WaitGame(run, 20);
    EXPECT_EQ(exit.code, 2);
    EXPECT_EQ(exit.stderrText.substr(0, exit.stderrText.find('\n') + 1),
              c.said);
  }
  RemoveFolder(caller);
}

}  // namespace
