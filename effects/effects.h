// The effects: snowfall and the particle emitter.
#pragma once

#include <cstdint>

// effects/snow.cpp
int32_t InitSnow();
int32_t UpdateSnow();
// The flakes where they are, none moved.
int32_t DrawSnow();

// effects/particles.cpp
float RandomFloat(float low, float high);
float SpawnParticle(float life, float auxStart, float auxEnd, float x, float y,
                    float vx, float vy, float damping, float sizeStart,
                    float sizeEnd, int64_t colorStart, int64_t colorEnd,
                    float angleStart, float angleEnd);
int32_t UpdateEmitter(int32_t index, int32_t sprite, int64_t x, int64_t y,
                      int64_t maxParticles, float dt);
// The live particles where they are, none moved or aged.
int32_t DrawParticles(int32_t sprite);

// Rounds to the nearest integer, halves to the even neighbour.
int64_t RoundHalfEven(double value);
