// --watch in the real game: a map saved again shows on the screen without
// a restart, whether the editor renames a temporary file over it or writes
// it in place; a broken save leaves the last good map playing with one
// line on stderr and on the screen, until a good save replaces it.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/e2e/play_case.h"
#include "tests/e2e/watch_map.h"

namespace {

// A process of the game's: its pid and its state letter (R, S, T, Z …).
struct Child {
  pid_t pid;
  char state;
};
// /proc/PID/stat, "" once the process is gone. Read with read(): a
// stream's read of a process that ends meanwhile throws.
std::string ProcStat(const std::string& pid) {
  const int fd = ::open(("/proc/" + pid + "/stat").c_str(), O_RDONLY);
  if (fd < 0) return "";
  char buffer[1024];
  const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
  ::close(fd);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "";
}
// What follows "pid (comm)": comm may hold spaces and parentheses.
const char* AfterName(const std::string& stat) {
  const size_t close = stat.rfind(')');
  return close == std::string::npos ? nullptr : stat.c_str() + close + 1;
}

// The processes whose parent is pid, from /proc.
std::vector<Child> ChildrenOf(pid_t pid) {
  std::vector<Child> found;
  std::error_code error;
  for (std::filesystem::directory_iterator entry("/proc", error), end;
       !error && entry != end; entry.increment(error)) {
    const std::string name = entry->path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = ProcStat(name);
    const char* rest = AfterName(stat);
    char state = 0;
    long parent = 0;
    if (rest != nullptr && std::sscanf(rest, " %c %ld", &state, &parent) == 2 &&
        parent == pid)
      found.push_back({static_cast<pid_t>(std::atol(name.c_str())), state});
  }
  return found;
}
// Whether a process is gone: no such pid, or only its zombie left.
bool Gone(pid_t pid) {
  const std::string stat = ProcStat(std::to_string(pid));
  const char* rest = AfterName(stat);
  return rest == nullptr || std::strncmp(rest, " Z ", 3) == 0;
}

using watch_map::kFloorRow;
using watch_map::kTile;
using watch_map::MapText;
constexpr const char* kTitle = "Mein kleines Quibbo-Game";
constexpr int kRestOnFloorY = kFloorRow * kTile - kPlayerH;  // drawn
constexpr Rgb kErrorColour{255, 90, 60};  // the line below the bar

class WatchPlay : public PlayCase {
 protected:
  std::string Map() const { return folder_ + "/maps/w.tmx"; }

  void SetUp() override {
    PlayCase::SetUp();
    ASSERT_TRUE(PutFixtureFiles(folder_));
    const std::string map = MapText({});
    ASSERT_TRUE(PutFile(folder_, "maps/w.tmx",
                        std::vector<uint8_t>(map.begin(), map.end())));
    run_ = StartGame(folder_, Display(), {}, {"--watch", "maps/w.tmx"});
    window_ = FindWindowByTitle(Display(), kTitle, 20);
    ASSERT_NE(window_, 0u) << WaitGame(run_, 0).stderrText;
    ASSERT_TRUE(WaitForPlayerAt(kRestX, kRestOnFloorY))
        << "the player never came to rest on the map's floor";
  }

