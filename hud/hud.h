// The HUD bar: score, lives and level across the top 40 rows.
#pragma once

#include <cstdint>

constexpr int kHudHeight = 40;  // pixels

int32_t DrawHud();
// The last step of UpdateFrame: draw the texts onto hudSprite, show it.
int32_t HudStep();

// The closing screen's message: a black box of this size in the middle of
// the screen, its three lines centred in it.
constexpr int kClosingWidth = 360, kClosingHeight = 104;  // pixels
constexpr const char* kWellDone = "Well done!";
constexpr const char* kPlayAgain = "R: play again   Escape: quit";
int32_t DrawClosingMessage();
// After the bar on the closing screen: the message drawn onto
// closingSprite (made on first use), shown centred on the screen.
int32_t ClosingStep();
// --watch's error line on a strip of its own just below the bar; draws
// nothing while there is no error.
int32_t MapErrorStep();
