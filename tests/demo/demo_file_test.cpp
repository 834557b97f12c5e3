// The demo file: what is written reads back the same, idle passes cost
// about nothing, a file cut anywhere in its passes still reads up to its
// last whole pass, each kind of bad file is refused for its own reason,
// the reader's memory follows the file's size, and a recording never
// writes over a file that is not an older demo.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "demo/demo_file.h"
#include "tests/support/temp_folder.h"

namespace {

// Bits of the keys, in the order of SomeHeader's table.
constexpr uint8_t kUp = 1, kLeft = 4, kRight = 8, kSpace = 16, kR = 32,
                  kEscape = 64;

DemoHeader SomeHeader() {
  DemoHeader h;
  h.gameVersion = "1.0";
  h.flags = DEMO_FLAG_CAMPAIGN;
  h.mapHashes = {0x1111222233334444ull, 0x5555666677778888ull};
  h.screenWidth = 1024;
  h.screenHeight = 768;
  h.seed = 0xdeadbeefcafef00dull;
  h.keys = {200, 208, 203, 205, 57, 19, 1};
  h.timers = {456, 789};
  h.sheets = {{130, 23}, {96, 21}, {5, 5}};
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
  DemoCursor c = DemoPasses(demo);
  for (PassInput in; DemoNextPass(c, in);) out.push_back(in);
  return out;
}

// A varied stretch of play: walking, a shot, a restart, timers, a close.
std::vector<PassInput> SomePlay() {
  std::vector<PassInput> p(20, PassInput{});
  p.insert(p.end(), 30, Keys(kRight));
  p.push_back(Keys(kRight | kSpace));
  p.push_back(Keys(kRight, kSpace));
  p.insert(p.end(), 10, Keys(kUp | kLeft));
  p.push_back(Keys(kR));
  p.push_back(Keys(0, kR | kUp | kLeft));
  PassInput timers{};
  timers.timers[0] = 1;
  timers.timers[1] = 3;
  p.push_back(timers);
  timers.timers[0] = 0;
  timers.timers[1] = 200;  // a pass that stalled for 12 s
  p.push_back(timers);
  p.insert(p.end(), 300, PassInput{});
  PassInput last = Keys(kEscape);
  last.close = 1;
  p.push_back(last);
  return p;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A whole demo of SomePlay, as bytes.
std::string SomeDemo(const DemoHeader& header = SomeHeader()) {
  DemoWriter w;
  DemoWriteHeader(w, header);
  WritePasses(w, SomePlay());
  DemoWriteEnd(w, "end: passes=367");
  return w.bytes;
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
  EXPECT_EQ(demo.header.keys, h.keys);
  EXPECT_EQ(demo.header.timers, h.timers);
  EXPECT_TRUE(demo.header.sheets == h.sheets);
  EXPECT_EQ(demo.passes, static_cast<int64_t>(play.size()));
  EXPECT_TRUE(Expanded(demo) == play);
  ASSERT_EQ(demo.checkpoints.size(), play.size() / kCheckpointPasses);
  EXPECT_EQ(demo.checkpoints[1], 82u * 1000003);
  EXPECT_EQ(demo.endLine, "end: passes=367 level=1 score=15");
}

// A record holds a count for each timer of the header's table and no
// other: with one timer, a second count is not written and not read.
TEST(DemoFile, ARecordCountsTheTimersOfItsHeader) {
  DemoHeader h = SomeHeader();
  h.timers = {456};
  PassInput both{};
  both.timers[0] = 2;
  both.timers[1] = 9;
  DemoWriter w;
  DemoWriteHeader(w, h);
  WritePasses(w, {both, both, PassInput{}});
  Demo demo;
  ASSERT_EQ(ReadDemo(w.bytes, demo), "");
  PassInput first{};
  first.timers[0] = 2;
  EXPECT_TRUE(Expanded(demo) == (std::vector<PassInput>{first, first, {}}));
}

TEST(DemoFile, PassesWhereNothingChangesCostAByteOrLess) {
  DemoWriter idle;
  DemoWriteHeader(idle, SomeHeader());
  const size_t header = idle.bytes.size();
  WritePasses(idle, std::vector<PassInput>(41 * 100, PassInput{}));
  // One run token and one checkpoint (9 bytes) per 41 passes.
  EXPECT_LE(idle.bytes.size() - header, 100u * 10);

  // Ten minutes of busy play: a key changes every half second, the ammo
  // timer fires every five seconds, explosions now and then.
  std::vector<PassInput> play;
  for (int i = 0; i < 40 * 600; ++i) {
    PassInput in = Keys(static_cast<uint8_t>(1u << (i / 20 % 5)));
    if (i % 20 == 0 && i > 0)
      in.released = static_cast<uint8_t>(1u << ((i / 20 - 1) % 5));
    if (i % 200 == 0) in.timers[0] = 1;
    if (i % 400 < 4) in.timers[1] = 1;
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
// of its passes reads up to its last whole pass. The end line is written in
// one piece, so a file that stops inside it is damaged, not cut.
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
  const size_t endAt = ReadBytes(path).size();
  DemoWriteEnd(w, "end: passes=367");
  EXPECT_EQ(DemoCommit(w), "");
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
      EXPECT_EQ(error, cut < 8 ? "not a demo file" : "truncated header")
          << "cut at " << cut;
      continue;
    }
    if (cut > endAt) {
      EXPECT_EQ(error, "damaged at byte " + std::to_string(endAt) +
                           " (the end line's length does not fit)")
          << "cut at " << cut;
      continue;
    }
    ASSERT_EQ(error, "") << "cut at " << cut;
    EXPECT_GE(demo.passes, before);
    EXPECT_EQ(demo.endLine, "");
    const std::vector<PassInput> got = Expanded(demo);
    ASSERT_TRUE(std::equal(got.begin(), got.end(), play.begin()));
    before = demo.passes;
  }
  EXPECT_EQ(before, static_cast<int64_t>(play.size()));
}

// The header's checksum made right again after a change, so the reader
// looks past it.
std::string Resummed(std::string header) {
  header.resize(header.size() - 8);
  const uint64_t sum = Fnv1a64(header.data(), header.size());
  for (int i = 0; i < 8; ++i) header += static_cast<char>(sum >> (8 * i));
  return header;
}

TEST(DemoFile, BadFilesAreRefusedForTheirReason) {
  DemoWriter w;
  DemoWriteHeader(w, SomeHeader());
  const std::string header = w.bytes;
  const size_t headerSize = header.size();
  const std::string good = SomeDemo();
  const auto with = [&](size_t at, char byte) {
    std::string bytes = good;
    bytes[at] = byte;
    return bytes;
  };
  std::string unknownFlags = header;
  unknownFlags[8 + 2 + 1 + 3] = 3;  // after magic, format, "1.0"
  unknownFlags = Resummed(unknownFlags);
  // One pass of 40000 events of each timer: play drains 65535 at most.
  const std::string flood = std::string("\x84\xc0\xb8\x02\x00", 5);
  const std::string tooManyEvents =
      header + std::string("\x84\xc0\xb8\x02\xc0\xb8\x02", 7);
  // The end token from a whole demo, its length byte flipped to claim more.
  const size_t endAt = good.rfind('\xC1');
  std::string longerLine = good;
  longerLine[endAt + 1] = static_cast<char>(good[endAt + 1] + 2);
  const struct {
    const char* name;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"empty", "", "not a demo file"},
      {"text", "end: passes=1\n", "not a demo file"},
      {"format 1", with(8, 1), "format version 1, this game reads version 2"},
      {"cut in the header", good.substr(0, headerSize - 3), "truncated header"},
      {"cut in the version", good.substr(0, 12), "truncated header"},
      {"a byte of the seed changed", with(headerSize - 9, 'x'),
       "damaged header"},
      {"flags of a later game", unknownFlags + flood,
       "a header with flags this game does not know (0x03)"},
      {"an unknown token", with(headerSize, '\x90'), "damaged at byte"},
      {"a key bit past the seven keys", header + "\x81\x80", "damaged at byte"},
      {"more timer events than a pass can drain", tooManyEvents,
       "more than play can drain"},
      {"a checkpoint after pass 1",
       header + std::string("\x80\xC0", 2) + std::string(8, '\0'),
       "damaged at byte"},
      {"41 passes and on without the checkpoint",
       header + std::string(1, '\x28') + std::string(1, '\0'),
       "damaged at byte"},
      {"an end line longer than the bytes left", longerLine,
       "the end line's length does not fit"},
      {"an end line's length cut", good.substr(0, endAt + 1),
       "the end line's length does not fit"},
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
  // 65535 events in one pass, the most play can drain, are read.
  Demo most;
  EXPECT_EQ(ReadDemo(header + std::string("\x84\xff\xff\x03\x00", 5), most),
            "");
  EXPECT_EQ(most.passes, 1);
}

TEST(DemoFile, TheFileNameLeadsItsErrorsAndOnlyARegularFileIsRead) {
  TempFolder folder("demo_file");
  const std::string path = folder.File("junk.qdemo");
  WriteBytes(path, "junk");
  const std::string fifo = folder.File("fifo.qdemo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string large = folder.File("large.qdemo");
  WriteBytes(large, std::string(kDemoMaxBytes + 1, '\0'));
  const struct {
    std::string path;
    std::string error;
  } cases[] = {
      {path, path + ": not a demo file"},
      {folder.File("none"),
       folder.File("none") + ": cannot be read: No such file or directory"},
      // Refused at once: no writer opens the FIFO, so a read would wait.
      {fifo, fifo + ": is not a regular file"},
      {folder.File(""), folder.File("") + ": is a folder, not a demo file"},
      {large, large + ": is 16777217 bytes; a demo file has at most 16777216"},
  };
  for (const auto& c : cases) {
    Demo demo;
    EXPECT_EQ(ReadDemoFile(c.path, demo), c.error);
  }
}

// What is in the folder, but for the names given.
std::vector<std::string> Names(const TempFolder& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder.path))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(DemoFile, ARecordingWritesOnlyANewNameOrOverAnOlderDemo) {
  TempFolder folder("demo_file");
  const std::string text = folder.File("notes.txt");
  WriteBytes(text, "my notes");
  const std::string map = folder.File("map.tmx");
  WriteBytes(map, "<map/>");
  const std::string link = folder.File("link.qdemo");
  ASSERT_EQ(symlink(text.c_str(), link.c_str()), 0);
  const std::string dangling = folder.File("dangling.qdemo");
  ASSERT_EQ(symlink(folder.File("made.qdemo").c_str(), dangling.c_str()), 0);
  const std::string fifo = folder.File("fifo.qdemo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string path;
    std::vector<std::string> reads;
    std::string error;
  } cases[] = {
      {text,
       {},
       text + ": exists and is not a demo; --record replaces only an older "
              "demo"},
      {link,
       {},
       link + ": is a symbolic link; a demo is written to a file of its own "
              "name, never through a link"},
      {dangling,
       {},
       dangling + ": is a symbolic link; a demo is written to a file of its "
                  "own name, never through a link"},
      {fifo, {}, fifo + ": is not a regular file"},
      {"/dev/full", {}, "/dev/full: is not a regular file"},
      {folder.File("./map.tmx"),
       {map},
       folder.File("./map.tmx") + ": is " + map + ", which this run reads"},
      {folder.File("no/such/folder.qdemo"),
       {},
       folder.File("no/such/folder.qdemo") +
           ": cannot be written: No such file or directory"},
  };
  const std::vector<std::string> before = Names(folder);
  for (const auto& c : cases) {
    DemoWriter w;
    EXPECT_EQ(DemoCreate(c.path, w, c.reads), c.error);
    EXPECT_EQ(w.fd, -1);
  }
  EXPECT_EQ(Names(folder), before);  // nothing made, nothing followed
  EXPECT_EQ(ReadBytes(text), "my notes");
  EXPECT_EQ(ReadBytes(map), "<map/>");

  // A new name is made at once and holds the demo as it is written;
  // discarded, nothing is left.
  const std::string made = folder.File("made.qdemo");
  DemoWriter w;
  ASSERT_EQ(DemoCreate(made, w), "");
  EXPECT_TRUE(w.temp.empty());
  DemoDiscard(w);
  EXPECT_EQ(Names(folder), before);
}

TEST(DemoFile, AnOlderDemoIsReplacedOnlyWhenTheNewOneEnds) {
  TempFolder folder("demo_file");
  const std::string path = folder.File("run.qdemo");
  DemoHeader older = SomeHeader();
  older.seed = 1;
  const std::string olderBytes = SomeDemo(older);
  for (const bool kept : {false, true}) {
    SCOPED_TRACE(kept ? "committed" : "discarded");
    WriteBytes(path, olderBytes);
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    DemoWriter w;
    ASSERT_EQ(DemoCreate(path, w), "");
    ASSERT_FALSE(w.temp.empty());
    DemoWriteHeader(w, SomeHeader());
    WritePasses(w, SomePlay());
    ASSERT_TRUE(DemoFlush(w));
    // Until the end the older demo is what the name holds.
    EXPECT_EQ(ReadBytes(path), olderBytes);
    if (kept) {
      DemoWriteEnd(w, "end: passes=367");
      EXPECT_EQ(DemoCommit(w), "");
      EXPECT_EQ(ReadBytes(path), SomeDemo());
      struct stat info;
      ASSERT_EQ(stat(path.c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 0777, 0640u);  // as the older one was
    } else {
      DemoDiscard(w);
      EXPECT_EQ(ReadBytes(path), olderBytes);
    }
    EXPECT_EQ(Names(folder), std::vector<std::string>{"run.qdemo"});
  }
}

// A demo of 16 MiB whose every pass is a new record (the most records a
// file can hold) reads within 64 MB more than the process had: the reader
// keeps the file's bytes, not a record per pass. Address-space limits and
// AddressSanitizer's shadow memory do not go together.
TEST(DemoFile, TheReadersMemoryFollowsTheFileNotItsRecords) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address-space limit under AddressSanitizer";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "an address-space limit under AddressSanitizer";
#endif
#endif
  TempFolder folder("demo_file");
  const std::string path = folder.File("dense.qdemo");
  {
    DemoWriter w;
    DemoWriteHeader(w, SomeHeader());
    for (int i = 0; w.bytes.size() < static_cast<size_t>(kDemoMaxBytes) - 200;
         ++i)
      WritePasses(w, {Keys(i % 2 == 0 ? kLeft : kRight)});
    WriteBytes(path, w.bytes);
  }
  std::ifstream statm("/proc/self/statm");
  uint64_t pages = 0;
  statm >> pages;
  ASSERT_GT(pages, 0u);
  const rlim_t limit =
      static_cast<rlim_t>(pages * sysconf(_SC_PAGESIZE) + (64u << 20));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit as{limit, limit};
    setrlimit(RLIMIT_AS, &as);
    Demo demo;
    const bool read = ReadDemoFile(path, demo).empty();
    _exit(read && demo.passes > 7'000'000 ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << (WIFSIGNALED(status)
              ? "killed by signal " + std::to_string(WTERMSIG(status))
              : "exit " + std::to_string(WEXITSTATUS(status)));
}

}  // namespace
