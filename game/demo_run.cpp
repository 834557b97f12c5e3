// The demo of a run: a replay is read and checked before the window opens
// (and against the sheets once the display can load them), a recording's
// file is made before the window opens and gets its header once the
// sheets are measured, and every pass is written, or compared at the
// checkpoints, as it ends. Owns the open demo file or the demo being
// replayed, and the pass count.
#include "game/demo_run.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "demo/demo_file.h"
#include "demo/state_hash.h"
#include "game/game.h"
#include "state/inputs.h"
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
  DemoCursor cursor;
  int64_t passes = 0;
  int64_t outOfSyncAt = 0;  // pass of the first difference; 0 none
};

Run run;
DemoOutcome lastOutcome;

// The sheets whose sizes set the actors' boxes, in the header's order.
struct Sheet {
  const int32_t* sprite;
  const char* name;
};
const Sheet kBoxSheets[] = {
    {&spriteActor, "the player's"},
    {&spriteAlien, "the aliens'"},
    {&spriteBullet, "the bullets'"},
};

// The sheets as a level start loads them: drawing clips a sprite to its
// frame, so they are measured from loads of their own.
std::vector<DemoSize> SheetSizes() {
  LoadSprites();
  std::vector<DemoSize> sizes;
  for (const Sheet& s : kBoxSheets) {
    sizes.push_back(DemoSize{static_cast<uint32_t>(sprite_width(*s.sprite)),
                             static_cast<uint32_t>(sprite_height(*s.sprite))});
  }
  FreeSprites();
  return sizes;
}

std::string SizeText(const DemoSize& s) {
  return std::to_string(s.width) + " x " + std::to_string(s.height);
}

// Why a replay cannot play with the sheets found here; "" when it can.
std::string SheetsRefusal(const std::vector<DemoSize>& recorded,
                          const std::vector<DemoSize>& here) {
  if (recorded == here) return "";
  if (recorded.size() != here.size())
    return run.file + ": recorded with other sheets than this game loads";
  std::string what;
  for (size_t i = 0; i < here.size(); ++i) {
    if (recorded[i] == here[i]) continue;
    what += std::string(what.empty() ? "" : ", ") + kBoxSheets[i].name +
            " sheet was " + SizeText(recorded[i]) + " pixels, here " +
            SizeText(here[i]);
  }
  return run.file + ": recorded with sheets of other sizes: " + what;
}

uint8_t PlayFlags() { return options.campaign != 0 ? DEMO_FLAG_CAMPAIGN : 0; }

std::string MapName() {
  return options.levelFile != nullptr ? options.levelFile
                                      : "the built-in level";
}

std::vector<int32_t> Listed(std::span<const int32_t> table) {
  return {table.begin(), table.end()};
}

// The files the run reads, which a recording must never replace.
std::vector<std::string> ReadFiles() {
  std::vector<std::string> files;
  for (const LevelMap& map : levelChain)
    files.insert(files.end(), map.sources.begin(), map.sources.end());
  if (options.levelFile != nullptr) files.push_back(options.levelFile);
  return files;
}

void Say(const std::string& text) {
  std::fprintf(stderr, "quibbo: %s\n", EscapeForLine(text).c_str());
}

void NoteWriteFailure() {
  if (run.writeFailed || run.writer.error.empty()) return;
  run.writeFailed = true;
  Say(run.file + ": cannot be written: " + run.writer.error +
      (run.writer.temp.empty() ? "" : "; the older demo is kept"));
}

bool FeedNext(PassInput& input) { return DemoNextPass(run.cursor, input); }

// What the stop watchdog says if the process ends before DemoFinish.
void SetAbruptLine() {
  std::string line;
  if (run.mode == Mode::Replay) {
    line = run.file + ": the replay was stopped before its end line";
  } else if (run.writer.temp.empty()) {
    line = run.file +
           ": the recording was stopped before its end; it replays up to "
           "its last whole pass";
  } else {
    line = run.file +
           ": the recording was stopped before its end; the older demo is "
           "kept, what was recorded is " +
           run.writer.temp;
  }
  demo_set_abrupt_line(("quibbo: " + EscapeForLine(line) + "\n").c_str());
}

void WriteHeader(const std::vector<DemoSize>& sheets) {
  DemoHeader header;
  header.gameVersion = QUIBBO_VERSION;
  header.flags = PlayFlags();
  header.mapHashes = DemoMapHashes();
  header.screenWidth = static_cast<uint32_t>(screen_width());
  header.screenHeight = static_cast<uint32_t>(screen_height());
  header.seed = run.demo.header.seed;
  header.keys = Listed(kGameInputs.keys);
  header.timers = Listed(kGameInputs.timers);
  header.sheets = sheets;
  DemoWriteHeader(run.writer, header);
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
  if (outOfSync != 0) {
    Say(run.file + ": out of sync at pass " + std::to_string(outOfSync));
    return 1;
  }
  // A killed recording plays as far as it goes; that it was cut is said.
  if (run.demo.endLine.empty() && run.passes == run.demo.passes) {
    Say(run.file + ": ends at pass " + std::to_string(run.demo.passes) +
        " without its end: replayed that far");
  }
  return 0;
}

