// Demos through Main and the real frame loop on the headless backend: a
// scripted run recorded and replayed draws the same frames and ends with
// the same line, keys in a replay are ignored but Escape, a replay that
// goes another way is caught, wrong demos are refused before anything
// opens (or, for other sheets, after the first pass), a recording never
// writes over a file that is not an older demo, and a demo is bound to
// what its map plays, not to the map file's bytes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "demo/demo_file.h"
#include "demo/state_hash.h"
#include "state/inputs.h"
#include "support/game_fixture.h"
#include "support/map_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

using Keys = std::vector<int32_t>;
constexpr const char* kMap = "../levels/level2.tmx";

struct Outcome {
  int status = -1;
  std::string out, err;
};

Outcome RunMain(const std::vector<std::string>& args) {
  std::vector<const char*> argv{"quibbo"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  Outcome o;
  o.status = Main(static_cast<int>(argv.size()), argv.data());
  o.out = ::testing::internal::GetCapturedStdout();
  o.err = ::testing::internal::GetCapturedStderr();
  // The note that the folder has no gfx/ (the headless sheets need none).
  const size_t note = o.err.find("quibbo: no gfx/ folder");
  if (note != std::string::npos)
    o.err.erase(note, o.err.find('\n', note) + 1 - note);
  return o;
}

// A fresh machine with `passes` scripted passes: keys (then Escape, as the
// headless script ends) and the timer events of each pass.
void Machine(const std::vector<Keys>& keys,
             const std::vector<std::vector<int32_t>>& timers = {}) {
  headless_reset();
  headless_use_default_sheets();
  headless_script_keys(keys);
  for (size_t i = 0; i < keys.size(); ++i) {
    if (i < timers.size()) {
      for (int32_t id : timers[i]) headless_queue_timer(id);
    }
    headless_event_pass_end();
  }
}

// Stands, walks right, shoots twice, leaps, walks back, restarts (R), with
// the ammo timer and a stray explosion tick on the way: 260 passes, the
// last one with Escape.
std::vector<Keys> SomeKeys() {
  std::vector<Keys> k(20);
  k.insert(k.end(), 60, Keys{KEY_RIGHT});
  k.push_back({KEY_RIGHT, KEY_SPACE});
  k.insert(k.end(), 5, Keys{KEY_RIGHT});
  k.push_back({KEY_SPACE});
  k.insert(k.end(), 30, Keys{KEY_UP, KEY_RIGHT});
  k.insert(k.end(), 50, Keys{KEY_LEFT});
  k.push_back({KEY_R});
  k.insert(k.end(), 91, Keys{});
  k.push_back({KEY_ESCAPE});
  return k;
}

std::vector<std::vector<int32_t>> SomeTimers() {
  std::vector<std::vector<int32_t>> t(260);
  t[90] = {456};
  t[150] = {789, 456};
  t[200] = {456};
  return t;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The replay's own key script: no keys at all, long enough never to run
// out (an empty script reads as Escape).
std::vector<Keys> Idle(size_t passes) { return std::vector<Keys>(passes + 10); }

class Demos : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    ASSERT_FALSE(folder_.path.empty());
    demo_ = folder_.File("run.qdemo");
  }

  // Records SomeKeys on the map; the log of the run's calls in recorded_.
  Outcome Record(const std::string& map = kMap) {
    Machine(SomeKeys(), SomeTimers());
    std::vector<std::string> args{"--record=" + demo_};
    if (!map.empty()) args.push_back(map);
    const Outcome o = RunMain(args);
    recorded_ = headless_log_text();
    return o;
  }

  Outcome Replay(const std::vector<Keys>& keys, const std::string& map = kMap,
                 const std::string& file = "") {
    Machine(keys);
    std::vector<std::string> args{"--replay=" + (file.empty() ? demo_ : file)};
    if (!map.empty()) args.push_back(map);
    return RunMain(args);
  }

  TempFolder folder_{"demos"};
  std::string demo_;
  std::string recorded_;
};

