// Bad map files given to the real game under a private Xvfb: each kind
// ends the game with exit code 2 and exactly one line on stderr naming the
// file, and no window ever appears. A good map in the same folder opens
// the window, so the watch for a window can see one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/fixtures.h"
#include "tests/e2e/harness.h"
#include "tests/support/map_fixture.h"

namespace {

namespace mf = map_fixture;

constexpr const char* kTitle = "Mein kleines Quibbo-Game";
constexpr int kRows = 4, kCols = 8;

std::vector<uint32_t> Floor(uint32_t odd = 0, size_t at = 0) {
  std::vector<uint32_t> gids(kRows * kCols, 0);
  for (int c = 0; c < kCols; ++c) gids[(kRows - 1) * kCols + c] = 2;
  if (odd != 0) gids[at] = odd;
  return gids;
}

std::string GoodTmx(const char* form = "csv") {
  return mf::Tmx(kRows, kCols, {Floor()}, form, false);
}

std::string Replaced(std::string text, const std::string& from,
                     const std::string& to) {
  const size_t at = text.find(from);
  return at == std::string::npos ? "no " + from
                                 : text.replace(at, from.size(), to);
}

std::vector<uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

struct Outcome {
  GameExit exit;
  bool sawWindow = false;
};

class BadMap : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = StartXvfb(640, 480); }
  static void TearDownTestSuite() { StopXvfb(server_); }
  void SetUp() override {
    ASSERT_FALSE(server_.display.empty()) << "Xvfb did not start";
    folder_ = MakePlayFolder();
    ASSERT_TRUE(PutFixtureFiles(folder_));
  }
  void TearDown() override { RemoveFolder(folder_); }

  // Runs the game on the map until it ends, watching for its window. The
  // wait is by hand (waitpid without blocking), as the harness's waits
  // either reap the status away or end the game at their deadline.
  Outcome Run(const std::string& mapArg) {
    GameRun run = StartGame(folder_, server_.display, {}, {mapArg});
    Outcome out;
    int status = 0;
    const bool ended = WaitUntil(10, [&] {
      if (FindWindowByTitle(server_.display, kTitle, 0) != 0)
        out.sawWindow = true;
      return out.sawWindow || waitpid(run.pid, &status, WNOHANG) == run.pid;
    });
    if (!ended || out.sawWindow) {
      WaitGame(run, 0);  // ends and reaps it
      return out;
    }
    out.exit.exited = true;
    out.exit.code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    std::ifstream in(run.stderrPath);
    out.exit.stderrText.assign(std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>());
    return out;
  }

  static XServer server_;
  std::string folder_;
};
XServer BadMap::server_;

struct Kind {
  const char* label;
  std::function<std::string()> text;  // nullptr: made by the test below
};

