// Which renderer the real game draws with on an X server without a GPU
// (Xvfb's OpenGL is always Mesa's software rasteriser): by default it must
// not load the software GL driver at all, and a renderer the user names in
// SDL_RENDER_DRIVER is still the one used. Told apart by the libraries
// mapped into the running game. The probe that asks OpenGL first must
// write nothing, say nothing, and take an OpenGL that crashes, hangs or
// runs out of address space for one that cannot be trusted.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/e2e/harness.h"
#include "tests/e2e/play_case.h"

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

// ---- the probe
// ---------------------------------------------------------------
struct ProbeCase {
  const char* name;
  std::vector<std::string> env;
  const char* addressLimitKb;  // ulimit -v for the game; nullptr: none
};

const ProbeCase kProbeCases[] = {
    // Mesa's chatter on, its cache in the case's folder: neither may show.
    {"WritesAndSaysNothing", {"LIBGL_DEBUG=verbose"}, nullptr},
    {"DriverCrashes", {"LIBGL_DRIVERS_PATH=" QUIBBO_FAKE_DRI_CRASH}, nullptr},
    {"DriverHangs", {"LIBGL_DRIVERS_PATH=" QUIBBO_FAKE_DRI_HANG}, nullptr},
    // llvmpipe cannot start in 600 MB of address space; the game can.
    {"AddressSpaceLimit", {}, "600000"},
};

void PrintTo(const ProbeCase& c, std::ostream* out) { *out << c.name; }

class ProbeCaseTest : public PlayCase,
                      public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(ProbeCaseTest, SoftwareRendererAndNothingWrittenOrSaid) {
  const ProbeCase& c = GetParam();
#if defined(__SANITIZE_ADDRESS__)
  if (c.addressLimitKb != nullptr) {
    GTEST_SKIP() << "the sanitizer's shadow needs terabytes of address space";
  }
#endif
  ASSERT_TRUE(PutFixtureFiles(folder_));
  std::vector<std::string> env = c.env;
  env.push_back(kDummyAudio);
  env.push_back("XDG_CACHE_HOME=" + folder_ + "/cache");
  env.push_back("SDL_RENDER_DRIVER");
  if (c.addressLimitKb == nullptr) {
    ASSERT_TRUE(Launch(env));
  } else {
    run_ = StartCommand(
        {"/bin/sh", "-c",
         std::string("ulimit -v ") + c.addressLimitKb + " && exec \"$0\"",
         GameExecutable()},
        folder_, Display(), env);
    window_ = FindWindowByTitle(Display(), "Mein kleines Quibbo-Game", 20);
    ASSERT_NE(window_, 0u);
  }
  EXPECT_TRUE(WaitForPlayerAt(kRestX, kRestY)) << "no frames";
  ASSERT_TRUE(GameRunning(run_));
  EXPECT_FALSE(MapsSoftwareGl(run_.pid));
  const GameExit exit = Quit();
  EXPECT_TRUE(exit.exited);
  EXPECT_EQ(exit.code, 0);
  EXPECT_EQ(exit.stderrText, "");
  EXPECT_FALSE(std::filesystem::exists(folder_ + "/cache"))
      << "the probe wrote a cache";
}

INSTANTIATE_TEST_SUITE_P(Probe, ProbeCaseTest, ::testing::ValuesIn(kProbeCases),
                         [](const ::testing::TestParamInfo<ProbeCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
