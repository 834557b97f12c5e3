// The 2D game runtime: every operation the game calls on the machine.
// Two backends implement this header and the build links exactly one:
// platform/sdl/ (SDL2, the real game) and platform/headless/ (tests).
// Identifiers: 0 names nothing, and an operation given 0 does nothing.
#pragma once

#include <cstdint>

// ---- start-up and shutdown ----------------------------------------------
// runtime_init measures the desktop and prepares keyboard, display and sound.
void runtime_init();
void runtime_shutdown();
// Why the latest window, display or device operation failed ("" if none).
const char* runtime_last_error();
// The executable started again by the runtime for a job of its own (the
// renderer probe): does the job and ends the process. -1 for an ordinary
// start, which goes on to Main. Called first thing in main.
int32_t runtime_helper_run(int argc, const char* const* argv);

// ---- window, events and timers -------------------------------------------
enum : int32_t {
  EVENT_NONE = 0,
  EVENT_TIMER = 13110,
  EVENT_CLOSE = 13116,
  EVENT_OTHER = 1,  // anything else the window received
};
enum : int32_t {
  WINDOW_CENTRED = 0x000001,
  WINDOW_SYSMENU = 0x080000,
  WINDOW_TITLE_BAR = 0xC00000,
};

int32_t window_open(int32_t number, int32_t x, int32_t y, int32_t width,
                    int32_t height, const char* title, int32_t flags);
int32_t window_is_open(int32_t number);
void window_set_color(int32_t window, int32_t colour);
// Adding an id that already runs replaces it and starts its period anew.
void timer_add(int32_t window, int32_t id, int32_t periodMs);
void timer_remove(int32_t window, int32_t id);
// Never waits: the next pending event code, or EVENT_NONE.
int32_t window_poll_event();
// The id of the timer behind the EVENT_TIMER just returned.
int32_t event_timer_id();
int64_t desktop_width(int32_t desktop);
int64_t desktop_height(int32_t desktop);

// ---- display ----------------------------------------------------------------
// Before screen_open: how the display shows the game's screen. scale is the
// display pixels per game pixel (0: the smallest that leaves the game's
// screen no taller than fitHeight, the tallest level with its bar, so the
// level reaches the display's bottom edge; 1 when fitHeight is 0); windowed
// 1 shows it in a window of windowWidth x windowHeight display pixels
// (0 x 0: 1280 x 720) instead of full screen. screen_open then sizes the
// game's screen from the display and the scale, and screen_width/
// screen_height report that size for the whole run. Not called: full
// screen, scale 1.
void display_configure(int32_t scale, int32_t windowed, int64_t windowWidth,
                       int64_t windowHeight, int64_t fitHeight);
int32_t screen_open(int64_t width, int64_t height, int32_t depth,
                    const char* title);
int32_t screen_is_open();
void screen_close();
int64_t screen_width();
int64_t screen_height();
void screen_clear(int32_t colour);
// Pumps events, finishes the frame, waits until more than 1/(rate + 1) s
// has passed since the previous present, then presents: the wait comes
// before the present so that each present lands on the beat. A window
// presents while it can be seen; full screen presents nothing while the
// game has been switched away from. It waits either way.
void screen_flip();
void frame_rate_set(int32_t rate);

// ---- keyboard (PC set-1 scan codes, extended keys + 128) -------------------
enum : int32_t {
  KEY_ESCAPE = 1,
  KEY_R = 19,
  KEY_SPACE = 57,
  KEY_UP = 200,
  KEY_LEFT = 203,
  KEY_RIGHT = 205,
  KEY_DOWN = 208,
};
// A press since the previous poll reads as held in this one even when the
// key is up again (and as released in the next); without the focus every
// key reads up, so keys held when the focus left read as released.
void keyboard_poll();
int32_t key_down(int32_t code);
// 1 once per release: the key is up now and an earlier call saw it held.
int32_t key_released(int32_t code);

