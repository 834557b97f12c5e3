// Which renderer the display draws with. SDL prefers an accelerated
// renderer, but where OpenGL is itself a software rasteriser (no GPU:
// virtual machines, remote desktops, X servers without direct rendering)
// SDL's own software renderer draws the same frame for a fraction of the
// CPU and memory. The rule is a pure function of what the probe found.
#pragma once

#include <string>

enum RendererPick {
  kRendererSdlPick,  // the user's SDL_RENDER_DRIVER, else SDL's accelerated one
  kRendererSoftware,  // SDL's software renderer, no framebuffer texture
};

// Whether an OpenGL renderer string (GL_RENDERER) names a software
// rasteriser.
bool sdl_gl_is_software(const std::string& glRenderer);

// glRenderer: GL_RENDERER of the OpenGL the accelerated renderer would use,
// "" when it is unknown. userDriver: SDL_RENDER_DRIVER was set, and then
// the user's choice stands.
RendererPick sdl_pick_renderer(const std::string& glRenderer, bool userDriver);

// GL_RENDERER of the X display's OpenGL, found on a connection of its own
// that is closed again, so that nothing of the GL driver stays loaded; ""
// when SDL's video driver is not x11 or there is no usable OpenGL.
std::string sdl_probe_gl_renderer();