// The end line on stdout; false when it did not arrive (a full disk, a
// closed pipe), which is said on stderr.
bool PrintEndLine(const std::string& line) {
  errno = 0;
  const bool ok = std::printf("%s\n", line.c_str()) >= 0 &&
                  std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
  if (!ok) {
    const int why = errno;
    Say(std::string("the end line could not be written: ") +
        (why != 0 ? std::strerror(why) : "the output failed"));
    std::clearerr(stdout);
  }
  return ok;
}

}  // namespace

uint64_t BuiltInLevelHash() {
  LevelMap builtIn{};
  builtIn.rows = kLevelRows;
  builtIn.cols = kLevelCols;
  builtIn.codes.assign(kLevel1, kLevel1 + kLevelRows * kLevelCols);
  return PlayedMapHash(builtIn);
}

std::vector<uint64_t> DemoMapHashes() {
  std::vector<uint64_t> hashes;
  for (const LevelMap& map : levelChain) hashes.push_back(PlayedMapHash(map));
  if (hashes.empty() && fileLevel.rows > 0)
    hashes.push_back(PlayedMapHash(fileLevel));
  if (hashes.empty()) hashes.push_back(BuiltInLevelHash());
  return hashes;
}

std::string DemoPrepare() {
  DemoClose(run.writer);  // one an earlier run left open stays as it is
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
    const DemoHeader& h = run.demo.header;
    if (h.gameVersion != QUIBBO_VERSION) {
      return run.file + ": recorded by quibbo " + h.gameVersion +
             ", this is quibbo " + QUIBBO_VERSION;
    }
    if (h.keys != Listed(kGameInputs.keys) ||
        h.timers != Listed(kGameInputs.timers)) {
      return run.file + ": recorded with other game keys or timers than " +
             "this game reads";
    }
    // Killed before its first pass ended: nothing to replay.
    if (run.demo.passes == 0) return run.file + ": holds no pass";
    if (h.mapHashes != DemoMapHashes()) {
      return run.file + ": recorded on another map than " + MapName();
    }
    if (h.flags != PlayFlags()) {
      return run.file + ": recorded " +
             (h.flags & DEMO_FLAG_CAMPAIGN ? "with" : "without") +
             " --campaign";
    }
    run.mode = Mode::Replay;
  } else if (options.recordFile != nullptr) {
    run.file = options.recordFile;
    std::string error = DemoCreate(run.file, run.writer, ReadFiles());
    if (!error.empty()) return error;
    run.mode = Mode::Record;
  }
  return "";
}

std::string DemoBegin() {
  if (run.mode == Mode::None) return "";
  run.begun = true;
  const std::vector<DemoSize> sheets = SheetSizes();
  if (run.mode == Mode::Replay) {
    const std::string refusal = SheetsRefusal(run.demo.header.sheets, sheets);
    if (!refusal.empty()) {
      run.mode = Mode::None;
      return refusal;
    }
    SetAbruptLine();
    run.cursor = DemoPasses(run.demo);
    demo_feed(FeedNext, run.demo.header.seed, kGameInputs);
  } else {
    SetAbruptLine();
    // Two draws of the platform's generator, before the demo's takes over.
    run.demo.header.seed = static_cast<uint64_t>(random_int(0xFFFFFFFF, 0))
                               << 32 |
                           static_cast<uint64_t>(random_int(0xFFFFFFFF, 0));
    WriteHeader(sheets);
    if (!DemoFlush(run.writer)) NoteWriteFailure();
    demo_capture(run.demo.header.seed, kGameInputs);
  }
  return "";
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
  return run.passes >= run.demo.passes ? 1 : 0;
}

const DemoOutcome& DemoLastOutcome() { return lastOutcome; }

int DemoFinish() {
  int status = 0;
  if (run.mode == Mode::Record && run.passes == 0) {
    // Nothing was played: the run leaves no file behind.
    DemoDiscard(run.writer);
  } else if (run.mode != Mode::None && run.begun) {
    const std::string line = EndLine(run.passes);
    lastOutcome =
        DemoOutcome{line, chainIndex, PlayerInExit() != 0, gameWon != 0};
    if (run.mode == Mode::Record) {
      if (!run.writeFailed) {
        DemoWriteEnd(run.writer, line);
        if (!DemoFlush(run.writer)) NoteWriteFailure();
      }
      const std::string error = DemoCommit(run.writer);
      if (!error.empty()) Say(error);
      if (run.writeFailed || !error.empty()) status = 1;
    }
    if (!PrintEndLine(line)) status = 1;
    if (run.mode == Mode::Replay && ReplayVerdict(line) != 0) status = 1;
  }
  DemoDiscard(run.writer);
  run = Run{};
  demo_go_live();
  return status;
}
