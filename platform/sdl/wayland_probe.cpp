// Looks at a Wayland compositor's globals before SDL's wayland driver is
// chosen; see wayland_probe.h for why. Owns nothing past the call.
#include "platform/sdl/wayland_probe.h"

#include <wayland-client.h>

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

bool sdl_wayland_has_seat() {
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) return false;
  bool seat = false;
  wl_registry* registry = wl_display_get_registry(display);
  if (registry != nullptr) {
    wl_registry_add_listener(registry, &kListener, &seat);
    // Every global is announced before the reply to this round trip.
    if (wl_display_roundtrip(display) < 0) seat = false;
    wl_registry_destroy(registry);
  }
  wl_display_disconnect(display);
  return seat;
}