TEST_F(Demos, AReplayDrawsEveryFrameAsRecordedAndEndsWithTheSameLine) {
  for (const std::string& map : {std::string(kMap), std::string()}) {
    SCOPED_TRACE(map.empty() ? "built-in level" : map);
    const Outcome rec = Record(map);
    ASSERT_EQ(rec.status, 0) << rec.err;
    EXPECT_EQ(rec.out.rfind("end: passes=260 level=", 0), 0u) << rec.out;
    EXPECT_NE(rec.out.find(" state="), std::string::npos);
    EXPECT_EQ(rec.out.back(), '\n');

    const Outcome play = Replay(Idle(260), map);
    EXPECT_EQ(play.status, 0) << play.err;
    EXPECT_EQ(play.err, "");
    EXPECT_EQ(play.out, rec.out);
    // Every call, snow and particles included: the game could not tell.
    EXPECT_TRUE(headless_log_text() == recorded_);
  }
}

TEST_F(Demos, KeysInAReplayAreIgnoredButEscapeStopsIt) {
  const Outcome rec = Record();
  ASSERT_EQ(rec.status, 0);
  std::vector<Keys> noise;
  for (int i = 0; i < 300; ++i) {
    noise.push_back(i % 3 == 0   ? Keys{KEY_LEFT, KEY_SPACE}
                    : i % 3 == 1 ? Keys{KEY_R, KEY_UP}
                                 : Keys{});
  }
  const Outcome pressed = Replay(noise);
  EXPECT_EQ(pressed.status, 0) << pressed.err;
  EXPECT_EQ(pressed.out, rec.out);

  std::vector<Keys> stop = Idle(0);
  stop.resize(100);
  stop.push_back({KEY_ESCAPE});
  const Outcome early = Replay(stop);
  EXPECT_EQ(early.status, 0) << early.err;
  EXPECT_EQ(early.out.rfind("end: passes=101 ", 0), 0u) << early.out;
}

// The passes of a demo, one record each.
std::vector<PassInput> PassesOf(const Demo& demo) {
  std::vector<PassInput> passes;
  DemoCursor c = DemoPasses(demo);
  for (PassInput in; DemoNextPass(c, in);) passes.push_back(in);
  return passes;
}

// A demo as the game writes one: the header, the passes with their
// checkpoints, and the end line unless it is "".
std::string Written(const DemoHeader& header,
                    const std::vector<PassInput>& passes,
                    const std::vector<uint64_t>& checkpoints,
                    const std::string& endLine) {
  DemoWriter w;
  DemoWriteHeader(w, header);
  size_t next = 0;
  for (const PassInput& in : passes) {
    DemoWritePass(w, in);
    if (w.passes % kCheckpointPasses == 0)
      DemoWriteCheckpoint(w,
                          next < checkpoints.size() ? checkpoints[next++] : 0);
  }
  if (!endLine.empty()) DemoWriteEnd(w, endLine);
  return w.bytes;
}

constexpr uint8_t kRightBit = 8, kLeftBit = 4;  // Right's and Left's bits
static_assert(kGameKeys[3] == KEY_RIGHT && kGameKeys[2] == KEY_LEFT);

// The demo read, changed as the case says, and written again as the game
// writes one: the replay must notice where it goes another way.
TEST_F(Demos, AReplayThatGoesAnotherWayIsOutOfSync) {
  ASSERT_EQ(Record().status, 0);
  Demo good;
  ASSERT_EQ(ReadDemoFile(demo_, good), "");
  struct Changed {
    std::vector<PassInput> passes;
    std::vector<uint64_t> checkpoints;
    std::string endLine;
  };
  const struct {
    const char* name;
    void (*change)(Changed&);
    int64_t pass;  // where the replay must say so
  } cases[] = {
      {"a key held longer",
       [](Changed& d) {
         for (PassInput& in : d.passes) {
           if (in.held == kRightBit) {
             in.held = kLeftBit;
             break;
           }
         }
       },
       41},
      {"another end line",
       [](Changed& d) {
         d.endLine.replace(d.endLine.find("score="), 7, "score=9");
       },
       260},
      {"a checkpoint changed", [](Changed& d) { d.checkpoints[3] ^= 1; }, 164},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Changed changed{PassesOf(good), good.checkpoints, good.endLine};
    c.change(changed);
    const std::string file = folder_.File("changed.qdemo");
    std::ofstream(file, std::ios::binary) << Written(
        good.header, changed.passes, changed.checkpoints, changed.endLine);
    const Outcome o = Replay(Idle(260), kMap, file);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "quibbo: " + file + ": out of sync at pass " +
                         std::to_string(c.pass) + "\n");
  }
}

