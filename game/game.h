// The game shell: start-up, the window and frame loop, level start.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "state/state.h"

// game/main.cpp
// The program's entry. Returns the process's exit code: 0 after play (and
// after --help or --version), 1 when the window or the full-screen display
// could not be opened, the help, the version, a demo or its end line could
// not be written, a replay went out of sync or memory ran out, 2 for a bad
// command line, map or demo. No arguments: as designed.
int Main(int argc = 0, const char* const* argv = nullptr);
// Main's steps 2 to 10: start values and containers.
void SetStartValues();

// game/loop.cpp
void OpenGameWindow();
void StartMusic();
void RunGame();
// One pass of the frame loop: the event drain, the snapshot, the frame, the
// key handling and the present. 1 when the loop ends after it (Escape held,
// a close request, or a replay's last pass).
int8_t RunPass(int8_t& quitRequested);
void BeginFrame();
void AdvanceFrameTick();
void UpdateFrame();
// One pass's event drain; sets quitRequested on a close request.
void DrainEvents(int8_t& quitRequested);
// The key table, in its order (Escape is the loop test's).
void HandleKeys();
// The closing screen's pass: the last scene drawn again as it stood, the
// bar, then the message.
void DrawStillScene();

// game/level.cpp
// Places the player, the aliens (InitAlien) or the platform records at the
// cells of one marker code.
int32_t ScanMapFor(int16_t code);
void LoadSprites();
void FreeSprites();
void BuildLevel();
void RestartLevel();
// levelWidthPx and levelHeightPx from the map being played; the height of
// a level of this many rows, in pixels.
void SetLevelSize();
int32_t LevelHeightFor(int32_t rows);
// 1 when the player's centre lies in one of fileLevel's exits.
int8_t PlayerInExit();
// Builds fileLevel as a map never played before: sized to it, no shot in
// flight, no explosion, the camera at 0, the alien and platform records
// cleared, the player at the start; the counters stay. Both ways a map
// comes in (the chain's next, a save under --watch) go through it.
void ResetForNewMap();
// Makes levelChain[index] the map played, through ResetForNewMap. An index
// outside the chain rebuilds the map being played.
void PlayMap(int32_t index);
// The key handling's completion test: an exit leads to the next map of
// the chain (level + 1) or, after the last map, to the closing screen.
void CheckLevelExit();
// R on the closing screen: the first map, score 0, 3 lives, 5 shots.
void StartNewGame();

// game/watch.cpp (--watch)
// Starts watching the chain's files; nothing without --watch.
void WatchStart();
// In the key step, never waiting: a save of a file of the chain starts a
// reading of the chain off the frame loop and ends the check of an older
// save; a reading that is done comes in here: a good chain replaces the
// old (the map played is rebuilt if it was saved), a bad one sets
// mapError. Then the findings of the check so far.
void ApplyMapChanges();
// 1 while a saved chain is being read or checked.
int32_t WatchBusy();
// Forgets the reading and the check, and stops watching.
void WatchStop();

// game/watch_check.cpp (--watch's background check)
// The maps as they are handed to the background check, and back; false
// when the bytes are not such a handover.
std::string HandMaps(const std::vector<LevelMap>& maps);
bool MapsFromHand(const std::string& bytes, std::vector<LevelMap>& maps);
// The check's findings on handed-over maps, as --check gives them.
std::vector<std::string> CheckHandedMaps(const std::string& bytes, bool& ok);
// The process started by map_check_start: reads the maps from stdin,
// writes the findings to stdout, each ended by a NUL byte, and returns the
// exit status as --check's (2: no maps to be read, 3: out of memory).
int RunHandedMapCheck();
