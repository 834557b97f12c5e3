// Start-up and shutdown: the game state's start values, the map file named
// on the command line, the containers, the HUD font, then the window and
// the frame loop.
#include <cstdio>
#include <filesystem>
#include <string>

#include "game/game.h"
#include "game/options.h"
#include "game/state.h"
#include "platform/runtime.h"
#include "world/level_file.h"
#include "world/level_warnings.h"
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
  for (int16_t i = 0; i <= 74; ++i) solidTiles[i] = i;  // element 75 stays 0

  levelReady = 0;
  fireLatch = 0;
  explosionTimerRunning = 0;
}

namespace {
// The sheets and the tune are read relative to the working directory; a
// start from elsewhere plays on in the dark, so the player is told why.
void NoteMissingArt() {
  std::error_code error;
  if (std::filesystem::is_directory("gfx", error)) return;
  const std::string here = std::filesystem::current_path(error).string();
  std::fprintf(stderr,
               "quibbo: no gfx/ folder in %s, so no pictures show; start the "
               "game with the launcher quibbo or scripts/play, or from the "
               "folder that holds gfx/ and snd/\n",
               here.c_str());
}
}  // namespace

int Main(int argc, const char* const* argv) {
  ClearGameState();
  switch (ParseOptions(argc, argv, options, stdout, stderr)) {
    case OPTIONS_RUN:
      break;
    case OPTIONS_DONE:
      return 0;
    case OPTIONS_USAGE:
      return 2;
  }
  // A bad map anywhere in the chain stops the game before anything opens:
  // one line, exit 2.
  if (options.levelFile != nullptr) {
    const std::string error = LoadLevelChain(options.levelFile, levelChain);
    if (!error.empty()) {
      std::fprintf(stderr, "quibbo: %s\n", error.c_str());
      ClearGameState();
      return 2;
    }
    chainIndex = 0;
    fileLevel = levelChain[0];
    // Playable but perhaps not as meant: said, and the game goes on.
    for (const LevelMap& map : levelChain) {
      for (const std::string& warning : LevelWarnings(map))
        std::fprintf(stderr, "quibbo: %s\n", warning.c_str());
    }
  }
  runtime_init();
  // A window larger than the desktop could not be seen whole; the desktop
  // is known only once the runtime has measured it.
  if (options.windowed != 0 && desktop_width(0) > 0 &&
      (options.windowWidth > desktop_width(0) ||
       options.windowHeight > desktop_height(0))) {
    std::fprintf(
        stderr,
        "quibbo: --window=%dx%d is larger than the desktop (%lldx%lld)\n",
        options.windowWidth, options.windowHeight,
        static_cast<long long>(desktop_width(0)),
        static_cast<long long>(desktop_height(0)));
    runtime_shutdown();
    ClearGameState();
    return 2;
  }
  display_configure(options.scale, options.windowed, options.windowWidth,
                    options.windowHeight);
  SetStartValues();
  hudFont = font_load(-1, "Arial", 11);

  OpenGameWindow();
  // Sprites exist only on an open display; without window and display the
  // game cannot be played or ended by a key, so it says why and stops.
  if (!window_is_open(0) || !screen_is_open()) {
    std::fprintf(stderr, "quibbo: cannot open the %s: %s\n",
                 window_is_open(0) ? "full-screen display" : "window",
                 runtime_last_error());
    screen_close();
    runtime_shutdown();
    ClearGameState();
    return 1;
  }

  NoteMissingArt();
  WatchStart();
  RunGame();
  screen_close();
  runtime_shutdown();
  ClearGameState();
  return 0;
}
