// The HUD bar: score, lives and the level number drawn onto hudSprite and
// shown over the top rows of the screen, last in every frame; and the
// closing screen's message in the bar's font. Reads the game state only,
// apart from making closingSprite once.
#include <string>

#include "hud/hud.h"
#include "platform/runtime.h"
#include "state/state.h"

int32_t DrawHud() {
  draw_font(font_id(hudFont));
  draw_color(rgb(0, 0, 0));
  draw_box(0, 570, 800, 30);  // below the bar's rows: changes nothing
  draw_color(rgb(200, 200, 200));
  draw_text(340, 10, std::to_string(lives).c_str());
  draw_text(80, 10, std::to_string(score).c_str());
  draw_text(600, 10, std::to_string(level).c_str());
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

namespace {
constexpr int32_t kLabelColour = rgb(200, 100, 0);
constexpr int32_t kValueColour = rgb(200, 200, 200);

// A text far off every target is only measured, never drawn.
int64_t TextWidth(const char* text) {
  constexpr int64_t kFarOff = -(int64_t{1} << 40);
  return draw_text(kFarOff, 0, text) - kFarOff;
}

int64_t Centred(int64_t width) { return (kClosingWidth - width) / 2; }
}  // namespace

int32_t DrawClosingMessage() {
  draw_font(font_id(hudFont));
  draw_color(kLabelColour);
  draw_text(Centred(TextWidth(kWellDone)), 16, kWellDone);
  // The score as the bar shows it: the label, then the value.
  const std::string value = std::to_string(score);
  const int64_t labelWidth = TextWidth("Score: ");
  const int64_t left = Centred(labelWidth + TextWidth(value.c_str()));
  draw_text(left, 44, "Score:");
  draw_color(kValueColour);
  draw_text(left + labelWidth, 44, value.c_str());
  draw_text(Centred(TextWidth(kPlayAgain)), 72, kPlayAgain);
  return 0;
}

int32_t ClosingStep() {
  if (closingSprite == 0) {
    closingSprite = sprite_create(-1, kClosingWidth, kClosingHeight);
  }
  if (draw_begin(sprite_output(closingSprite)) != 0) {
    draw_color(rgb(0, 0, 0));
    draw_box(0, 0, kClosingWidth, kClosingHeight);
    draw_mode(1);
    DrawClosingMessage();
    draw_end();
  }
  sprite_draw_opaque(closingSprite, (screen_width() - kClosingWidth) / 2,
                     (screen_height() - kClosingHeight) / 2);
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
