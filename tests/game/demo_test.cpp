// Demos through Main and the real frame loop on the headless backend: a
// scripted run recorded and replayed draws the same frames and ends with
// the same line, keys in a replay are ignored but Escape, a replay that
// goes another way is caught, and wrong demos are refused before anything
// opens.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "demo/demo_file.h"
#include "demo/state_hash.h"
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

// The demo read, changed as the case says, and written again as the game
// writes one: the replay must notice where it goes another way.
TEST_F(Demos, AReplayThatGoesAnotherWayIsOutOfSync) {
  ASSERT_EQ(Record().status, 0);
  Demo good;
  ASSERT_EQ(ReadDemoFile(demo_, good), "");
  const struct {
    const char* name;
    void (*change)(Demo&);
    int64_t pass;  // where the replay must say so
  } cases[] = {
      {"a key held longer",
       [](Demo& d) {
         for (PassRun& r : d.runs) {
           if (r.input.held == DEMO_KEY_RIGHT) {
             r.input.held = DEMO_KEY_LEFT;
             break;
           }
         }
       },
       41},
      {"another end line",
       [](Demo& d) {
         d.endLine.replace(d.endLine.find("score="), 7, "score=9");
       },
       260},
      {"a checkpoint changed", [](Demo& d) { d.checkpoints[3] ^= 1; }, 164},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Demo changed = good;
    c.change(changed);
    DemoWriter w;
    DemoWriteHeader(w, changed.header);
    size_t next = 0;
    for (const PassRun& r : changed.runs) {
      for (uint32_t i = 0; i < r.passes; ++i) {
        DemoWritePass(w, r.input);
        if (w.passes % kCheckpointPasses == 0)
          DemoWriteCheckpoint(w, changed.checkpoints[next++]);
      }
    }
    DemoWriteEnd(w, changed.endLine);
    const std::string file = folder_.File("changed.qdemo");
    std::ofstream(file, std::ios::binary) << w.bytes;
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

  // Cut in the middle, as a killed recording leaves it: what is there
  // plays, and the end line is that pass's.
  const std::string bytes = ReadBytes(demo_);
  const std::string cutFile = folder_.File("cut.qdemo");
  std::ofstream(cutFile, std::ios::binary)
      << bytes.substr(0, bytes.size() - 90);
  Demo cut;
  ASSERT_EQ(ReadDemoFile(cutFile, cut), "");
  ASSERT_GT(cut.passes, 0);
  ASSERT_LT(cut.passes, 60);
  const Outcome o = Replay(Idle(60), kMap, cutFile);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out.rfind("end: passes=" + std::to_string(cut.passes) + " ", 0),
            0u)
      << o.out;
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
  DemoWriter headerOnly;
  DemoWriteHeader(headerOnly, recorded.header);
  const std::string empty = save("empty.qdemo", headerOnly.bytes);
  const std::string random =
      save("random.qdemo",
           std::string(
               "\x8a\x13\xf0\x77\x01\xfe\x5d\x00\x42\x99\x10\xab\xcd\xef", 14));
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
           ": a demo of format version 9, this game reads version 1"},
      {{"--replay=" + save("d.qdemo", damaged), kMap},
       folder_.File("d.qdemo") + ": damaged header"},
      {{"--replay=" + save("t.qdemo", bytes.substr(0, 30)), kMap},
       folder_.File("t.qdemo") + ": truncated header"},
      {{"--replay=" + random, kMap}, random + ": not a demo file"},
      {{"--replay=" + empty, kMap}, empty + ": holds no pass"},
      {{"--replay=" + demo_, "--record=" + folder_.File("x.qdemo"), kMap},
       "--record and --replay cannot be used together"},
      {{"--watch", "--replay=" + demo_, kMap},
       "--watch cannot be used with --record or --replay"},
      {{"--record=" + folder_.File("no/such/folder.qdemo"), kMap},
       folder_.File("no/such/folder.qdemo") +
           ": cannot be written: No such file or directory"},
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
  for (const PassRun& r : demo.runs)
    explosionEvents += r.input.explosionTimers * r.passes;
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
