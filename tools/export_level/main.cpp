// Writes the built-in level as a map file for the Tiled editor, with the
// game's tileset beside it: OUTDIR/ice.tsx and OUTDIR/level1.tmx. The
// committed levels/ files are this tool's output; a test runs it again and
// compares the bytes.
#include <cstdio>
#include <string>

#include "world/world.h"

namespace {

// The game's tileset: 10 x 16 tiles of 32 px in the generated sheet, which
// the build writes to gfx/ beside the game.
const char* const kTileset =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<tileset version=\"1.8\" name=\"ice\" tilewidth=\"32\" "
    "tileheight=\"32\" tilecount=\"160\" columns=\"10\">\n"
    " <image source=\"../gfx/tileset-platformer-ice2.png\" width=\"320\" "
    "height=\"512\"/>\n"
    "</tileset>\n";

// The shipped campaign goes on to level2.tmx through an exit at the
// floor's right end, against the wall (columns 197 … 198, rows 2 … 3: the
// player walking the floor has its centre in row 3).
const char* const kNext = "level2.tmx";
constexpr int kExitX = 197 * 32, kExitY = 2 * 32, kExitSize = 64;
// The flag that shows the exit stands against the wall on a pole cell
// (87) that raises it into row 2, on a layer of its own, so the level
// layer stays the built-in table.
constexpr int kFlagCode = 88, kPoleCode = 87, kFlagRow = 2, kFlagColumn = 198;

// One CSV layer's data: gid = code + 1, 0 for an empty cell.
std::string CsvData(int (*codeAt)(int row, int column)) {
  std::string out = "  <data encoding=\"csv\">\n";
  for (int row = 0; row < kLevelRows; ++row) {
    for (int column = 0; column < kLevelCols; ++column) {
      out += std::to_string(codeAt(row, column) + 1);
      if (row + 1 < kLevelRows || column + 1 < kLevelCols) out += ',';
    }
    out += '\n';
  }
  return out + "</data>\n";
}

int LevelCode(int row, int column) {
  return kLevel1[row * kLevelCols + column];
}
int FlagCode(int row, int column) {
  if (column != kFlagColumn) return -1;
  if (row == kFlagRow) return kFlagCode;
  return row == kFlagRow + 1 ? kPoleCode : -1;
}

std::string LayerText(int id, const char* name,
                      int (*codeAt)(int row, int column)) {
  return " <layer id=\"" + std::to_string(id) + "\" name=\"" + name +
         "\" width=\"" + std::to_string(kLevelCols) + "\" height=\"" +
         std::to_string(kLevelRows) + "\">\n" + CsvData(codeAt) + " </layer>\n";
}

// The level's tile layer, the flag's, then the exit as Tiled stores a
// rectangle of type exit in an object layer.
std::string LevelMapText() {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<map version=\"1.8\" orientation=\"orthogonal\" "
      "renderorder=\"right-down\" width=\"" +
      std::to_string(kLevelCols) + "\" height=\"" + std::to_string(kLevelRows) +
      "\" tilewidth=\"32\" tileheight=\"32\" infinite=\"0\" "
      "nextlayerid=\"4\" nextobjectid=\"2\">\n"
      " <properties>\n  <property name=\"next\" type=\"file\" value=\"" +
      std::string(kNext) +
      "\"/>\n </properties>\n"
      " <tileset firstgid=\"1\" source=\"ice.tsx\"/>\n";
  out += LayerText(1, "level", LevelCode);
  out += LayerText(2, "flag", FlagCode);
  out +=
      " <objectgroup id=\"3\" name=\"exits\">\n  <object id=\"1\" "
      "type=\"exit\" x=\"" +
      std::to_string(kExitX) + "\" y=\"" + std::to_string(kExitY) +
      "\" width=\"" + std::to_string(kExitSize) + "\" height=\"" +
      std::to_string(kExitSize) + "\"/>\n </objectgroup>\n</map>\n";
  return out;
}

bool WriteFile(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quibbo_export_level OUTDIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  if (!WriteFile(dir + "/ice.tsx", kTileset) ||
      !WriteFile(dir + "/level1.tmx", LevelMapText())) {
    std::fprintf(stderr, "quibbo_export_level: cannot write into %s\n",
                 dir.c_str());
    return 1;
  }
  return 0;
}