TEST_F(Demos, AClosedRecordingIsCompleteAndACutOneReplaysToItsLastPass) {
  std::vector<Keys> keys(70, Keys{KEY_RIGHT});
  headless_reset();  // a close request in pass 60
  headless_use_default_sheets();
  headless_script_keys(keys);
  for (int i = 0; i < 70; ++i) {
    if (i == 59) headless_queue_close();
    headless_event_pass_end();
  }
  const Outcome rec = RunMain({"--record=" + demo_, kMap});
  ASSERT_EQ(rec.status, 0);
  EXPECT_EQ(rec.out.rfind("end: passes=60 ", 0), 0u) << rec.out;
  Demo closed;
  ASSERT_EQ(ReadDemoFile(demo_, closed), "");
  EXPECT_EQ(closed.endLine + "\n", rec.out);
  EXPECT_EQ(Replay(Idle(60)).out, rec.out);

  // Cut before its last pass, as a killed recording leaves it: what is
  // there plays, and the end line is that pass's.
  const std::string bytes = ReadBytes(demo_);
  const std::string cutFile = folder_.File("cut.qdemo");
  std::ofstream(cutFile, std::ios::binary)
      << bytes.substr(0, bytes.rfind('\xC1') - 1);
  Demo cut;
  ASSERT_EQ(ReadDemoFile(cutFile, cut), "");
  ASSERT_GT(cut.passes, 0);
  ASSERT_LT(cut.passes, 60);
  const Outcome o = Replay(Idle(60), kMap, cutFile);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out.rfind("end: passes=" + std::to_string(cut.passes) + " ", 0),
            0u)
      << o.out;
  // ... and that it was cut is said in one line.
  EXPECT_EQ(o.err, "quibbo: " + cutFile + ": ends at pass " +
                       std::to_string(cut.passes) +
                       " without its end: replayed that far\n");
  // Stopped by Escape before that pass, it was not replayed that far.
  std::vector<Keys> stop = Idle(0);
  stop.resize(5);
  stop.push_back({KEY_ESCAPE});
  const Outcome early = Replay(stop, kMap, cutFile);
  EXPECT_EQ(early.status, 0);
  EXPECT_EQ(early.err, "");
}

