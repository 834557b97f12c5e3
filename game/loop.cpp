// The outer shell: the window, the timers, the full-screen display and the
// paced frame loop with its event drain and key handling.
#include "actors/actors.h"
#include "effects/effects.h"
#include "game/demo_run.h"
#include "game/game.h"
#include "state/inputs.h"
#include "hud/hud.h"
#include "platform/runtime.h"
#include "state/state.h"
#include "world/world.h"

namespace {
// Runs the game pass by pass until a pass returns 1. While levelReady is 1, a pass takes the
// waiting events, polls the keyboard, updates and draws the scene, then handles keys and flips the
// screen. Since keys come after the update, a key flag or map change made there first reaches
// UpdateFrame in the next pass. Once gameWon is 1, a still scene replaces the update.
constexpr const char* kTitle = "Mein kleines Quibbo-Game";
}  // namespace

void OpenGameWindow() {
  // No failure is returned: Main finds it by asking whether the window and the display are open.
  if (window_open(0, 0, 0, 800, 600, kTitle,
                  WINDOW_CENTRED | WINDOW_SYSMENU | WINDOW_TITLE_BAR) == 0) {
    return;
  }
  window_set_color(0, rgb(0, 0, 0));
  timer_add(0, kAmmoTimer, 5000);
  // Without the display no sprite can exist and Main ends the run, so
  // nothing more is started and the error left is the one that says why.
  if (screen_open(desktop_width(0), desktop_height(0), 32, kTitle) == 0) {
    return;
  }
  hudSprite = sprite_create(-1, screen_width(), kHudHeight);
  StartMusic();
}

void StartMusic() {
  sound_load(0, "snd/hsound.ogg", SOUND_STREAMED);
  sound_play(0, SOUND_LOOP);
}

void AdvanceFrameTick() {
  // Runs from 0 to 127: the step to 128 is set back to 0 at once, a cycle of 128 passes.
  frameTick = static_cast<int16_t>(frameTick + 1);
  if (frameTick > 127) frameTick = 0;
}

void BeginFrame() {
  screen_clear(rgb(0, 0, 0));
  AdvanceFrameTick();
}

void UpdateFrame() {
  if (levelReady != 1) return;
  if (gameWon == 1) {
    DrawStillScene();
    return;
  }
  if (player.dead == 0) UpdatePlayer();
  // Comes before the first draw, so the world, the shots and the player share one camera position.
  UpdateCamera();
  DrawWorld(cameraX, cameraY);
  UpdateBullets(cameraX, cameraY);
  CheckPickup();
  DrawPlayer(cameraX, cameraY);
  UpdateExplosion(0);
  UpdateExplosion(1);
  UpdateEmitter(0, spriteSnow, cameraX + player.x, cameraY + player.y, 40,
                0.016f);
  HudStep();
  MapErrorStep();
}

void DrawStillScene() {
  DrawBackground(cameraX, cameraY);
  DrawSnow();
  DrawTiles(cameraX, cameraY);
  if (player.dead == 0) {
    DrawSpriteFrame(player.sprite, player.frame, player.x, player.y + 1,
                    static_cast<int32_t>(cameraX),
                    static_cast<int32_t>(cameraY));
  }
  DrawParticles(spriteSnow);
  HudStep();
  ClosingStep();
}

void DrainEvents(int8_t& quitRequested) {
  for (;;) {
    const int32_t e = window_poll_event();
    if (e == EVENT_NONE) break;
    if (e == EVENT_CLOSE) quitRequested = 1;
    if (e == EVENT_TIMER) {
      const int32_t id = event_timer_id();
      // Sets the count rather than adding to it: 2 shots left become 5, not 7.
      if (id == kAmmoTimer) ammo = 5;
      if (id == kExplosionTimer) explosionStep += 1;
    }
  }
}

void HandleKeys() {
  if (key_down(KEY_UP)) keyUp = 1;
  if (key_down(KEY_DOWN)) keyDown = 1;
  if (key_down(KEY_LEFT)) keyLeft = 1;
  if (key_down(KEY_RIGHT)) keyRight = 1;
  // The latch gives one shot per press: holding Space fires no more until its release clears
  // fireLatch.
  if (key_down(KEY_SPACE) && fireLatch == 0 && gameWon == 0) {
    fireLatch = 1;
    fireRequested = 1;
    FireShot();
  }
  if (key_released(KEY_UP)) keyUp = 0;
  if (key_released(KEY_DOWN)) keyDown = 0;
  if (key_released(KEY_LEFT)) keyLeft = 0;
  if (key_released(KEY_RIGHT)) keyRight = 0;
  if (key_released(KEY_SPACE)) {
    fireRequested = 0;
    fireLatch = 0;
  }
  if (key_released(KEY_R)) {
    if (gameWon == 1) {
      StartNewGame();
    } else {
      RestartLevel();
    }
  }
  CheckLevelExit();
  ApplyMapChanges();
}

void RunGame() {
  int8_t quitRequested = 0;
  // This first start does not go through ResetForNewMap, and BuildLevel leaves the pixel size
  // alone, so it is set here.
  SetLevelSize();
  frame_rate_set(40);
  LoadSprites();
  BuildLevel();

  for (;;) {
    if (RunPass(quitRequested) == 1) break;
  }
}

int8_t RunPass(int8_t& quitRequested) {
  if (levelReady == 1) {
    DrainEvents(quitRequested);
    keyboard_poll();
    BeginFrame();
    UpdateFrame();
    HandleKeys();
    screen_flip();
    if (DemoPassEnd() == 1) return 1;  // a replay's last pass, or out of sync
  }
  // Tested last, so a pass that receives a close request is still drawn and shown.
  return quitRequested == 1 || key_down(KEY_ESCAPE) ? 1 : 0;
}
