// The input seam: the runtime's keyboard, window-event and random-number
// operations as the game sees them, taken from the backend (live and
// capturing) or from a demo's records (feeding). Owns the source chosen,
// the game's table of keys and timers, the record of the pass under way
// and the seeded generator of a demo.
// Compiled into every backend, which provides the backend_* operations.
#include "platform/demo.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <utility>

#include "platform/mix64.h"
#include "platform/runtime.h"

namespace {

enum class Source { Live, Capture, Feed };

struct Seam {
  Source source = Source::Live;
  DemoInputs inputs{};
  bool passOpen = false;  // a poll or drain has begun the current pass
  PassInput current{};    // capture: read so far; feed: the record given
  // Feeding.
  bool (*nextPass)(PassInput&) = nullptr;
  bool drained = false;  // this pass's events were fetched from the backend
  uint32_t timersLeft[kDemoMaxTimers] = {};
  bool closeLeft = false;
  uint8_t releasedLeft = 0;  // bits key_released still reports this pass
  bool liveStop = false;     // the stop key held in the latest snapshot
  bool stoppedLive = false;
  int32_t timerId = 0;
  uint64_t randomState = 0;
};

Seam seam;

// Read by the stop watchdog's thread: set once the line is in place.
std::atomic<bool> demoUnderWay{false};
char abruptLine[512];
std::atomic<size_t> abruptLength{0};

// The bit of a game key; 0 for any other code.
uint8_t KeyBit(int32_t code) {
  for (size_t i = 0; i < seam.inputs.keys.size(); ++i) {
    if (seam.inputs.keys[i] == code) return static_cast<uint8_t>(1u << i);
  }
  return 0;
}

// splitmix64: the same numbers for a seed on every machine and library,
// which the standard distributions do not promise.
uint64_t NextRandom() {
  return Mix64(seam.randomState += 0x9E3779B97F4A7C15ull);
}

void TakeFedPass() {
  seam.current = PassInput{};
  if (seam.nextPass == nullptr || !seam.nextPass(seam.current)) {
    // Past the end nothing is recorded: the stop key ends the loop.
    seam.current = PassInput{};
    seam.current.held = KeyBit(seam.inputs.stopKey);
    seam.liveStop = true;
  }
  seam.releasedLeft = seam.current.released;
  for (size_t i = 0; i < kDemoMaxTimers; ++i)
    seam.timersLeft[i] =
        i < seam.inputs.timers.size() ? seam.current.timers[i] : 0;
  seam.closeLeft = seam.current.close != 0;
  seam.drained = false;
}

void BeginPass() {
  if (seam.passOpen) return;
  seam.passOpen = true;
  if (seam.source == Source::Feed) TakeFedPass();
}

void Choose(Source source, uint64_t seed, const DemoInputs& inputs) {
  seam = Seam{};
  seam.source = source;
  seam.inputs = inputs;
  if (seam.inputs.keys.size() > kDemoMaxKeys)
    seam.inputs.keys = seam.inputs.keys.first(kDemoMaxKeys);
  if (seam.inputs.timers.size() > kDemoMaxTimers)
    seam.inputs.timers = seam.inputs.timers.first(kDemoMaxTimers);
  seam.randomState = seed;
  demoUnderWay = true;
}

}  // namespace

void demo_go_live() {
  demoUnderWay = false;
  seam = Seam{};
}

void demo_capture(uint64_t seed, const DemoInputs& inputs) {
  Choose(Source::Capture, seed, inputs);
}

void demo_feed(bool (*nextPass)(PassInput&), uint64_t seed,
               const DemoInputs& inputs) {
  Choose(Source::Feed, seed, inputs);
  seam.nextPass = nextPass;
}

PassInput demo_end_pass() {
  seam.passOpen = false;
  const PassInput done = seam.current;
  if (seam.source == Source::Capture) seam.current = PassInput{};
  return done;
}

bool demo_stopped_live() { return seam.stoppedLive; }

void demo_set_abrupt_line(const char* line) {
  abruptLength = 0;
  const size_t n = std::min(std::strlen(line), sizeof abruptLine);
  std::memcpy(abruptLine, line, n);
  abruptLength = n;
}

int demo_abrupt_end() {
  if (!demoUnderWay) return 0;
  const size_t n = abruptLength;
  if (n > 0 && write(2, abruptLine, n) < 0) return 1;
  return 1;
}

// ---- the runtime operations the game calls -----------------------------

void keyboard_poll() {
  BeginPass();
  backend_keyboard_poll();
  if (seam.source == Source::Capture) {
    uint8_t held = 0;
    for (size_t i = 0; i < seam.inputs.keys.size(); ++i) {
      if (backend_key_down(seam.inputs.keys[i]) != 0) held |= 1u << i;
    }
    seam.current.held = held;
  } else if (seam.source == Source::Feed) {
    if (backend_key_down(seam.inputs.stopKey) != 0) {
      seam.liveStop = true;
      seam.stoppedLive = true;
    }
  }
}

int32_t key_down(int32_t code) {
  if (seam.source != Source::Feed) return backend_key_down(code);
  if (code == seam.inputs.stopKey && seam.liveStop) return 1;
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
      for (size_t i = 0; i < seam.inputs.timers.size(); ++i) {
        if (seam.inputs.timers[i] == id) ++seam.current.timers[i];
      }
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
  for (size_t i = 0; i < seam.inputs.timers.size(); ++i) {
    if (seam.timersLeft[i] > 0) {
      --seam.timersLeft[i];
      seam.timerId = seam.inputs.timers[i];
      return EVENT_TIMER;
    }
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
