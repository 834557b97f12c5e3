// The headless backend: the runtime of platform/runtime.h without a screen,
// a clock or a sound device. It owns a record of every drawing, timer and
// sound call, the scripted keys, events and random numbers, and a sprite
// table with the same clip and zoom rules as the real backend.
#include "platform/headless/headless.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <random>
#include <sstream>

#include "platform/codec/png_decode.h"
#include "platform/demo.h"
#include "platform/display_scale.h"
#include "platform/runtime.h"
#include "platform/sprite_rect.h"

namespace {

// backend_window_poll_event takes the mark out and reports EVENT_NONE for it, so a caller's drain
// loop stops there while the events behind it wait for the next drain.
constexpr int32_t kPassMark = -1;  // in the event queue: end of one drain

struct QueuedEvent {
  int32_t code;
  int32_t timerId;
};

struct Size {
  int64_t width, height;
};

// One slot of the sprite table. A freed sprite keeps its slot with live false, so a stale
// identifier finds nothing instead of some newer sprite.
struct LiveSprite {
  bool live;
  SpriteRect rect;
};

// The initial values below are also the state after headless_reset, which assigns a fresh Backend,
// so a new field needs its starting value here.
struct Backend {
  std::vector<HeadlessCall> calls;
  // The map check: what the next one started writes, whether it ends
  // without finishing, and what of a started one is still to be read.
  std::string checkScript;
  bool checkScriptFails = false;
  bool checkRunning = false, checkFails = false;
  std::string checkOutput;
  int64_t desktopW = 1920, desktopH = 1080;
  bool failWindow = false, failScreen = false, failFont = false;
  bool windowOpen = false, screenOpen = false;
  int64_t screenW = 0, screenH = 0;  // game pixels
  int32_t displayScale = 0;          // as display_configure was told
  int64_t displayFitH = 0;           // game pixels
  bool displayWindowed = false;
  int64_t displayWindowW = 0, displayWindowH = 0;
  std::map<int32_t, int32_t> timers;    // id -> period, ms
  int32_t msPerPass = 0;                // 0: timers fire only when queued
  // Moves only in backend_keyboard_poll, and only while msPerPass is above 0; no real time enters
  // it.
  int64_t nowMs = 0;                    // the timers' clock
  std::map<int32_t, int64_t> timerDue;  // id -> next event, ms
  std::deque<QueuedEvent> events;
  int32_t lastTimerId = 0;
  std::deque<std::vector<int32_t>> keyScript;
  bool held[256] = {};
  // Keys that backend_key_released has found held and whose release it has not reported yet.
  bool seenHeld[256] = {};
  // Indexed by identifier (handed out in order from 1, never reused), so
  // the clips and draws of a frame look a sprite up without a search.
  std::vector<LiveSprite> sprites;
  // Kept in step by NewSprite, FreeSprite and screen_close, so that counting needs no walk over
  // the dead slots.
  int32_t liveSprites = 0;
  int32_t nextSprite = 1;
  std::map<std::string, Size> fileSizes;
  std::map<std::string, std::string> filePngs;
  int32_t drawTarget = 0;  // sprite drawn on between draw_begin and draw_end
  int32_t colour = 0;
  int64_t font = 0;
  int32_t nextFont = 1;
  bool soundLoaded = false;
  std::deque<int64_t> randomScript;
  // The fixed seed makes unscripted numbers repeat from run to run, and headless_reset starts the
  // sequence over.
  std::mt19937_64 randomFallback{12345};
  int64_t randomCalls = 0;
  // Points at string literals, so nothing has to be freed or copied.
  const char* lastError = "";
  bool recording = true;
};

Backend backend;

Backend& B() { return backend; }

// Appends one call, or nothing while recording is off. A caller that goes on to fill in
// calls.back() must therefore check recording itself, or it would change an older call or reach
// into an empty list.
void Record(const char* op, std::initializer_list<int64_t> args,
            const char* text = nullptr) {
  if (!B().recording) return;
  HeadlessCall& call = B().calls.emplace_back();
  // The op is a string_view and keeps only the pointer, so callers must pass a literal or
  // something that outlives the record.
  call.op = op;
  call.args = CallArgs(args);
  if (text != nullptr) call.text = text;
}

// Gives nullptr for 0, negative, unknown and freed identifiers. The pointer leads into the vector,
// and a later NewSprite may move the slots, so use it at once and do not keep it.
SpriteRect* FindSprite(int32_t id) {
  std::vector<LiveSprite>& sprites = B().sprites;
  if (id <= 0 || static_cast<size_t>(id) >= sprites.size()) return nullptr;
  LiveSprite& s = sprites[static_cast<size_t>(id)];
  return s.live ? &s.rect : nullptr;
}

int32_t NewSprite(int64_t width, int64_t height) {
  Backend& b = B();
  const int32_t id = b.nextSprite++;
  // After screen_close the table is empty but nextSprite runs on. If three sprites were made
  // before, the next identifier is 4 and the table grows to five slots, with 0 to 3 dead.
  if (b.sprites.size() <= static_cast<size_t>(id)) {
    b.sprites.resize(static_cast<size_t>(id) + 1, LiveSprite{false, {}});
  }
  b.sprites[static_cast<size_t>(id)] =
      LiveSprite{true, sprite_rect_whole(width, height)};
  ++b.liveSprites;
  return id;
}

void FreeSprite(int32_t id) {
  Backend& b = B();
  if (id <= 0 || static_cast<size_t>(id) >= b.sprites.size()) return;
  LiveSprite& s = b.sprites[static_cast<size_t>(id)];
  // Only a live sprite lowers the count, so freeing the same identifier twice takes off one.
  if (s.live) --b.liveSprites;
  s.live = false;
}

// Guards each index into held and seenHeld, which have 256 entries.
bool ValidKey(int32_t code) { return code >= 0 && code < 256; }

}  // namespace

