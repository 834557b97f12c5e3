// The frame loop's share of a save under --watch, on the headless backend
// with real files: the small map of the --watch cases played, then saved
// as a map of 63 tile layers of 201 x 201 (about 5 MB), as the small one
// again, and as a map whose tileset file is 16 MiB. The watch's step is
// called as the key step calls it, every 5 ms, until the saved map is the
// one played; printed per save: the longest step and the time from the
// save until the map played. One JSON line. Usage: watch_step
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "game/game.h"
#include "game/options.h"
#include "maps/level_file.h"
#include "platform/headless/headless.h"
#include "platform/runtime.h"
#include "state/state.h"
#include "tests/support/temp_folder.h"
#include "world/world.h"

namespace {

constexpr int kSide = 201;

// A map of kSide x kSide (or 12 x 20), a floor in row 8 of the first
// layer and one block at (mark, mark) to tell the saves apart.
std::string Map(int rows, int cols, int layers, int mark,
                const std::string& tileset) {
  const std::string size = "width=\"" + std::to_string(cols) + "\" height=\"" +
                           std::to_string(rows) + "\"";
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
    for (int row = 0; row < rows; ++row) {
      for (int col = 0; col < cols; ++col) {
        const bool block =
            layer == 0 && (row == 8 || (row == mark && col == mark));
        out += block ? "2" : "0";
        if (row + 1 < rows || col + 1 < cols) out += ',';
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

double NowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 +
         static_cast<double>(t.tv_nsec) / 1e6;
}

}  // namespace

int main() {
  TempFolder folder("quibbo_watch_step");
  if (folder.path.empty()) return 1;
  const std::string map = folder.File("w.tmx");
  SaveByRename(map, Map(12, 20, 1, 3, ""));
  std::ofstream(folder.File("big.tsx"), std::ios::binary) << BigTileset();

  headless_reset();
  ClearGameState();
  SetStartValues();
  if (!LoadLevelChain(map, levelChain).empty()) return 1;
  fileLevel = levelChain[0];
  options.watch = 1;
  headless_use_default_sheets();
  runtime_init();
  window_open(0, 0, 0, 800, 600, "bench", 0);
  screen_open(desktop_width(0), desktop_height(0), 32, "bench");
  SetLevelSize();
  LoadSprites();
  BuildLevel();
  WatchStart();

  struct Save {
    const char* name;
    std::string text;
    int mark;
  };
  const Save saves[] = {
      {"layers63_5MB", Map(kSide, kSide, 63, 4, ""), 4},
      {"small", Map(12, 20, 1, 5, ""), 5},
      {"tileset16MiB", Map(kSide, kSide, 1, 6, "big.tsx"), 6},
  };
  std::printf("{");
  for (const Save& save : saves) {
    SaveByRename(map, save.text);
    const double start = NowMs();
    double longest = 0;
    bool shown = false;
    while (!shown && NowMs() - start < 20000) {
      const double before = NowMs();
      ApplyMapChanges();
      longest = std::max(longest, NowMs() - before);
      shown = TileAt(save.mark, save.mark) == 1;
      if (!shown) usleep(5000);
    }
    if (!shown) {
      std::fprintf(stderr, "watch_step: the %s save never showed: %s\n",
                   save.name, mapError.c_str());
      return 1;
    }
    std::printf("%s\"%s_longest_step_ms\": %.2f, \"%s_shown_after_ms\": %.1f",
                save.name == saves[0].name ? "" : ", ", save.name, longest,
                save.name, NowMs() - start);
    usleep(100000);
  }
  std::printf("}\n");
  ClearGameState();
  return 0;
}
