// What the SDL backend's files share: the sprite table, the renderer, the
// drawing target of draw_begin … draw_end, and the shutdown hooks of the
// text and sound modules.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/sprite_rect.h"

struct SdlSprite {
  int32_t id;
  SDL_Surface* pixels;   // RGBA32 copy; drawing onto the sprite writes here
  SDL_Texture* texture;  // what the renderer shows, uploaded from pixels
  bool dirty;            // pixels changed since the last upload
  SpriteRect rect;
  int8_t opaque;  // every pixel's alpha is 255: 1 yes, 0 no, -1 not yet known
};

// nullptr when the identifier names no sprite.
SdlSprite* sdl_sprite(int32_t id);
// nullptr while no display is open.
SDL_Renderer* sdl_renderer();

// Between draw_begin and draw_end every drawing goes to target->pixels.
struct SdlDrawState {
  SdlSprite* target;  // nullptr outside draw_begin … draw_end
  int32_t colour;     // packed rgb
  int32_t mode;       // 1: text without a background box
  int64_t font;       // font object of draw_font; 0: the built-in font
};
SdlDrawState& sdl_draw_state();

// Remembers why an operation failed, for runtime_last_error.
void sdl_set_error(const char* what);

// platform/sdl/text.cpp and platform/sdl/sound.cpp: called by
// runtime_shutdown before SDL itself is shut down.
void sdl_text_shutdown();
void sdl_sound_shutdown();
void sdl_map_check_end();  // ends a map check still running
// How many rendered texts platform/sdl/text.cpp keeps (at most 32).
size_t sdl_text_cache_size();
// The file of the regular upright face of a font family, "" when there is
// none (platform/linux/font_file.cpp; in a web page platform/web/web.cpp),
// and the release of what the search holds, after the last font is closed.
std::string sdl_font_file(const char* family);
void sdl_font_files_release();

// Between the backend's own files (runtime, window, screen, keyboard,
// sprites).
bool sdl_video_ready();        // SDL's video and timers run
const char* sdl_init_error();  // why they do not ("" when they do)
void sdl_events_init();        // registers the timer event type
SDL_Window* sdl_window();      // window 0; nullptr when not open
void sdl_window_close();       // stops the timers, destroys window 0
// The window's own renderer, created on first use; the display draws with
// it once screen_open has made the window full screen. nullptr on failure.
SDL_Renderer* sdl_window_renderer();
void sdl_window_renderer_destroy();
void sdl_sprites_free_all();  // sprites live only as long as the display
// keyboard_poll's core: a snapshot from SDL's scancode array (SDL_NUM_-
// SCANCODES entries) and the presses counted since the last one; without
// focus every key reads up. keysHeld (nullptr: not known) gives the PC
// codes held on the keyboard itself: those held when the focus comes back
// read as up until they are let go. wants_keys_held: whether the next
// snapshot needs them. init forgets every key and starts counting presses
// (again after each SDL_Init: SDL_Quit drops event watches).
void sdl_keyboard_snapshot(const uint8_t* scancodes, bool focused,
                           const uint8_t* keysHeld = nullptr);
bool sdl_keyboard_wants_keys_held();
void sdl_keyboard_init();

// platform/sdl/display.cpp: how the game's screen is shown. show puts the
// window full screen over the desktop or in its window size and sizes the
// game's screen from display_configure and the size screen_open was given;
// attach then draws straight onto the window when its output is the game's
// screen, else onto a game-sized canvas or texture that present enlarges
// and centres.
bool sdl_display_show(SDL_Window* window, int desktopWidth, int desktopHeight,
                      int64_t width, int64_t height);
bool sdl_display_attach(SDL_Renderer* renderer);
// The renderer the game draws with when attach chose the canvas (the
// software renderer's enlarged path); nullptr when it draws through the
// window's renderer. present is always given the window's renderer.
SDL_Renderer* sdl_display_canvas_renderer();
int64_t sdl_display_game_width();
int64_t sdl_display_game_height();
bool sdl_display_full_screen();
// A present in two steps, so the slow part stays off the beat: finish runs
// the frame's queued draws and enlarges it into the output (false: nothing
// to show this time); present then shows it, with what finish returned.
bool sdl_display_finish(SDL_Renderer* renderer);
void sdl_display_present(SDL_Renderer* renderer, bool finished);
// After a present: switches between full screen and the window when F11 or
// Alt+Enter was pressed (or ask_switch called); true when it switched.
bool sdl_display_switch_if_asked(SDL_Renderer* renderer);
void sdl_display_ask_switch();
void sdl_display_release(SDL_Renderer* renderer);

// platform/sdl/gamepad.cpp: with runtime_init and runtime_shutdown. hold
// sets the key codes the pads hold now (never clears one), opening pads
// plugged in since the last call and dropping pads pulled out.
void sdl_gamepad_init();
void sdl_gamepad_shutdown();
void sdl_gamepad_hold(uint8_t held[256]);

// platform/linux/desktop.cpp. watch: on the X11 driver, a lost connection
// ends the game through report_lost_display. keys_held: the PC codes held
// on the keyboard itself now (false: not known here, as off X11).
// hold_super: while window is full screen and focused, Super and the keys
// pressed with it stay the game's; false gives them back.
void sdl_x11_watch_display();
bool sdl_x11_keys_held(uint8_t held[256]);
void sdl_x11_hold_super(SDL_Window* window, bool hold);
// Whether the desktop itself enlarges a window to fill its screen, whole
// pixels kept sharp (a web page: the browser shows the canvas over the
// page). Full screen is then a window of the game's screen, which spares
// the game enlarging every frame and handing the browser the larger copy.
bool sdl_desktop_enlarges_windows();
// Writes "quibbo: lost the display NAME" and ends the process with 1.
[[noreturn]] void sdl_report_lost_display(const char* name);
// On a quit request: ends the game so when the compositor has gone.
void sdl_check_display_lost();