// ---- test side
// ---------------------------------------------------------------

void headless_reset() { B() = Backend{}; }

// The record itself, not a copy: later calls show up in it, and a reference to one element may not
// outlast the next recorded call. headless_calls_named returns copies.
const std::vector<HeadlessCall>& headless_calls() { return B().calls; }

void headless_clear_calls() { B().calls.clear(); }

void headless_record_calls(bool on) { B().recording = on; }

std::vector<HeadlessCall> headless_calls_named(const std::string& op) {
  std::vector<HeadlessCall> out;
  for (const HeadlessCall& c : B().calls) {
    if (c.op == op) out.push_back(c);
  }
  return out;
}

// The colour and font of a draw_text are not written out, so a comparison of two logs does not
// cover them; they are in headless_calls.
std::string headless_log_text() {
  std::ostringstream out;
  for (const HeadlessCall& c : B().calls) {
    out << c.op;
    for (int64_t a : c.args) out << ' ' << a;
    if (!c.text.empty()) out << " \"" << c.text << '"';
    out << '\n';
  }
  return out.str();
}

// In ascending order of identifier, as the map keeps them, not in the order the timers were
// started.
std::vector<int32_t> headless_running_timers() {
  std::vector<int32_t> ids;
  for (const auto& [id, period] : B().timers) ids.push_back(id);
  return ids;
}

int32_t headless_sprite_count() { return B().liveSprites; }

void headless_set_desktop(int64_t width, int64_t height) {
  B().desktopW = width;
  B().desktopH = height;
}

void headless_fail_window(bool fail) { B().failWindow = fail; }
void headless_fail_screen(bool fail) { B().failScreen = fail; }
void headless_fail_font(bool fail) { B().failFont = fail; }

void headless_set_file_size(const std::string& file, int64_t width,
                            int64_t height) {
  B().fileSizes[file] = Size{width, height};
}

void headless_set_file_png(const std::string& file, const std::string& png) {
  B().filePngs[file] = png;
}

void headless_use_default_sheets() {
  headless_set_file_size("gfx/actor.png", 130, 23);
  headless_set_file_size("gfx/alien.png", 96, 20);
  headless_set_file_size("gfx/bullet.png", 4, 2);
  headless_set_file_size("gfx/plattform.png", 64, 16);
  headless_set_file_size("gfx/tileset-platformer-ice2.png", 320, 512);
  headless_set_file_size("gfx/explosion.png", 60, 15);
  headless_set_file_size("gfx/background.png", 640, 480);
  headless_set_file_size("gfx/snowsmall.png", 11, 11);
}

