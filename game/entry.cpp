// The process entry of the quibbo executable. The runtime may start the
// executable again for a helper job of its own; that never reaches Main.
#include "game/game.h"
#include "platform/runtime.h"

int main(int argc, char** argv) {
  const int32_t helper = runtime_helper_run(argc, argv);
  if (helper >= 0) return helper;
  if (map_check_child(argc, argv) != 0) return RunHandedMapCheck();
  return Main(argc, argv);
}
