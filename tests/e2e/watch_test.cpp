// --watch in the real game: a map saved again shows on the screen without
// a restart, whether the editor renames a temporary file over it or writes
// it in place, and while the editor holds the focus; a broken save leaves
// the last good map playing with one line on stderr and on the screen,
// until a good save replaces it; the check of a save is ended by a newer
// one and by the game's end, and reaped when done; a folder that goes and
// comes back is watched again.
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
#include "tests/support/temp_folder.h"

// Last: Xlib defines words such as None and Bool.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

// The CPU time a process has used, in clock ticks; -1 once it is gone.
long CpuTicks(pid_t pid) {
  const std::string stat = ProcStat(std::to_string(pid));
  const char* rest = AfterName(stat);
  unsigned long user = 0, system = 0;
  if (rest == nullptr ||
      std::sscanf(rest, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu",
                  &user, &system) != 2)
    return -1;
  return static_cast<long>(user + system);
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
    // At scale 1: the default scale would enlarge a map this short.
    run_ = StartGame(folder_, Display(), {},
                     {"--scale=1", "--watch", "maps/w.tmx"});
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
  EXPECT_EQ(StderrLinesNaming("w.tmx"), 1) << "the good save printed a line:\n"
                                           << StderrText();
  EXPECT_EQ(Quit().code, 0);
}

// After a good save the map is checked as --check checks it, without the
// game waiting for it: a third alien marker is only drawn. The finding
// shows on stderr and below the bar, until a save with none; the check's
// process is gone once it is done, not left a zombie.
TEST_F(WatchPlay, AGoodSaveGetsTheFindingsOfTheCheck) {
  SaveByRename(MapText({{7, 10}, {7, 13}, {7, 16}}, 148));
  EXPECT_TRUE(WaitUntil(10, [&] {
    return StderrLinesNaming("alien marker number 3") == 1;
  })) << StderrText();
  EXPECT_TRUE(WaitUntil(2.5, [&] { return ErrorLineShows(); }))
      << "the finding is not shown below the bar";
  EXPECT_TRUE(WaitUntil(2.5, [&] { return ChildrenOf(run_.pid).empty(); }))
      << "the finished check was left a zombie";
  SaveByRename(MapText({}));
  EXPECT_TRUE(WaitUntil(10, [&] { return !ErrorLineShows(); }))
      << "a save with no findings left the line below the bar";
  EXPECT_TRUE(GameRunning(run_));
  EXPECT_EQ(Quit().code, 0);
}

// The maps' folder deleted and made again, as a checkout of another
// version does: the watch says it lost the folder, and sees saves there
// once it is back.
TEST_F(WatchPlay, AFolderDeletedAndMadeAgainIsWatchedAgain) {
  std::filesystem::remove_all(folder_ + "/maps");
  EXPECT_TRUE(WaitUntil(2.5, [&] {
    return StderrLinesNaming("lost the watch") == 1;
  })) << StderrText();
  std::filesystem::create_directory(folder_ + "/maps");
  SaveByRename(MapText({{3, 10}}));
  EXPECT_TRUE(WaitUntil(2.5, [&] { return CellShowsBlock(3, 10); }))
      << "a save in the folder made again did not show\n"
      << StderrText();
  EXPECT_EQ(Quit().code, 0);
}

