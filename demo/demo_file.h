// The demo file: a header (what the run was played on), then one token
// stream of pass records, run-length coded, with a checkpoint hash every
// kCheckpointPasses passes and the end line last. The writer puts each
// pass into the file as it comes, so a run cut short still replays up to
// its last whole pass; the reader takes any bytes and either yields a demo
// or says what is wrong. Free of SDL and of the game, for the fuzzer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/demo.h"

constexpr uint16_t kDemoFormat = 1;
constexpr int64_t kCheckpointPasses = 41;
constexpr int64_t kDemoMaxBytes = 16 << 20;  // a larger file is refused
constexpr size_t kDemoMaxMaps = 1000;
constexpr size_t kDemoMaxEndLine = 255;  // bytes

enum : uint8_t { DEMO_FLAG_CAMPAIGN = 1 };

struct DemoHeader {
  uint16_t format = kDemoFormat;
  std::string gameVersion;          // at most 255 bytes
  uint8_t flags = 0;                // DEMO_FLAG_*
  std::vector<uint64_t> mapHashes;  // the maps of the chain, in play order
  uint32_t screenWidth = 0;         // game pixels
  uint32_t screenHeight = 0;        // game pixels
  uint64_t seed = 0;                // of the random numbers
};

struct Demo {
  DemoHeader header;
  std::vector<PassRun> runs;          // the passes, equal neighbours merged
  int64_t passes = 0;                 // in all runs
  std::vector<uint64_t> checkpoints;  // [k]: the state after pass 41 (k+1)
  std::string endLine;                // "" when the recording was cut short
};

// "" with demo filled, or what is wrong, without the file name: not a
// demo, another format version, a truncated or damaged header, a damaged
// stream. A stream that stops inside its last token was cut short: the
// passes before it are kept and endLine stays "".
std::string ReadDemo(const std::string& bytes, Demo& demo);
// ReadDemo on the file's bytes; the error then starts with "name: ".
std::string ReadDemoFile(const std::string& path, Demo& demo);

// Writes a demo as it is played. With no file (fd -1) every byte stays in
// `bytes`, which is then the whole demo.
struct DemoWriter {
  int fd = -1;
  std::string bytes;   // the file from offset `base` on
  int64_t base = 0;    // file offset of bytes[0]
  int64_t dirty = 0;   // file offset from which the file is out of date
  int64_t runAt = -1;  // file offset of the open run's token; -1 none
  PassInput last{};    // the record the next repeat repeats
  int64_t passes = 0;  // recorded so far
  std::string error;   // the first write that failed
};

// Creates or empties the file; "" or "path: why".
std::string DemoCreate(const std::string& path, DemoWriter& writer);
void DemoWriteHeader(DemoWriter& writer, const DemoHeader& header);
void DemoWritePass(DemoWriter& writer, const PassInput& input);
void DemoWriteCheckpoint(DemoWriter& writer, uint64_t hash);
void DemoWriteEnd(DemoWriter& writer, const std::string& endLine);
// Hands what changed since the last flush to the file; false after a
// failed write (writer.error says why).
bool DemoFlush(DemoWriter& writer);
void DemoClose(DemoWriter& writer);

// FNV-1a, 64 bits, continued from `hash`.
uint64_t Fnv1a64(const void* data, size_t size,
                 uint64_t hash = 0xcbf29ce484222325ull);
