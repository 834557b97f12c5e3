// The demo file: a header (what the run was played on and with), then one
// token stream of pass records, run-length coded, with a checkpoint hash
// after every kCheckpointPasses passes and the end line last. The writer
// puts each pass into the file as it comes, so a run cut short still
// replays up to its last whole pass; the reader takes any bytes and either
// yields a demo or says what is wrong, in memory bounded by the file's
// size. Free of SDL and of the game, for the fuzzer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/demo.h"

constexpr uint16_t kDemoFormat = 2;
constexpr int64_t kCheckpointPasses = 41;
constexpr int64_t kDemoMaxBytes = 16 << 20;  // a larger file is refused
constexpr size_t kDemoMaxMaps = 1000;
constexpr size_t kDemoMaxSheets = 16;
constexpr size_t kDemoMaxEndLine = 255;  // bytes

enum : uint8_t { DEMO_FLAG_CAMPAIGN = 1 };
constexpr uint8_t kDemoKnownFlags = DEMO_FLAG_CAMPAIGN;

struct DemoSize {
  uint32_t width = 0, height = 0;  // pixels
  bool operator==(const DemoSize&) const = default;
};

struct DemoHeader {
  uint16_t format = kDemoFormat;
  std::string gameVersion;          // at most 255 bytes
  uint8_t flags = 0;                // DEMO_FLAG_*
  std::vector<uint64_t> mapHashes;  // the maps of the chain, in play order
  uint32_t screenWidth = 0;         // game pixels
  uint32_t screenHeight = 0;        // game pixels
  uint64_t seed = 0;                // of the random numbers
  std::vector<int32_t> keys;        // the game's keys: bit i is keys[i]
  std::vector<int32_t> timers;      // the timer ids each pass counts
  std::vector<DemoSize> sheets;     // the sheets whose sizes shape play
};

struct Demo {
  DemoHeader header;
  std::string bytes;                  // the whole file
  size_t stream = 0;                  // where in bytes the passes begin
  int64_t passes = 0;                 // in all
  std::vector<uint64_t> checkpoints;  // [k]: the state after pass 41 (k+1)
  std::string endLine;                // "" when the recording was cut short
};

// "" with demo filled, or what is wrong, without the file name: not a
// demo, another format version, a truncated or damaged header, a damaged
// stream. A stream that stops inside a pass's token was cut short: the
// passes before it are kept and endLine stays "". The end line is written
// whole, so a file that stops inside it is damaged.
std::string ReadDemo(std::string bytes, Demo& demo);
// ReadDemo on the file's bytes, which must be a regular file; the error
// then starts with "name: ".
std::string ReadDemoFile(const std::string& path, Demo& demo);

// The passes of a read demo in order, decoded as they are asked for.
struct DemoCursor {
  const Demo* demo = nullptr;
  size_t at = 0;      // in demo->bytes: the next token
  PassInput last{};   // the record a run token repeats
  uint32_t left = 0;  // passes of `last` still to give
};
DemoCursor DemoPasses(const Demo& demo);
// The next pass's input; false after the last.
bool DemoNextPass(DemoCursor& cursor, PassInput& input);

// Writes a demo as it is played. With no file (fd -1) every byte stays in
// `bytes`, which is then the whole demo.
struct DemoWriter {
  int fd = -1;
  std::string path;  // the demo's name
  std::string temp;  // written here, renamed to path at the end; "": none
  uint64_t madeDev = 0, madeIno = 0;  // the file DemoCreate made
  size_t timerCount = 0;              // of the header: counts per record
  std::string bytes;                  // the file from offset `base` on
  int64_t base = 0;                   // file offset of bytes[0]
  int64_t dirty = 0;   // file offset from which the file is out of date
  int64_t runAt = -1;  // file offset of the open run's token; -1 none
  PassInput last{};    // the record the next repeat repeats
  int64_t passes = 0;  // recorded so far
  std::string error;   // the first write that failed
};

// Makes the file to record into; "" or "path: why". A new name is created
// (never through a symbolic link). A name that holds a demo already is
// kept as it is and the new one written beside it, to replace it only at
// DemoCommit. Anything else is refused: another file, a link, a FIFO or a
// device, and any of readFiles (the maps and tilesets the run reads).
std::string DemoCreate(const std::string& path, DemoWriter& writer,
                       const std::vector<std::string>& readFiles = {});
void DemoWriteHeader(DemoWriter& writer, const DemoHeader& header);
void DemoWritePass(DemoWriter& writer, const PassInput& input);
void DemoWriteCheckpoint(DemoWriter& writer, uint64_t hash);
void DemoWriteEnd(DemoWriter& writer, const std::string& endLine);
// Hands what changed since the last flush to the file; false after a
// failed write (writer.error says why).
bool DemoFlush(DemoWriter& writer);
// The recording is over: flushed, closed, and put in place of an older
// demo of its name. "" or "path: why" (the new demo's file is named then).
std::string DemoCommit(DemoWriter& writer);
// Nothing worth keeping was recorded: the file DemoCreate made is removed
// and an older demo of the name stays.
void DemoDiscard(DemoWriter& writer);
// Flushes and closes, leaving the file where it was written.
void DemoClose(DemoWriter& writer);

// FNV-1a, 64 bits, continued from `hash`.
uint64_t Fnv1a64(const void* data, size_t size,
                 uint64_t hash = 0xcbf29ce484222325ull);
