// The seam between the backend's input and the frame loop. keyboard_poll,
// key_down, key_released, window_poll_event, event_timer_id and random_int
// of platform/runtime.h are defined in platform/demo.cpp: live they hand on
// what the backend says (backend_*, below), recording they also note each
// pass's input in one small record, replaying they give the game the
// records of a demo instead. The game above cannot tell which. The seam
// carries bits and counts only: which key is bit 3 and which timer a count
// belongs to is the game's table (DemoInputs), handed over with the source.
#pragma once

#include <cstdint>
#include <span>

constexpr int kDemoMaxKeys = 8;    // bits of a byte
constexpr int kDemoMaxTimers = 4;  // timer ids a demo can count
// SDL's event queue holds at most this many events, so no pass of real play
// drains more timer events than this, however long it stalled.
constexpr uint32_t kDemoMaxTimerEvents = 65535;

// What the game read from outside in one pass of its frame loop.
struct PassInput {
  uint8_t held;      // bit i: keys[i] of the table was held (key_down)
  uint8_t released;  // bit i: key_released reported keys[i]
  uint8_t close;     // 1: a close request was drained
  uint32_t timers[kDemoMaxTimers];  // [i]: events of timers[i] drained
  bool operator==(const PassInput&) const = default;
};

// The game's vocabulary for the seam. A key the game reads that is not in
// `keys` reads as up in every replay; a timer not in `timers` never fires.
struct DemoInputs {
  std::span<const int32_t> keys;    // at most kDemoMaxKeys scan codes
  std::span<const int32_t> timers;  // at most kDemoMaxTimers timer ids
  int32_t stopKey;  // read live in a replay: held, it stops the replay
};

// ---- choosing the source -------------------------------------------------
// Live (the start): everything from the backend, nothing noted.
void demo_go_live();
// Live input, each pass noted; random numbers from a generator seeded here.
void demo_capture(uint64_t seed, const DemoInputs& inputs);
// Each pass's record from nextPass instead of the backend's keys and timer
// events (false: none is left, and the stop key reads as held); only the
// stop key and a close request still come from the backend, and stop the
// replay. Random numbers as demo_capture would give them for this seed.
void demo_feed(bool (*nextPass)(PassInput& input), uint64_t seed,
               const DemoInputs& inputs);

// Ends the current pass (after its present). Capturing: its record. The
// next keyboard_poll or window_poll_event begins the next pass.
PassInput demo_end_pass();
// Replaying: the stop key or a close request came from the backend.
bool demo_stopped_live();

// For a backend that ends the process at once, as the stop watchdog does:
// with a demo being recorded or replayed, says on stderr that its end was
// not written (async-signal-safe) and returns 1, else returns 0. The exit
// status to end with.
int demo_abrupt_end();
// The line demo_abrupt_end writes; "" for none. Kept until changed.
void demo_set_abrupt_line(const char* line);

// ---- the backend's side -------------------------------------------------
// Each backend implements these as runtime.h describes the operation of the
// same name without the prefix.
void backend_keyboard_poll();
int32_t backend_key_down(int32_t code);
int32_t backend_key_released(int32_t code);
int32_t backend_window_poll_event();
int32_t backend_event_timer_id();
int64_t backend_random_int(int64_t high, int64_t low);
