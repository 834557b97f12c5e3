// The world: tile map, built-in level, tile queries, camera and world drawing.
#pragma once

#include <cstdint>

#include "state/state.h"

constexpr int kLevelRows = 25;
constexpr int kLevelCols = 200;
constexpr int kTile = 32;  // pixels

// The map's vocabulary: every tile code the game gives a meaning, in one
// place (the loader, the check, drawing and the actors all read it here).
constexpr int16_t kTileEmpty = -1;
constexpr int16_t kSolidFirst = 0;  // 0 … 74 are solid
constexpr int16_t kSolidLast = 74;
constexpr int16_t kLadderLow = 84;  // either ladder code climbs
constexpr int16_t kLadderHigh = 85;
constexpr int16_t kPlatformMarker = 100;
constexpr int16_t kPickupTaken = 133;  // what a taken pick-up leaves
constexpr int16_t kPickup = 134;
constexpr int16_t kAlienMarker = 148;
constexpr int16_t kPlayerMarker = 149;
constexpr bool IsSolidCode(int32_t code) {
  return code >= kSolidFirst && code <= kSolidLast;
}
constexpr bool IsLadderCode(int32_t code) {
  return code == kLadderLow || code == kLadderHigh;
}

// Where every level build puts the player (world pixels), before it falls.
constexpr int32_t kPlayerStartX = 140;
constexpr int32_t kPlayerStartY = 0;

// world/level1.cpp: the built-in level, kLevelRows x kLevelCols codes,
// row after row (a reference: the table is built at compile time).
extern const int16_t (&kLevel1)[kLevelRows * kLevelCols];

// world/tilemap.cpp
int32_t LoadLevelMap(int32_t level);
// The code of cell (row, column); -1 (empty) outside the grid.
int32_t TileAt(int64_t row, int64_t column);
int32_t TileUnderActor(const Actor& actor);
int32_t SetTileUnderActor(const Actor& actor, int16_t code);
int8_t ActorHitsSolid(const Actor& actor);

// world/camera.cpp
int32_t SetViewport(int32_t left, int32_t top, int32_t width, int32_t height,
                    int16_t spare);
int32_t UpdateCamera();

// world/draw.cpp
// Background, snow (moved on), then DrawTiles.
int32_t DrawWorld(int64_t offsetX, int64_t offsetY);
// The map's tiles; the marker of an alien moved out of the world is drawn
// as empty.
int32_t DrawTiles(int64_t offsetX, int64_t offsetY);
int32_t DrawBackground(int64_t offsetX, int64_t offsetY);