// Adds to the snapshots still waiting instead of replacing them.
void headless_script_keys(const std::vector<std::vector<int32_t>>& snapshots) {
  for (const auto& s : snapshots) B().keyScript.push_back(s);
}

void headless_push_keys(const std::vector<int32_t>& held) {
  B().keyScript.push_back(held);
}

// Goes straight into the queue; the identifier need not belong to a running timer, and the timers'
// clock is not involved.
void headless_queue_timer(int32_t id) {
  B().events.push_back({EVENT_TIMER, id});
}
void headless_queue_close() { B().events.push_back({EVENT_CLOSE, 0}); }
void headless_queue_other() { B().events.push_back({EVENT_OTHER, 0}); }
void headless_event_pass_end() { B().events.push_back({kPassMark, 0}); }

void headless_run_timers(int32_t msPerPass) { B().msPerPass = msPerPass; }

void headless_script_random(const std::vector<int64_t>& values) {
  for (int64_t v : values) B().randomScript.push_back(v);
}

int64_t headless_random_calls() { return B().randomCalls; }

// ---- start-up and shutdown
// ---------------------------------------------------------

void runtime_init() {}

int32_t runtime_helper_run(int, const char* const*) { return -1; }

// The bytes handed over are the call's text; size -1 for nullptr.
void map_check_start(const char* bytes, int64_t size) {
  Record("map_check_start", {bytes != nullptr ? size : -1});
  // Assigned by size because the bytes may hold NUL, where Record's text parameter would stop. The
  // recording check keeps an older call from being overwritten.
  if (bytes != nullptr && B().recording && size > 0)
    B().calls.back().text.assign(bytes, static_cast<size_t>(size));
  Backend& b = B();
  // A nullptr stops the check: nothing is left to read and the next read reports MAP_CHECK_IDLE.
  // Starting again while one runs drops its unread output.
  b.checkRunning = bytes != nullptr;
  // Copied at the start, so a later headless_script_map_check leaves the running check as it is.
  b.checkOutput = b.checkRunning ? b.checkScript : "";
  b.checkFails = b.checkRunning && b.checkScriptFails;
}

// A few bytes at a time, as a pipe may hand them over.
int64_t map_check_read(char* buffer, int64_t size) {
  Backend& b = B();
  if (!b.checkRunning) return MAP_CHECK_IDLE;
  if (b.checkOutput.empty()) {
    // The end is reported once. After a MAP_CHECK_FAILED the following reads return MAP_CHECK_IDLE
    // until another check is started.
    b.checkRunning = false;
    return b.checkFails ? MAP_CHECK_FAILED : MAP_CHECK_IDLE;
  }
  // With a large buffer, a script of 10 bytes arrives as 7, then 3, and the read after that
  // reports the end. A finding may be split between reads, so the reader has to join the pieces.
  const size_t n =
      std::min<size_t>({b.checkOutput.size(), 7, static_cast<size_t>(size)});
  std::memcpy(buffer, b.checkOutput.data(), n);
  b.checkOutput.erase(0, n);
  return static_cast<int64_t>(n);
}

void headless_script_map_check(const std::string& output, bool fails) {
  B().checkScript = output;
  B().checkScriptFails = fails;
}

int32_t map_check_child(int, const char* const*) { return 0; }

// The recorded calls and the scripts stay, so a test can still look at them afterwards.
void runtime_shutdown() {
  B().windowOpen = false;
  B().timers.clear();
  B().soundLoaded = false;
}

const char* runtime_last_error() { return B().lastError; }

// ---- window, events and timers
// -------------------------------------------------------

int32_t window_open(int32_t number, int32_t x, int32_t y, int32_t width,
                    int32_t height, const char* title, int32_t flags) {
  // Recorded before the failure is decided, so a refused window is in the record too.
  Record("window_open", {number, x, y, width, height, flags}, title);
  if (B().failWindow) {
    B().lastError = "no display (told to fail)";
    return 0;
  }
  B().windowOpen = true;
  return 1;
}

