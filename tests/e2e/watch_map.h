// The small map the --watch cases and the save-to-screen benchmark save
// again and again: walls, a floor in row 8, and blocks where asked.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/fixtures.h"
#include "tests/e2e/harness.h"

namespace watch_map {

constexpr int kTile = 32;              // pixels
constexpr int kRows = 12, kCols = 20;  // cells
constexpr int kFloorRow = 8;           // the player rests on it

// Walls at both sides, a floor in row 8, and a block of code 1 (or of the
// code given) at each cell of blocks (row, column).
inline std::string MapText(const std::vector<std::pair<int, int>>& blocks,
                           int blockCode = 1) {
  std::string csv;
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kCols; ++col) {
      int code = -1;
      if (col == 0 || col == kCols - 1 || row == kFloorRow) code = 1;
      for (const auto& b : blocks)
        if (b.first == row && b.second == col) code = blockCode;
      csv += std::to_string(code + 1);
      if (row + 1 < kRows || col + 1 < kCols) csv += ",";
    }
    csv += "\n";
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<map version=\"1.8\" orientation=\"orthogonal\" "
         "renderorder=\"right-down\" width=\"20\" height=\"12\" "
         "tilewidth=\"32\" tileheight=\"32\" infinite=\"0\">\n"
         " <tileset firstgid=\"1\" name=\"ice\" tilewidth=\"32\" "
         "tileheight=\"32\" tilecount=\"160\" columns=\"10\">\n"
         "  <image source=\"gfx/tileset-platformer-ice2.png\" width=\"320\" "
         "height=\"512\"/>\n"
         " </tileset>\n"
         " <layer id=\"1\" name=\"level\" width=\"20\" height=\"12\">\n"
         "  <data encoding=\"csv\">\n" +
         csv + "</data>\n </layer>\n</map>\n";
}

// Whether the centre of cell (row, col) shows a block of code 1.
inline bool CellShowsBlock(const std::string& display, int row, int col) {
  const Rgb want = TileColour(1);
  const int x = col * kTile + kTile / 2, y = row * kTile + kTile / 2;
  return GrabRect(display, x, y, 1, 1).Is(x, y, want.r, want.g, want.b);
}

}  // namespace watch_map
