// Snowfall: 21 flakes that fall at their own speed and sway by the cosine
// of a phase growing in whole radians. Owns snowCount and the five snow
// arrays, which every level build allocates and seeds again.
#include <algorithm>
#include <cmath>
#include <vector>

#include "actors/actors.h"
#include "effects/effects.h"
#include "platform/runtime.h"
#include "state/state.h"

namespace {
constexpr int64_t kHighestFlake = 20;
constexpr int64_t kRespawnY = -100;                // pixels, above the top edge
constexpr double kFallAngle = 1.5707963267948966;  // radians, straight down

// Shown at its own y: a flake enters from above and leaves at the bottom
// edge where it is recycled.
void DrawFlake(size_t i) {
  DrawSpriteFrame(spriteSnow, 0, static_cast<int32_t>(snowX[i] - player.x),
                  static_cast<int32_t>(snowY[i]), 0, 0);
}

// Frees what the array held and leaves it zero-filled.
void Allocate(std::vector<int64_t>& array, int64_t elements) {
  std::vector<int64_t>(static_cast<size_t>(elements), 0).swap(array);
}
}  // namespace

int32_t InitSnow() {
  snowCount = kHighestFlake;
  const int64_t flakes = snowCount + 1;
  Allocate(snowX, flakes);
  Allocate(snowY, flakes);
  Allocate(snowSpeed, flakes);
  Allocate(snowPhaseStep, flakes);
  Allocate(snowPhase, flakes);
  for (size_t i = 0; i < static_cast<size_t>(flakes); ++i) {
    snowX[i] = random_int(screen_width(), 0);
    snowY[i] = random_int(screen_height(), 0);
    snowSpeed[i] = random_int(6, 3);
    snowPhaseStep[i] = random_int(15, 5);
    snowPhase[i] = 0;
  }
  return 0;
}

int32_t UpdateSnow() {
  // No flakes exist before the first build.
  const size_t flakes =
      std::min(snowPhase.size(), static_cast<size_t>(snowCount + 1));
  for (size_t i = 0; i < flakes; ++i) {
    const double speed = static_cast<double>(snowSpeed[i]);
    snowX[i] += RoundHalfEven(std::cos(static_cast<double>(snowPhase[i])) *
                              speed / 2.0);
    snowY[i] += RoundHalfEven(std::sin(kFallAngle) * speed);
    if (snowY[i] > screen_height()) {
      snowX[i] = random_int(screen_width(), 0) + player.x;
      snowY[i] = kRespawnY;
      snowSpeed[i] = random_int(6, 3);
    }
    DrawFlake(i);
    snowPhase[i] += snowPhaseStep[i];
  }
  return 0;
}

int32_t DrawSnow() {
  const size_t flakes =
      std::min(snowPhase.size(), static_cast<size_t>(snowCount + 1));
  for (size_t i = 0; i < flakes; ++i) DrawFlake(i);
  return 0;
}