int32_t window_is_open(int32_t number) {
  return number == 0 && B().windowOpen ? 1 : 0;
}

void window_set_color(int32_t window, int32_t colour) {
  Record("window_set_color", {window, colour});
}

// Adding a running identifier again replaces its period and counts afresh from now: with the clock
// at 100 and a period of 40, the next event is due at 140.
void timer_add(int32_t window, int32_t id, int32_t periodMs) {
  Record("timer_add", {window, id, periodMs});
  B().timers[id] = periodMs;
  B().timerDue[id] = B().nowMs + periodMs;
}

// Events of this timer that are already queued stay there and are still delivered.
void timer_remove(int32_t window, int32_t id) {
  Record("timer_remove", {window, id});
  B().timers.erase(id);
  B().timerDue.erase(id);
}

// Hands out one event per call. A queue of timer 1, a mark and a close gives EVENT_TIMER,
// EVENT_NONE, then EVENT_CLOSE, so EVENT_NONE means the end of this drain, not an empty queue.
int32_t backend_window_poll_event() {
  auto& events = B().events;
  if (events.empty()) return EVENT_NONE;
  const QueuedEvent e = events.front();
  events.pop_front();
  if (e.code == kPassMark) return EVENT_NONE;
  // Kept until the next timer event is taken, so backend_event_timer_id has to be asked before
  // polling on.
  if (e.code == EVENT_TIMER) B().lastTimerId = e.timerId;
  return e.code;
}

int32_t backend_event_timer_id() { return B().lastTimerId; }

int64_t desktop_width(int32_t) { return B().desktopW; }
int64_t desktop_height(int32_t) { return B().desktopH; }

// ---- display
// ----------------------------------------------------------------------------

int32_t screen_open(int64_t width, int64_t height, int32_t depth,
                    const char* title) {
  Record("screen_open", {width, height, depth}, title);
  // The screen needs an open window, so window_open has to come first.
  if (B().failScreen || !B().windowOpen) {
    B().lastError = "no full-screen display (told to fail)";
    return 0;
  }
  // The game's screen from the display it is shown on, as the real
  // backend sizes it.
  const bool windowed = B().displayWindowed;
  // When windowed, the configured window size replaces the width and height asked for. The
  // settings are read only here, so display_configure has to run before screen_open to have an
  // effect.
  const GameScreen game =
      ChooseGameScreen(B().displayScale, windowed ? B().displayWindowW : width,
                       windowed ? B().displayWindowH : height, B().displayFitH);
  B().screenOpen = true;
  B().screenW = game.width;
  B().screenH = game.height;
  return 1;
}

// Not recorded: the start-up order of the recorded calls stays the same
// with and without it.
void display_configure(int32_t scale, int32_t windowed, int64_t windowWidth,
                       int64_t windowHeight, int64_t fitHeight) {
  B().displayScale = scale;
  B().displayFitH = fitHeight;
  B().displayWindowed = windowed != 0;
  // Each side falls back on its own: 1600 x 0 becomes 1600 x 720.
  B().displayWindowW = windowWidth > 0 ? windowWidth : 1280;
  B().displayWindowH = windowHeight > 0 ? windowHeight : 720;
}

int32_t screen_is_open() { return B().screenOpen ? 1 : 0; }

void screen_close() {
  // Closing a closed screen does nothing and leaves no record.
  if (!B().screenOpen) return;
  Record("screen_close", {});
  B().screenOpen = false;
  // The sprites go with the screen. nextSprite is left alone, so an identifier from before cannot
  // match a sprite made later.
  B().sprites.clear();
  B().liveSprites = 0;
  B().drawTarget = 0;
}

int64_t screen_width() { return B().screenOpen ? B().screenW : 0; }
int64_t screen_height() { return B().screenOpen ? B().screenH : 0; }

void screen_clear(int32_t colour) { Record("screen_clear", {colour}); }

void screen_flip() { Record("screen_flip", {}); }

