// The longest pass around a save under --watch: the real game on a private
// Xvfb with present_shim preloaded, a small map played, then saved as a
// large one (63 tile layers of 201 x 201, about 5 MB), as the small one
// again and as one whose tileset file is 16 MiB; the longest time between
// two presents in the 2 s after each save and in the 2 s after those,
// beside the longest in the 2 s before the first. Prints one JSON line.
// Usage: watch_pass [GAME]   (default: this build's game)
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/fixtures.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/watch_map.h"

namespace {

// A 201 x 201 map of layers tile layers, a floor in row 8 of the first,
// the tileset named by tileset ("" embeds it).
std::string BigMap(int layers, const std::string& tileset) {
  constexpr int kSide = 201;
  const std::string size = "width=\"201\" height=\"201\"";
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map version=\"1.8\" "
      "orientation=\"orthogonal\" renderorder=\"right-down\" " +
      size + " tilewidth=\"32\" tileheight=\"32\" infinite=\"0\">\n";
  out += tileset.empty()
             ? " <tileset firstgid=\"1\" name=\"ice\" tilewidth=\"32\" "
               "tileheight=\"32\" tilecount=\"160\" columns=\"10\">\n  <image "
               "source=\"gfx/tileset-platformer-ice2.png\" width=\"320\" "
               "height=\"512\"/>\n </tileset>\n"
             : " <tileset firstgid=\"1\" source=\"" + tileset + "\"/>\n";
  for (int layer = 0; layer < layers; ++layer) {
    out += " <layer id=\"" + std::to_string(layer + 1) + "\" name=\"L" +
           std::to_string(layer + 1) + "\" " + size +
           ">\n  <data encoding=\"csv\">\n";
    for (int row = 0; row < kSide; ++row) {
      for (int col = 0; col < kSide; ++col) {
        out += layer == 0 && row == watch_map::kFloorRow ? "2" : "0";
        if (row + 1 < kSide || col + 1 < kSide) out += ',';
      }
      out += '\n';
    }
    out += "</data>\n </layer>\n";
  }
  return out + "</map>\n";
}

// The game's tileset, padded to 16 MiB with a comment.
std::string BigTileset() {
  std::string tsx =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tileset version=\"1.8\" "
      "name=\"ice\" tilewidth=\"32\" tileheight=\"32\" tilecount=\"160\" "
      "columns=\"10\">\n <image source=\"gfx/tileset-platformer-ice2.png\" "
      "width=\"320\" height=\"512\"/>\n</tileset>\n";
  const size_t fill = (size_t{16} << 20) - tsx.size() - 8;
  tsx.insert(tsx.find("<tileset"), "<!--" + std::string(fill, 'x') + "-->\n");
  return tsx;
}

void SaveByRename(const std::string& path, const std::string& text) {
  std::ofstream(path + ".sav", std::ios::binary) << text;
  std::rename((path + ".sav").c_str(), path.c_str());
}

// Times of the presents' calls in the shim's log, ns.
std::vector<int64_t> Presents(const std::string& log) {
  std::vector<int64_t> at;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string tag;
    long long call = 0;
    if (fields >> tag >> call && tag == "P") at.push_back(call);
  }
  return at;
}

// The longest gap between two presents in [from, to), ms.
double LongestGap(const std::vector<int64_t>& at, int64_t from, int64_t to) {
  int64_t longest = 0;
  for (size_t i = 1; i < at.size(); ++i)
    if (at[i] >= from && at[i - 1] < to)
      longest = std::max(longest, at[i] - at[i - 1]);
  return static_cast<double>(longest) / 1e6;
}

int64_t NowNs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string game = argc > 1 ? argv[1] : QUIBBO_EXECUTABLE;
  XServer server = StartXvfb(1024, 768);
  if (server.display.empty()) return 1;
  const std::string folder = MakePlayFolder();
  PutFixtureFiles(folder);
  const std::string map = folder + "/w.tmx", log = folder + "/presents.log";
  std::ofstream(map) << watch_map::MapText({});
  std::ofstream(folder + "/big.tsx", std::ios::binary) << BigTileset();
  GameRun run = StartProgram(game, folder, folder + "/.stderr", server.display,
                             {"SDL_AUDIODRIVER=dummy",
                              std::string("LD_PRELOAD=") + QUIBBO_PRESENT_SHIM,
                              "QUIBBO_PRESENT_LOG=" + log},
                             {"--watch", "w.tmx"});
  if (FindWindowByTitle(server.display, "Mein kleines Quibbo-Game", 20) == 0)
    return 1;
  SleepFor(4.0);  // past the first frames' warm-up
  struct Save {
    const char* name;
    std::string text;
    int64_t at = 0;
  };
  std::vector<Save> saves = {{"layers63_5MB", BigMap(63, "")},
                             {"small", watch_map::MapText({})},
                             {"tileset16MiB", BigMap(1, "big.tsx")}};
  for (Save& save : saves) {
    save.at = NowNs();
    SaveByRename(map, save.text);
    SleepFor(4.0);
  }
  const std::vector<int64_t> at = Presents(log);
  const bool running = GameRunning(run);
  const GameExit exit = WaitGame(run, 0);
  StopXvfb(server);
  RemoveFolder(folder);
  if (!running || at.size() < 100) {
    std::fprintf(stderr, "watch_pass: the game stopped or did not present\n%s",
                 exit.stderrText.c_str());
    return 1;
  }
  const int64_t second = 1000000000;
  // Per save: the longest pass in the 2 s after it, where a pass that
  // reads the chain would be, and in the 2 s after those, the map's own.
  std::printf("{\"before_ms\": %.1f",
              LongestGap(at, saves[0].at - 2 * second, saves[0].at));
  for (const Save& save : saves)
    std::printf(", \"%s_ms\": %.1f, \"%s_then_ms\": %.1f", save.name,
                LongestGap(at, save.at, save.at + 2 * second), save.name,
                LongestGap(at, save.at + 2 * second, save.at + 4 * second));
  // A save that did not load would leave its pass short: each must have.
  std::printf(", \"stderr\": \"%s\"}\n",
              exit.stderrText.find("quibbo: ") == std::string::npos
                  ? ""
                  : "lines: see the game's stderr");
  if (exit.stderrText.find("quibbo: ") != std::string::npos)
    std::fprintf(stderr, "%s", exit.stderrText.c_str());
  return 0;
}