  // As the editor saves: the whole text into a temporary file beside the
  // map, then renamed over it.
  void SaveByRename(const std::string& text) {
    const std::string temporary = Map() + ".sav123";
    std::ofstream(temporary, std::ios::binary) << text;
    ASSERT_EQ(std::rename(temporary.c_str(), Map().c_str()), 0);
  }
  void SaveInPlace(const std::string& text) {
    std::ofstream(Map(), std::ios::binary | std::ios::trunc) << text;
  }
  bool CellShowsBlock(int row, int col) const {
    return watch_map::CellShowsBlock(Display(), row, col);
  }
  bool ErrorLineShows() const {
    return FindColour(GrabRect(Display(), 0, kHudH, kScreenW, 24),
                      kErrorColour.r, kErrorColour.g, kErrorColour.b)
               .count > 0;
  }
  std::string StderrText() const {
    std::ifstream in(run_.stderrPath);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  int StderrLinesNaming(const std::string& name) const {
    std::ifstream in(run_.stderrPath);
    int n = 0;
    for (std::string line; std::getline(in, line);)
      if (line.find(name) != std::string::npos) ++n;
    return n;
  }
};

TEST_F(WatchPlay, SavesShowWithoutARestartAndABadSaveKeepsTheLastGoodMap) {
  SaveByRename(MapText({{3, 10}}));
  EXPECT_TRUE(WaitUntil(2.5, [&] { return CellShowsBlock(3, 10); }))
      << "a save by rename did not show";
  // The player stood on a free spot of the new map and stays there.
  EXPECT_EQ(Player().left, kRestX);

  SaveInPlace(MapText({{3, 10}, {3, 12}}));
  EXPECT_TRUE(WaitUntil(2.5, [&] { return CellShowsBlock(3, 12); }))
      << "a save in place did not show";

  // Half a map, as a save caught in the middle would leave it.
  const std::string good = MapText({{5, 14}});
  SaveByRename(good.substr(0, good.size() / 2));
  EXPECT_TRUE(WaitUntil(2.5, [&] { return ErrorLineShows(); }))
      << "a bad save left no line below the bar";
  EXPECT_TRUE(GameRunning(run_));
  EXPECT_TRUE(CellShowsBlock(3, 12)) << "the last good map is gone";
  EXPECT_EQ(StderrLinesNaming("w.tmx"), 1) << StderrText();

  SaveByRename(good);
  EXPECT_TRUE(WaitUntil(2.5, [&] { return CellShowsBlock(5, 14); }))
      << "a good save after a bad one did not show";
  EXPECT_FALSE(CellShowsBlock(3, 12));
  EXPECT_TRUE(WaitUntil(2.5, [&] { return !ErrorLineShows(); }));
  EXPECT_EQ(StderrLinesNaming("w.tmx"), 1)
      << "the good save printed a line:\n" << StderrText();
  EXPECT_EQ(Quit().code, 0);
}

// After a good save the map is checked as --check checks it, without the
// game waiting for it: a third alien marker is only drawn.
TEST_F(WatchPlay, AGoodSaveGetsTheFindingsOfTheCheck) {
  SaveByRename(MapText({{7, 10}, {7, 13}, {7, 16}}, 148));
  EXPECT_TRUE(WaitUntil(10, [&] {
    return StderrLinesNaming("alien marker number 3") == 1;
  })) << WaitGame(run_, 0).stderrText;
  EXPECT_TRUE(GameRunning(run_));
  EXPECT_EQ(Quit().code, 0);
}

// A map of ladders, whose search takes seconds; its check is stopped by
// the test as soon as it shows, so it can end only when the game ends it.
class WatchCheckChild : public WatchPlay {
 protected:
  pid_t StartStoppedCheck() {
    SaveByRename(CsvMap(watch_map::kRows, watch_map::kCols, [](int r, int c) {
      if (c == 0 || c == watch_map::kCols - 1 || r == kFloorRow) return 1;
      return r >= 1 && r < kFloorRow && c % 2 == 1 ? 84 : -1;
    }));
    std::vector<Child> children;
    EXPECT_TRUE(WaitUntil(10, [&] {
      children = ChildrenOf(run_.pid);
      return !children.empty();
    }, 0.002)) << "no check started";
    if (children.size() != 1) return -1;
    kill(children[0].pid, SIGSTOP);
    return children[0].pid;
  }
};

TEST_F(WatchCheckChild, ABadSaveEndsTheCheckOfAnOlderGoodOne) {
  const pid_t check = StartStoppedCheck();
  ASSERT_GT(check, 0);
  const std::string good = MapText({{5, 14}});
  SaveByRename(good.substr(0, good.size() / 2));
  EXPECT_TRUE(WaitUntil(2.5, [&] { return Gone(check); }))
      << "the older check still runs";
  EXPECT_TRUE(WaitUntil(2.5, [&] { return ChildrenOf(run_.pid).empty(); }))
      << "the ended check was not reaped";
  EXPECT_EQ(Quit().code, 0);
}

TEST_F(WatchPlay, APlayerWhoseSpotTurnsSolidGoesBackToTheStart) {
  // Walk right a few cells, then fill the spot with blocks.
  ASSERT_TRUE(KeyDown(Display(), "Right"));
  const bool walked = WaitUntil(
      10, [&] { return Player().left >= 300; }, 0.005);
  ASSERT_TRUE(KeyUp(Display(), "Right"));
  ASSERT_TRUE(walked);
  SleepFor(0.2);
  const int col = (Player().left + kPlayerW / 2) / kTile;
  SaveByRename(MapText({{kFloorRow - 1, col - 1},
                        {kFloorRow - 1, col},
                        {kFloorRow - 1, col + 1}}));
  EXPECT_TRUE(WaitForPlayerAt(kRestX, kRestOnFloorY, 5))
      << "the player was left inside the new blocks";
  EXPECT_EQ(Quit().code, 0);
}

}  // namespace
