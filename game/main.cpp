// Start-up and shutdown: the game state's start values, the map file named
// on the command line, the containers, the HUD font, then the window and
// the frame loop.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "demo/demo_file.h"
#include "game/demo_run.h"
#include "game/game.h"
#include "game/options.h"
#include "hud/hud.h"
#include "maps/level_check.h"
#include "maps/level_file.h"
#include "maps/level_link.h"
#include "maps/level_warnings.h"
#include "platform/runtime.h"
#include "state/state.h"
#include "world/world.h"

void SetStartValues() {
  alienCount = 0;
  platformCount = 0;
  keyUp = keyDown = keyLeft = keyRight = 0;
  fireRequested = 0;
  score = 0;
  frameTick = 0;
  lives = 3;
  ammo = 5;
  level = 1;
  gameWon = 0;
  explosionStep = 0;

  // The lists, arrays and map are cleared by ClearGameState: they are
  // fixed-size storage and two empty lists.
  bgMeasure = 1;
  cameraX = 0;
  cameraY = 0;
  levelData = kLevel1;
  for (int16_t i = kSolidFirst; i <= kSolidLast; ++i)
    solidTiles[i] = i;  // element 75 stays 0

  levelReady = 0;
  fireLatch = 0;
  explosionTimerRunning = 0;
  levelRestartHook = RestartLevel;
}

namespace {
constexpr int64_t kDefaultWindowW = 1280, kDefaultWindowH = 720;  // pixels

// Started with 0, 1 or 2 closed, the first file the game or a library
// opens would take that number: an X connection as fd 2 receives every
// message meant for stderr, and the display's close then waits for ever.
// So each closed one is held by /dev/null before anything else opens,
// read-only: a write to it still fails as it would on the closed one, so
// --help or an end line that goes nowhere is not taken for written.
void OpenClosedStandardFiles() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int held = open("/dev/null", O_RDONLY);
    if (held >= 0 && held != fd) {
      dup2(held, fd);
      close(held);
    }
  }
}

// One line on stderr, whatever the text holds.
void Say(const std::string& text) {
  std::fprintf(stderr, "quibbo: %s\n", EscapeForLine(text).c_str());
}

// The sheets and the tune are read relative to the working directory; a
// start from elsewhere plays on in the dark, so the player is told why.
void NoteMissingArt() {
  std::error_code error;
  if (std::filesystem::is_directory("gfx", error)) return;
  const std::string here = std::filesystem::current_path(error).string();
  Say("no gfx/ folder in " + here +
      ", so no pictures show; start the game with the launcher quibbo or "
      "scripts/play, or from the folder that holds gfx/ and snd/");
}
// --check: every map of the chain, or the built-in level; no window.
int RunCheck() {
  std::vector<LevelMap> maps = levelChain;
  if (maps.empty() && fileLevel.rows > 0) {
    maps.push_back(fileLevel);
    if (maps[0].path.empty()) maps[0].path = options.levelFile;
  }
  if (maps.empty()) {
    LevelMap builtIn{};
    builtIn.rows = kLevelRows;
    builtIn.cols = kLevelCols;
    builtIn.codes.assign(kLevel1, kLevel1 + kLevelRows * kLevelCols);
    maps.push_back(builtIn);
  }
  const size_t found =
      CheckLevels(maps, [](const std::string& line) { Say(line); });
  ClearGameState();
  return found == 0 ? 0 : 1;
}

// --share: the link on standard output; no window. A demo to carry is
// checked as a replay of it on LEVEL would check it.
int RunShare() {
  std::string error = LoadLevelChain(options.levelFile, levelChain);
  std::string demo, link;
  if (error.empty() && options.shareDemo != nullptr) {
    options.replayFile = options.shareDemo;
    error = DemoPrepare();
    DemoFinish();
    Demo read;
    if (error.empty()) error = ReadDemoFile(options.shareDemo, read);
    demo = std::move(read.bytes);  // carried as it is
  }
  if (error.empty())
    error = ShareChain(
        levelChain, demo,
        options.sharePage != nullptr ? options.sharePage : QUIBBO_SHARE_PAGE,
        link);
  ClearGameState();
  if (!error.empty()) {
    Say(error);
    return 2;
  }
  std::printf("%s\n", link.c_str());
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return 0;
  Say(std::string("write error: ") + std::strerror(errno));
  return 1;
}

// What messages call a link's map and its demo; the link itself may be
// thousands of characters long.
constexpr const char* kLinkMapName = "the link's map";
constexpr const char* kLinkDemoName = "the link's demo";

// A link given as LEVEL: its chain, and its demo replayed in place of a
// --replay file. "" or the line to print before exiting with 2.
std::string OpenLinkLevel() {
  const std::string error = OpenLink(options.levelFile, levelChain, linkDemo);
  if (!error.empty()) return error;
  options.levelFile = kLinkMapName;
  if (linkDemo.empty()) return "";
  if (options.replayFile != nullptr || options.recordFile != nullptr)
    return std::string("the link carries a demo to replay, so ") +
           (options.replayFile != nullptr ? "--replay" : "--record") +
           " goes only with a link without its &demo= part";
  options.replayFile = kLinkDemoName;
  return "";
}

