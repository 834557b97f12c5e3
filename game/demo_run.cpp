// The demo of a run: a replay is read and checked before the window opens,
// a recording gets its header once the screen's size is known, and every
// pass is written, or compared at the checkpoints, as it ends. Owns the
// open demo file or the demo being replayed, and the pass count.
#include "game/demo_run.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "demo/demo_file.h"
#include "demo/state_hash.h"
#include "game/options.h"
#include "platform/demo.h"
#include "platform/runtime.h"
#include "state/state.h"
#include "world/world.h"

#ifndef QUIBBO_VERSION
#define QUIBBO_VERSION "unknown"
#endif

namespace {

enum class Mode { None, Record, Replay };

struct Run {
  Mode mode = Mode::None;
  bool begun = false;
  std::string file;  // as the command line named it
  DemoWriter writer;
  bool writeFailed = false;
  Demo demo;
  int64_t passes = 0;
  int64_t outOfSyncAt = 0;  // pass of the first difference; 0 none
};

Run run;
DemoOutcome lastOutcome;

bool PlayerOnExit() {
  const int32_t cx = player.x + player.width / 2;
  const int32_t cy = player.y + player.height / 2;
  for (const LevelExit& e : fileLevel.exits) {
    if (cx >= e.x && cx < e.x + e.width && cy >= e.y && cy < e.y + e.height)
      return true;
  }
  return false;
}

uint64_t HashFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  return Fnv1a64(bytes.data(), bytes.size());
}

uint64_t MapHash(const LevelMap& map, const char* path) {
  if (map.fileHash != 0) return map.fileHash;
  return HashFileBytes(map.path.empty() && path != nullptr ? path : map.path);
}

uint8_t PlayFlags() { return options.campaign != 0 ? DEMO_FLAG_CAMPAIGN : 0; }

std::string MapName() {
  return options.levelFile != nullptr ? options.levelFile
                                      : "the built-in level";
}

void NoteWriteFailure() {
  if (run.writeFailed || run.writer.error.empty()) return;
  run.writeFailed = true;
  const std::string message =
      run.file + ": cannot be written: " + run.writer.error;
  std::fprintf(stderr, "quibbo: %s\n", EscapeForLine(message).c_str());
}

// A replay's exit code once its end line is known: 1 when it went another
// way than the recording, told on stderr.
int ReplayVerdict(const std::string& line) {
  int64_t outOfSync = run.outOfSyncAt;
  // Stopped early by Escape or a close request: only the checkpoints on
  // the way could tell.
  const bool stoppedEarly = demo_stopped_live() && run.passes < run.demo.passes;
  if (outOfSync == 0 && !stoppedEarly) {
    const bool endDiffers =
        !run.demo.endLine.empty() && line != run.demo.endLine;
    if (run.passes != run.demo.passes || endDiffers) outOfSync = run.passes;
  }
  if (outOfSync == 0) return 0;
  const std::string message =
      run.file + ": out of sync at pass " + std::to_string(outOfSync);
  std::fprintf(stderr, "quibbo: %s\n", EscapeForLine(message).c_str());
  return 1;
}

}  // namespace

std::vector<uint64_t> DemoMapHashes() {
  std::vector<uint64_t> hashes;
  for (const LevelMap& map : levelChain)
    hashes.push_back(MapHash(map, nullptr));
  if (hashes.empty() && options.levelFile != nullptr) {
    hashes.push_back(MapHash(fileLevel, options.levelFile));
  }
  if (hashes.empty()) {
    hashes.push_back(Fnv1a64(kLevel1, sizeof kLevel1));
  }
  return hashes;
}

