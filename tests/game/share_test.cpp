// Shared links in the desktop game, through Main on the headless backend:
// --share prints one link, the game opens it as it opens the map file (a
// demo on the file replays on the link, and a link's own demo replays to
// its recorded end line), and links cut, changed, swollen or carrying
// markup are refused with one line and exit 2 before anything opens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo/demo_file.h"
#include "maps/level_link.h"
#include "support/demo_replay.h"
#include "support/game_fixture.h"
#include "support/map_fixture.h"

namespace {

namespace mf = map_fixture;

const std::string kGfx = std::string(QUIBBO_RUN_DIR) + "/gfx";
constexpr const char* kLevel2 = "../levels/level2.tmx";
constexpr const char* kDemo2 = "../levels/demos/level2.qdemo";

struct Outcome {
  int status = -1;
  std::string out, err;
  size_t windows = 0;  // window_open calls
};

// Main on a fresh headless machine whose live keys never run out.
Outcome RunMain(const std::vector<std::string>& args) {
  headless_reset();
  UseRealSheets(kGfx);
  headless_script_keys(std::vector<std::vector<int32_t>>(5000));
  std::vector<const char*> argv{"quibbo"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  Outcome o;
  o.status = Main(static_cast<int>(argv.size()), argv.data());
  o.out = ::testing::internal::GetCapturedStdout();
  o.err = ::testing::internal::GetCapturedStderr();
  o.windows = headless_calls_named("window_open").size();
  const size_t note = o.err.find("quibbo: no gfx/ folder");
  if (note != std::string::npos)
    o.err.erase(note, o.err.find('\n', note) + 1 - note);
  return o;
}

std::string Share(const std::vector<std::string>& args) {
  std::vector<std::string> all{"--share"};
  all.insert(all.end(), args.begin(), args.end());
  const Outcome o = RunMain(all);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.windows, 0u);
  EXPECT_TRUE(!o.out.empty() && o.out.back() == '\n') << o.out;
  return o.out.empty() ? "" : o.out.substr(0, o.out.size() - 1);
}

std::string EndLineOf(const std::string& demoPath) {
  Demo demo;
  EXPECT_EQ(ReadDemoFile(demoPath, demo), "");
  return demo.endLine;
}

// ---- links made by hand, from the format's description ----------------

std::string Base64Url(const std::string& bytes) {
  std::string text = mf::Base64(bytes);
  while (!text.empty() && text.back() == '=') text.pop_back();
  for (char& c : text) c = c == '+' ? '-' : c == '/' ? '_' : c;
  return text;
}

std::string Number(uint64_t n) {
  std::string out;
  for (; n >= 0x80; n >>= 7) out += static_cast<char>(0x80 | (n & 0x7F));
  return out + static_cast<char>(n);
}

using Files = std::vector<std::pair<std::string, std::string>>;

std::string FileList(const Files& files) {
  std::string out;
  for (const auto& [name, bytes] : files)
    out += Number(name.size()) + name + Number(bytes.size()) + bytes;
  return out;
}

// Packed as a link packs: 1 and a zstd frame, or 2 and a zlib stream.
std::string Packed(const std::string& raw, bool zlib) {
  return zlib ? '\2' + mf::Deflate(raw, false) : '\1' + mf::Zstd(raw);
}

std::string LinkOf(const std::string& list, bool zlib = false) {
  return "https://friend.example/play/#map=" + Base64Url(Packed(list, zlib));
}

TEST(Share, TheLinkPlaysAsTheMapFileDoesAndCarriesItsDemo) {
  const std::string link = Share({kLevel2});
  EXPECT_EQ(link.rfind(std::string(QUIBBO_SHARE_PAGE) + kLinkMark, 0), 0u);
  EXPECT_EQ(Share({"--page=http://127.0.0.1:8000/index.html", kLevel2})
                .rfind("http://127.0.0.1:8000/index.html#map=", 0),
            0u);
  // A demo of the file replays on the link: the same cells, exits and
  // next, pass for pass, to the same end.
  const std::string end = EndLineOf(kDemo2);
  ASSERT_NE(end, "");
  const Outcome onFile = RunMain({std::string("--replay=") + kDemo2, kLevel2});
  const Outcome onLink = RunMain({std::string("--replay=") + kDemo2, link});
  EXPECT_EQ(onFile.out, end + "\n") << onFile.err;
  EXPECT_EQ(onLink.out, end + "\n") << onLink.err;
  EXPECT_EQ(onLink.status, 0);
  // The link's own demo replays when the link is opened.
  const std::string withDemo =
      Share({std::string("--demo=") + kDemo2, kLevel2});
  EXPECT_EQ(withDemo.rfind(link + "&demo=", 0), 0u);
  const Outcome replayed = RunMain({withDemo});
  EXPECT_EQ(replayed.status, 0) << replayed.err;
  EXPECT_EQ(replayed.out, end + "\n");
  // Another demo would replay on it only in place of its own.
  const Outcome twice = RunMain({std::string("--replay=") + kDemo2, withDemo});
  EXPECT_EQ(twice.status, 2);
  EXPECT_EQ(twice.err,
            "quibbo: the link carries a demo to replay, so --replay goes only "
            "with a link without its &demo= part\n");
}

// Every bad link, whatever is wrong with it, ends the start with one line
// and exit 2, and no window opens.
TEST(Share, BadLinksAreRefusedWithOneLine) {
  const std::string good = Share({kLevel2});
  const size_t at = good.find(kLinkMark) + 5;
  std::string flipped = good;
  char& letter = flipped[at + (good.size() - at) / 2];
  letter = letter == 'A' ? 'B' : 'A';
  const std::string markup = "<img src=x onerror=alert(1)>";
  // 3 x 5 cells, the layer one cell short and named with markup.
  std::string named =
      mf::Tmx(3, 5, {std::vector<uint32_t>(14, 1)}, "csv", false);
  named.replace(named.find("name=\"L1\""), 9,
                "name=\"&lt;img src=x onerror=alert(1)&gt;\"");
  const std::string layerBomb =
      mf::Tmx(1, 1, {std::vector<uint32_t>(1 << 20, 1)}, "zlib", false);
  const std::string leadsOut =
      mf::TmxWith(mf::Tmx(3, 5, {std::vector<uint32_t>(15, 1)}, "csv", false),
                  {}, {{"next", "file", "/etc/passwd"}});
  std::string otherDemo;
  ASSERT_EQ(ReadWholeFile("demo", "../levels/demos/level3.qdemo", otherDemo),
            "");
  struct Case {
    const char* what;
    std::string link;
    std::string line;  // the whole of stderr
  };
  const Case cases[] = {
      {"cut", good.substr(0, at + (good.size() - at) / 2),
       "quibbo: link: the map is cut short; copy the link again, whole\n"},
      {"a letter changed", flipped,
       "quibbo: link: the map is damaged (the zstd data does not decode); "
       "copy the link again\n"},
      {"a zstd bomb", LinkOf(std::string(20 << 20, '\0')),
       "quibbo: link: the map would inflate to 20971520 bytes, past the "
       "16777216 a link may hold\n"},
      {"a zlib bomb", LinkOf(std::string(17 << 20, '\0'), true),
       "quibbo: link: the map inflates past the 16777216 bytes a link may "
       "hold\n"},
      {"a layer bomb", LinkOf(FileList({{"bomb.tmx", layerBomb}})),
       "quibbo: link: bomb.tmx:7:3: layer \"L1\": layer data inflates past "
       "its 1 cells\n"},
      {"markup for the map", "https://friend.example/#map=" + markup,
       "quibbo: link: the map holds '<' at character 1, which no link holds; "
       "copy the link again, whole\n"},
      {"markup in the map", LinkOf(FileList({{"named.tmx", named}}), true),
       "quibbo: link: named.tmx:7:3: layer \"" + markup +
           "\": layer data shorter than the layer (14 cells, the map has "
           "15)\n"},
      {"markup after the map", good + "&" + markup,
       "quibbo: link: after the map comes \"<img?src\", where only &demo= may "
       "follow\n"},
      {"a next off the link", LinkOf(FileList({{"out.tmx", leadsOut}})),
       "quibbo: link: passwd: not in the link; it is the next of out.tmx: "
       "correct next in Map → Map Properties\n"},
      {"a demo of another map",
       good + "&demo=" + Base64Url(Packed(otherDemo, false)),
       "quibbo: the link's demo: recorded on another map than the link's "
       "map\n"},
      {"too long", "https://friend.example/#map=" + std::string(40000, 'A'),
       "quibbo: link: 40004 characters after the #; a link has at most "
       "32768\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_LE(c.link.size(), 40100u);
    const Outcome o = RunMain({c.link});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, c.line);
    EXPECT_EQ(o.windows, 0u);
  }
}

TEST(Share, TheOptionsGoTogetherAsTheyMean) {
  struct Case {
    std::vector<std::string> args;
    std::string line;  // how stderr starts
  };
  const Case cases[] = {
      {{"--share"}, "quibbo: --share needs a LEVEL\n"},
      {{"--demo=x.qdemo", kLevel2}, "quibbo: --demo goes with --share\n"},
      {{"--share", "--demo", "x.qdemo", kLevel2},
       "quibbo: --demo: the file goes after '=': --demo=FILE\n"},
      {{"--page=http://x/", kLevel2}, "quibbo: --page goes with --share\n"},
      {{"--share", "--page=http://x/#top", kLevel2},
       "quibbo: --page: expects the web page's address, without '#' or "
       "spaces\n"},
      {{"--share", "--check", kLevel2},
       "quibbo: --share prints a link and plays nothing: it goes with --demo "
       "and --page only\n"},
      {{"--watch", "https://x/#map=AAAA"},
       "quibbo: --watch needs a map file; a link holds none to watch\n"},
      {{"--share", "https://x/#map=AAAA"},
       "quibbo: --share takes a map file; that LEVEL is a link already\n"},
      // What a replay of it on LEVEL would refuse, --share refuses too.
      {{"--share", "--demo=../levels/demos/level3.qdemo", kLevel2},
       "quibbo: ../levels/demos/level3.qdemo: recorded on another map than "
       "../levels/level2.tmx\n"},
      {{"--share", "--demo=../levels/demos/campaign.qdemo",
        "../levels/level1.tmx"},
       "quibbo: ../levels/demos/campaign.qdemo: recorded with --campaign\n"},
      {{"--share", "--demo=../levels/demos/none.qdemo", kLevel2},
       "quibbo: ../levels/demos/none.qdemo: cannot be read"},
      {{"--share", "../levels/none.tmx"},
       "quibbo: ../levels/none.tmx: cannot open: No such file or directory\n"},
      {{""}, "quibbo: \"\": a map file needs a name\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const Outcome o = RunMain(c.args);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err.substr(0, c.line.size()), c.line);
    EXPECT_EQ(o.windows, 0u);
  }
}

}  // namespace
