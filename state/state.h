// The game state: every global of the game, once for the whole run, with
// its declared width. Start values are given by ClearGameState and Main;
// each variable's meaning belongs to the subsystem named beside it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "state/list.h"

// The record of the player, the aliens, the platform markers and the bullets.
struct Actor {
  int16_t kind;        // 0 player, 1 bullet, 2 alien
  int32_t sprite;      // sprite sheet identifier
  int16_t frameCount;  // frames in the sheet, only for computing width
  int32_t x;           // world pixels, top-left corner
  int32_t y;           // world pixels, top-left corner
  int32_t width;       // pixels: sheet width / frameCount
  int32_t height;      // pixels: sheet height
  int16_t speed;       // pixels per step
  int8_t dead;         // 1 = removed or destroyed
  int16_t facing;      // 2 left, 3 right
  int16_t frame;       // current frame in the sheet
  int16_t animFirst;
  int16_t animLast;
  int16_t animDelay;  // frame ticks per animation step
  int16_t tag;
  int8_t flags;
  int8_t rising;     // in the rising phase of a leap
  int8_t falling;    // falling
  int16_t jumpStep;  // step within the rise or fall curve
  int16_t variant;
  int16_t dx;  // pixels per frame
  int16_t dy;  // pixels per frame
};

// Emitter settings and live particles share this record.
struct Particle {
  float life;  // seconds left
  float unused0;
  float aux;
  float auxRate;  // per second
  float auxStart;
  float auxEnd;
  float position[2];  // screen pixels, top-left corner
  float velocity[2];  // pixels
  float damping;      // velocity factor per second
  float sizeRate;     // pixels per second
  float size;         // edge of the drawn square, pixels
  float sizeStart;
  float sizeEnd;
  float color;  // packed colour, carried but never applied
  int64_t colorRate;
  int64_t colorStart;
  int64_t colorEnd;
  float angle;  // drift direction, radians
  float unused1;
  float unused2;
  float angleRate;  // radians per second
  int64_t extraCount;
  int64_t maxParticles;
};

// What the command line chose for the run (game/options.cpp); all zero is
// the game as designed: the built-in level, full screen, automatic scale.
struct GameOptions {
  const char* levelFile;   // a Tiled map to play; nullptr: the built-in level
  int32_t scale;           // display pixels per game pixel; 0: automatic
  int8_t windowed;         // 1: start in a window instead of full screen
  int32_t windowWidth;     // display pixels, when windowed
  int32_t windowHeight;    // display pixels, when windowed
  int8_t campaign;         // 1: play the shipped campaign
  const char* recordFile;  // write a demo of the run here; nullptr: none
  const char* replayFile;  // play this demo back; nullptr: none
  int8_t watch;            // 1: reload the map when its files change
  int8_t check;            // 1: check the map's chain and exit, no window
  int8_t share;            // 1: print LEVEL's link and exit, no window
  const char* shareDemo;   // --share: the demo the link carries; nullptr none
  const char* sharePage;   // --share: the page the link opens; nullptr default
};

// A rectangle of a map that ends the level when the player's centre is in
// it; world pixels.
struct LevelExit {
  int32_t x, y, width, height;
};

// Something a map file holds that the game does not read (a misspelt
// property, an object of no known type beside the exits, a hidden layer
// of exits): said as a warning, and by --check.
struct MapNote {
  std::string where;  // "FILE:LINE:COLUMN" or "FILE: json.path"
  std::string what;
};

// A level read from a map file: its codes row after row, -1 for empty.
struct LevelMap {
  int32_t rows;  // cells
  int32_t cols;  // cells
  std::vector<int16_t> codes;
  std::vector<LevelExit> exits;      // none: the level has no end
  std::string path;                  // the map file as it was opened
  std::string next;                  // the next map's path, "" for the last
  std::vector<std::string> sources;  // every file read: the map, its .tsx
  uint64_t fileHash = 0;             // of the map file's bytes (FNV-1a 64)
  std::vector<MapNote> notes{};      // in file order
};