// A map of ladders, whose search takes seconds; its check is stopped by
// the test once it runs, so it can end only when the game ends it.
class WatchCheckChild : public WatchPlay {
 protected:
  pid_t StartStoppedCheck() {
    SaveByRename(CsvMap(watch_map::kRows, watch_map::kCols, [](int r, int c) {
      if (c == 0 || c == watch_map::kCols - 1 || r == kFloorRow) return 1;
      return r >= 1 && r < kFloorRow && c % 2 == 1 ? 84 : -1;
    }));
    std::vector<Child> children;
    EXPECT_TRUE(WaitUntil(
        10,
        [&] {
          children = ChildrenOf(run_.pid);
          return !children.empty();
        },
        0.002))
        << "no check started";
    if (children.size() != 1) return -1;
    // Stopped once it is searching: well past its start, where it asks to
    // end with the game, and a child stopped before it has started the
    // game's own executable would hold the game in posix_spawn.
    const pid_t check = children[0].pid;
    EXPECT_TRUE(WaitUntil(20, [&] { return CpuTicks(check) >= 30; }))
        << "the check never got going";
    kill(check, SIGSTOP);
    return check;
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

TEST_F(WatchCheckChild, AKilledGameTakesItsCheckWithIt) {
  const pid_t check = StartStoppedCheck();
  ASSERT_GT(check, 0);
  ASSERT_EQ(kill(run_.pid, SIGKILL), 0);
  WaitGame(run_, 5);
  const bool gone = WaitUntil(2.5, [&] { return Gone(check); });
  if (!gone) kill(check, SIGKILL);
  EXPECT_TRUE(gone) << "the check outlived the game";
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

// The designer's loop: the game in a window under openbox, and the
// editor's window (here a plain client's) holding the focus while the
// designer saves. A window that can be seen presents, focused or not, and
// the game does not take the focus back.
class WatchBesideTheEditor : public ::testing::Test {
 protected:
  static constexpr int kGameW = 1024, kGameH = 768;  // the window, scale 1
  static void SetUpTestSuite() {
    server_ = StartXvfb(1280, 1024);
    if (server_.display.empty()) return;
    home_ = MakeTempFolder("quibbo_watch_openbox");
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
    ASSERT_TRUE(PutFixtureFiles(folder_));
    const std::string map = MapText({});
    ASSERT_TRUE(PutFile(folder_, "maps/w.tmx",
                        std::vector<uint8_t>(map.begin(), map.end())));
  }
  void TearDown() override {
    if (run_.pid > 0) WaitGame(run_, 0);
    if (editor_ != nullptr) XCloseDisplay(editor_);
    RemoveFolder(folder_);
  }
  // A 240 x 160 window at the screen's lower right, away from the cells
  // the case looks at.
  unsigned long OpenEditor() {
    editor_ = XOpenDisplay(server_.display.c_str());
    if (editor_ == nullptr) return 0;
    const Window w =
        XCreateSimpleWindow(editor_, DefaultRootWindow(editor_), 1020, 840, 240,
                            160, 0, 0, WhitePixel(editor_, 0));
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.x = 1020;
    hints.y = 840;
    hints.width = 240;
    hints.height = 160;
    XSetWMNormalHints(editor_, w, &hints);
    XStoreName(editor_, w, "the editor");
    XMapRaised(editor_, w);
    XSync(editor_, False);
    return w;
  }
  bool Activate(unsigned long window) {
    return RunWithDisplay(server_.display,
                          {"xdotool", "windowactivate", "--sync",
                           std::to_string(window)}) == 0 &&
           WaitUntil(5,
                     [&] { return FocusedWindow(server_.display) == window; });
  }
  // Cell (row, col) of the map as the game's window shows it.
  bool CellShowsBlock(int row, int col) const {
    const WindowBox box = WindowBoxOf(server_.display, window_);
    const Rgb want = TileColour(1);
    const int x = box.x + col * kTile + kTile / 2;
    const int y = box.y + row * kTile + kTile / 2;
    return GrabRect(server_.display, x, y, 1, 1)
        .Is(x, y, want.r, want.g, want.b);
  }
  void SaveByRename(const std::string& text) {
    const std::string map = folder_ + "/maps/w.tmx";
    std::ofstream(map + ".sav123", std::ios::binary) << text;
    ASSERT_EQ(std::rename((map + ".sav123").c_str(), map.c_str()), 0);
  }

  static XServer server_;
  static std::string home_;
  static pid_t manager_;
  std::string folder_;
  GameRun run_;
  unsigned long window_ = 0;
  Display* editor_ = nullptr;
};
XServer WatchBesideTheEditor::server_;
std::string WatchBesideTheEditor::home_;
pid_t WatchBesideTheEditor::manager_ = -1;

// A deliberate departure: a window presents while it can be seen.
TEST_F(WatchBesideTheEditor, ASaveShowsWhileTheEditorHoldsTheFocus) {
  run_ = StartGame(
      folder_, server_.display, {kDummyAudio},
      {"--window=" + std::to_string(kGameW) + "x" + std::to_string(kGameH),
       "--scale=1", "--watch", "maps/w.tmx"});
  window_ = FindWindowByTitle(server_.display, kTitle, 20);
  ASSERT_NE(window_, 0u) << WaitGame(run_, 0).stderrText;
  ASSERT_TRUE(WaitUntil(20, [&] {
    const WindowBox box = WindowBoxOf(server_.display, window_);
    return box.viewable && CellShowsBlock(kFloorRow, 5);
  })) << "the game's window never showed its map";
  const unsigned long editor = OpenEditor();
  ASSERT_NE(editor, 0u);
  ASSERT_TRUE(Activate(editor)) << "the editor never had the focus";
  SleepFor(0.3);  // past the game's loss of the focus

  SaveByRename(MapText({{3, 10}}));
  EXPECT_TRUE(WaitUntil(2.5, [&] { return CellShowsBlock(3, 10); }))
      << "a save did not show while the editor had the focus";
  EXPECT_EQ(FocusedWindow(server_.display), editor)
      << "the game took the focus back";
  SaveByRename(MapText({}));
  EXPECT_TRUE(WaitUntil(2.5, [&] { return !CellShowsBlock(3, 10); }));
  ASSERT_TRUE(Activate(window_));
  ASSERT_EQ(RunWithDisplay(server_.display, {"xdotool", "key", "Escape"}), 0);
  EXPECT_EQ(WaitGame(run_, 20).code, 0);
}

}  // namespace
