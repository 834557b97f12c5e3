// What differs when the game runs in a web page, built with Emscripten:
// the page's own video driver and none of the start-up probes, no stop
// signals, no ALSA, and the font bundled with the page (web.cpp). For the
// desktop build these are constants the compiler folds away.
#pragma once

#if defined(__EMSCRIPTEN__)
constexpr bool web_page() { return true; }
// Sets the page's video driver; true, so no other driver is looked for.
bool web_choose_video_driver();
#else
constexpr bool web_page() { return false; }
inline bool web_choose_video_driver() { return false; }
#endif
