// Aliens: stationary hit boxes placed by the map's markers, their
// explosions, and the player's contact with them. The explosion state
// (explosionStep, explosionTimerRunning, timer 789) is shared by all aliens.
#include "actors/actors.h"
#include "platform/runtime.h"
#include "state/inputs.h"

namespace {
constexpr int32_t kExplosionPeriod = 60;  // ms per explosion step
}  // namespace

int32_t InitAlien(int32_t index, int32_t x, int32_t y, int16_t variant) {
  Actor& a = aliens[index];
  a.kind = 2;
  a.sprite = spriteAlien;
  a.frameCount = 8;
  a.speed = 1;
  a.facing = 2;
  a.width = static_cast<int32_t>(sprite_width(a.sprite) / a.frameCount);
  a.height = static_cast<int32_t>(sprite_height(a.sprite));
  a.tag = 0;
  a.dead = 0;
  a.x = x;
  a.y = y;
  a.variant = variant;
  a.animFirst = 1;
  a.animLast = 1;
  a.animDelay = 2;
  a.flags = 0;
  a.rising = 0;
  a.falling = 0;
  a.jumpStep = 0;
  return 0;
}

int32_t UpdateExplosion(int32_t index) {
  Actor& a = aliens[index];
  if (a.dead != 1) return 0;
  // The step is shared: whichever dead alien is looked at first starts or
  // resets it, and the other then sees the new value.
  if (explosionStep == 0 && explosionTimerRunning == 0) {
    timer_add(0, kExplosionTimer, kExplosionPeriod);
    explosionTimerRunning = 1;
  }
  if (explosionStep >= 1 && explosionStep <= 3) {
    DrawSpriteFrame(spriteExplosion, static_cast<int32_t>(explosionStep), a.x,
                    a.y, static_cast<int32_t>(cameraX),
                    static_cast<int32_t>(cameraY));
  }
  if (explosionStep == 3) {
    a.x = kFarAway;
    a.y = kFarAway;
  }
  if (explosionStep == 4) {
    explosionStep = 0;
    timer_remove(0, kExplosionTimer);
  }
  return 0;
}

int32_t CheckAlienContact() {
  if (ActorsOverlap(player, aliens[0]) || ActorsOverlap(player, aliens[1])) {
    lives -= 1;
    if (levelRestartHook != nullptr) levelRestartHook();
  }
  return 0;
}

int32_t EndExplosion() {
  // After a finished sequence the flag stays 1 with the timer already off;
  // removing it once more is harmless.
  if (explosionStep != 0 || explosionTimerRunning != 0) {
    timer_remove(0, kExplosionTimer);
  }
  explosionStep = 0;
  explosionTimerRunning = 0;
  return 0;
}
