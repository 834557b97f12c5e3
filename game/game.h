// The game shell: start-up, the window and frame loop, level start.
#pragma once

#include <cstdint>

// game/main.cpp
// The program's entry. Returns the process's exit code: 0 after play (and
// after --help or --version), 1 when the window or the full-screen display
// could not be opened, 2 for a bad command line. No arguments: as designed.
int Main(int argc = 0, const char* const* argv = nullptr);
// Main's steps 2 to 10: start values and containers.
void SetStartValues();

// game/loop.cpp
void OpenGameWindow();
void StartMusic();
void RunGame();
void BeginFrame();
void AdvanceFrameTick();
void UpdateFrame();
// One pass's event drain; sets quitRequested on a close request.
void DrainEvents(int8_t& quitRequested);
// The key table, in its order (Escape is the loop test's).
void HandleKeys();

// game/level.cpp
void LoadSprites();
void FreeSprites();
void BuildLevel();
void RestartLevel();

// game/watch.cpp (--watch)
// Starts watching the chain's files; nothing without --watch.
void WatchStart();
// In the key step: a saved map of the chain is read again; a good one
// replaces the old (the one played is rebuilt), a bad one sets mapError.
void ApplyMapChanges();
