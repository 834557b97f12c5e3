// The page is the game's desktop. SDL reads the desktop's size through
// emscripten_get_screen_size and goes full screen over it at start; in a
// page both mean the browser window's content area, which the canvas
// always fills (shell.html). The browser's own full screen belongs to the
// page: F11, Alt+Enter and its button, taken before SDL sees the keys.
mergeInto(LibraryManager.library, {
  // Debian's SDL 2.26 calls two helpers that Emscripten 3.1.6 leaves out
  // unless something asks for them, and page_post.js a third; SDL always
  // reads the screen size.
  emscripten_get_screen_size__deps: ['$autoResumeAudioContext', '$dynCall',
                                     'emscripten_force_exit'],
  emscripten_get_screen_size: function(width, height) {
    HEAP32[width >> 2] = Math.max(1, window.innerWidth);
    HEAP32[height >> 2] = Math.max(1, window.innerHeight);
  },
  emscripten_request_fullscreen_strategy: function(target, defer, strategy) {
    return 0;  // EMSCRIPTEN_RESULT_SUCCESS: the canvas fills the page
  },
  emscripten_exit_fullscreen: function() {
    return 0;
  },
});
