// A clean game and a clean headless machine for every test.
#pragma once

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "game/game.h"
#include "platform/headless/headless.h"
#include "platform/runtime.h"
#include "state/state.h"

// The game state as Main leaves it before the window opens, on a headless
// machine with a 1920 x 1080 desktop and no recorded calls.
void ResetGame();
// Window and full-screen display at the headless desktop's size; the eight
// sheets get plausible sizes (headless_use_default_sheets).
void OpenScreen();
// OpenScreen, then the sheets and the level build, as RunGame does first.
// The calls recorded so far are cleared.
void StartLevel();

// The calls recorded so far, cut into loop passes at each screen_flip.
std::vector<std::vector<HeadlessCall>> CallsByPass();
// Screen positions of the sprite_draw calls of this sprite, in order.
using Point = std::pair<int64_t, int64_t>;
std::vector<Point> DrawsOf(int32_t sprite,
                           const std::vector<HeadlessCall>& calls);
// Every cell of the tile map empty (-1), so a test places only what it needs.
void EmptyMap();

class GameTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetGame(); }
  void TearDown() override { ClearGameState(); }
};