TEST_F(Demos, WrongDemosAreRefusedBeforeAnythingOpens) {
  ASSERT_EQ(Record().status, 0);
  const std::string bytes = ReadBytes(demo_);
  const auto save = [&](const char* name, const std::string& content) {
    const std::string file = folder_.File(name);
    std::ofstream(file, std::ios::binary) << content;
    return file;
  };
  std::string version = bytes;
  version[8] = 9;
  std::string damaged = bytes;
  damaged[20] ^= 0x40;
  Demo recorded;
  ASSERT_EQ(ReadDemoFile(demo_, recorded), "");
  const std::vector<PassInput> passes = PassesOf(recorded);
  // The recording with its header changed as the game could have written it.
  const auto rewritten = [&](const char* name, void (*change)(DemoHeader&)) {
    DemoHeader h = recorded.header;
    change(h);
    return save(name,
                Written(h, passes, recorded.checkpoints, recorded.endLine));
  };
  DemoWriter headerOnly;
  DemoWriteHeader(headerOnly, recorded.header);
  const std::string empty = save("empty.qdemo", headerOnly.bytes);
  const std::string random =
      save("random.qdemo",
           std::string(
               "\x8a\x13\xf0\x77\x01\xfe\x5d\x00\x42\x99\x10\xab\xcd\xef", 14));
  // One record of 2^32 - 1 events of each timer: play drains far fewer.
  const std::string flood =
      save("flood.qdemo",
           headerOnly.bytes +
               std::string("\x84\xff\xff\xff\xff\x0f\xff\xff\xff\xff\x0f", 11));
  const std::string older =
      rewritten("older.qdemo", [](DemoHeader& h) { h.gameVersion = "0.9"; });
  const std::string otherKeys = rewritten(
      "keys.qdemo", [](DemoHeader& h) { h.keys[5] = 20; });  // T for R
  const std::string otherTimers =
      rewritten("timers.qdemo", [](DemoHeader& h) { h.timers = {456}; });
  const std::string fifo = folder_.File("fifo.qdemo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::vector<std::string> args;
    std::string error;  // the one line on stderr
  } cases[] = {
      {{"--replay=" + demo_, "../levels/level3.tmx"},
       demo_ + ": recorded on another map than ../levels/level3.tmx"},
      {{"--replay=" + demo_},
       demo_ + ": recorded on another map than the built-in level"},
      {{"--replay=" + save("v.qdemo", version), kMap},
       folder_.File("v.qdemo") +
           ": a demo of format version 9, this game reads version 2"},
      {{"--replay=" + save("d.qdemo", damaged), kMap},
       folder_.File("d.qdemo") + ": damaged header"},
      {{"--replay=" + save("t.qdemo", bytes.substr(0, 30)), kMap},
       folder_.File("t.qdemo") + ": truncated header"},
      {{"--replay=" + random, kMap}, random + ": not a demo file"},
      {{"--replay=" + empty, kMap}, empty + ": holds no pass"},
      {{"--replay=" + flood, kMap},
       flood + ": damaged at byte " + std::to_string(headerOnly.bytes.size()) +
           " (a pass of 8589934590 timer events, more than play can drain)"},
      {{"--replay=" + older, kMap},
       older + ": recorded by quibbo 0.9, this is quibbo 1.0"},
      {{"--replay=" + otherKeys, kMap},
       otherKeys + ": recorded with other game keys or timers than this game "
                   "reads"},
      {{"--replay=" + otherTimers, kMap},
       otherTimers + ": recorded with other game keys or timers than this "
                     "game reads"},
      {{"--replay=" + fifo, kMap}, fifo + ": is not a regular file"},
      {{"--replay=" + demo_, "--record=" + folder_.File("x.qdemo"), kMap},
       "--record and --replay cannot be used together"},
      {{"--watch", "--replay=" + demo_, kMap},
       "--watch cannot be used with --record or --replay"},
      {{"--record=" + folder_.File("no/such/folder.qdemo"), kMap},
       folder_.File("no/such/folder.qdemo") +
           ": cannot be written: No such file or directory"},
      {{"--record=" + fifo, kMap}, fifo + ": is not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    Machine(Idle(10));
    const Outcome o = RunMain(c.args);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, "quibbo: " + c.error + "\n");
    EXPECT_EQ(o.out, "");
    EXPECT_TRUE(headless_calls_named("window_open").empty());
  }
}

