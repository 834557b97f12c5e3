// The game's main sleeps in every pass, and Asyncify returns it to the
// page at its first sleep; its real return, when the player quits, comes
// back from a later wake-up that nothing waits for. Waited for here, it
// ends the program as a return from main does on the desktop: forced,
// as timers SDL has cleared still count as keeping the runtime alive.
addOnPostRun(function() {
  if (!Asyncify.currData) return;  // main has returned already
  Asyncify.whenDone().then(function(status) {
    try {
      _emscripten_force_exit(status);
    } catch (e) {
      if (!(e instanceof ExitStatus)) throw e;  // how exit leaves
    }
  });
});
