// Level start and restart: the eight sprite sheets, the scan for markers
// and the level build;
// the map chain of a campaign: its exits, the next map, the closing screen
// and a new game.
#include <algorithm>
#include <cstdint>
#include <iterator>

#include "actors/actors.h"
#include "effects/effects.h"
#include "game/game.h"
#include "maps/level_file.h"
#include "platform/runtime.h"
#include "state/state.h"
#include "world/world.h"

namespace {
// The sheets in the order they are loaded and freed.
struct Sheet {
  int32_t* variable;
  const char* file;
};
const Sheet kSheets[] = {
    {&spriteActor, "gfx/actor.png"},
    {&spriteAlien, "gfx/alien.png"},
    {&spriteBullet, "gfx/bullet.png"},
    {&spritePlatform, "gfx/plattform.png"},
    {&spriteTileset, "gfx/tileset-platformer-ice2.png"},
    {&spriteExplosion, "gfx/explosion.png"},
    {&spriteBackground, "gfx/background.png"},
    {&spriteSnow, "gfx/snowsmall.png"},
};
}  // namespace

void LoadSprites() {
  for (const Sheet& s : kSheets)
    *s.variable = sprite_load(-1, s.file, SPRITE_ALPHA);
}

void FreeSprites() {
  for (const Sheet& s : kSheets) sprite_free(*s.variable);
}

// The grid's markers become the records of what they place: the player,
// the aliens, the platforms. It sits with the level build, its one caller,
// above both the map and the actors it starts. Markers beyond the records'
// capacity (11 platforms, 100 aliens) are ignored entirely: neither recorded
// nor counted.
int32_t ScanMapFor(int16_t code) {
  int32_t n = 0;
  for (int32_t row = 0; row < mapRows; ++row) {
    for (int32_t column = 0; column < mapCols; ++column) {
      if (TileAt(row, column) != code) continue;
      const int32_t x = kTile * column;
      const int32_t y = kTile * row;
      if (code == kPlayerMarker) {
        player.x = x;
        player.y = y;
      } else if (code == kAlienMarker && n < kAlienSlots) {
        InitAlien(n, x, y, 1);
        ++n;
        alienCount = n;
      } else if (code == kPlatformMarker && n < kPlatformSlots) {
        platforms[n].x = x;
        platforms[n].y = y;
        ++n;
        platformCount = n;
      }
    }
  }
  return 0;
}

void BuildLevel() {
  SetViewport(0, 0, static_cast<int32_t>(screen_width()),
              static_cast<int32_t>(screen_height() - 52), 5);
  InitSnow();
  InitPlayer(kPlayerStartX, kPlayerStartY, 1);
  LoadLevelMap(1);
  ScanMapFor(kPlatformMarker);
  ScanMapFor(kAlienMarker);
  levelReady = 1;
}

void RestartLevel() {
  EndExplosion();
  FreeSprites();
  LoadSprites();
  BuildLevel();
}

int32_t LevelHeightFor(int32_t rows) {
  // 32 px per cell, and 75 px below the last row: 875 for the built-in
  // 25 rows, the same rule for a map file of any size.
  return kTile * rows + 75;
}

void SetLevelSize() {
  const int32_t cols = fileLevel.rows > 0 ? fileLevel.cols : kLevelCols;
  const int32_t rows = fileLevel.rows > 0 ? fileLevel.rows : kLevelRows;
  levelWidthPx = kTile * cols;
  levelHeightPx = LevelHeightFor(rows);
}

int8_t PlayerInExit() {
  return ActorInExit(player, fileLevel.exits) ? 1 : 0;
}

void ResetForNewMap() {
  SetLevelSize();
  // Shots belong to the level they were fired in. The rest starts as at
  // the first start: a camera kept from a wider map could leave a narrow
  // one off the screen, and an alien record that no marker of this map
  // refills would stand in it unseen, still deadly and still a target.
  list_free(bullets);
  cameraX = 0;
  cameraY = 0;
  std::fill(std::begin(aliens), std::end(aliens), Actor{});
  std::fill(std::begin(platforms), std::end(platforms), Actor{});
  alienCount = 0;
  platformCount = 0;
  RestartLevel();
}

void PlayMap(int32_t index) {
  if (index >= 0 && index < static_cast<int64_t>(levelChain.size())) {
    chainIndex = index;
    fileLevel = levelChain[static_cast<size_t>(index)];
  }
  ResetForNewMap();
}

void CheckLevelExit() {
  if (gameWon != 0 || PlayerInExit() == 0) return;
  if (chainIndex + int64_t{1} < static_cast<int64_t>(levelChain.size())) {
    PlayMap(chainIndex + 1);
    level += 1;
    return;
  }
  // The last exit: the scene freezes as it is, with nothing left running.
  gameWon = 1;
  list_free(bullets);
  EndExplosion();
}

void StartNewGame() {
  score = 0;
  lives = 3;
  ammo = 5;
  level = 1;
  gameWon = 0;
  PlayMap(0);
}
