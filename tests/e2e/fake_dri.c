/* A stand-in for Mesa's software GL driver that crashes (FAKE_DRI_CRASH)
   or hangs as soon as it is loaded: LIBGL_DRIVERS_PATH at its folder makes
   every OpenGL on the display one that cannot be trusted. */
#include <signal.h>
#include <unistd.h>

__attribute__((constructor)) static void OnLoad(void) {
#if defined(FAKE_DRI_CRASH)
  raise(SIGSEGV);
#else
  for (;;) pause();
#endif
}
