// The HUD bar: score, lives and the level number drawn onto hudSprite and
// shown over the top rows of the screen, last in every frame. Reads the
// game state only.
#include <string>

#include "game/state.h"
#include "hud/hud.h"
#include "platform/runtime.h"

int32_t DrawHud() {
  draw_font(font_id(hudFont));
  draw_color(rgb(0, 0, 0));
  draw_box(0, 570, 800, 30);  // below the bar's rows: changes nothing
  draw_color(rgb(200, 200, 200));
  draw_text(340, 10, std::to_string(lives).c_str());
  draw_text(80, 10, std::to_string(score).c_str());
  draw_text(600, 10, "1");
  draw_color(rgb(200, 100, 0));
  draw_text(280, 10, "Lives:");
  draw_text(10, 10, "Score:");
  draw_text(540, 10, "Level:");
  return 0;
}

int32_t HudStep() {
  if (draw_begin(sprite_output(hudSprite)) != 0) {
    // Cleared each frame, so a changed value never lands on the old digits.
    draw_color(rgb(0, 0, 0));
    draw_box(0, 0, screen_width(), kHudHeight);
    draw_mode(1);
    DrawHud();
    draw_end();
  }
  sprite_draw_opaque(hudSprite, 0, 0);
  return 0;
}

int32_t MapErrorStep() {
  constexpr int kStripHeight = 24;  // pixels: one line of the HUD's font
  if (mapError.empty()) return 0;
  if (mapErrorSprite == 0)
    mapErrorSprite = sprite_create(-1, screen_width(), kStripHeight);
  if (draw_begin(sprite_output(mapErrorSprite)) != 0) {
    draw_color(rgb(0, 0, 0));
    draw_box(0, 0, screen_width(), kStripHeight);
    draw_mode(1);
    draw_font(font_id(hudFont));
    draw_color(rgb(255, 90, 60));
    draw_text(10, 3, mapError.c_str());
    draw_end();
  }
  sprite_draw_opaque(mapErrorSprite, 0, kHudHeight);
  return 0;
}
