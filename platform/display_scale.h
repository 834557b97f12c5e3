// How the game's screen maps onto the display: the scale chosen at start
// (each game pixel shown as N x N display pixels) and where the game's
// screen is placed on whatever output it is shown on later. Pure
// arithmetic, free of SDL, shared by both backends.
#pragma once

#include <cstdint>

// The smallest game screen the automatic scale keeps.
constexpr int64_t kMinGameWidth = 1024;  // game pixels
constexpr int64_t kMinGameHeight = 768;  // game pixels
constexpr int32_t kMaxScale = 8;         // as --scale allows

struct GameScreen {
  int32_t scale;   // display pixels per game pixel, 1 … kMaxScale
  int64_t width;   // game pixels
  int64_t height;  // game pixels
};

// The largest N (1 … kMaxScale) that leaves the game's screen at least
// kMinGameWidth x kMinGameHeight; 1 when even N = 2 would not.
int32_t AutoScale(int64_t displayWidth, int64_t displayHeight);

// The game's screen on a display of this size: scale 0 picks AutoScale;
// a scale too large for the display is lowered until every side keeps at
// least one game pixel.
GameScreen ChooseGameScreen(int32_t scale, int64_t displayWidth,
                            int64_t displayHeight);

// Where a game screen is shown on an output: the largest integer multiple
// that fits, else the largest size of the same shape that fits, centred.
struct ShownRect {
  int64_t x, y, width, height;  // output pixels
};
ShownRect FitGameScreen(int64_t gameWidth, int64_t gameHeight,
                        int64_t outputWidth, int64_t outputHeight);