// ---- sprites
// ------------------------------------------------------------------
enum : int32_t { SPRITE_ALPHA = 8 };
// number -1: the runtime picks a new identifier, never reused.
int32_t sprite_load(int32_t number, const char* file, int32_t flags);
int32_t sprite_create(int32_t number, int64_t width, int64_t height);
void sprite_free(int32_t sprite);
// Sets the shown rectangle (cut to the image) and the displayed size.
void sprite_clip(int32_t sprite, int64_t x, int64_t y, int64_t width,
                 int64_t height);
// Sets the displayed size; the clip rectangle stays.
void sprite_zoom(int32_t sprite, int64_t width, int64_t height);
int64_t sprite_width(int32_t sprite);
int64_t sprite_height(int32_t sprite);
// Alpha-blended onto the back buffer; wholly off-screen draws nothing.
void sprite_draw(int32_t sprite, int64_t x, int64_t y);
// Copied onto the back buffer, alpha ignored.
void sprite_draw_opaque(int32_t sprite, int64_t x, int64_t y);

// ---- drawing onto a sprite
// ------------------------------------------------------
int64_t sprite_output(int32_t sprite);
int32_t draw_begin(int64_t target);
void draw_end();
// Mode 1: text is glyph pixels only, the box behind keeps its pixels.
void draw_mode(int32_t mode);
// The system font behind a loaded font, as draw_font takes it (0: default).
int64_t font_id(int32_t font);
void draw_font(int64_t fontObject);
void draw_color(int32_t colour);
void draw_box(int64_t x, int64_t y, int64_t width, int64_t height);
// Returns the x just after the text.
int64_t draw_text(int64_t x, int64_t y, const char* text);
// number -1: the runtime picks the identifier. 0 when no font can be had.
int32_t font_load(int32_t number, const char* name, int32_t points);

// ---- sound
// ------------------------------------------------------------------------
enum : int32_t { SOUND_STREAMED = 1, SOUND_LOOP = 1 };
int32_t sound_load(int32_t number, const char* file, int32_t flags);
int32_t sound_play(int32_t number, int32_t flags);

// ---- checking a map in the background (--watch) ---------------------------
// Runs the game's own check on maps the game has read, in a process of its
// own that ends with the game. The maps are handed over as bytes (as
// watch.cpp writes them), never by name, so a file saved again meanwhile
// is not what is checked. A check still running is ended first; bytes
// nullptr only ends it.
void map_check_start(const char* bytes, int64_t size);
enum : int64_t {
  MAP_CHECK_IDLE = -1,    // no check runs
  MAP_CHECK_FAILED = -2,  // it ended without finishing (once, then idle)
};
// Never waits: what the check has written since the last call, at most
// size bytes into buffer, and their count; 0 while it runs and has
// nothing new. Once it has ended and all it wrote was read, it is reaped
// and MAP_CHECK_IDLE (or MAP_CHECK_FAILED) comes back. Called every pass,
// as it also reaps the checks that were ended.
int64_t map_check_read(char* buffer, int64_t size);
// Called first in main: 1 when this process is such a check (its maps are
// on stdin, its findings go to stdout, and it ends when the game does), 0
// for any other start.
int32_t map_check_child(int argc, const char* const* argv);

// ---- numbers
// ------------------------------------------------------------------------
// Uniform in low … high, both included; the larger bound comes first.
int64_t random_int(int64_t high, int64_t low);

// red + 256 * green + 65536 * blue
constexpr int32_t rgb(int32_t red, int32_t green, int32_t blue) {
  return red + 256 * green + 65536 * blue;
}
constexpr int32_t rgb_red(int32_t colour) { return colour & 0xFF; }
constexpr int32_t rgb_green(int32_t colour) { return (colour >> 8) & 0xFF; }
constexpr int32_t rgb_blue(int32_t colour) { return (colour >> 16) & 0xFF; }
