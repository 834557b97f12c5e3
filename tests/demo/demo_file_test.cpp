// The demo file: what is written reads back the same, idle passes cost
// about nothing, a file cut anywhere still reads up to its last whole pass,
// and each kind of bad file is refused for its own reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "demo/demo_file.h"
#include "tests/support/temp_folder.h"

namespace {

DemoHeader SomeHeader() {
  DemoHeader h;
  h.gameVersion = "1.0";
  h.flags = DEMO_FLAG_CAMPAIGN;
  h.mapHashes = {0x1111222233334444ull, 0x5555666677778888ull};
  h.screenWidth = 1024;
  h.screenHeight = 768;
  h.seed = 0xdeadbeefcafef00dull;
  return h;
}

PassInput Keys(uint8_t held, uint8_t released = 0) {
  PassInput in{};
  in.held = held;
  in.released = released;
  return in;
}

// Writes the passes as the game does: a checkpoint after every 41st.
void WritePasses(DemoWriter& w, const std::vector<PassInput>& passes) {
  for (const PassInput& in : passes) {
    DemoWritePass(w, in);
    if (w.passes % kCheckpointPasses == 0)
      DemoWriteCheckpoint(w, static_cast<uint64_t>(w.passes) * 1000003);
  }
}

std::vector<PassInput> Expanded(const Demo& demo) {
  std::vector<PassInput> out;
  for (const PassRun& r : demo.runs) out.insert(out.end(), r.passes, r.input);
  return out;
}

// A varied stretch of play: walking, a shot, a restart, timers, a close.
std::vector<PassInput> SomePlay() {
  std::vector<PassInput> p(20, PassInput{});
  p.insert(p.end(), 30, Keys(DEMO_KEY_RIGHT));
  p.push_back(Keys(DEMO_KEY_RIGHT | DEMO_KEY_SPACE));
  p.push_back(Keys(DEMO_KEY_RIGHT, DEMO_KEY_SPACE));
  p.insert(p.end(), 10, Keys(DEMO_KEY_UP | DEMO_KEY_LEFT));
  p.push_back(Keys(DEMO_KEY_R));
  p.push_back(Keys(0, DEMO_KEY_R | DEMO_KEY_UP | DEMO_KEY_LEFT));
  PassInput timers{};
  timers.ammoTimers = 1;
  timers.explosionTimers = 3;
  p.push_back(timers);
  timers.ammoTimers = 0;
  timers.explosionTimers = 200;  // a pass that stalled for 12 s
  p.push_back(timers);
  p.insert(p.end(), 300, PassInput{});
  PassInput last = Keys(DEMO_KEY_ESCAPE);
  last.close = 1;
  p.push_back(last);
  return p;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(DemoFile, WhatIsWrittenReadsBackTheSame) {
  const std::vector<PassInput> play = SomePlay();
  DemoWriter w;
  DemoWriteHeader(w, SomeHeader());
  WritePasses(w, play);
  DemoWriteEnd(w, "end: passes=367 level=1 score=15");

  Demo demo;
  ASSERT_EQ(ReadDemo(w.bytes, demo), "");
  const DemoHeader h = SomeHeader();
  EXPECT_EQ(demo.header.gameVersion, h.gameVersion);
  EXPECT_EQ(demo.header.flags, h.flags);
  EXPECT_EQ(demo.header.mapHashes, h.mapHashes);
  EXPECT_EQ(demo.header.screenWidth, 1024u);
  EXPECT_EQ(demo.header.screenHeight, 768u);
  EXPECT_EQ(demo.header.seed, h.seed);
  EXPECT_EQ(demo.passes, static_cast<int64_t>(play.size()));
  EXPECT_TRUE(Expanded(demo) == play);
  ASSERT_EQ(demo.checkpoints.size(), play.size() / kCheckpointPasses);
  EXPECT_EQ(demo.checkpoints[1], 82u * 1000003);
  EXPECT_EQ(demo.endLine, "end: passes=367 level=1 score=15");
}

TEST(DemoFile, PassesWhereNothingChangesCostAByteOrLess) {
  DemoWriter idle;
  WritePasses(idle, std::vector<PassInput>(41 * 100, PassInput{}));
  // One run token and one checkpoint (9 bytes) per 41 passes.
  EXPECT_LE(idle.bytes.size(), 100u * 10);

  // Ten minutes of busy play: a key changes every half second, the ammo
  // timer fires every five seconds, explosions now and then.
  std::vector<PassInput> play;
  for (int i = 0; i < 40 * 600; ++i) {
    PassInput in = Keys(static_cast<uint8_t>(1u << (i / 20 % 5)));
    if (i % 20 == 0 && i > 0)
      in.released = static_cast<uint8_t>(1u << ((i / 20 - 1) % 5));
    if (i % 200 == 0) in.ammoTimers = 1;
    if (i % 400 < 4) in.explosionTimers = 1;
    play.push_back(in);
  }
  DemoWriter busy;
  DemoWriteHeader(busy, SomeHeader());
  WritePasses(busy, play);
  EXPECT_LT(busy.bytes.size(), 100u * 1024);
  Demo demo;
  ASSERT_EQ(ReadDemo(busy.bytes, demo), "");
  EXPECT_TRUE(Expanded(demo) == play);
}

// Each pass is on disk once its flush returns, and the file cut at any byte
// reads up to its last whole pass.
TEST(DemoFile, ACutFileReadsUpToItsLastWholePass) {
  TempFolder folder("demo_file");
  ASSERT_FALSE(folder.path.empty());
  const std::string path = folder.File("run.qdemo");
  DemoWriter w;
  ASSERT_EQ(DemoCreate(path, w), "");
  DemoWriteHeader(w, SomeHeader());
  ASSERT_TRUE(DemoFlush(w));
  const std::vector<PassInput> play = SomePlay();
  for (size_t i = 0; i < play.size(); ++i) {
    WritePasses(w, {play[i]});
    ASSERT_TRUE(DemoFlush(w));
    Demo demo;
    ASSERT_EQ(ReadDemo(ReadBytes(path), demo), "") << "after pass " << i + 1;
    ASSERT_EQ(demo.passes, static_cast<int64_t>(i + 1));
  }
  DemoWriteEnd(w, "end: passes=367");
  DemoClose(w);
  const std::string whole = ReadBytes(path);
  Demo full;
  ASSERT_EQ(ReadDemo(whole, full), "");
  EXPECT_EQ(full.endLine, "end: passes=367");

  DemoWriter headerOnly;
  DemoWriteHeader(headerOnly, SomeHeader());
  const size_t headerSize = headerOnly.bytes.size();
  int64_t before = 0;
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    Demo demo;
    const std::string error = ReadDemo(whole.substr(0, cut), demo);
    if (cut < headerSize) {
      EXPECT_NE(error, "") << cut;
      continue;
    }
    ASSERT_EQ(error, "") << "cut at " << cut;
    EXPECT_GE(demo.passes, before);
    EXPECT_EQ(demo.endLine, "");
    const std::vector<PassInput> got = Expanded(demo);
    ASSERT_TRUE(std::equal(got.begin(), got.end(), play.begin()));
    before = demo.passes;
  }
  EXPECT_GE(before, static_cast<int64_t>(play.size()) - 1);
}

TEST(DemoFile, BadFilesAreRefusedForTheirReason) {
  DemoWriter w;
  DemoWriteHeader(w, SomeHeader());
  const size_t headerSize = w.bytes.size();
  WritePasses(w, SomePlay());
  DemoWriteEnd(w, "end: passes=367");
  const std::string good = w.bytes;
  const auto with = [&](size_t at, char byte) {
    std::string bytes = good;
    bytes[at] = byte;
    return bytes;
  };
  const struct {
    const char* name;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"empty", "", "not a demo file"},
      {"text", "end: passes=1\n", "not a demo file"},
      {"format 2", with(8, 2), "format version 2, this game reads version 1"},
      {"cut in the header", good.substr(0, headerSize - 3), "truncated header"},
      {"cut in the version", good.substr(0, 12), "truncated header"},
      {"a byte of the seed changed", with(headerSize - 9, 'x'),
       "damaged header"},
      {"an unknown token", with(headerSize, '\x90'), "damaged at byte"},
      {"a key bit past the seven keys", good.substr(0, headerSize) + "\x81\x80",
       "damaged at byte"},
      {"a checkpoint after pass 1",
       good.substr(0, headerSize) + std::string("\x80\xC0", 2) +
           std::string(8, '\0'),
       "damaged at byte"},
      {"bytes after the end line", good + std::string(1, '\0'),
       "damaged at byte"},
  };
  for (const auto& c : cases) {
    Demo demo;
    demo.passes = 5;
    const std::string error = ReadDemo(c.bytes, demo);
    EXPECT_NE(error.find(c.reason), std::string::npos)
        << c.name << ": " << error;
    EXPECT_EQ(demo.passes, 5) << c.name;  // left as it was
  }
}

TEST(DemoFile, TheFileNameLeadsItsErrors) {
  TempFolder folder("demo_file");
  const std::string path = folder.File("junk.qdemo");
  std::ofstream(path) << "junk";
  Demo demo;
  EXPECT_EQ(ReadDemoFile(path, demo), path + ": not a demo file");
  EXPECT_EQ(ReadDemoFile(folder.File("none"), demo)
                .rfind(folder.File("none") + ": cannot be read", 0),
            0u);
}

}  // namespace
