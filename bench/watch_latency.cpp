// Save-to-screen time of --watch: the real game on a private Xvfb, the map
// saved as the editor saves it (a temporary file renamed over it), and the
// time from the rename until the X server's screen shows the change, read
// back one pixel at a time. Prints one JSON line: median and worst.
// Usage: watch_latency [SAVES]   (default 20)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/fixtures.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/watch_map.h"

int main(int argc, char** argv) {
  const int saves = argc > 1 ? std::atoi(argv[1]) : 20;
  XServer server = StartXvfb(1024, 768);
  if (server.display.empty()) return 1;
  const std::string folder = MakePlayFolder();
  const std::string map = folder + "/w.tmx";
  PutFixtureFiles(folder);
  std::ofstream(map) << watch_map::MapText({});
  GameRun run = StartGame(folder, server.display, {"SDL_AUDIODRIVER=dummy"},
                          {"--watch", "w.tmx"});
  const bool up = FindWindowByTitle(server.display, "Mein kleines Quibbo-Game",
                                    20) != 0;
  SleepFor(1.0);  // past the first frames' warm-up
  std::vector<double> ms;
  for (int i = 0; up && i < saves; ++i) {
    const bool block = i % 2 == 0;
    std::ofstream(map + ".tmp", std::ios::trunc)
        << watch_map::MapText(block ? std::vector<std::pair<int, int>>{{3, 10}}
                                    : std::vector<std::pair<int, int>>{});
    const double start = SecondsSinceStart();
    std::rename((map + ".tmp").c_str(), map.c_str());
    const bool shown = WaitUntil(
        5,
        [&] {
          return watch_map::CellShowsBlock(server.display, 3, 10) == block;
        },
        0.001);
    if (!shown) break;
    ms.push_back((SecondsSinceStart() - start) * 1000);
    SleepFor(0.3);
  }
  WaitGame(run, 0);
  StopXvfb(server);
  RemoveFolder(folder);
  if (ms.size() != static_cast<size_t>(saves)) {
    std::fprintf(stderr, "watch_latency: %zu of %d saves showed\n", ms.size(),
                 saves);
    return 1;
  }
  std::sort(ms.begin(), ms.end());
  std::printf(
      "{\"saves\": %d, \"median_ms\": %.1f, \"worst_ms\": %.1f, "
      "\"best_ms\": %.1f}\n",
      saves, ms[ms.size() / 2], ms.back(), ms.front());
  return 0;
}
