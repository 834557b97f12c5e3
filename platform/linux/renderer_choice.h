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

// What the probe found out about the display's OpenGL.
enum GlProbeOutcome {
  kGlProbeNotRun,    // not on x11, or the probe could not be started
  kGlProbeAnswered,  // renderer holds GL_RENDERER, "" when there is no GL
  kGlProbeFailed,    // the probe crashed, failed or did not answer in time
};
struct GlProbe {
  GlProbeOutcome outcome = kGlProbeNotRun;
  std::string renderer;
};

// userDriver: SDL_RENDER_DRIVER was set, and then the user's choice
// stands. Otherwise a software rasteriser, or an OpenGL that could not
// even be asked, gives SDL's software renderer.
RendererPick sdl_pick_renderer(const GlProbe& probe, bool userDriver);

// The probe: the game's executable started again (runtime_helper_run) on
// an X connection of its own, which loads the GL driver, makes a 1 x 1
// context, reports GL_RENDERER on its stdout and ends, so that nothing of
// the driver is loaded in the game. It writes nothing: Mesa's disk cache
// is off and its stderr is /dev/null. start runs it beside the rest of the
// start-up where SDL's video driver is (or can only be) x11; renderer
// waits for its answer (at most 3 s from the start) and keeps it; stop
// ends one not waited for and forgets the answer.
void sdl_probe_gl_start();
GlProbe sdl_probe_gl_renderer();
void sdl_probe_gl_stop();
