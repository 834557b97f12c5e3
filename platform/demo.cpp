// The input seam: the runtime's keyboard, window-event and random-number
// operations as the game sees them, taken from the backend (live and
// capturing) or from a demo's records (feeding). Owns the source chosen,
// the record of the pass under way and the seeded generator of a demo.
// Compiled into every backend, which provides the backend_* operations.
#include "platform/demo.h"

#include <cstddef>
#include <utility>

#include "platform/mix64.h"
#include "platform/runtime.h"

namespace {

enum class Source { Live, Capture, Feed };

constexpr int32_t kAmmoTimer = 456;
constexpr int32_t kExplosionTimer = 789;

struct Seam {
  Source source = Source::Live;
  bool passOpen = false;  // a poll or drain has begun the current pass
  PassInput current{};    // capture: read so far; feed: the record given
  // Feeding.
  std::vector<PassRun> runs;
  size_t run = 0;        // the run the next pass comes from
  uint32_t runUsed = 0;  // passes of that run given already
  bool drained = false;  // this pass's events were fetched from the backend
  uint32_t ammoLeft = 0, explosionLeft = 0;
  bool closeLeft = false;
  uint8_t releasedLeft = 0;  // bits key_released still reports this pass
  bool liveEscape = false;   // Escape held in the backend's latest snapshot
  bool stoppedLive = false;
  int32_t timerId = 0;
  uint64_t randomState = 0;
};

Seam seam;

// The bit of a game key; 0 for any other code.
uint8_t KeyBit(int32_t code) {
  for (int i = 0; i < kDemoKeyCount; ++i) {
    if (kDemoKeys[i] == code) return static_cast<uint8_t>(1u << i);
  }
  return 0;
}

// splitmix64: the same numbers for a seed on every machine and library,
// which the standard distributions do not promise.
uint64_t NextRandom() {
  return Mix64(seam.randomState += 0x9E3779B97F4A7C15ull);
}

bool FedOut() { return seam.run >= seam.runs.size(); }

void TakeFedPass() {
  if (FedOut()) {
    // Past the end nothing is recorded: Escape ends the loop.
    seam.current = PassInput{};
    seam.current.held = DEMO_KEY_ESCAPE;
  } else {
    seam.current = seam.runs[seam.run].input;
    if (++seam.runUsed >= seam.runs[seam.run].passes) {
      ++seam.run;
      seam.runUsed = 0;
      // Runs of no passes are skipped, so FedOut is exact.
      while (!FedOut() && seam.runs[seam.run].passes == 0) ++seam.run;
    }
  }
  seam.releasedLeft = seam.current.released;
  seam.ammoLeft = seam.current.ammoTimers;
  seam.explosionLeft = seam.current.explosionTimers;
  seam.closeLeft = seam.current.close != 0;
  seam.drained = false;
}

void BeginPass() {
  if (seam.passOpen) return;
  seam.passOpen = true;
  if (seam.source == Source::Feed) TakeFedPass();
}

}  // namespace

void demo_go_live() { seam = Seam{}; }

void demo_capture(uint64_t seed) {
  seam = Seam{};
  seam.source = Source::Capture;
  seam.randomState = seed;
}

void demo_feed(const std::vector<PassRun>& runs, uint64_t seed) {
  seam = Seam{};
  seam.source = Source::Feed;
  seam.runs = runs;
  while (!FedOut() && seam.runs[seam.run].passes == 0) ++seam.run;
  seam.randomState = seed;
}

PassInput demo_end_pass() {
  seam.passOpen = false;
  const PassInput done = seam.current;
  if (seam.source == Source::Capture) seam.current = PassInput{};
  return done;
}

bool demo_fed_out() { return seam.source == Source::Feed && FedOut(); }

bool demo_stopped_live() { return seam.stoppedLive; }

// ---- the runtime operations the game calls -----------------------------

void keyboard_poll() {
  BeginPass();
  backend_keyboard_poll();
  if (seam.source == Source::Capture) {
    uint8_t held = 0;
    for (int i = 0; i < kDemoKeyCount; ++i) {
      if (backend_key_down(kDemoKeys[i]) != 0) held |= 1u << i;
    }
    seam.current.held = held;
  } else if (seam.source == Source::Feed) {
    seam.liveEscape = backend_key_down(KEY_ESCAPE) != 0;
    if (seam.liveEscape) seam.stoppedLive = true;
  }
}

int32_t key_down(int32_t code) {
  if (seam.source != Source::Feed) return backend_key_down(code);
  if (code == KEY_ESCAPE && seam.liveEscape) return 1;
  return (seam.current.held & KeyBit(code)) != 0 ? 1 : 0;
}

int32_t key_released(int32_t code) {
  if (seam.source != Source::Feed) {
    const int32_t released = backend_key_released(code);
    if (seam.source == Source::Capture && released != 0) {
      seam.current.released |= KeyBit(code);
    }
    return released;
  }
  const uint8_t bit = KeyBit(code);
  if ((seam.releasedLeft & bit) == 0) return 0;
  seam.releasedLeft &= static_cast<uint8_t>(~bit);
  return 1;
}

int32_t window_poll_event() {
  if (seam.source == Source::Live) return backend_window_poll_event();
  BeginPass();
  if (seam.source == Source::Capture) {
    const int32_t e = backend_window_poll_event();
    if (e == EVENT_CLOSE) seam.current.close = 1;
    if (e == EVENT_TIMER) {
      const int32_t id = backend_event_timer_id();
      if (id == kAmmoTimer) ++seam.current.ammoTimers;
      if (id == kExplosionTimer) ++seam.current.explosionTimers;
    }
    return e;
  }
  if (!seam.drained) {
    // The backend's own timer events are dropped; a close request stops
    // the replay as it would stop play.
    seam.drained = true;
    for (int32_t e; (e = backend_window_poll_event()) != EVENT_NONE;) {
      if (e == EVENT_CLOSE && !seam.stoppedLive) {
        seam.stoppedLive = true;
        seam.closeLeft = true;
      }
    }
  }
  if (seam.ammoLeft > 0) {
    --seam.ammoLeft;
    seam.timerId = kAmmoTimer;
    return EVENT_TIMER;
  }
  if (seam.explosionLeft > 0) {
    --seam.explosionLeft;
    seam.timerId = kExplosionTimer;
    return EVENT_TIMER;
  }
  if (seam.closeLeft) {
    seam.closeLeft = false;
    return EVENT_CLOSE;
  }
  return EVENT_NONE;
}

int32_t event_timer_id() {
  return seam.source == Source::Feed ? seam.timerId : backend_event_timer_id();
}

int64_t random_int(int64_t high, int64_t low) {
  if (seam.source == Source::Live) return backend_random_int(high, low);
  if (high < low) std::swap(high, low);
  const uint64_t span =
      static_cast<uint64_t>(high) - static_cast<uint64_t>(low);
  const uint64_t r = NextRandom();
  if (span == UINT64_MAX) return static_cast<int64_t>(r);
  return static_cast<int64_t>(static_cast<uint64_t>(low) + r % (span + 1));
}
