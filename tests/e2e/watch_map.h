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
  return CsvMap(kRows, kCols, [&](int row, int col) {
    for (const auto& b : blocks)
      if (b.first == row && b.second == col) return blockCode;
    return col == 0 || col == kCols - 1 || row == kFloorRow ? 1 : -1;
  });
}

// Whether the centre of cell (row, col) shows a block of code 1.
inline bool CellShowsBlock(const std::string& display, int row, int col) {
  const Rgb want = TileColour(1);
  const int x = col * kTile + kTile / 2, y = row * kTile + kTile / 2;
  return GrabRect(display, x, y, 1, 1).Is(x, y, want.r, want.g, want.b);
}

}  // namespace watch_map
