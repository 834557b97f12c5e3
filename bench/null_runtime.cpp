// A runtime that does as little as the game lets it: sprites are clip and
// zoom rectangles, draws only test whether they would reach the screen,
// and nothing is recorded, shown or heard. Linked into frame_bench_null to
// show what the game's own logic and draw submission cost. Owns a small
// sprite table and a random generator.
#include <cstring>
#include <random>
#include <vector>

#include "bench/bench_backend.h"
#include "platform/demo.h"
#include "platform/runtime.h"
#include "platform/sprite_rect.h"

namespace {

// The one screen size this runtime knows: the desktop and the open screen both report it, and Show
// tests draws against it.
constexpr int64_t kScreenW = 1920;  // pixels
constexpr int64_t kScreenH = 1080;  // pixels

struct Sheet {
  const char* file;
  int64_t width, height;  // pixels
};
// The sizes headless_use_default_sheets gives.
constexpr Sheet kSheets[] = {
    {"gfx/actor.png", 130, 23},
    {"gfx/alien.png", 96, 20},
    {"gfx/bullet.png", 4, 2},
    {"gfx/plattform.png", 64, 16},
    {"gfx/tileset-platformer-ice2.png", 320, 512},
    {"gfx/explosion.png", 60, 15},
    {"gfx/background.png", 640, 480},
    {"gfx/snowsmall.png", 11, 11},
};

// sprites and alive run in parallel and must grow and reset together. Slot 0 stays dead, so 0 can
// serve as the failure result of a load or create.
std::vector<SpriteRect> sprites(1);  // index = identifier; 0 names nothing
std::vector<bool> alive(1);
bool windowOpen = false, screenOpen = false;
std::mt19937_64 generator{12345};
// Being volatile, the count must really be written, so the compiler cannot discard the on-screen
// test as work without effect.
volatile int64_t shown = 0;  // draws that would reach the screen

// Gives null for zero, negative, out-of-range and freed identifiers. The pointer goes into the
// vector, so it must not be kept across NewSprite or a reset, which may move or drop the elements.
SpriteRect* Find(int32_t id) {
  if (id <= 0 || static_cast<size_t>(id) >= sprites.size() || !alive[id]) {
    return nullptr;
  }
  return &sprites[static_cast<size_t>(id)];
}

// Appends without reusing freed slots, so an old identifier cannot come to name a newer sprite
// until a reset. The first sprite after a reset gets 1, the next 2.
int32_t NewSprite(int64_t width, int64_t height) {
  sprites.push_back(sprite_rect_whole(width, height));
  alive.push_back(true);
  return static_cast<int32_t>(sprites.size() - 1);
}

void Show(int32_t sprite, int64_t x, int64_t y) {
  const SpriteRect* r = Find(sprite);
  if (r != nullptr && sprite_rect_on_screen(*r, x, y, kScreenW, kScreenH)) {
    shown = shown + 1;
  }
}

}  // namespace

// Makes every earlier sprite identifier stale and reseeds the generator, so each run after a reset
// draws the same random sequence.
void bench_backend_reset() {
  sprites.assign(1, SpriteRect{});
  alive.assign(1, false);
  windowOpen = screenOpen = false;
  generator.seed(12345);
}

void bench_backend_end_frame() {}

void runtime_init() {}
void runtime_shutdown() { windowOpen = false; }
const char* runtime_last_error() { return ""; }
void map_check_start(const char*, int64_t) {}
int64_t map_check_read(char*, int64_t) { return MAP_CHECK_IDLE; }
int32_t map_check_child(int, const char* const*) { return 0; }

int32_t window_open(int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                    int32_t) {
  windowOpen = true;
  return 1;
}
int32_t window_is_open(int32_t number) {
  return number == 0 && windowOpen ? 1 : 0;
}
void window_set_color(int32_t, int32_t) {}
void timer_add(int32_t, int32_t, int32_t) {}
void timer_remove(int32_t, int32_t) {}
int32_t backend_window_poll_event() { return EVENT_NONE; }
int32_t backend_event_timer_id() { return 0; }
int64_t desktop_width(int32_t) { return kScreenW; }
int64_t desktop_height(int32_t) { return kScreenH; }

