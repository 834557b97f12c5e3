// The game shell: start-up, the window and frame loop, level start.
#pragma once

#include <cstdint>

// game/main.cpp
// The program's entry. Returns the process's exit code: 0 after play (and
// after --help or --version), 1 when the window or the full-screen display
// could not be opened or the help or version could not be written, 2 for a
// bad command line. No arguments: as designed.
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
