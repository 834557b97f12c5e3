// The tile map: loading the built-in level (or the map file's) into tileMap,
// and the tile queries the actors use. Owns tileMap, mapRows and mapCols
// (storage in state/state.cpp). Every lookup goes through TileAt, which
// treats cells outside the 201 x 201 grid as empty, so no actor position can
// reach outside the array.
#include <algorithm>
#include <iterator>

#include "world/world.h"

namespace {

bool InGrid(int64_t row, int64_t column) {
  return row >= 0 && row < kMapSide && column >= 0 && column < kMapSide;
}

// The cell holding world pixel (x, y); the divisions truncate toward zero,
// so -31 … 31 all fall into cell 0.
int64_t RowOf(int64_t y) { return y / kTile; }
int64_t ColumnOf(int64_t x) { return x / kTile; }

int64_t CentreX(const Actor& a) { return int64_t{a.x} + a.width / 2; }
int64_t CentreY(const Actor& a) { return int64_t{a.y} + a.height / 2; }

}  // namespace

// A map read from a file takes the built-in table's place; either way the
// cells are copied into tileMap from memory, so a restart restores them.
int32_t LoadLevelMap(int32_t level) {
  if (level != 1) return 0;
  const bool fromFile = fileLevel.rows > 0;
  const int16_t* cells = fromFile ? fileLevel.codes.data() : levelData;
  mapCols = fromFile ? fileLevel.cols : kLevelCols;
  mapRows = fromFile ? fileLevel.rows : kLevelRows;
  // A smaller map after a larger one (the next of a chain, a map saved
  // again) leaves nothing of the old behind: outside the map the cells are
  // 0 again, as they are at the first start.
  if (fromFile) std::fill(std::begin(tileMap), std::end(tileMap), 0);
  int32_t k = 0;
  for (int32_t row = 0; row < mapRows; ++row) {
    for (int32_t column = 0; column < mapCols; ++column) {
      tileMap[row * kMapSide + column] = cells[k];
      ++k;
    }
  }
  return 0;
}

int32_t TileAt(int64_t row, int64_t column) {
  if (!InGrid(row, column)) return -1;
  return tileMap[row * kMapSide + column];
}

int32_t TileUnderActor(const Actor& actor) {
  return TileAt(RowOf(CentreY(actor)), ColumnOf(CentreX(actor)));
}

int32_t SetTileUnderActor(const Actor& actor, int16_t code) {
  const int64_t row = RowOf(CentreY(actor));
  const int64_t column = ColumnOf(CentreX(actor));
  if (InGrid(row, column)) tileMap[row * kMapSide + column] = code;
  return 0;
}

// The right and bottom corners lie one pixel outside the actor's frame.
int8_t ActorHitsSolid(const Actor& actor) {
  const int64_t left = actor.x;
  const int64_t top = actor.y;
  const int64_t right = left + actor.width;
  const int64_t bottom = top + actor.height;
  const int32_t corners[4] = {
      TileAt(RowOf(top), ColumnOf(left)),
      TileAt(RowOf(top), ColumnOf(right)),
      TileAt(RowOf(bottom), ColumnOf(left)),
      TileAt(RowOf(bottom), ColumnOf(right)),
  };
  // Corners in one cell share its code: each code is looked up once (the
  // map check runs this tens of millions of times).
  for (int i = 0; i < 4; ++i) {
    bool repeated = false;
    for (int j = 0; j < i; ++j) repeated |= corners[j] == corners[i];
    if (repeated) continue;
    for (int16_t solid : solidTiles) {
      if (corners[i] == solid) return 1;
    }
  }
  return 0;
}
