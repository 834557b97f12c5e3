// How the real game starts where it cannot play well: on an 8-bit X screen
// no renderer fits, and the message names that first failure; from a folder
// without gfx/ it plays on and says where it looked.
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

}  // namespace
