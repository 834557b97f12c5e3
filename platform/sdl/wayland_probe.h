// Whether the Wayland compositor named by WAYLAND_DISPLAY can host the
// game: SDL 2.26's wayland driver writes through a null pointer in its
// start-up when the compositor announces no wl_seat (a headless compositor
// with no input devices), so the game only asks for it where one exists.
#pragma once

// Connects, lists the compositor's globals once and disconnects. false
// when no compositor answers or it has no seat.
bool sdl_wayland_has_seat();