void display_configure(int32_t, int32_t, int64_t, int64_t, int64_t) {}
// Succeeds only after window_open. The requested size is ignored, and sprites cannot be made until
// this has returned 1.
int32_t screen_open(int64_t, int64_t, int32_t, const char*) {
  screenOpen = windowOpen;
  return screenOpen ? 1 : 0;
}
int32_t screen_is_open() { return screenOpen ? 1 : 0; }
void screen_close() { screenOpen = false; }
int64_t screen_width() { return screenOpen ? kScreenW : 0; }
int64_t screen_height() { return screenOpen ? kScreenH : 0; }
void screen_clear(int32_t) {}
void screen_flip() {}
void frame_rate_set(int32_t) {}

void backend_keyboard_poll() {}
int32_t backend_key_down(int32_t) { return 0; }
int32_t backend_key_released(int32_t) { return 0; }

// Matches the path exactly against kSheets and reads no file: "gfx/bullet.png" gives a 4 x 2
// sprite, an unlisted path gives 0. Loading one path twice makes two independent sprites.
int32_t sprite_load(int32_t, const char* file, int32_t) {
  if (!screenOpen || file == nullptr) return 0;
  for (const Sheet& s : kSheets) {
    if (std::strcmp(s.file, file) == 0) return NewSprite(s.width, s.height);
  }
  return 0;
}
int32_t sprite_create(int32_t, int64_t width, int64_t height) {
  return screenOpen && width > 0 && height > 0 ? NewSprite(width, height) : 0;
}
// Only marks the slot dead; the table does not shrink. Freeing an identifier twice does nothing
// the second time.
void sprite_free(int32_t sprite) {
  if (Find(sprite) != nullptr) alive[static_cast<size_t>(sprite)] = false;
}
void sprite_clip(int32_t sprite, int64_t x, int64_t y, int64_t width,
                 int64_t height) {
  if (SpriteRect* r = Find(sprite)) sprite_rect_clip(*r, x, y, width, height);
}
void sprite_zoom(int32_t sprite, int64_t width, int64_t height) {
  if (SpriteRect* r = Find(sprite)) sprite_rect_zoom(*r, width, height);
}
int64_t sprite_width(int32_t sprite) {
  const SpriteRect* r = Find(sprite);
  return r != nullptr ? r->shownW : 0;
}
int64_t sprite_height(int32_t sprite) {
  const SpriteRect* r = Find(sprite);
  return r != nullptr ? r->shownH : 0;
}
void sprite_draw(int32_t sprite, int64_t x, int64_t y) { Show(sprite, x, y); }
void sprite_draw_opaque(int32_t sprite, int64_t x, int64_t y) {
  Show(sprite, x, y);
}

// The output handle is the sprite's own identifier widened to 64 bits, which is what draw_begin
// expects back.
int64_t sprite_output(int32_t sprite) {
  return Find(sprite) != nullptr ? sprite : 0;
}
// The range is tested before narrowing: 4294967297 would otherwise typically turn into 1 and pass
// as sprite 1.
int32_t draw_begin(int64_t target) {
  return target > 0 && target <= INT32_MAX &&
                 Find(static_cast<int32_t>(target)) != nullptr
             ? 1
             : 0;
}
void draw_end() {}
void draw_mode(int32_t) {}
int64_t font_id(int32_t font) { return font; }
void draw_font(int64_t) {}
void draw_color(int32_t) {}
void draw_box(int64_t, int64_t, int64_t, int64_t) {}
// Returns the x just past the text: five characters from x = 10 end at 45. It counts bytes, so a
// multi-byte character is wider, and text must not be null.
int64_t draw_text(int64_t x, int64_t, const char* text) {
  return x + 7 * static_cast<int64_t>(std::strlen(text));  // 7 px a glyph
}
int32_t font_load(int32_t, const char*, int32_t) { return 1; }

int32_t sound_load(int32_t, const char*, int32_t) { return 1; }
int32_t sound_play(int32_t, int32_t) { return 1; }

// Both ends are included and may come in either order: (1, 6) and (6, 1) both draw from 1 to 6.
// The swap is needed because the distribution requires low <= high.
int64_t backend_random_int(int64_t high, int64_t low) {
  if (high < low) std::swap(high, low);
  return std::uniform_int_distribution<int64_t>(low, high)(generator);
}

void bench_backend_record(bool) {}
