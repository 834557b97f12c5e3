// How the real game starts where it cannot play well: on an 8-bit X screen
// no renderer fits, and the message names that first failure; from a folder
// without gfx/ it plays on and says where it looked; started with standard
// files closed it still ends on Escape; --help and --version whose text
// cannot be written fail; plain --window fits a small desktop.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "tests/e2e/harness.h"

namespace {

constexpr const char* kTitle = "Mein kleines Quibbo-Game";

TEST(Start, AnEightBitScreenEndsWithTheRenderersOwnError) {
  XServer server = StartXvfb(1024, 768, 8);
  ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
  const std::string folder = MakePlayFolder();
  ASSERT_FALSE(folder.empty());
  GameRun run = StartGame(folder, server.display);
  const GameExit exit = WaitGame(run, 20);
  StopXvfb(server);
  RemoveFolder(folder);
  EXPECT_TRUE(exit.exited);
  EXPECT_EQ(exit.code, 1);
  // One line, the renderer's own failure, the first one; nothing started
  // after it has anything to add (no sprite, no sound device).
  const std::string first =
      "quibbo: cannot open the full-screen display: SDL_CreateRenderer: ";
  EXPECT_EQ(exit.stderrText.rfind(first, 0), 0u) << exit.stderrText;
  EXPECT_EQ(exit.stderrText.find('\n'), exit.stderrText.size() - 1)
      << exit.stderrText;
}

TEST(Start, WithoutGfxItPlaysOnAndSaysWhereItLooked) {
  XServer server = StartXvfb(1024, 768);
  ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
  const std::string folder = MakePlayFolder();
  ASSERT_FALSE(folder.empty());
  GameRun run = StartGame(folder, server.display, {"SDL_AUDIODRIVER=dummy"});
  const unsigned long window = FindWindowByTitle(server.display, kTitle, 20);
  EXPECT_NE(window, 0u);
  const std::string line = "quibbo: no gfx/ folder in " + folder +
                           ", so no pictures show; start the game with the "
                           "launcher quibbo or scripts/play, or from the "
                           "folder that holds gfx/ and snd/\n";
  EXPECT_TRUE(WaitUntil(10, [&] {
    std::ifstream in(run.stderrPath);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    return text == line;
  })) << "it did not say where it looked";
  EXPECT_TRUE(GameRunning(run)) << "it did not play on";
  EXPECT_TRUE(SendCloseRequest(server.display, window));
  const GameExit exit = WaitGame(run, 10);
  StopXvfb(server);
  RemoveFolder(folder);
  EXPECT_EQ(exit.code, 0);
  EXPECT_EQ(exit.stderrText, line);
}

// A closed stderr once became the first X connection, so the "no gfx/"
// line went into it and the close of the display waited for ever.
TEST(Start, WithStandardFilesClosedItStillEndsOnEscape) {
  XServer server = StartXvfb(1024, 768);
  ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
  for (const char* closing : {"2>&-", "0<&- 1>&- 2>&-", "0<&-"}) {
    SCOPED_TRACE(closing);
    const std::string folder = MakePlayFolder();
    ASSERT_FALSE(folder.empty());
    GameRun run =
        StartCommand({"/bin/sh", "-c", std::string("exec \"$0\" ") + closing,
                      GameExecutable()},
                     folder, server.display, {"SDL_AUDIODRIVER=dummy"});
    EXPECT_NE(FindWindowByTitle(server.display, kTitle, 20), 0u);
    // Held until it ends: on a loaded machine the first press can come
    // before the frame loop takes its first snapshot.
    WaitUntil(20, [&] {
      HoldKey(server.display, "Escape", 0.3);
      return !GameRunning(run);
    });
    const GameExit exit = WaitGame(run, 10);
    EXPECT_TRUE(exit.exited) << "still running after Escape";
    EXPECT_EQ(exit.code, 0);
    RemoveFolder(folder);
  }
  StopXvfb(server);
}

TEST(Start, HelpAndVersionFailWhenTheirTextCannotBeWritten) {
  const std::string folder = MakePlayFolder();
  ASSERT_FALSE(folder.empty());
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    GameRun run = StartCommand(
        {"/bin/sh", "-c", std::string("exec \"$0\" ") + option + " >/dev/full",
         GameExecutable()},
        folder, "");
    const GameExit exit = WaitGame(run, 10);
    EXPECT_TRUE(exit.exited);
    EXPECT_EQ(exit.code, 1);
    EXPECT_EQ(exit.stderrText,
              "quibbo: write error: No space left on device\n");
  }
  RemoveFolder(folder);
}

// The default window is 1280 x 720; a 1024 x 768 desktop gets one that
// fits, while the same size typed by the player is refused.
TEST(Start, PlainWindowShrinksToASmallDesktop) {
  XServer server = StartXvfb(1024, 768);
  ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
  const std::string folder = MakePlayFolder();
  ASSERT_FALSE(folder.empty());
  GameRun given = StartGame(folder, server.display, {"SDL_AUDIODRIVER=dummy"},
                            {"--window=1280x720"});
  const GameExit refused = WaitGame(given, 20);
  EXPECT_EQ(refused.code, 2);
  EXPECT_EQ(refused.stderrText,
            "quibbo: --window=1280x720 is larger than the desktop "
            "(1024x768)\n");

  GameRun run = StartGame(folder, server.display, {"SDL_AUDIODRIVER=dummy"},
                          {"--window"});
  const unsigned long window = FindWindowByTitle(server.display, kTitle, 20);
  ASSERT_NE(window, 0u) << WaitGame(run, 0).stderrText;
  WindowBox box;
  EXPECT_TRUE(WaitUntil(10,
                        [&] {
                          box = WindowBoxOf(server.display, window);
                          return box.viewable && box.width == 1024 &&
                                 box.height == 720;
                        }))
      << box.width << "x" << box.height;
  EXPECT_TRUE(SendCloseRequest(server.display, window));
  const GameExit exit = WaitGame(run, 10);
  EXPECT_EQ(exit.code, 0) << exit.stderrText;
  StopXvfb(server);
  RemoveFolder(folder);
}

}  // namespace
