// Every demo in levels/demos/ replayed fast on the headless backend ends
// with the end line it was recorded with, and one of a map with exits ends
// at an exit (past its first map, or in an exit of the last). Demos added
// to the folder are picked up as they are; each finds its map by hash.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/demo_replay.h"
#include "support/game_fixture.h"
#include "support/map_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

const std::string kGfx = std::string(QUIBBO_RUN_DIR) + "/gfx";

void UseTheBuildsSheets() {
  for (const char* sheet :
       {"actor.png", "alien.png", "bullet.png", "plattform.png",
        "tileset-platformer-ice2.png", "explosion.png", "background.png",
        "snowsmall.png"}) {
    headless_set_file_png(std::string("gfx/") + sheet, kGfx + "/" + sheet);
  }
}

// Main recording the keys (then Escape) on the map ("": the built-in
// level) into demo; the end line.
std::string RecordHeadless(const std::vector<std::vector<int32_t>>& keys,
                           const std::string& demo, const std::string& map) {
  headless_reset();
  UseTheBuildsSheets();
  headless_script_keys(keys);
  const std::string record = "--record=" + demo;
  const char* argv[] = {"quibbo", record.c_str(), map.c_str()};
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(Main(map.empty() ? 2 : 3, argv), 0);
  return ::testing::internal::GetCapturedStdout();
}

std::vector<std::string> DemosIn(const std::string& dir) {
  std::vector<std::string> demos;
  std::error_code error;
  for (const auto& e : std::filesystem::directory_iterator(dir, error)) {
    if (e.path().extension() == ".qdemo") demos.push_back(e.path().string());
  }
  std::sort(demos.begin(), demos.end());
  return demos;
}

// One line per demo that does not end as recorded.
std::vector<std::string> Failures(const std::string& demosDir,
                                  const std::string& levelsDir) {
  std::vector<std::string> failures;
  for (const std::string& demo : DemosIn(demosDir)) {
    const HeadlessReplay r = ReplayDemoHeadless(demo, levelsDir, kGfx);
    std::string why = r.problem;
    if (why.empty() && r.recordedEndLine.empty()) why = "recording cut short";
    if (why.empty() && r.endLine != r.recordedEndLine)
      why = "ends with " + r.endLine + ", recorded " + r.recordedEndLine;
    if (why.empty() && r.status != 0) why = "exit " + std::to_string(r.status);
    if (why.empty() && r.mapHasExits && !r.endedAtExit)
      why = "ends before its exit";
    if (!why.empty()) failures.push_back(demo + ": " + why);
  }
  return failures;
}

TEST(ShippedDemos, EachEndsWithItsRecordedLineAtItsExit) {
  if (DemosIn("../levels/demos").empty()) {
    GTEST_SKIP() << "no demos in levels/demos/ yet (scripts/record-demo)";
  }
  EXPECT_EQ(Failures("../levels/demos", "../levels"),
            std::vector<std::string>{});
  ClearGameState();
}

// The runner itself, on a folder of its own: a demo of the built-in level
// recorded here with the real sheets passes, and one whose end line was
// changed is named.
TEST(ShippedDemos, TheRunnerNamesADemoThatEndsAnotherWay) {
  TempFolder folder("shipped_demos");
  ASSERT_FALSE(folder.path.empty());
  std::filesystem::create_directories(folder.path / "levels");
  std::filesystem::create_directories(folder.path / "demos");

  std::vector<std::vector<int32_t>> keys(30);
  keys.insert(keys.end(), 120, {KEY_RIGHT});
  keys.push_back({KEY_SPACE});
  keys.insert(keys.end(), 40, {KEY_UP});
  const std::string demo = folder.File("demos/walk.qdemo");
  const std::string line = RecordHeadless(keys, demo, "");
  EXPECT_EQ(line.rfind("end: passes=192 ", 0), 0u) << line;

  EXPECT_EQ(Failures(folder.File("demos"), folder.File("levels")),
            std::vector<std::string>{});

  // The same passes with another end line written after them.
  std::ifstream in(demo, std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), {}};
  const size_t at = bytes.find("score=0");
  ASSERT_NE(at, std::string::npos);
  bytes[at + 6] = '7';
  std::ofstream(folder.File("demos/zzz.qdemo"), std::ios::binary) << bytes;
  const std::vector<std::string> failures =
      Failures(folder.File("demos"), folder.File("levels"));
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(
      failures[0].rfind(folder.File("demos/zzz.qdemo") + ": ends with", 0), 0u)
      << failures[0];
  ClearGameState();
}

// On maps with exits a demo must end at one: a walk through both maps of
// a chain to the closing screen passes, one that stops short is named.
TEST(ShippedDemos, TheRunnerNamesADemoThatStopsBeforeItsExit) {
  namespace mf = map_fixture;
  TempFolder folder("shipped_demos");
  ASSERT_FALSE(folder.path.empty());
  std::filesystem::create_directories(folder.path / "levels");
  std::filesystem::create_directories(folder.path / "demos");
  constexpr int kRows = 8, kCols = 16;
  std::vector<uint32_t> gids(kRows * kCols, 0);
  for (int r = 0; r < kRows; ++r) {
    gids[r * kCols] = 9;
    gids[r * kCols + kCols - 1] = 7;
  }
  for (int c = 1; c < kCols - 1; ++c) gids[4 * kCols + c] = 2;
  const std::string plain = mf::Tmx(kRows, kCols, {gids}, "csv", false);
  const std::vector<mf::Object> exit{{"exit", 384, 0, 64, 128}};
  std::ofstream(folder.File("levels/one.tmx"))
      << mf::TmxWith(plain, exit, {{"next", "file", "two.tmx"}});
  std::ofstream(folder.File("levels/two.tmx")) << mf::TmxWith(plain, exit, {});

  std::vector<std::vector<int32_t>> through(20);
  through.insert(through.end(), 400, {KEY_RIGHT});
  const std::string won = RecordHeadless(
      through, folder.File("demos/won.qdemo"), folder.File("levels/one.tmx"));
  EXPECT_NE(won.find(" level=2 "), std::string::npos) << won;
  std::vector<std::vector<int32_t>> shortWalk(20);
  shortWalk.insert(shortWalk.end(), 40, {KEY_RIGHT});
  RecordHeadless(shortWalk, folder.File("demos/short.qdemo"),
                 folder.File("levels/one.tmx"));

  EXPECT_EQ(Failures(folder.File("demos"), folder.File("levels")),
            std::vector<std::string>{folder.File("demos/short.qdemo") +
                                     ": ends before its exit"});
  ClearGameState();
}

}  // namespace