std::string DemoPrepare() {
  DemoClose(run.writer);
  run = Run{};
  lastOutcome = DemoOutcome{};
  demo_go_live();
  if (options.recordFile != nullptr && options.replayFile != nullptr) {
    return "--record and --replay cannot be used together";
  }
  // A map reloaded mid-run is not in the demo.
  if (options.watch != 0 &&
      (options.recordFile != nullptr || options.replayFile != nullptr)) {
    return "--watch cannot be used with --record or --replay";
  }
  if (options.replayFile != nullptr) {
    run.file = options.replayFile;
    // A shared link's demo travels in the link, not in a file.
    std::string error = linkDemo.empty() ? ReadDemoFile(run.file, run.demo)
                                         : ReadDemo(linkDemo, run.demo);
    if (!error.empty() && !linkDemo.empty()) error = run.file + ": " + error;
    if (!error.empty()) return error;
    // Killed before its first pass ended: nothing to replay.
    if (run.demo.passes == 0) return run.file + ": holds no pass";
    if (run.demo.header.mapHashes != DemoMapHashes()) {
      return run.file + ": recorded on another map than " + MapName();
    }
    if (run.demo.header.flags != PlayFlags()) {
      return run.file + ": recorded " +
             (run.demo.header.flags & DEMO_FLAG_CAMPAIGN ? "with" : "without") +
             " --campaign";
    }
    run.mode = Mode::Replay;
  } else if (options.recordFile != nullptr) {
    run.file = options.recordFile;
    std::string error = DemoCreate(run.file, run.writer);
    if (!error.empty()) return error;
    run.mode = Mode::Record;
  }
  return "";
}

void DemoBegin() {
  run.begun = true;
  if (run.mode == Mode::Replay) {
    demo_feed(run.demo.runs, run.demo.header.seed);
  } else if (run.mode == Mode::Record) {
    DemoHeader header;
    header.gameVersion = QUIBBO_VERSION;
    header.flags = PlayFlags();
    header.mapHashes = DemoMapHashes();
    header.screenWidth = static_cast<uint32_t>(screen_width());
    header.screenHeight = static_cast<uint32_t>(screen_height());
    // Two draws of the platform's generator, before the demo's takes over.
    header.seed = static_cast<uint64_t>(random_int(0xFFFFFFFF, 0)) << 32 |
                  static_cast<uint64_t>(random_int(0xFFFFFFFF, 0));
    DemoWriteHeader(run.writer, header);
    if (!DemoFlush(run.writer)) NoteWriteFailure();
    demo_capture(header.seed);
  }
}

int8_t DemoPassEnd() {
  if (run.mode == Mode::None) return 0;
  const PassInput input = demo_end_pass();
  ++run.passes;
  const bool checkpoint = run.passes % kCheckpointPasses == 0;
  if (run.mode == Mode::Record) {
    if (run.writeFailed) return 0;
    DemoWritePass(run.writer, input);
    if (checkpoint) DemoWriteCheckpoint(run.writer, StateHash());
    if (!DemoFlush(run.writer)) NoteWriteFailure();
    return 0;
  }
  const size_t k = static_cast<size_t>(run.passes / kCheckpointPasses) - 1;
  if (checkpoint && k < run.demo.checkpoints.size() &&
      StateHash() != run.demo.checkpoints[k]) {
    run.outOfSyncAt = run.passes;
    return 1;
  }
  return demo_fed_out() ? 1 : 0;
}

const DemoOutcome& DemoLastOutcome() { return lastOutcome; }

int DemoFinish() {
  int status = 0;
  if (run.mode != Mode::None && run.begun) {
    const std::string line = EndLine(run.passes);
    lastOutcome = DemoOutcome{line, chainIndex, PlayerOnExit(), gameWon != 0};
    if (run.mode == Mode::Record && !run.writeFailed) {
      DemoWriteEnd(run.writer, line);
      if (!DemoFlush(run.writer)) NoteWriteFailure();
    }
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    if (run.mode == Mode::Replay) status = ReplayVerdict(line);
  }
  DemoClose(run.writer);
  run = Run{};
  demo_go_live();
  return status;
}
