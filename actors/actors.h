// The actors: animation and sheet drawing, the player, bullets, aliens.
#pragma once

#include <cstdint>

#include "state/state.h"

// actors/anim.cpp
int16_t NextAnimFrame(int16_t frame, int16_t first, int16_t last,
                      int16_t delay);
int32_t AnimateActor(Actor& actor, int64_t offsetX, int64_t offsetY);
int32_t DrawSpriteFrame(int32_t sprite, int32_t frame, int32_t x, int32_t y,
                        int32_t offsetX, int32_t offsetY);

// actors/player.cpp
int32_t InitPlayer(int32_t x, int32_t y, int16_t variant);
int32_t UpdatePlayer();
int32_t UpdateJump();
int32_t StepJumpCurve(Actor& actor);
int32_t CheckPickup();
int32_t DrawPlayer(int64_t offsetX, int64_t offsetY);

// actors/bullets.cpp
int32_t FireShot();
int32_t InitBullet(int32_t x, int32_t y, int16_t dx, int16_t dy,
                   int16_t variant);
int32_t UpdateBullets(int64_t offsetX, int64_t offsetY);
int8_t ActorsOverlap(const Actor& a, const Actor& b);
int8_t BoxesOverlap(int32_t x1, int32_t y1, int32_t w1, int32_t h1, int32_t x2,
                    int32_t y2, int32_t w2, int32_t h2, int32_t margin);
int8_t RectsOverlap(int32_t left1, int32_t top1, int32_t right1,
                    int32_t bottom1, int32_t left2, int32_t top2,
                    int32_t right2, int32_t bottom2);

// actors/aliens.cpp
// Where an explosion moves its alien: out of every reach (world pixels,
// both x and y).
constexpr int32_t kFarAway = -9999;
int32_t InitAlien(int32_t index, int32_t x, int32_t y, int16_t variant);
int32_t UpdateExplosion(int32_t index);
int32_t CheckAlienContact();
// Stops a running explosion (timer 789 off, step and flag 0); the level
// restart calls it so a rebuilt level never inherits a half-run sequence.
int32_t EndExplosion();