void frame_rate_set(int32_t rate) { Record("frame_rate_set", {rate}); }

// ---- keyboard
// ------------------------------------------------------------------------------

void backend_keyboard_poll() {
  Backend& b = B();
  // The clock moves before the keys are read, so the events due in this pass are queued by the
  // time the caller drains them.
  if (b.msPerPass > 0) {
    b.nowMs += b.msPerPass;
    bool fired = false;
    for (auto& [id, due] : b.timerDue) {
      // Catches up on every period that has passed: with a period of 16 first due at 16 and a pass
      // of 40 ms, events for 16 and 32 are queued and the next is due at 48. The minimum step of 1
      // keeps a period of 0 from looping forever. Events are grouped by timer identifier, not
      // sorted by time.
      for (; due <= b.nowMs; due += std::max(b.timers[id], 1)) {
        b.events.push_back({EVENT_TIMER, id});
        fired = true;
      }
    }
    // Marked only when something was queued; a mark for an idle pass could end a later drain
    // before its events.
    if (fired) b.events.push_back({kPassMark, 0});
  }
  std::vector<int32_t> snapshot{KEY_ESCAPE};  // script ended: leave the loop
  if (!b.keyScript.empty()) {
    snapshot = b.keyScript.front();
    b.keyScript.pop_front();
  }
  // A snapshot replaces the whole state, so a key missing from it is up, and an empty snapshot
  // means no keys held.
  std::memset(b.held, 0, sizeof b.held);
  for (int32_t code : snapshot) {
    if (ValidKey(code)) b.held[code] = true;
  }
}

int32_t backend_key_down(int32_t code) {
  return ValidKey(code) && B().held[code] ? 1 : 0;
}

// Reports a release once: asked while the key is down it returns 0 and remembers that, asked after
// it is up it returns 1, then 0 again. A press that comes and goes between two questions is not
// noticed.
int32_t backend_key_released(int32_t code) {
  if (!ValidKey(code)) return 0;
  Backend& b = B();
  if (b.held[code]) {
    b.seenHeld[code] = true;
    return 0;
  }
  if (b.seenHeld[code]) {
    b.seenHeld[code] = false;
    return 1;
  }
  return 0;
}

// ---- sprites
// ----------------------------------------------------------------------------------

int32_t sprite_load(int32_t number, const char* file, int32_t flags) {
  Backend& b = B();
  int32_t id = 0;
  if (b.screenOpen) {
    auto size = b.fileSizes.find(file);
    auto png = b.filePngs.find(file);
    PngImage image;
    if (size != b.fileSizes.end()) {
      // A registered size decides alone: with a side of 0 the load fails here and no PNG is tried,
      // even if one is registered for the file.
      if (size->second.width > 0 && size->second.height > 0) {
        id = NewSprite(size->second.width, size->second.height);
      }
    } else if (png_decode_file(
                   png != b.filePngs.end() ? png->second.c_str() : file,
                   &image)) {
      id = NewSprite(image.width, image.height);
    }
  }
  // Recorded last so that the record holds the resulting identifier, 0 for a failed load.
  Record("sprite_load", {number, flags, id}, file);
  return id;
}

int32_t sprite_create(int32_t number, int64_t width, int64_t height) {
  int32_t id = 0;
  if (B().screenOpen && width > 0 && height > 0) id = NewSprite(width, height);
  if (!B().screenOpen) B().lastError = "sprites need an open display";
  Record("sprite_create", {number, width, height, id});
  return id;
}

void sprite_free(int32_t sprite) {
  Record("sprite_free", {sprite});
  FreeSprite(sprite);
  if (B().drawTarget == sprite) B().drawTarget = 0;
}

void sprite_clip(int32_t sprite, int64_t x, int64_t y, int64_t width,
                 int64_t height) {
  Record("sprite_clip", {sprite, x, y, width, height});
  // The call is recorded as asked even for an unknown sprite; only a live one has its rectangle
  // changed.
  if (SpriteRect* r = FindSprite(sprite)) {
    sprite_rect_clip(*r, x, y, width, height);
  }
}

