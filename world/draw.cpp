// World drawing behind the actors: the background picture repeated over the
// whole level, the snow, then every non-empty tile of the map. The
// background's size is measured once per run and cached in bgLastX/bgHeight.
// An alien's marker shows the alien, so once its explosion has moved a shot
// alien out of the world its marker is drawn as empty; the map keeps the
// code, and the next level build brings the alien and its picture back.
#include <algorithm>
#include <cstddef>

#include "actors/actors.h"
#include "effects/effects.h"
#include "platform/runtime.h"
#include "world/world.h"

int32_t DrawBackground(int64_t offsetX, int64_t offsetY) {
  if (bgMeasure != 0) {
    bgMeasure = 0;
    bgLastX = sprite_width(spriteBackground) - 1;
    bgHeight = sprite_height(spriteBackground);
  }
  const int64_t stepX = bgLastX + 1;  // pixels
  const int64_t stepY = bgHeight;     // pixels
  // A missing picture measures 0: a zero step would never leave the loops.
  if (stepX <= 0 || stepY <= 0) return 0;
  for (int64_t bx = 0; bx <= levelWidthPx - 1; bx += stepX) {
    for (int64_t by = 0; by <= levelHeightPx - 1; by += stepY) {
      DrawSpriteFrame(spriteBackground, 0, static_cast<int32_t>(bx),
                      static_cast<int32_t>(by), static_cast<int32_t>(offsetX),
                      static_cast<int32_t>(offsetY));
    }
  }
  return 0;
}

namespace {

// The marker cells (row * kMapSide + column) of the aliens that have been
// moved out of the world, -1 for none. Only the first two aliens can be
// shot, and the scan gave aliens[n] the n-th marker in row-major order.
struct HiddenMarkers {
  int64_t cells[2] = {-1, -1};
  bool any = false;
};

HiddenMarkers FindHiddenMarkers() {
  HiddenMarkers hidden;
  bool away[2];
  for (size_t n = 0; n < 2; ++n) {
    away[n] = aliens[n].dead == 1 && aliens[n].x == kFarAway &&
              aliens[n].y == kFarAway;
    hidden.any = hidden.any || away[n];
  }
  if (!hidden.any) return hidden;
  const int32_t rows = std::min<int32_t>(mapRows, kMapSide);
  const int32_t cols = std::min<int32_t>(mapCols, kMapSide);
  size_t n = 0;
  for (int32_t row = 0; row < rows && n < 2; ++row) {
    for (int32_t column = 0; column < cols && n < 2; ++column) {
      const int64_t cell = int64_t{row} * kMapSide + column;
      if (tileMap[cell] != kAlienMarker) continue;
      if (away[n]) hidden.cells[n] = cell;
      ++n;
    }
  }
  return hidden;
}
}  // namespace

int32_t DrawWorld(int64_t offsetX, int64_t offsetY) {
  DrawBackground(cameraX, cameraY);
  UpdateSnow();
  DrawTiles(offsetX, offsetY);
  return 0;
}

// Every cell of the whole map is drawn, in view or not; the display drops
// tiles that lie wholly off the screen. Cells past the map's edges are
// skipped, so the walk stops there and reads the map's cells directly.
int32_t DrawTiles(int64_t offsetX, int64_t offsetY) {
  const HiddenMarkers hidden = FindHiddenMarkers();
  const int64_t endX = std::min<int64_t>(
      levelWidthPx, int64_t{kTile} * std::min<int64_t>(mapCols, kMapSide));
  const int64_t endY = std::min<int64_t>(
      levelHeightPx, int64_t{kTile} * std::min<int64_t>(mapRows, kMapSide));
  for (int64_t px = 0; px < endX; px += kTile) {
    const int32_t* column = tileMap + px / kTile;
    for (int64_t py = 0; py < endY; py += kTile) {
      const int64_t row = py / kTile;
      const int32_t code = column[row * kMapSide];
      if (code == -1) continue;
      if (code == kAlienMarker && hidden.any) {
        const int64_t cell = row * kMapSide + px / kTile;
        if (cell == hidden.cells[0] || cell == hidden.cells[1]) continue;
      }
      DrawSpriteFrame(spriteTileset, code, static_cast<int32_t>(px),
                      static_cast<int32_t>(py), static_cast<int32_t>(offsetX),
                      static_cast<int32_t>(offsetY));
    }
  }
  return 0;
}
