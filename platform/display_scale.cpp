// The scale rule and the placement of the game's screen (display_scale.h).
#include "platform/display_scale.h"

#include <algorithm>

int32_t AutoScale(int64_t displayHeight, int64_t fitHeight) {
  if (fitHeight <= 0) return 1;
  int32_t n = 1;
  while (n < kMaxScale && displayHeight / n > fitHeight) ++n;
  return n;
}

GameScreen ChooseGameScreen(int32_t scale, int64_t displayWidth,
                            int64_t displayHeight, int64_t fitHeight) {
  int32_t n = scale > 0 ? std::min(scale, kMaxScale)
                        : AutoScale(displayHeight, fitHeight);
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
  // Less than a game pixel to spare on one side: the whole multiple fills.
  const bool whole = k >= 1 && (outputWidth - w < k || outputHeight - h < k);
  if (!whole) {
    // The side that binds fills the output.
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
