// Recording and replaying a run (--record=FILE, --replay=FILE): the demo
// file's header and checks, the per-pass hook of the frame loop, and the
// end line. The input itself goes through the seam in platform/demo.h,
// with the game's table of keys and timers (state/inputs.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Main, after the maps are loaded and before the window opens: reads and
// checks the demo to replay, or makes the file to record into. "" or the
// line to print before exiting with 2.
std::string DemoPrepare();
// Main, once window and display are open, before RunGame: the sheets are
// measured, a recording's header is written, and the seam takes its input
// from the demo or notes it. "" or, for a replay recorded with sheets of
// other sizes, the line to print before exiting with 2.
std::string DemoBegin();
// RunGame, after each pass's present: 1 when the loop must end (the last
// pass of the replay, or a replay out of sync).
int8_t DemoPassEnd();
// Main, after RunGame (or when the window never opened): prints the end
// line and finishes the demo file; a recording that never played a pass
// leaves no file behind. The exit code: 1 for a replay out of sync or a
// demo or end line that could not be written, else 0.
int DemoFinish();
// How the last recorded or replayed run ended, for the replay runner.
struct DemoOutcome {
  std::string endLine;  // as printed, without the newline
  int32_t chainIndex;   // the map played at the end
  bool onExit;          // the player's centre was in an exit of that map
  bool won;             // the closing screen showed: the chain's last exit
};
const DemoOutcome& DemoLastOutcome();
// What a run with the current options plays on: PlayedMapHash of each map
// of the chain, or of the built-in level.
std::vector<uint64_t> DemoMapHashes();
// PlayedMapHash of the built-in level.
uint64_t BuiltInLevelHash();