// A demo with flag bits of a later game, replayed with --campaign, is not
// said to be "recorded without --campaign": its header is not understood.
TEST_F(Demos, FlagsOfALaterGameAreNotTakenForTheCampaignsFlag) {
  Demo recorded;
  ASSERT_EQ(Record().status, 0);
  ASSERT_EQ(ReadDemoFile(demo_, recorded), "");
  DemoHeader h = recorded.header;
  h.flags = 2 | DEMO_FLAG_CAMPAIGN;
  const std::string file = folder_.File("later.qdemo");
  std::ofstream(file, std::ios::binary)
      << Written(h, PassesOf(recorded), recorded.checkpoints, recorded.endLine);
  // --campaign starts at levels/level1.tmx of the folder the game runs in.
  const std::filesystem::path here = std::filesystem::current_path();
  std::filesystem::current_path("..");
  Machine(Idle(10));
  const Outcome o = RunMain({"--campaign", "--replay=" + file});
  std::filesystem::current_path(here);
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err, "quibbo: " + file +
                       ": a header with flags this game does not know "
                       "(0x03)\n");
}

// The sheets' sizes set the actors' boxes: a demo replayed with other art
// would go another way, so it is refused, once the display can load the
// sheets and before a pass is played, with a line that names them.
TEST_F(Demos, AReplayWithSheetsOfOtherSizesIsRefusedNamingThem) {
  ASSERT_EQ(Record().status, 0);
  Machine(Idle(260));
  headless_set_file_size("gfx/actor.png", 120, 23);
  headless_set_file_size("gfx/bullet.png", 6, 2);
  const Outcome o = RunMain({"--replay=" + demo_, kMap});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err, "quibbo: " + demo_ +
                       ": recorded with sheets of other sizes: the player's "
                       "sheet was 130 x 23 pixels, here 120 x 23, the "
                       "bullets' sheet was 4 x 2 pixels, here 6 x 2\n");
  EXPECT_EQ(o.out, "");
  EXPECT_TRUE(headless_calls_named("screen_flip").empty());
}

