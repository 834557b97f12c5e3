// Replays a demo fast through Main on the headless backend, with the
// game's real sheets (their sizes shape play), on the map its header names
// by the hash of what it plays among the maps of a folder. For the
// shipped-demo check and the replay benchmark.
#pragma once

#include <cstdint>
#include <string>

struct HeadlessReplay {
  std::string problem;  // "" when the replay ran; else why it could not
  int status = -1;      // Main's exit code
  std::string endLine;  // the replay's, "" when none was printed
  std::string recordedEndLine;
  int64_t passes = 0;  // in the demo
  bool mapHasExits = false;
  bool endedAtExit = false;  // past the first map, or in an exit of the last
};

// sprite_load of each of the game's eight sheets decodes its file in
// gfxDir, as the game's build made it.
void UseRealSheets(const std::string& gfxDir);

// gfxDir holds the eight sheets as the game's build made them.
HeadlessReplay ReplayDemoHeadless(const std::string& demoPath,
                                  const std::string& levelsDir,
                                  const std::string& gfxDir);
