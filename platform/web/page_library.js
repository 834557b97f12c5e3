// The page is the game's desktop. SDL reads the desktop's size through
// emscripten_get_screen_size: in a page, the browser window's content
// area. The game's full screen there is a window of its screen's size,
// which the page enlarges over the whole window (platform/sdl/display.cpp,
// shell.html), so SDL never asks the browser for its full screen: that
// belongs to the page, F11, Alt+Enter and its button, taken before SDL
// sees the keys.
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
  // The canvas holds the game's screen one to one, and the page sizes it
  // in CSS pixels, so text keeps its size in game pixels at any zoom or
  // pixel ratio. SDL would report 96 dpi times the device's ratio as the
  // display's DPI, and text sized from that would come out twice as large
  // at ratio 2.
  emscripten_get_device_pixel_ratio: function() {
    return 1;
  },
  // SDL starts its AudioContext this way on the first gesture; the page
  // decides instead, as the player's sound switch says (shell.html).
  $autoResumeAudioContext: function(ctx) {
    if (Module['pageSound']) Module['pageSound'](ctx);
  },
  // The game sleeps only in its frame wait, which it first reaches once
  // its first two passes are on the canvas; SDL's presents sleep 0 ms to
  // let the browser show them. While the page holds the game (the start
  // screen over its first frame, a phone turned upright) the frame wait's
  // wake-up waits for the page to let go; pageHeld returns that promise.
  //
  // A fast replay (pageFast) skips the waits: each sleep moves the page's
  // clock on by its length (and past the frame wait's last spin) and wakes
  // at once, through a message, which browsers answer without the delay
  // they add to nested timers. A replay takes its timer events from the
  // demo, so nothing the game does depends on the clock then.
  $pageYield__deps: ['$callUserCallback', '$runtimeKeepalivePush',
                     '$runtimeKeepalivePop'],
  $pageYield: function(func) {
    if (!pageYield.channel) {
      pageYield.channel = new MessageChannel();
      pageYield.waiting = [];
      pageYield.channel.port1.onmessage = function() {
        var next = pageYield.waiting.shift();
        runtimeKeepalivePop();
        callUserCallback(next);
      };
    }
    runtimeKeepalivePush();
    pageYield.waiting.push(func);
    pageYield.channel.port2.postMessage(0);
  },
  emscripten_get_now: function() {
    return performance.now() + Module['pageClockAhead'];
  },
  emscripten_sleep__deps: ['$safeSetTimeout', '$runtimeKeepalivePush',
                           '$runtimeKeepalivePop', '$pageYield'],
  emscripten_sleep: function(ms) {
    Asyncify.handleSleep(function(wakeUp) {
      var held = ms > 0 && Module['pageHeld'] ? Module['pageHeld']() : null;
      if (held) {
        runtimeKeepalivePush();
        held.then(function() {
          runtimeKeepalivePop();
          safeSetTimeout(wakeUp, 0);
        });
      } else if (Module['pageFast']) {
        if (ms > 0) Module['pageClockAhead'] += ms + 2;
        pageYield(wakeUp);
      } else {
        safeSetTimeout(wakeUp, ms);
      }
    });
  },
});