struct Viewport {
  int32_t viewLeft;
  int32_t viewTop;
  int16_t viewSpare;
  int32_t viewHeight;
  int32_t viewWidth;
};

constexpr int kAlienSlots = 100;
constexpr int kPlatformSlots = 11;
constexpr int kEmitterSlots = 11;
constexpr int kMapSide = 201;  // tileMap is kMapSide x kMapSide, row after row
constexpr int kSolidSlots = 76;

// ---- actors ---------------------------------------------------------------
// The level restart an alien's contact calls: the shell's RestartLevel,
// set with the start values, so the actors reach nothing above them.
// Nothing is called while it is null.
extern void (*levelRestartHook)();
extern Actor player;
extern Actor aliens[kAlienSlots];
extern Actor platforms[kPlatformSlots];
extern RecordList<Actor> bullets;
extern RecordList<Particle> particles;
extern Particle emitters[kEmitterSlots];

// ---- world ----------------------------------------------------------------
extern int32_t tileMap[kMapSide * kMapSide];
extern int16_t solidTiles[kSolidSlots];
extern const int16_t* levelData;  // the built-in level, 25 x 200, row after row
extern int32_t mapRows, mapCols;
extern int32_t platformCount, alienCount;
extern int32_t levelWidthPx, levelHeightPx;  // pixels
// The map given on the command line, parsed once before the window opens;
// rows 0: none, the built-in level plays. Restarts copy from here.
extern LevelMap fileLevel;
// LEVEL and the maps its `next` properties lead to, in play order; empty
// for the built-in level. fileLevel is a copy of levelChain[chainIndex].
extern std::vector<LevelMap> levelChain;
extern int32_t chainIndex;
// --watch: the line shown below the bar: the error of the last save that
// did not load, until a good save, or what the check found in a good one;
// "" when there is none.
extern std::string mapError;
// The demo a shared link carries, its bytes: replayed in place of a demo
// file; "" when there is none.
extern std::string linkDemo;

// ---- camera and view
// ------------------------------------------------------------
extern int64_t cameraX, cameraY;  // screen = world + camera; 0 or negative
extern Viewport viewport;
extern int64_t bgMeasure;          // 1: background size still to be measured
extern int64_t bgLastX, bgHeight;  // pixels

// ---- snowfall
// -------------------------------------------------------------------
extern int64_t snowCount;  // highest flake index
extern std::vector<int64_t> snowX, snowY, snowSpeed, snowPhaseStep, snowPhase;

// ---- counters and flags
// -----------------------------------------------------------
extern int64_t lives;
extern int32_t level;  // the HUD's level number, 1 for the first map
extern int32_t score;
extern int64_t ammo;
extern int16_t frameTick;  // 0 … 127
extern int8_t keyLeft, keyRight, keyUp, keyDown;
extern int8_t fireRequested;
extern int8_t fireLatch;
extern int8_t levelReady;
extern int64_t explosionStep;
extern int8_t explosionTimerRunning;
// 1 once the last exit of the map chain is reached: the closing screen
// shows over the still scene until R starts a new game.
extern int8_t gameWon;

// ---- the run's choices
// ------------------------------------------------------------------
extern GameOptions options;

// ---- resources
// --------------------------------------------------------------------
extern int32_t spriteActor, spriteAlien, spriteBullet, spritePlatform,
    spriteTileset, spriteExplosion, spriteBackground, spriteSnow;
extern int32_t hudSprite;
extern int32_t hudFont;
extern int32_t closingSprite;   // the closing screen's message box, made once
extern int32_t mapErrorSprite;  // the line below the bar, made when needed

// Clears every variable above to zero, empties both lists and drops the
// snowfall arrays (Main's first step; tests use it between cases).
void ClearGameState();
