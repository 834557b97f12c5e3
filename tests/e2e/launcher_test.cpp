// The launcher the build makes for its own game (build/…/quibbo, what
// scripts/play starts) reads the command line as the installed one does:
// levels are made absolute from the caller's folder, an option's value is
// kept even where a file of that name exists, a size written after a
// space and a shared link reach the game as they were typed. Told by what the
// real game says about the command line it was given.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace {

TEST(BuildLauncher, ValuesStayAndLevelsAreNamedFromTheCallersFolder) {
  if (!std::filesystem::exists(QUIBBO_BUILD_LAUNCHER)) {
    GTEST_SKIP() << "this build makes no launcher (QUIBBO_ASSETS=OFF)";
  }
  const std::string caller = MakePlayFolder();
  ASSERT_FALSE(caller.empty());
  // A file named like the value: once taken for a level.
  ASSERT_TRUE(PutFile(caller, "2", {}));
  struct Case {
    std::vector<std::string> args;
    std::string said;  // the start of the game's first line
  };
  const Case cases[] = {
      {{"--scale", "2", "nosuch.tmx"},
       "quibbo: " + caller + "/nosuch.tmx: cannot open"},
      {{"--scale=2", "sub/nosuch.tmj"},
       "quibbo: " + caller + "/sub/nosuch.tmj: cannot open"},
      {{"--window", "800x600"},
       "quibbo: --window: the size goes after '=': --window=800x600\n"},
      {{"--", "--scale"}, "quibbo: " + caller + "/--scale: cannot open"},
      // A shared link is no path: it reaches the game as it was pasted.
      {{"https://friend.example/play/#map=A"},
       "quibbo: link: the map is cut short"},
      {{"--", "https://friend.example/play/#map=A"},
       "quibbo: link: the map is cut short"},
      {{"--share", "--demo=none.qdemo",
        std::string(QUIBBO_SOURCE_DIR) + "/levels/level2.tmx"},
       "quibbo: " + caller + "/none.qdemo: "},
  };
  for (const Case& c : cases) {
    std::string words;
    for (const std::string& a : c.args) words += a + " ";
    SCOPED_TRACE(words);
    GameRun run = StartProgram(QUIBBO_BUILD_LAUNCHER, caller,
                               caller + "/.stderr", "", {}, c.args);
    const GameExit exit = WaitGame(run, 20);
    EXPECT_TRUE(exit.exited);
    EXPECT_EQ(exit.code, 2);
    EXPECT_EQ(exit.stderrText.rfind(c.said, 0), 0u) << exit.stderrText;
  }
  RemoveFolder(caller);
}

}  // namespace
