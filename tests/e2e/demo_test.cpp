// Demos in the real game under a private Xvfb: a run played with held keys
// on a small map and recorded replays at the normal pace to the same end
// line, also while keys are pressed during the replay; a stop signal
// completes a recording and SIGKILL leaves one that replays up to its last
// whole pass; a changed map and random bytes are refused before the window
// opens.
#include <gtest/gtest.h>
#include <signal.h>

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
    std::vector<std::string> argv{
        "/bin/sh", "-c", "exec \"$0\" \"$@\" >out.txt", GameExecutable()};
    argv.insert(argv.end(), args.begin(), args.end());
    return StartCommand(argv, folder_, server_.display, {kDummyAudio});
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
    GameRun run = Start({"--record=run.qdemo", "map.tmx"});
    ASSERT_TRUE(WindowShows());
    PlaySomeKeys();
    kill(run.pid, sig);
    const GameExit exit = WaitGame(run, 20);
    EXPECT_EQ(exit.code, sig == SIGTERM ? 0 : -SIGKILL);
    const std::string recorded = Out();

    Demo demo;
    ASSERT_EQ(ReadDemoFile(folder_ + "/run.qdemo", demo), "");
    ASSERT_GT(demo.passes, 80);
    if (sig == SIGTERM) {
      EXPECT_EQ(demo.endLine + "\n", recorded);
    } else {
      EXPECT_EQ(demo.endLine, "");
      EXPECT_EQ(recorded, "");
    }
    GameRun replay = Start({"--replay=run.qdemo", "map.tmx"});
    const GameExit played =
        WaitGame(replay, static_cast<double>(demo.passes) / 40 + 20);
    EXPECT_EQ(played.code, 0) << played.stderrText;
    const std::string line = Out();
    EXPECT_EQ(line.rfind("end: passes=" + std::to_string(demo.passes) + " ", 0),
              0u)
        << line;
    if (sig == SIGTERM) EXPECT_EQ(line, recorded);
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
  std::vector<std::string> args{"--replay=" + shortest};
  if ((demo.header.flags & DEMO_FLAG_CAMPAIGN) != 0) {
    args.push_back("--campaign");
  } else if (!demo.header.mapHashes.empty()) {
    for (const auto& e : fs::directory_iterator(source / "levels", error)) {
      if (e.path().extension() != ".tmx") continue;
      const std::string text = ReadText(e.path().string());
      if (Fnv1a64(text.data(), text.size()) == demo.header.mapHashes[0]) {
        args.push_back("levels/" + e.path().filename().string());
      }
    }
  }
  GameRun run = Start(args);
  const GameExit exit =
      WaitGame(run, static_cast<double>(demo.passes) / 40 + 30);
  EXPECT_TRUE(exit.exited);
  EXPECT_EQ(exit.code, 0) << exit.stderrText;
  EXPECT_EQ(Out(), demo.endLine + "\n") << shortest;
}

}  // namespace
