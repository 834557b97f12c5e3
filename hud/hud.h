// The HUD bar: score, lives and level across the top 40 rows.
#pragma once

#include <cstdint>

constexpr int kHudHeight = 40;  // pixels

int32_t DrawHud();
// The last step of UpdateFrame: draw the texts onto hudSprite, show it.
int32_t HudStep();
// --watch's error line on a strip of its own just below the bar; draws
// nothing while there is no error.
int32_t MapErrorStep();
