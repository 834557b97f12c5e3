// How the game's screen maps onto the display: the scale chosen at start
// (each game pixel shown as N x N display pixels) and where the game's
// screen is placed on whatever output it is shown on later. Pure
// arithmetic, free of SDL, shared by both backends.
#pragma once

#include <cstdint>

constexpr int32_t kMaxScale = 8;  // as --scale allows

struct GameScreen {
  int32_t scale;   // display pixels per game pixel, 1 … kMaxScale
  int64_t width;   // game pixels
  int64_t height;  // game pixels
};

// The smallest N (1 … kMaxScale) at which a display of this height gives a
// game screen no taller than fitHeight, so the picture fills the display
// down to its bottom edge; 1 when fitHeight is 0 (nothing to fit).
int32_t AutoScale(int64_t displayHeight, int64_t fitHeight);

// The game's screen on a display of this size: scale 0 picks AutoScale
// for fitHeight game pixels; a scale too large for the display is lowered
// until every side keeps at least one game pixel.
GameScreen ChooseGameScreen(int32_t scale, int64_t displayWidth,
                            int64_t displayHeight, int64_t fitHeight);

// Where a game screen is shown on an output: the largest size of the same
// shape that fits, centred. That is a whole multiple wherever one fills the
// output to within a game pixel on its tighter side (a full-screen start
// always does), so each game pixel stays a sharp square; any other size is
// a stretch or a shrink.
struct ShownRect {
  int64_t x, y, width, height;  // output pixels
};
ShownRect FitGameScreen(int64_t gameWidth, int64_t gameHeight,
                        int64_t outputWidth, int64_t outputHeight);