bool runtimeStarted = false;

int RunMain(int argc, const char* const* argv) {
  ClearGameState();
  switch (ParseOptions(argc, argv, options, stdout, stderr)) {
    case OPTIONS_RUN:
      break;
    case OPTIONS_DONE:
      return 0;
    case OPTIONS_USAGE:
      return 2;
    case OPTIONS_FAILED:
      return 1;
  }
  if (options.share != 0) return RunShare();
  // A bad map anywhere in the chain, or a bad link, stops the game before
  // anything opens: one line, exit 2.
  if (options.levelFile != nullptr) {
    std::string error = IsLink(options.levelFile)
                            ? OpenLinkLevel()
                            : LoadLevelChain(options.levelFile, levelChain);
    if (!error.empty() && options.campaign != 0)
      error = CampaignHint(error, options.levelFile);
    if (!error.empty()) {
      Say(error);
      ClearGameState();
      return 2;
    }
    chainIndex = 0;
    fileLevel = levelChain[0];
    // Playable but perhaps not as meant: said, and the game goes on.
    for (const LevelMap& map : levelChain) {
      if (options.check != 0) break;  // it finds these by playing the map
      for (const std::string& warning : LevelWarnings(map)) Say(warning);
    }
  }
  if (options.check != 0) return RunCheck();
  // A demo to replay is checked against the map, and one to record is
  // created, before anything opens: one line, exit 2.
  if (const std::string error = DemoPrepare(); !error.empty()) {
    Say(error);
    DemoFinish();
    ClearGameState();
    return 2;
  }
  runtime_init();
  runtimeStarted = true;
  // A window larger than the desktop could not be seen whole; the desktop
  // is known only once the runtime has measured it. Only a size the player
  // gave is refused: the default one shrinks to fit.
  int64_t windowW = options.windowWidth, windowH = options.windowHeight;
  const int64_t desktopW = desktop_width(0), desktopH = desktop_height(0);
  if (options.windowed != 0 && windowW == 0) {
    windowW =
        desktopW > 0 ? std::min(kDefaultWindowW, desktopW) : kDefaultWindowW;
    windowH =
        desktopH > 0 ? std::min(kDefaultWindowH, desktopH) : kDefaultWindowH;
  } else if (options.windowed != 0 && desktopW > 0 &&
             (windowW > desktopW || windowH > desktopH)) {
    Say("--window=" + std::to_string(windowW) + "x" + std::to_string(windowH) +
        " is larger than the desktop (" + std::to_string(desktopW) + "x" +
        std::to_string(desktopH) + ")");
    DemoFinish();
    runtime_shutdown();
    ClearGameState();
    return 2;
  }
  // The automatic scale lets the tallest map of the chain with its bar
  // reach the display's bottom edge; chosen once, for the whole run.
  int32_t rows = levelChain.empty() ? kLevelRows : 0;
  for (const LevelMap& map : levelChain) rows = std::max(rows, map.rows);
  display_configure(options.scale, options.windowed, windowW, windowH,
                    int64_t{LevelHeightFor(rows)} + kHudHeight);
  SetStartValues();
  hudFont = font_load(-1, "Arial", 11);

  OpenGameWindow();
  // Sprites exist only on an open display; without window and display the
  // game cannot be played or ended by a key, so it says why and stops.
  if (!window_is_open(0) || !screen_is_open()) {
    Say(std::string("cannot open the ") +
        (window_is_open(0) ? "full-screen display" : "window") + ": " +
        runtime_last_error());
    DemoFinish();
    screen_close();
    runtime_shutdown();
    ClearGameState();
    return 1;
  }

  NoteMissingArt();
  WatchStart();
  if (const std::string error = DemoBegin(); !error.empty()) {
    Say(error);
    DemoFinish();
    screen_close();
    runtime_shutdown();
    ClearGameState();
    return 2;
  }
  RunGame();
  const int status = DemoFinish();  // 1: a replay out of sync
  screen_close();
  runtime_shutdown();
  ClearGameState();
  return status;
}
}  // namespace

int Main(int argc, const char* const* argv) {
  OpenClosedStandardFiles();
  runtimeStarted = false;
  try {
    return RunMain(argc, argv);
  } catch (const std::bad_alloc&) {
    // A map, a check or a demo that needs more than the process may have
    // (ulimit -v, a cgroup): one line and a status, not an abort. Written
    // without a new allocation.
    std::fputs("quibbo: out of memory\n", stderr);
    std::fflush(stderr);
    // A demo under way stays as it is on disk, up to its last whole pass:
    // the pass that ran short has no end line worth writing.
    try {
      if (runtimeStarted) {
        screen_close();
        runtime_shutdown();
      }
      ClearGameState();
    } catch (const std::bad_alloc&) {
    }
    return 1;
  }
}
