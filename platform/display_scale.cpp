// The scale rule and the placement of the game's screen (display_scale.h).
#include "platform/display_scale.h"

#include <algorithm>

int32_t AutoScale(int64_t displayWidth, int64_t displayHeight) {
  int32_t n = 1;
  while (n < kMaxScale && displayWidth / (n + 1) >= kMinGameWidth &&
         displayHeight / (n + 1) >= kMinGameHeight) {
    ++n;
  }
  return n;
}

GameScreen ChooseGameScreen(int32_t scale, int64_t displayWidth,
                            int64_t displayHeight) {
  int32_t n = scale > 0 ? std::min(scale, kMaxScale)
                        : AutoScale(displayWidth, displayHeight);
  while (n > 1 && (displayWidth / n < 1 || displayHeight / n < 1)) --n;
  return GameScreen{n, displayWidth / n, displayHeight / n};
}

ShownRect FitGameScreen(int64_t gameWidth, int64_t gameHeight,
                        int64_t outputWidth, int64_t outputHeight) {
  if (gameWidth <= 0 || gameHeight <= 0 || outputWidth <= 0 ||
      outputHeight <= 0) {
    return ShownRect{0, 0, 0, 0};
  }
  const int64_t k =
      std::min(outputWidth / gameWidth, outputHeight / gameHeight);
  int64_t w = gameWidth * k, h = gameHeight * k;
  if (k < 1) {
    // Smaller than the game's screen: the side that binds fills the output.
    if (outputWidth * gameHeight <= outputHeight * gameWidth) {
      w = outputWidth;
      h = gameHeight * outputWidth / gameWidth;
    } else {
      h = outputHeight;
      w = gameWidth * outputHeight / gameHeight;
    }
  }
  return ShownRect{(outputWidth - w) / 2, (outputHeight - h) / 2, w, h};
}
