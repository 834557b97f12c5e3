// The seam between the backend's input and the frame loop. keyboard_poll,
// key_down, key_released, window_poll_event, event_timer_id and random_int
// of platform/runtime.h are defined in platform/demo.cpp: live they hand on
// what the backend says (backend_*, below), recording they also note each
// pass's input in one small record, replaying they give the game the
// records of a demo instead. The game above cannot tell which.
#pragma once

#include <cstdint>
#include <vector>

// What the game read from outside in one pass of its frame loop.
struct PassInput {
  uint8_t held;              // DEMO_KEY_* bits: the keys key_down saw held
  uint8_t released;          // DEMO_KEY_* bits: the keys key_released reported
  uint8_t close;             // 1: a close request was drained
  uint32_t ammoTimers;       // timer 456 events drained
  uint32_t explosionTimers;  // timer 789 events drained
  bool operator==(const PassInput&) const = default;
};

// The game keys a demo holds, one bit each; a key the game reads must be
// here, as every other key reads up in a replay.
enum : uint8_t {
  DEMO_KEY_UP = 1,
  DEMO_KEY_DOWN = 2,
  DEMO_KEY_LEFT = 4,
  DEMO_KEY_RIGHT = 8,
  DEMO_KEY_SPACE = 16,
  DEMO_KEY_R = 32,
  DEMO_KEY_ESCAPE = 64,
};
// The scan code of each bit, bit 0 first.
constexpr int32_t kDemoKeys[] = {200, 208, 203, 205, 57, 19, 1};
constexpr int kDemoKeyCount = 7;

// The same record for `passes` passes in a row.
struct PassRun {
  PassInput input;
  uint32_t passes;
};

// ---- choosing the source -------------------------------------------------
// Live (the start): everything from the backend, nothing noted.
void demo_go_live();
// Live input, each pass noted; random numbers from a generator seeded here.
void demo_capture(uint64_t seed);
// The runs' passes in order instead of the backend's keys and timer events;
// only Escape and a close request still come from the backend, and stop the
// replay. Random numbers as demo_capture would give them for this seed.
void demo_feed(const std::vector<PassRun>& runs, uint64_t seed);

// Ends the current pass (after its present). Capturing: its record. The
// next keyboard_poll or window_poll_event begins the next pass.
PassInput demo_end_pass();
// Replaying: no pass of the demo is left to give.
bool demo_fed_out();
// Replaying: Escape or a close request came from the backend.
bool demo_stopped_live();

// ---- the backend's side -------------------------------------------------
// Each backend implements these as runtime.h describes the operation of the
// same name without the prefix.
void backend_keyboard_poll();
int32_t backend_key_down(int32_t code);
int32_t backend_key_released(int32_t code);
int32_t backend_window_poll_event();
int32_t backend_event_timer_id();
int64_t backend_random_int(int64_t high, int64_t low);
