// libFuzzer target for the demo reader: any bytes either become a demo that
// obeys the format's rules, and that written out again reads back the
// same, or fail with one line and leave the demo as it was. The regression
// test includes this file with the entry renamed.
#include <cstddef>
#include <cstdint>
#include <string>

#include "demo/demo_file.h"
#include "tests/fuzz/sanitizer_options.h"

namespace {

void CheckDemo(const Demo& demo) {
  const uint32_t keys = (1u << demo.header.keys.size()) - 1;
  int64_t passes = 0;
  DemoCursor c = DemoPasses(demo);
  for (PassInput in; DemoNextPass(c, in); ++passes) {
    uint64_t events = 0;
    for (size_t i = 0; i < kDemoMaxTimers; ++i) {
      if (i >= demo.header.timers.size() && in.timers[i] != 0) __builtin_trap();
      events += in.timers[i];
    }
    if ((in.held & ~keys) != 0 || (in.released & ~keys) != 0 || in.close > 1 ||
        events > kDemoMaxTimerEvents) {
      __builtin_trap();
    }
  }
  if (passes != demo.passes) __builtin_trap();
  // Every 41st pass has its checkpoint, but for a last one cut off.
  const int64_t checkpoints = static_cast<int64_t>(demo.checkpoints.size());
  if (checkpoints != demo.passes / kCheckpointPasses &&
      checkpoints + 1 != demo.passes / kCheckpointPasses) {
    __builtin_trap();
  }
  if (demo.endLine.size() > kDemoMaxEndLine) __builtin_trap();
  if (demo.header.mapHashes.size() > kDemoMaxMaps) __builtin_trap();
  if (demo.header.keys.size() > kDemoMaxKeys ||
      demo.header.timers.size() > kDemoMaxTimers ||
      demo.header.sheets.size() > kDemoMaxSheets ||
      (demo.header.flags & ~kDemoKnownFlags) != 0) {
    __builtin_trap();
  }
}

// The demo written again, pass by pass, as the game writes one.
std::string Rewritten(const Demo& demo) {
  DemoWriter w;
  DemoWriteHeader(w, demo.header);
  size_t next = 0;
  DemoCursor c = DemoPasses(demo);
  for (PassInput in; DemoNextPass(c, in);) {
    DemoWritePass(w, in);
    if (w.passes % kCheckpointPasses == 0 && next < demo.checkpoints.size())
      DemoWriteCheckpoint(w, demo.checkpoints[next++]);
  }
  if (!demo.endLine.empty()) DemoWriteEnd(w, demo.endLine);
  return w.bytes;
}

bool Same(const Demo& a, const Demo& b) {
  const DemoHeader &x = a.header, &y = b.header;
  if (x.format != y.format || x.gameVersion != y.gameVersion ||
      x.flags != y.flags || x.mapHashes != y.mapHashes ||
      x.screenWidth != y.screenWidth || x.screenHeight != y.screenHeight ||
      x.seed != y.seed || x.keys != y.keys || x.timers != y.timers ||
      x.sheets != y.sheets || a.passes != b.passes ||
      a.checkpoints != b.checkpoints || a.endLine != b.endLine) {
    return false;
  }
  DemoCursor ca = DemoPasses(a), cb = DemoPasses(b);
  PassInput ia{}, ib{};
  for (;;) {
    const bool moreA = DemoNextPass(ca, ia), moreB = DemoNextPass(cb, ib);
    if (moreA != moreB || (moreA && !(ia == ib))) return false;
    if (!moreA) return true;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  Demo demo;
  demo.passes = 7;  // pre-filled, so a failure has to leave it alone
  const std::string error = ReadDemo(bytes, demo);
  if (!error.empty()) {
    if (error.find('\n') != std::string::npos || demo.passes != 7 ||
        !demo.bytes.empty()) {
      __builtin_trap();
    }
    return 0;
  }
  CheckDemo(demo);
  // Long runs are cheap to read but not to write pass by pass.
  if (demo.passes > 100000) return 0;
  Demo again;
  if (!ReadDemo(Rewritten(demo), again).empty() || !Same(demo, again))
    __builtin_trap();
  return 0;
}