TEST_F(BadMap, EachKindExitsWithTwoAndOneLineAndNoWindow) {
  const Kind kinds[] = {
      {"not a map", [] { return std::string("GIF89a"); }},
      {"truncated tmx", [] { return GoodTmx().substr(0, 300); }},
      {"truncated json",
       [] {
         return mf::Json(kRows, kCols, {Floor()}, "array", false)
             .substr(0, 150);
       }},
      {"other tileset",
       [] { return Replaced(GoodTmx(), "columns=\"10\"", "columns=\"16\""); }},
      {"tile size",
       [] {
         return Replaced(GoodTmx(),
                         "tilewidth=\"32\" tileheight=\"32\" infinite",
                         "tilewidth=\"16\" tileheight=\"16\" infinite");
       }},
      {"too wide",
       [] {
         return mf::Tmx(1, 202, {std::vector<uint32_t>(202, 2)}, "zlib", false);
       }},
      {"id beyond the tileset",
       [] { return mf::Tmx(kRows, kCols, {Floor(161, 3)}, "csv", false); }},
      {"flipped",
       [] {
         return mf::Tmx(kRows, kCols, {Floor(0x40000002u, 3)}, "base64", false);
       }},
      {"infinite",
       [] { return Replaced(GoodTmx(), "infinite=\"0\"", "infinite=\"1\""); }},
      {"encoding",
       [] {
         return Replaced(GoodTmx(), "encoding=\"csv\"", "encoding=\"bin\"");
       }},
      {"compression",
       [] {
         return Replaced(GoodTmx("zlib"), "compression=\"zlib\"",
                         "compression=\"lz4\"");
       }},
      {"data short",
       [] {
         return mf::Tmx(kRows, kCols, {std::vector<uint32_t>(31, 2)}, "gzip",
                        false);
       }},
      {"data long",
       [] {
         return mf::Tmx(kRows, kCols, {std::vector<uint32_t>(33, 2)}, "csv",
                        false);
       }},
      {"inflates past the layer",
       [] {
         return Replaced(
             GoodTmx("zlib"), mf::TmxData(Floor(), kCols, "zlib"),
             "<data encoding=\"base64\" compression=\"zlib\">" +
                 mf::Base64(mf::Deflate(std::string(32 << 20, '\0'), false)) +
                 "</data>");
       }},
      {"missing", nullptr},
      {"folder", nullptr},
      {"fifo", nullptr},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.label);
    // As a player types it: relative to the folder the game runs in.
    const std::string arg = std::string("levels/") + k.label + ".tmx";
    if (k.text) {
      ASSERT_TRUE(PutFile(folder_, arg, Bytes(k.text())));
    } else if (std::string(k.label) == "folder") {
      ASSERT_TRUE(PutFile(folder_, arg + "/x", {}));
    } else if (std::string(k.label) == "fifo") {
      ASSERT_EQ(mkfifo((folder_ + "/" + arg).c_str(), 0600), 0);
    }
    const Outcome out = Run(arg);
    EXPECT_FALSE(out.sawWindow);
    ASSERT_TRUE(out.exit.exited) << "still running";
    EXPECT_EQ(out.exit.code, 2);
    const std::string& err = out.exit.stderrText;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;  // one line, ended
    // The file, then its place when the fault has one.
    EXPECT_EQ(err.rfind("quibbo: " + arg + ":", 0), 0u) << err;
  }
}

// A chain is read whole before the window opens: a bad map anywhere in it
// stops the game, and the line names that map, not the first.
TEST_F(BadMap, ABadMapLaterInTheChainStopsTheStart) {
  auto withNext = [](const std::string& next) {
    return Bytes(mf::TmxWith(GoodTmx(), {{"exit", 192, 64, 32, 32}},
                             {{"next", "file", next}}));
  };
  const struct {
    const char* label;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    const char* faulty;
    const char* fragment;
  } cases[] = {
      {"missing",
       {{"levels/a.tmx", withNext("gone.tmx")}},
       "levels/gone.tmx",
       "cannot open"},
      {"broken",
       {{"levels/a.tmx", withNext("b.tmx")},
        {"levels/b.tmx", Bytes(GoodTmx().substr(0, 300))}},
       "levels/b.tmx",
       "broken or truncated XML"},
      {"loop",
       {{"levels/a.tmx", withNext("b.tmx")},
        {"levels/b.tmx", withNext("a.tmx")}},
       "levels/b.tmx",
       "next leads back to levels/a.tmx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    for (const auto& [name, bytes] : c.files)
      ASSERT_TRUE(PutFile(folder_, name, bytes));
    const Outcome out = Run("levels/a.tmx");
    EXPECT_FALSE(out.sawWindow);
    ASSERT_TRUE(out.exit.exited) << "still running";
    EXPECT_EQ(out.exit.code, 2);
    const std::string& err = out.exit.stderrText;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    EXPECT_EQ(err.rfind(std::string("quibbo: ") + c.faulty + ":", 0), 0u)
        << err;
    EXPECT_NE(err.find(c.fragment), std::string::npos) << err;
  }
}

TEST_F(BadMap, AGoodMapBesideThemOpensTheWindow) {
  ASSERT_TRUE(PutFile(folder_, "levels/ice.tsx", Bytes(mf::TsxFile())));
  ASSERT_TRUE(PutFile(folder_, "levels/good.tmx",
                      Bytes(mf::Tmx(kRows, kCols, {Floor()}, "gzip", true))));
  GameRun run = StartGame(folder_, server_.display, {}, {"levels/good.tmx"});
  const unsigned long window = FindWindowByTitle(server_.display, kTitle, 10);
  EXPECT_NE(window, 0u);
  if (window != 0) SendCloseRequest(server_.display, window);
  const GameExit exit = WaitGame(run, 10);
  EXPECT_TRUE(exit.exited);
  EXPECT_EQ(exit.code, 0) << exit.stderrText;
}

}  // namespace
