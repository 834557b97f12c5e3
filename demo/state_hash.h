// The hash of everything play can change, and the line a recorded or
// replayed run ends with. Snow, particles and the camera are left out: they
// hang on the screen's size, and a demo replays the same on any screen.
#pragma once

#include <cstdint>
#include <string>

uint64_t StateHash();
// "end: passes=N level=L score=S lives=V ammo=A x=X y=Y state=HASH"
std::string EndLine(int64_t passes);