// The map file's bytes are not what a demo is bound to: the same map saved
// in another layer encoding, from another folder, or with its next map
// named by another path replays the demo; a changed cell, exit or the end
// of the chain does not.
TEST_F(Demos, ADemoIsBoundToWhatItsMapPlaysNotToTheFilesBytes) {
  namespace mf = map_fixture;
  constexpr int kRows = 8, kCols = 16;
  std::vector<uint32_t> gids(kRows * kCols, 0);
  for (int c = 0; c < kCols; ++c) gids[5 * kCols + c] = 2;
  const std::vector<mf::Object> exit{{"exit", 384, 0, 64, 128}};
  const auto map = [&](const std::string& form,
                       const std::vector<mf::Object>& exits,
                       const std::string& next, uint32_t cell = 0) {
    std::vector<uint32_t> g = gids;
    if (cell != 0) g[cell] = 2;
    std::vector<mf::Property> properties;
    if (!next.empty()) properties.push_back({"next", "file", next});
    return mf::TmxWith(mf::Tmx(kRows, kCols, {g}, form, false), exits,
                       properties);
  };
  std::filesystem::create_directories(folder_.path / "other");
  const auto put = [&](const std::string& name, const std::string& text) {
    std::ofstream(folder_.File(name)) << text;
    return folder_.File(name);
  };
  put("last.tmx", map("csv", exit, ""));
  put("other/last.tmx", map("zstd", exit, ""));
  const std::string played = put("a.tmx", map("csv", exit, "last.tmx"));
  Machine(SomeKeys(), SomeTimers());
  ASSERT_EQ(RunMain({"--record=" + demo_, played}).status, 0);

  const struct {
    const char* name;
    std::string map;
    bool replays;
  } cases[] = {
      {"base64 and zlib", map("zlib", exit, "last.tmx"), true},
      {"next by another path", map("gzip", exit, "./other/last.tmx"), true},
      {"a cell changed", map("csv", exit, "last.tmx", 3 * kCols + 5), false},
      {"the exit moved", map("csv", {{"exit", 352, 0, 64, 128}}, "last.tmx"),
       false},
      {"the last map", map("csv", exit, ""), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = put("b.tmx", c.map);
    Machine(Idle(260));
    const Outcome o = RunMain({"--replay=" + demo_, file});
    EXPECT_EQ(o.status, c.replays ? 0 : 2) << o.err;
    if (!c.replays) {
      EXPECT_EQ(o.err, "quibbo: " + demo_ + ": recorded on another map than " +
                           file + "\n");
    }
  }
}

// A recording writes a new name, or over an older demo only once it has
// ended; a file that is not a demo, a link and any file the run reads are
// refused untouched, and a run that fails before its first pass leaves no
// file behind.
TEST_F(Demos, ARecordingNeverWritesOverAFileThatIsNotAnOlderDemo) {
  namespace mf = map_fixture;
  std::vector<uint32_t> gids(8 * 16, 0);
  for (int c = 0; c < 16; ++c) gids[5 * 16 + c] = 2;
  const std::string map = folder_.File("m.tmx");
  const std::string mapText = mf::Tmx(8, 16, {gids}, "csv", true);
  std::ofstream(map) << mapText;
  const std::string tileset = folder_.File("ice.tsx");
  std::ofstream(tileset) << mf::TsxFile();
  const std::string notes = folder_.File("notes.txt");
  std::ofstream(notes) << "my notes";
  const std::string link = folder_.File("link.qdemo");
  ASSERT_EQ(symlink(notes.c_str(), link.c_str()), 0);
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--record=" + map, map},
       map + ": is " + map + ", which this run reads"},
      {{"--record=" + tileset, map},
       tileset + ": is " + tileset + ", which this run reads"},
      {{"--record=" + notes, map},
       notes + ": exists and is not a demo; --record replaces only an older "
               "demo"},
      {{"--record=" + link, map},
       link + ": is a symbolic link; a demo is written to a file of its own "
              "name, never through a link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    Machine(Idle(10));
    const Outcome o = RunMain(c.args);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, "quibbo: " + c.error + "\n");
  }
  // The value after a space is LEVEL, not the demo's file.
  Machine(Idle(10));
  const Outcome spaced = RunMain({"--record", map});
  EXPECT_EQ(spaced.status, 2);
  EXPECT_EQ(spaced.err.rfind("quibbo: --record: the file goes after '=': "
                             "--record=FILE\n",
                             0),
            0u)
      << spaced.err;
  EXPECT_EQ(ReadBytes(map), mapText);
  EXPECT_EQ(ReadBytes(tileset), mf::TsxFile());
  EXPECT_EQ(ReadBytes(notes), "my notes");

  // No window: nothing is made, and an older demo stays as it was.
  const auto names = [&] {
    std::vector<std::string> n;
    for (const auto& e : std::filesystem::directory_iterator(folder_.path))
      n.push_back(e.path().filename().string());
    std::sort(n.begin(), n.end());
    return n;
  };
  const std::vector<std::string> before = names();
  Machine(Idle(10));
  headless_fail_window(true);
  EXPECT_EQ(RunMain({"--record=" + demo_, map}).status, 1);
  EXPECT_EQ(names(), before);
  ASSERT_EQ(Record().status, 0);
  const std::string older = ReadBytes(demo_);
  Machine(Idle(10));
  headless_fail_window(true);
  EXPECT_EQ(RunMain({"--record=" + demo_, map}).status, 1);
  EXPECT_EQ(ReadBytes(demo_), older);

  // Over the older demo: a new recording of its own passes replaces it.
  Machine(std::vector<Keys>(40));  // then Escape, in pass 41
  const Outcome again = RunMain({"--record=" + demo_, map});
  EXPECT_EQ(again.status, 0) << again.err;
  Demo demo;
  ASSERT_EQ(ReadDemoFile(demo_, demo), "");
  EXPECT_EQ(demo.endLine + "\n", again.out);
  EXPECT_EQ(demo.passes, 41);
  std::vector<std::string> after = before;
  after.push_back("run.qdemo");
  std::sort(after.begin(), after.end());
  EXPECT_EQ(names(), after);  // no file beside it is left
}