void sprite_zoom(int32_t sprite, int64_t width, int64_t height) {
  Record("sprite_zoom", {sprite, width, height});
  if (SpriteRect* r = FindSprite(sprite)) sprite_rect_zoom(*r, width, height);
}

int64_t sprite_width(int32_t sprite) {
  const SpriteRect* r = FindSprite(sprite);
  return r ? r->shownW : 0;
}

int64_t sprite_height(int32_t sprite) {
  const SpriteRect* r = FindSprite(sprite);
  return r ? r->shownH : 0;
}

void sprite_draw(int32_t sprite, int64_t x, int64_t y) {
  Record("sprite_draw", {sprite, x, y});
}

void sprite_draw_opaque(int32_t sprite, int64_t x, int64_t y) {
  Record("sprite_draw_opaque", {sprite, x, y});
}

// ---- drawing onto a sprite
// ------------------------------------------------------------------------

int64_t sprite_output(int32_t sprite) {
  // The output handle is the identifier itself, which is why draw_begin can turn it back into a
  // sprite.
  return FindSprite(sprite) ? sprite : 0;
}

int32_t draw_begin(int64_t target) {
  const int32_t sprite = static_cast<int32_t>(target);
  const bool ok = target != 0 && FindSprite(sprite) != nullptr;
  Record("draw_begin", {target, ok ? 1 : 0});
  // A failed draw_begin also drops the target set before it.
  B().drawTarget = ok ? sprite : 0;
  return ok ? 1 : 0;
}

void draw_end() {
  Record("draw_end", {});
  B().drawTarget = 0;
}

void draw_mode(int32_t mode) { Record("draw_mode", {mode}); }

// A font's object is its identifier, so a draw_text record can be matched with the number
// font_load returned.
int64_t font_id(int32_t font) { return font; }

void draw_font(int64_t fontObject) {
  Record("draw_font", {fontObject});
  B().font = fontObject;
}

void draw_color(int32_t colour) {
  Record("draw_color", {colour});
  B().colour = colour;
}

void draw_box(int64_t x, int64_t y, int64_t width, int64_t height) {
  Record("draw_box", {x, y, width, height});
}

int64_t draw_text(int64_t x, int64_t y, const char* text) {
  Record("draw_text", {x, y}, text);
  // The colour and font last set are copied into the record, as later draw_color and draw_font
  // calls change them.
  if (B().recording) {
    B().calls.back().colour = B().colour;
    B().calls.back().font = B().font;
  }
  // The x just past the text: three characters drawn at 10 give 31. The text must not be null
  // here, though Record would accept that.
  return x + 7 * static_cast<int64_t>(std::strlen(text));  // 7 px a glyph
}

int32_t font_load(int32_t number, const char* name, int32_t points) {
  // A failed load uses up no identifier, so the next good one continues the sequence.
  const int32_t id = B().failFont ? 0 : B().nextFont++;
  Record("font_load", {number, points, id}, name);
  return id;
}

// ---- sound
// ---------------------------------------------------------------------------------------------

int32_t sound_load(int32_t number, const char* file, int32_t flags) {
  Record("sound_load", {number, flags}, file);
  B().soundLoaded = true;
  return 1;
}

int32_t sound_play(int32_t number, int32_t flags) {
  Record("sound_play", {number, flags});
  // One flag stands for all sounds: after one sound_load, playing succeeds whatever the number.
  return B().soundLoaded ? 1 : 0;
}

// ---- numbers
// ---------------------------------------------------------------------------------------------

int64_t backend_random_int(int64_t high, int64_t low) {
  Backend& b = B();
  // Counts scripted and generated numbers alike.
  ++b.randomCalls;
  if (!b.randomScript.empty()) {
    const int64_t v = b.randomScript.front();
    b.randomScript.pop_front();
    // Returned as scripted, without being brought into the asked range.
    return v;
  }
  // The bounds may come in either order, but the distribution needs the lower one first. Both ends
  // can be drawn.
  if (high < low) std::swap(high, low);
  std::uniform_int_distribution<int64_t> pick(low, high);
  return pick(b.randomFallback);
}
