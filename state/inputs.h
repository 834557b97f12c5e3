// The game's own words for its input, as the frame loop reads them and a
// demo holds them: the seam (platform/demo.h) is handed this table. A key
// the loop reads must be in kGameKeys, or it reads as up in every replay;
// the order is the demo's bit order, and the table is in every demo's
// header, so a demo recorded with another table is refused.
#pragma once

#include <cstdint>
#include <iterator>

#include "platform/demo.h"
#include "platform/runtime.h"

constexpr int32_t kAmmoTimer = 456;       // refills ammo every 5000 ms
constexpr int32_t kExplosionTimer = 789;  // one explosion step per event

// clang-format off
inline constexpr int32_t kGameKeys[] = {
    KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_SPACE, KEY_R, KEY_ESCAPE,
};
inline constexpr int32_t kGameTimers[] = {kAmmoTimer, kExplosionTimer};
// clang-format on
static_assert(std::size(kGameKeys) <= kDemoMaxKeys);
static_assert(std::size(kGameTimers) <= kDemoMaxTimers);

// Escape quits the game, so it also stops a replay.
inline constexpr DemoInputs kGameInputs{kGameKeys, kGameTimers, KEY_ESCAPE};
