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
  int64_t passes = 0;
  for (size_t i = 0; i < demo.runs.size(); ++i) {
    const PassRun& r = demo.runs[i];
    if (r.passes == 0 || r.input.held >= 128 || r.input.released >= 128 ||
        r.input.close > 1) {
      __builtin_trap();
    }
    if (i > 0 && demo.runs[i - 1].input == r.input) __builtin_trap();
    passes += r.passes;
  }
  if (passes != demo.passes) __builtin_trap();
  const int64_t checkpoints = static_cast<int64_t>(demo.checkpoints.size());
  if (checkpoints * kCheckpointPasses > demo.passes) __builtin_trap();
  if (demo.endLine.size() > kDemoMaxEndLine) __builtin_trap();
  if (demo.header.mapHashes.size() > kDemoMaxMaps) __builtin_trap();
}

// The demo written again, pass by pass, as the game writes one.
std::string Rewritten(const Demo& demo) {
  DemoWriter w;
  DemoWriteHeader(w, demo.header);
  size_t next = 0;
  for (const PassRun& r : demo.runs) {
    for (uint32_t i = 0; i < r.passes; ++i) {
      DemoWritePass(w, r.input);
      if (w.passes % kCheckpointPasses == 0 && next < demo.checkpoints.size())
        DemoWriteCheckpoint(w, demo.checkpoints[next++]);
    }
  }
  if (!demo.endLine.empty()) DemoWriteEnd(w, demo.endLine);
  return w.bytes;
}

bool Same(const Demo& a, const Demo& b) {
  const DemoHeader &x = a.header, &y = b.header;
  if (x.format != y.format || x.gameVersion != y.gameVersion ||
      x.flags != y.flags || x.mapHashes != y.mapHashes ||
      x.screenWidth != y.screenWidth || x.screenHeight != y.screenHeight ||
      x.seed != y.seed || a.passes != b.passes ||
      a.checkpoints != b.checkpoints || a.endLine != b.endLine ||
      a.runs.size() != b.runs.size()) {
    return false;
  }
  for (size_t i = 0; i < a.runs.size(); ++i) {
    if (!(a.runs[i].input == b.runs[i].input) ||
        a.runs[i].passes != b.runs[i].passes) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  Demo demo;
  demo.passes = 7;  // pre-filled, so a failure has to leave it alone
  const std::string error = ReadDemo(bytes, demo);
  if (!error.empty()) {
    if (error.find('\n') != std::string::npos || demo.passes != 7 ||
        !demo.runs.empty()) {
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
