// Whether the Wayland compositor named by WAYLAND_DISPLAY can host the
// game: SDL 2.26's wayland driver writes through a null pointer in its
// start-up when the compositor announces no wl_seat (a headless compositor
// with no input devices), so the game only asks for it where one exists.
#pragma once

enum WaylandProbe {
  kWaylandUsable,     // a compositor answered and has a seat
  kWaylandNoRuntime,  // XDG_RUNTIME_DIR unset, so the name leads nowhere
  kWaylandNoAnswer,   // no compositor answered at that name
  kWaylandNoSeat,     // one answered, without a seat
};

// Connects, lists the compositor's globals once and disconnects.
WaylandProbe sdl_wayland_probe();
// Why a probe's result is not a compositor the game can use, as words
// for a message ("" for kWaylandUsable).
const char* sdl_wayland_why(WaylandProbe probe);
