// The player: start values, one frame of keyboard control (walking with the
// push-back at walls, ladders, the jump and gravity curve with its snaps to
// the 32-px grid), the pick-up swap and the drawing. Owns the record
// `player`; reads the key flags and fireRequested set by the key handling.
#include "actors/actors.h"
#include "platform/runtime.h"
#include "world/world.h"

namespace {

// Added to `speed` for each step of a phase, indexed by jumpStep.
constexpr int16_t kRiseAdd[8] = {5, 5, 5, 4, 4, 3, 3, 2};  // then 0
constexpr int16_t kFallAdd[8] = {0, 2, 3, 3, 4, 5, 6, 7};  // then 8

int16_t RiseAddition(int16_t step) {
  return step >= 0 && step < 8 ? kRiseAdd[step] : int16_t{0};
}

int16_t FallAddition(int16_t step) {
  return step >= 0 && step < 8 ? kFallAdd[step] : int16_t{8};
}

void SetRange(int16_t first, int16_t last) {
  player.animFirst = first;
  player.animLast = last;
}

// Walking ranges become their standing frame; other ranges stay.
void ApplyStandingRule() {
  if (player.animFirst == 0) SetRange(1, 1);
  if (player.animFirst == 4) SetRange(5, 5);
  if (player.animFirst == 8) SetRange(9, 9);
}

}  // namespace

int32_t InitPlayer(int32_t x, int32_t y, int16_t variant) {
  player.x = x;
  player.y = y;
  player.variant = variant;
  player.kind = 0;
  player.sprite = spriteActor;
  player.frameCount = 10;
  player.animFirst = 1;
  player.animLast = 1;
  player.animDelay = 2;
  player.speed = 3;
  player.dead = 0;
  player.flags = 0;
  player.width =
      static_cast<int32_t>(sprite_width(player.sprite) / player.frameCount);
  player.height = static_cast<int32_t>(sprite_height(player.sprite));
  player.tag = 0;
  player.rising = 0;
  player.falling = 0;
  player.jumpStep = 0;
  return 0;
}

int32_t UpdatePlayer() {
  if (player.dead != 0) return 0;
  // Taken once, before moving: every ladder test of this frame uses it.
  const int32_t tile = TileUnderActor(player);
  const bool onLadder = IsLadderCode(tile);

  // A blocked step ends one pixel behind where the frame started.
  if (keyLeft) {
    player.x -= player.speed;
    if (onLadder) {
      SetRange(8, 9);
    } else {
      SetRange(4, 7);
    }
    if (ActorHitsSolid(player)) player.x += player.speed + 1;
  }
  if (keyRight) {
    player.x += player.speed;
    if (onLadder) {
      SetRange(8, 9);
    } else {
      SetRange(0, 3);
    }
    if (ActorHitsSolid(player)) player.x -= player.speed + 1;
  }
  if (keyLeft && keyRight) ApplyStandingRule();

  if (onLadder) {
    if (keyUp) {
      SetRange(8, 9);
      player.y -= player.speed;
    }
    if (keyDown) {
      SetRange(8, 9);
      player.y += player.speed;
      if (ActorHitsSolid(player)) player.y -= player.speed;
    }
  } else {
    UpdateJump();
  }

  if (fireRequested) FireShot();
  if (!keyLeft && !keyRight && !keyUp && !keyDown) ApplyStandingRule();
  CheckAlienContact();
  return 0;
}

int32_t UpdateJump() {
  // Gravity acts whenever no rise is under way, also on solid ground.
  if (keyUp && player.rising == 0 && player.falling == 0) {
    player.rising = 1;
  } else if (player.rising == 0) {
    player.falling = 1;
  }
  StepJumpCurve(player);

  // Ceiling: the top edge goes to the top of the row below the one reached.
  if (player.rising && !player.falling && ActorHitsSolid(player)) {
    player.y = (player.y / kTile) * kTile + kTile;
    player.rising = 0;
    player.falling = 1;
    player.jumpStep = 0;
  }
  // Floor: the bottom edge goes one pixel above the row it reached, so the
  // next frame's fall step sinks it in again and lands at the same y.
  if (player.falling && !player.rising && ActorHitsSolid(player)) {
    player.y = ((player.y + player.height) / kTile) * kTile - player.height - 1;
    player.falling = 0;
    player.jumpStep = 0;
  }
  return 0;
}

int32_t StepJumpCurve(Actor& actor) {
  if (actor.rising) {
    actor.y -= actor.speed + RiseAddition(actor.jumpStep);
    actor.jumpStep = static_cast<int16_t>(actor.jumpStep + 1);
    if (actor.jumpStep > 8) {
      actor.rising = 0;
      actor.falling = 1;
      actor.jumpStep = 0;
    }
  } else if (actor.falling) {
    actor.y += actor.speed + FallAddition(actor.jumpStep);
    actor.jumpStep = static_cast<int16_t>(actor.jumpStep + 1);  // may wrap
  }
  return 0;
}

int32_t CheckPickup() {
  if (TileUnderActor(player) == kPickup) {
    SetTileUnderActor(player, kPickupTaken);
  }
  return 0;
}

int32_t DrawPlayer(int64_t offsetX, int64_t offsetY) {
  if (player.dead == 0) AnimateActor(player, offsetX, offsetY);
  return 0;
}
