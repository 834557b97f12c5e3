// The particle spray that follows the player: emitter record 0 is rewritten
// every frame, offers one particle, then every live particle of the
// `particles` list (at most 40, oldest first) is moved, aged and drawn as a
// stretched copy of the snow sprite. Positions are screen pixels.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "effects/effects.h"
#include "platform/runtime.h"
#include "state/state.h"

namespace {
constexpr int64_t kParticleLimit = 40;
constexpr int64_t kRandomSteps = 10000;  // RandomFloat's divisor

// The new particle goes after the last one, so the list stays oldest first.
void MoveCursorToEnd() {
  list_reset(particles);
  while (list_next(particles) != nullptr) {
  }
}

// Steps one particle by dt seconds; false when its life has run out.
bool StepParticle(Particle& p, double dt) {
  p.life = static_cast<float>(p.life - dt);
  if (!(p.life > 0.0f)) return false;  // NaN runs out too
  p.position[0] = static_cast<float>(p.position[0] + p.velocity[0] * dt);
  p.position[1] = static_cast<float>(p.position[1] + p.velocity[1] * dt);
  if (p.damping != 1.0f) {
    const double factor = std::pow(static_cast<double>(p.damping), dt);
    p.velocity[0] = static_cast<float>(p.velocity[0] * factor);
    p.velocity[1] = static_cast<float>(p.velocity[1] * factor);
  }
  p.aux = static_cast<float>(p.aux + p.auxRate * dt);
  p.size = static_cast<float>(p.size + p.sizeRate * dt);
  p.color = static_cast<float>(p.color + static_cast<double>(p.colorRate) * dt);
  p.angle = static_cast<float>(p.angle + p.angleRate * dt);
  // The drift is a step per frame, not scaled by dt.
  p.position[0] = static_cast<float>(
      p.position[0] + std::cos(static_cast<double>(p.angle)) * p.velocity[0]);
  p.position[1] = static_cast<float>(
      p.position[1] + std::sin(static_cast<double>(p.angle)) * p.velocity[1]);
  return true;
}
}  // namespace

int64_t RoundHalfEven(double value) {
  if (std::isnan(value)) return 0;
  constexpr double kLimit = 9.2233720368547748e18;  // 2^63
  if (value >= kLimit) return std::numeric_limits<int64_t>::max();
  if (value <= -kLimit) return std::numeric_limits<int64_t>::min();
  // The default rounding mode sends halves to the even neighbour.
  return static_cast<int64_t>(std::nearbyint(value));
}

float RandomFloat(float low, float high) {
  const int64_t r = random_int(kRandomSteps + 1, 0);
  return static_cast<float>(static_cast<double>(low) +
                            (static_cast<double>(high) - low) *
                                static_cast<double>(r) / kRandomSteps);
}

float SpawnParticle(float life, float auxStart, float auxEnd, float x, float y,
                    float vx, float vy, float damping, float sizeStart,
                    float sizeEnd, int64_t colorStart, int64_t colorEnd,
                    float angleStart, float angleEnd) {
  if (!(life > 0.0f)) return 0.0f;
  const float inv = static_cast<float>(1.0 / life);
  if (list_size(particles) >= kParticleLimit) return 0.0f;

  MoveCursorToEnd();
  Particle& p = *list_add(particles);
  p.life = life;
  p.aux = auxStart;
  p.auxRate =
      static_cast<float>((static_cast<double>(auxEnd) - auxStart) * inv);
  p.position[0] = x;
  p.position[1] = y;
  p.velocity[0] = vx;
  p.velocity[1] = vy;
  p.damping = damping;
  p.size = sizeStart;
  p.sizeRate =
      static_cast<float>((static_cast<double>(sizeEnd) - sizeStart) * inv);
  p.color = static_cast<float>(colorStart);
  const int64_t colorRate = RoundHalfEven(
      static_cast<double>(colorEnd - colorStart) * static_cast<double>(inv));
  p.colorRate = std::clamp<int64_t>(colorRate, INT32_MIN, INT32_MAX);
  p.angle = angleStart;
  p.angleRate =
      static_cast<float>((static_cast<double>(angleEnd) - angleStart) * inv);
  return 0.0f;
}

int32_t UpdateEmitter(int32_t index, int32_t sprite, int64_t x, int64_t y,
                      int64_t maxParticles, float dt) {
  if (index < 0 || index >= kEmitterSlots) return 0;
  Particle& e = emitters[index];
  e.maxParticles = maxParticles;
  e.life = 7.0f;
  e.velocity[0] = 1.0f;
  e.velocity[1] = 1.0f;
  e.position[0] = static_cast<float>(x);
  e.position[1] = static_cast<float>(y);
  e.sizeStart = 20.0f;
  e.sizeEnd = 30.0f;
  e.colorStart = rgb(0, 0, 0);
  e.colorEnd = rgb(250, 0, 0);
  e.extraCount = 100;
  e.auxStart = 0.0f;
  e.damping = 1.0f;
  e.auxEnd = static_cast<float>(spriteSnow);

  // The draws come from the last argument to the first, all 13 of them in
  // every frame, whether or not the particle is taken.
  const float angleEnd = RandomFloat(0.0f, 2.0f);
  const float angleStart = RandomFloat(0.0f, 2.0f);
  const double colorEndSign = RandomFloat(-1.0f, 1.0f);
  const double colorEndSwing = colorEndSign * RandomFloat(0.0f, 0.5f);
  const double colorStartSign = RandomFloat(-1.0f, 1.0f);
  const double colorStartSwing = colorStartSign * RandomFloat(0.0f, 0.5f);
  const float sizeEnd =
      static_cast<float>(static_cast<double>(e.sizeEnd) + RandomFloat(-5, 5));
  const float sizeStart =
      static_cast<float>(static_cast<double>(e.sizeStart) + RandomFloat(-5, 5));
  const float vy = static_cast<float>(static_cast<double>(e.velocity[1]) +
                                      RandomFloat(0, 5));
  const float vx = static_cast<float>(static_cast<double>(e.velocity[0]) +
                                      RandomFloat(0, 5));
  const float py = static_cast<float>(static_cast<double>(e.position[1]) +
                                      RandomFloat(0, 20));
  const float px = static_cast<float>(static_cast<double>(e.position[0]) +
                                      RandomFloat(0, 20));
  const float life = static_cast<float>(static_cast<double>(e.life) +
                                        RandomFloat(-0.25f, 0.25f));
  SpawnParticle(
      life, e.auxStart, e.auxEnd, px, py, vx, vy, e.damping, sizeStart, sizeEnd,
      RoundHalfEven(static_cast<double>(e.colorStart) + colorStartSwing),
      RoundHalfEven(static_cast<double>(e.colorEnd) + colorEndSwing),
      angleStart, angleEnd);

  list_reset(particles);
  while (Particle* p = list_next(particles)) {
    if (!StepParticle(*p, dt)) list_delete_current(particles);
  }

  DrawParticles(sprite);
  return 0;
}

int32_t DrawParticles(int32_t sprite) {
  list_reset(particles);
  while (Particle* p = list_next(particles)) {
    const int64_t edge = RoundHalfEven(p->size);
    sprite_zoom(sprite, edge, edge);
    sprite_draw(sprite, RoundHalfEven(p->position[0]),
                RoundHalfEven(p->position[1]));
  }
  return 0;
}
