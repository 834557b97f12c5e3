// Looks at a Wayland compositor's globals before SDL's wayland driver is
// chosen; see wayland_probe.h for why. Owns nothing past the call.
#include "platform/linux/wayland_probe.h"

#include <wayland-client.h>

#include <cstdlib>
#include <cstring>

namespace {

void OnGlobal(void* data, wl_registry*, uint32_t, const char* interface,
              uint32_t) {
  if (std::strcmp(interface, wl_seat_interface.name) == 0) {
    *static_cast<bool*>(data) = true;
  }
}

void OnGlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kListener = {OnGlobal, OnGlobalRemove};

}  // namespace

WaylandProbe sdl_wayland_probe() {
  // A relative name is looked up in XDG_RUNTIME_DIR; without it libwayland
  // only prints its own complaint on stderr.
  const char* name = std::getenv("WAYLAND_DISPLAY");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if ((name == nullptr || name[0] != '/') &&
      (runtime == nullptr || runtime[0] == '\0')) {
    return kWaylandNoRuntime;
  }
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) return kWaylandNoAnswer;
  bool seat = false;
  wl_registry* registry = wl_display_get_registry(display);
  if (registry != nullptr) {
    wl_registry_add_listener(registry, &kListener, &seat);
    // Every global is announced before the reply to this round trip.
    if (wl_display_roundtrip(display) < 0) seat = false;
    wl_registry_destroy(registry);
  }
  wl_display_disconnect(display);
  return seat ? kWaylandUsable : kWaylandNoSeat;
}

const char* sdl_wayland_why(WaylandProbe probe) {
  switch (probe) {
    case kWaylandUsable:
      return "";
    case kWaylandNoRuntime:
      return "XDG_RUNTIME_DIR is not set";
    case kWaylandNoAnswer:
      return "no compositor answers";
    case kWaylandNoSeat:
      return "the compositor has no seat (no keyboard)";
  }
  return "";
}
