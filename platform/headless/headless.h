// The headless backend's test side. Every runtime call that draws, clips,
// zooms, writes text, starts or stops a timer or a sound is recorded; keys,
// window events and random numbers come from scripts; sprite files get
// their images from real PNG files through the same decoder, or from sizes
// a test registers. Nothing here waits or touches a screen: it is
// deterministic.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// Up to eight integer arguments, kept inline so that recording a call does
// not allocate.
struct CallArgs {
  using value_type = int64_t;
  using const_iterator = const int64_t*;
  using iterator = const int64_t*;

  int64_t values[8] = {};
  size_t count = 0;

  CallArgs() = default;
  CallArgs(std::initializer_list<int64_t> list) {
    for (int64_t v : list) {
      if (count < 8) values[count++] = v;
    }
  }
  size_t size() const { return count; }
  bool empty() const { return count == 0; }
  int64_t operator[](size_t i) const { return values[i]; }
  const int64_t* begin() const { return values; }
  const int64_t* end() const { return values + count; }
  operator std::vector<int64_t>() const { return {begin(), end()}; }
  friend bool operator==(const CallArgs& a, const std::vector<int64_t>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator==(const CallArgs& a, const CallArgs& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
};

struct HeadlessCall {
  std::string_view op;  // the runtime operation's name, "sprite_draw"
  CallArgs args;        // its integer arguments, in order
  std::string text;     // file name, title or text, where it has one
  int32_t colour = 0;   // draw_text: the current colour
  int64_t font = 0;     // draw_text: the current font object
};

// Forgets every sprite, font, timer, script and recorded call; the desktop
// goes back to 1920 x 1080.
void headless_reset();

// ---- what the game did ---------------------------------------------------
const std::vector<HeadlessCall>& headless_calls();
// On by default. Off, every call still acts but leaves no record (the
// frame benchmark measures the game, not the record).
void headless_record_calls(bool on);
void headless_clear_calls();
// The calls with this name, in order.
std::vector<HeadlessCall> headless_calls_named(const std::string& op);
// One line per call ("sprite_draw 3 60 51"), for replay comparisons.
std::string headless_log_text();
// Ids of the timers running on window 0 now.
std::vector<int32_t> headless_running_timers();
int32_t headless_sprite_count();  // sprites that exist now

// ---- the machine ---------------------------------------------------------
void headless_set_desktop(int64_t width, int64_t height);
// window_open and screen_open fail (return 0) when told to.
void headless_fail_window(bool fail);
void headless_fail_screen(bool fail);
// sprite_load of this file yields a sprite of that image size; width or
// height 0 makes the load fail.
void headless_set_file_size(const std::string& file, int64_t width,
                            int64_t height);
// sprite_load of this file decodes this PNG file instead.
void headless_set_file_png(const std::string& file, const std::string& png);
// Gives sprite_load of each of the game's eight sheets a plausible size:
// actor 130 x 23, alien 96 x 20, bullet 4 x 2, platform 64 x 16, tileset
// 320 x 512, explosion 60 x 15, background 640 x 480, snow 11 x 11.
void headless_use_default_sheets();
// font_load succeeds unless told to fail.
void headless_fail_font(bool fail);

// ---- scripts -------------------------------------------------------------
// Each keyboard_poll takes the next snapshot (the codes held in it). When
// the script has run out, polls see Escape held, so a loop always ends.
void headless_script_keys(const std::vector<std::vector<int32_t>>& snapshots);
void headless_push_keys(const std::vector<int32_t>& held);
// Events window_poll_event returns before it reports EVENT_NONE. The drain
// of one pass takes events up to the next headless_event_pass_end mark.
void headless_queue_timer(int32_t id);
void headless_queue_close();
// What each map check started from now on writes (findings, each ended by
// a NUL byte), and whether it then ends without finishing.
void headless_script_map_check(const std::string& output, bool fails = false);
void headless_queue_other();
void headless_event_pass_end();
// Off by default. On, the running timers fire by a clock that each
// keyboard_poll moves on by msPerPass: their events are queued for the
// next pass's drain, as the real window delivers them.
void headless_run_timers(int32_t msPerPass);
// random_int returns these values in order; when they run out it draws from
// a fixed-seed generator within the asked range.
void headless_script_random(const std::vector<int64_t>& values);
int64_t headless_random_calls();  // random_int calls so far