// The most timer events a pass can have, in every pass: each pass's drain
// still ends, so Escape and the window's close stop the replay where they
// come.
TEST_F(Demos, EscapeAndTheCloseStopAReplayOfTheMostTimerEventsInEveryPass) {
  ASSERT_EQ(Record().status, 0);
  Demo recorded;
  ASSERT_EQ(ReadDemoFile(demo_, recorded), "");
  PassInput busy{};
  busy.timers[0] = kDemoMaxTimerEvents / 2;
  busy.timers[1] = kDemoMaxTimerEvents - busy.timers[0];
  const std::string file = folder_.File("busy.qdemo");
  std::ofstream(file, std::ios::binary)
      << Written(recorded.header, std::vector<PassInput>(300, busy), {}, "");
  for (const bool close : {false, true}) {
    SCOPED_TRACE(close ? "close" : "Escape");
    headless_reset();
    headless_use_default_sheets();
    std::vector<Keys> keys(20);
    if (!close) keys[4] = {KEY_ESCAPE};
    headless_script_keys(keys);
    for (int i = 0; i < 20; ++i) {
      if (close && i == 4) headless_queue_close();
      headless_event_pass_end();
    }
    const Outcome o = RunMain({"--replay=" + file, kMap});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out.rfind("end: passes=5 ", 0), 0u) << o.out;
  }
}

// gameWon is play's state too: the closing screen and play hash apart.
TEST_F(Demos, TheStateHashTellsTheClosingScreenFromPlay) {
  const uint64_t playing = StateHash();
  gameWon = 1;
  EXPECT_NE(StateHash(), playing);
  gameWon = 0;
  EXPECT_EQ(StateHash(), playing);
}

// With the timers firing by the clock, a shot alien's explosion runs its
// steps from timer 789's events, which the replay gives back as recorded.
TEST_F(Demos, ExplosionStepsComeBackInTheReplay) {
  constexpr int kRows = 8, kCols = 30;
  std::vector<uint32_t> gids(kRows * kCols, 0);
  for (int c = 0; c < kCols; ++c) gids[4 * kCols + c] = 2;
  gids[3 * kCols + 14] = 149;  // an alien marker, ten cells right of the start
  const std::string map = folder_.File("alien.tmx");
  std::ofstream(map) << map_fixture::Tmx(kRows, kCols, {gids}, "csv", false);
  std::vector<Keys> keys(20);
  keys.push_back({KEY_RIGHT});  // face right
  keys.insert(keys.end(), 10, Keys{});
  keys.push_back({KEY_SPACE});
  keys.insert(keys.end(), 200, Keys{});
  headless_reset();
  headless_use_default_sheets();
  headless_run_timers(25);
  headless_script_keys(keys);
  const Outcome rec = RunMain({"--record=" + demo_, map});
  ASSERT_EQ(rec.status, 0);
  EXPECT_NE(rec.out.find(" score=15 "), std::string::npos) << rec.out;
  Demo demo;
  ASSERT_EQ(ReadDemoFile(demo_, demo), "");
  uint32_t explosionEvents = 0;
  static_assert(kGameTimers[1] == kExplosionTimer);
  for (const PassInput& in : PassesOf(demo)) explosionEvents += in.timers[1];
  EXPECT_GE(explosionEvents, 4u);  // every step up to the end

  const Outcome play = Replay(Idle(static_cast<size_t>(demo.passes)), map);
  EXPECT_EQ(play.status, 0) << play.err;
  EXPECT_EQ(play.out, rec.out);
}

// Nothing of the screen's size reaches the hash: the same run on a small
// and a large screen ends with the same line.
TEST_F(Demos, TheEndLineDoesNotHangOnTheScreenSize) {
  const Outcome small = Record();
  Machine(SomeKeys(), SomeTimers());
  headless_set_desktop(3840, 2160);
  const Outcome large = RunMain({"--record=" + demo_, kMap});
  EXPECT_EQ(small.out, large.out);
  Machine(Idle(260));
  headless_set_desktop(800, 600);
  EXPECT_EQ(RunMain({"--replay=" + demo_, kMap}).out, small.out);
}

}  // namespace
