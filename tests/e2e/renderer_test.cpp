// Which renderer the real game draws with on an X server without a GPU
// (Xvfb's OpenGL is always Mesa's software rasteriser): by default it must
// not load the software GL driver at all, and a renderer the user names in
// SDL_RENDER_DRIVER is still the one used. Told apart by the libraries
// mapped into the running game.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tests/e2e/harness.h"

namespace {

constexpr const char* kTitle = "Mein kleines Quibbo-Game";

// Whether the process has the software GL driver mapped.
bool MapsSoftwareGl(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find("swrast_dri") != std::string::npos ||
        line.find("libLLVM") != std::string::npos) {
      return true;
    }
  }
  return false;
}

struct RendererCase {
  const char* name;
  std::vector<std::string> env;
  bool softwareGl;  // whether the driver is expected in the game
};

const RendererCase kRendererCases[] = {
    {"Default", {}, false},
    {"UserNamesOpengl", {"SDL_RENDER_DRIVER=opengl"}, true},
};

class RendererPickCase : public ::testing::TestWithParam<RendererCase> {
 protected:
  static void SetUpTestSuite() { server_ = StartXvfb(640, 480); }
  static void TearDownTestSuite() { StopXvfb(server_); }
  void TearDown() override {
    if (run_.pid > 0) WaitGame(run_, 0);
    RemoveFolder(folder_);
  }
  static XServer server_;
  std::string folder_;
  GameRun run_;
};
XServer RendererPickCase::server_;

TEST_P(RendererPickCase, LoadsSoftwareGlOnlyWhenAskedFor) {
  const RendererCase& c = GetParam();
  ASSERT_FALSE(server_.display.empty()) << "Xvfb did not start";
  folder_ = MakePlayFolder();
  ASSERT_FALSE(folder_.empty());
  std::vector<std::string> env = c.env;
  env.push_back("SDL_AUDIODRIVER=dummy");
  run_ = StartGame(folder_, server_.display, env);
  ASSERT_NE(FindWindowByTitle(server_.display, kTitle, 10), 0u);
  // The renderer is made before the window is shown; the frames after it
  // have drawn with it.
  usleep(500000);
  ASSERT_TRUE(GameRunning(run_));
  EXPECT_EQ(MapsSoftwareGl(run_.pid), c.softwareGl);
}

INSTANTIATE_TEST_SUITE_P(
    Env, RendererPickCase, ::testing::ValuesIn(kRendererCases),
    [](const ::testing::TestParamInfo<RendererCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
