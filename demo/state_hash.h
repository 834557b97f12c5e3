// The hash of everything play can change, the hash of what a map gives
// play, and the line a recorded or replayed run ends with. Snow, particles
// and the camera are left out: they hang on the screen's size, and a demo
// replays the same on any screen.
#pragma once

#include <cstdint>
#include <string>

#include "state/state.h"

uint64_t StateHash();
// What play takes from a map: its size, its codes, its exits and whether
// it leads on (the next map has a hash of its own). Not its file's bytes,
// so the same map saved in another layer encoding or from another folder
// hashes the same.
uint64_t PlayedMapHash(const LevelMap& map);
// "end: passes=N level=L score=S lives=V ammo=A x=X y=Y state=HASH"
std::string EndLine(int64_t passes);
