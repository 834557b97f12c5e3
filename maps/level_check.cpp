// The map check: static findings (the start's fall, ladder tops, extra
// alien markers) and a search over every state the player can be in after
// a frame (x, y, rising, falling, jumpStep), reached by the game's own
// UpdatePlayer with every key combination in every frame. From that graph
// it finds exits and pick-ups no state reaches, and the states from which
// no exit (or, without exits, the furthest column reached) can be reached
// any more: the traps. Aliens are left out (they can be shot).
#include "maps/level_check.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <unordered_map>

#include "actors/actors.h"
#include "platform/mix64.h"
#include "world/world.h"

namespace {

constexpr int32_t kStartX = kPlayerStartX;
constexpr int32_t kStartY = kPlayerStartY;
// Below every row of the grid nothing can be stood on again.
constexpr int32_t kLostY = kTile * kMapSide + kTile;
// The shipped 200 x 25 maps give up to about 4 million states (leaps from
// every height of a ladder make most of them); a map open at a side lets
// the player fall round the grid and could give far more.
constexpr size_t kMaxStates = 6000000;
constexpr size_t kMaxTrapLines = 12;

bool IsSolid(int32_t code) { return IsSolidCode(code); }
bool IsLadder(int32_t code) { return IsLadderCode(code); }

struct Pose {
  int32_t x, y;
  int8_t rising, falling;
  int16_t jumpStep;
};

constexpr uint64_t kLost = ~uint64_t{0};
constexpr int32_t kBias = 1 << 20;

// Steps past 8 of a fall all add the same, so they are one state.
uint64_t Pack(const Pose& p) {
  int32_t step = p.jumpStep;
  if (p.rising == 0 && p.falling != 0 && (step < 0 || step > 8)) step = 8;
  return (static_cast<uint64_t>(p.x + kBias) << 42) |
         (static_cast<uint64_t>(p.y + kBias) << 20) |
         (static_cast<uint64_t>(p.rising != 0) << 9) |
         (static_cast<uint64_t>(p.falling != 0) << 8) |
         static_cast<uint64_t>(step & 0xff);
}

Pose Unpack(uint64_t k) {
  Pose p;
  p.x = static_cast<int32_t>(k >> 42) - kBias;
  p.y = static_cast<int32_t>((k >> 20) & 0x3fffff) - kBias;
  p.rising = static_cast<int8_t>((k >> 9) & 1);
  p.falling = static_cast<int8_t>((k >> 8) & 1);
  p.jumpStep = static_cast<int16_t>(k & 0xff);
  return p;
}

// The cell of the player's centre, as TileUnderActor takes it.
int32_t CentreRow(const Pose& p) {
  return (p.y + kCheckPlayerHeight / 2) / kTile;
}
int32_t CentreCol(const Pose& p) {
  return (p.x + kCheckPlayerWidth / 2) / kTile;
}

bool OnLadder(const Pose& p) {
  return IsLadder(TileAt(CentreRow(p), CentreCol(p)));
}

// At rest on a floor, or hanging in a ladder: where a player can stop.
bool Standing(const Pose& p) {
  return (p.rising == 0 && p.falling == 0) || OnLadder(p);
}

// As the level's completion test takes it (PlayerInExit): the centre, with
// the exit's edges inside.
bool InExit(const Pose& p, const LevelExit& e) {
  const int64_t cx = int64_t{p.x} + kCheckPlayerWidth / 2;
  const int64_t cy = int64_t{p.y} + kCheckPlayerHeight / 2;
  return cx >= e.x && cx <= int64_t{e.x} + e.width && cy >= e.y &&
         cy <= int64_t{e.y} + e.height;
}

// What the check borrows from the game state, put back afterwards.
struct SavedState {
  Actor player, alien0, alien1;
  int8_t left, right, up, down, fire;
  std::vector<int32_t> tiles;
  int32_t rows, cols;
  int16_t solid[kSolidSlots];

  SavedState()
      : player(::player),
        alien0(aliens[0]),
        alien1(aliens[1]),
        left(keyLeft),
        right(keyRight),
        up(keyUp),
        down(keyDown),
        fire(fireRequested),
        tiles(tileMap, tileMap + kMapSide * kMapSide),
        rows(mapRows),
        cols(mapCols) {
    std::memcpy(solid, solidTiles, sizeof solid);
  }
  ~SavedState() {
    ::player = player;
    aliens[0] = alien0;
    aliens[1] = alien1;
    keyLeft = left;
    keyRight = right;
    keyUp = up;
    keyDown = down;
    fireRequested = fire;
    std::copy(tiles.begin(), tiles.end(), tileMap);
    mapRows = rows;
    mapCols = cols;
    std::memcpy(solidTiles, solid, sizeof solid);
  }
};

// The map as a first level start leaves it: cells outside it zero.
void LoadScratch(const LevelMap& level) {
  std::fill(tileMap, tileMap + kMapSide * kMapSide, 0);
  for (int32_t r = 0; r < level.rows; ++r)
    for (int32_t c = 0; c < level.cols; ++c)
      tileMap[r * kMapSide + c] =
          level.codes[static_cast<size_t>(r) * level.cols + c];
  mapRows = level.rows;
  mapCols = level.cols;
  for (int16_t i = 0; i < kSolidSlots; ++i) solidTiles[i] = i <= 74 ? i : 0;
  // Far from any place the player can be: contact never restarts the level.
  for (Actor* a : {&aliens[0], &aliens[1]}) {
    *a = Actor{};
    a->x = -kBias;
    a->y = -kBias;
  }
  fireRequested = 0;
  ::player = Actor{};
  ::player.width = kCheckPlayerWidth;
  ::player.height = kCheckPlayerHeight;
  ::player.speed = 3;
  ::player.frameCount = 10;
}

// One frame of the game's own movement code from p with the given keys.
uint64_t Step(const Pose& p, int8_t left, int8_t right, int8_t up,
              int8_t down) {
  ::player.x = p.x;
  ::player.y = p.y;
  ::player.rising = p.rising;
  ::player.falling = p.falling;
  ::player.jumpStep = p.jumpStep;
  ::player.dead = 0;
  keyLeft = left;
  keyRight = right;
  keyUp = up;
  keyDown = down;
  UpdatePlayer();
  const Pose q{::player.x, ::player.y, ::player.rising, ::player.falling,
               ::player.jumpStep};
  if (q.y > kLostY) return kLost;
  return Pack(q);
}

struct Graph {
  std::vector<uint64_t> states;   // by index; index 0 is the start
  std::vector<uint32_t> offsets;  // successors of i: succ[offsets[i] …]
  std::vector<uint32_t> succ;
  bool partial = false;
};

// State keys to their index: open addressing, 0 marks a free slot (no
// packed state is 0).
struct StateIndex {
  std::vector<uint64_t> keys = std::vector<uint64_t>(1 << 20, 0);
  std::vector<uint32_t> values = std::vector<uint32_t>(1 << 20, 0);
  size_t used = 0;

  static size_t Hash(uint64_t k) { return static_cast<size_t>(Mix64(k)); }

  // The index of key, or `fresh` given to it when it is new.
  uint32_t Find(uint64_t key, uint32_t fresh, bool& added) {
    if (2 * (used + 1) > keys.size()) Grow();
    const size_t mask = keys.size() - 1;
    size_t i = Hash(key) & mask;
    while (keys[i] != 0 && keys[i] != key) i = (i + 1) & mask;
    added = keys[i] == 0;
    if (added) {
      keys[i] = key;
      values[i] = fresh;
      ++used;
    }
    return values[i];
  }

  void Grow() {
    std::vector<uint64_t> oldKeys(keys.size() * 2, 0);
    std::vector<uint32_t> oldValues(values.size() * 2, 0);
    oldKeys.swap(keys);
    oldValues.swap(values);
    const size_t mask = keys.size() - 1;
    for (size_t j = 0; j < oldKeys.size(); ++j) {
      if (oldKeys[j] == 0) continue;
      size_t i = Hash(oldKeys[j]) & mask;
      while (keys[i] != 0) i = (i + 1) & mask;
      keys[i] = oldKeys[j];
      values[i] = oldValues[j];
    }
  }
};

Graph Explore(const std::vector<LevelExit>& exits) {
  Graph g;
  StateIndex index;
  auto add = [&](uint64_t key) {
    bool added = false;
    const uint32_t i =
        index.Find(key, static_cast<uint32_t>(g.states.size()), added);
    if (added) g.states.push_back(key);
    return i;
  };
  add(Pack(Pose{kStartX, kStartY, 0, 0, 0}));
  g.offsets.push_back(0);
  std::vector<uint32_t> next;
  for (size_t i = 0; i < g.states.size(); ++i) {
    const uint64_t key = g.states[i];
    next.clear();
    const Pose p = Unpack(key);
    // Reaching an exit ends the level; falling out of the map ends play.
    const bool done = key == kLost || std::any_of(exits.begin(), exits.end(),
                                                  [&](const LevelExit& e) {
                                                    return InExit(p, e);
                                                  });
    if (!done && !g.partial) {
      // Down acts only on a ladder; Up with Down there is Up or nothing.
      const int8_t downs = OnLadder(p) ? 2 : 1;
      for (int8_t h = 0; h < 4; ++h)
        for (int8_t v = 0; v < 1 + downs; ++v) {
          const uint32_t j = add(Step(p, h & 1, (h >> 1) & 1, v == 1, v == 2));
          if (std::find(next.begin(), next.end(), j) == next.end())
            next.push_back(j);
        }
    }
    g.succ.insert(g.succ.end(), next.begin(), next.end());
    g.offsets.push_back(static_cast<uint32_t>(g.succ.size()));
    if (g.states.size() > kMaxStates) g.partial = true;
  }
  return g;
}

// Every state from which one of the goal states can be reached.
std::vector<char> CanReach(const Graph& g, const std::vector<char>& goal) {
  const size_t n = g.states.size();
  std::vector<uint32_t> inOffsets(n + 1, 0);
  for (uint32_t j : g.succ) ++inOffsets[j + 1];
  std::partial_sum(inOffsets.begin(), inOffsets.end(), inOffsets.begin());
  std::vector<uint32_t> pred(g.succ.size());
  std::vector<uint32_t> fill(inOffsets.begin(), inOffsets.end() - 1);
  for (uint32_t i = 0; i + 1 < g.offsets.size(); ++i)
    for (uint32_t k = g.offsets[i]; k < g.offsets[i + 1]; ++k)
      pred[fill[g.succ[k]]++] = i;
  std::vector<char> reach(goal);
  std::vector<uint32_t> queue;
  for (uint32_t i = 0; i < n; ++i)
    if (reach[i]) queue.push_back(i);
  while (!queue.empty()) {
    const uint32_t j = queue.back();
    queue.pop_back();
    for (uint32_t k = inOffsets[j]; k < inOffsets[j + 1]; ++k) {
      if (!reach[pred[k]]) {
        reach[pred[k]] = 1;
        queue.push_back(pred[k]);
      }
    }
  }
  return reach;
}

uint32_t Root(std::vector<uint32_t>& parent, uint32_t i) {
  while (parent[i] != i) i = parent[i] = parent[parent[i]];
  return i;
}

std::string Cell(int32_t row, int32_t col) {
  return "row " + std::to_string(row) + ", column " + std::to_string(col);
}

std::string Span(const char* what, int32_t low, int32_t high) {
  std::string s = std::string(what) + " " + std::to_string(low);
  if (high != low) s += " … " + std::to_string(high);
  return s;
}

// A place the player can get into and not out of: the trap states joined
// by their moves, where the player commits to them, where it ends up.
struct Trap {
  int32_t entryRow = 0, entryCol = 0;
  bool entered = false;  // false: already the start is in it
  bool falls = false;    // out of the map
  bool inside = false;   // the way in is inside solid cells
  int32_t rowLow = INT32_MAX, rowHigh = INT32_MIN;
  int32_t colLow = INT32_MAX, colHigh = INT32_MIN;
};

void AddTraps(const std::string& name, const Graph& g,
              const std::vector<char>& reach, const std::string& goalText,
              std::vector<std::string>& out) {
  const uint32_t n = static_cast<uint32_t>(g.states.size());
  std::vector<uint32_t> parent(n);
  std::iota(parent.begin(), parent.end(), 0u);
  for (uint32_t i = 0; i < n; ++i) {
    if (reach[i]) continue;
    for (uint32_t k = g.offsets[i]; k < g.offsets[i + 1]; ++k) {
      const uint32_t j = g.succ[k];
      if (!reach[j]) parent[Root(parent, i)] = Root(parent, j);
    }
  }
  std::unordered_map<uint32_t, Trap> traps;
  std::vector<uint32_t> order;  // first found first
  auto trapOf = [&](uint32_t i) -> Trap& {
    const uint32_t r = Root(parent, i);
    auto [it, fresh] = traps.try_emplace(r);
    if (fresh) order.push_back(r);
    return it->second;
  };
  if (!reach[0]) trapOf(0);
  for (uint32_t i = 0; i < n; ++i) {
    if (reach[i]) {
      for (uint32_t k = g.offsets[i]; k < g.offsets[i + 1]; ++k) {
        const uint32_t j = g.succ[k];
        if (reach[j]) continue;
        Trap& t = trapOf(j);
        if (!t.entered && Root(parent, j) != Root(parent, 0) &&
            g.states[j] != kLost) {
          const Pose q = Unpack(g.states[j]);
          t.entered = true;
          t.entryRow = CentreRow(q);
          t.entryCol = CentreCol(q);
          ::player.x = q.x;
          ::player.y = q.y;
          t.inside = ActorHitsSolid(::player) != 0;
        }
      }
      continue;
    }
    Trap& t = trapOf(i);
    if (g.states[i] == kLost) {
      t.falls = true;
      continue;
    }
    const Pose p = Unpack(g.states[i]);
    if (!Standing(p)) continue;
    t.rowLow = std::min(t.rowLow, CentreRow(p));
    t.rowHigh = std::max(t.rowHigh, CentreRow(p));
    t.colLow = std::min(t.colLow, CentreCol(p));
    t.colHigh = std::max(t.colHigh, CentreCol(p));
  }
  size_t shown = 0;
  for (uint32_t r : order) {
    const Trap& t = traps[r];
    if (shown == kMaxTrapLines) {
      out.push_back(name + ": " + std::to_string(order.size() - shown) +
                    " more places like the ones above");
      break;
    }
    ++shown;
    std::string line = name + ": ";
    if (!t.entered) {
      line += Cell(kStartY / kTile, kStartX / kTile) +
              ": from the start the player cannot reach " + goalText +
              "; add a way there (floors at most one block apart, ladders)";
      out.push_back(line);
      continue;
    }
    line += Cell(t.entryRow, t.entryCol) + ": from here the player ";
    if (t.inside) {
      // A rise whose last step ends in a ceiling is snapped up into it, and
      // inside solid cells every step is pushed back the other way.
      line +=
          "(pushed into solid cells by a leap from a ladder that ends just "
          "under them, where the arrows move it the other way) ";
    }
    if (t.rowLow <= t.rowHigh) {
      line += "gets to " + Span("row", t.rowLow, t.rowHigh) + ", " +
              Span("column", t.colLow, t.colHigh) + " and cannot get out to " +
              goalText + (t.falls ? ", or falls out of the map" : "") +
              (t.inside ? "; leave an empty cell between those solid cells "
                          "and the map's side, so that the player drops out"
                        : "; close the way in, or give that place a way out "
                          "(a ladder, or a step of at most one block)");
    } else {
      line += t.inside ? "comes out through the map's side and falls out of "
                         "the map; leave an empty cell between those solid "
                         "cells and the side"
                       : "falls out of the map; close the map's side with a "
                         "wall or put a floor below";
    }
    out.push_back(line);
  }
}

// The start's straight fall with no key held.
void CheckStart(const std::string& name, const LevelMap& level,
                std::vector<std::string>& out) {
  Pose p{kStartX, kStartY, 0, 0, 0};
  for (int frame = 0; frame < 4000; ++frame) {
    const uint64_t k = Step(p, 0, 0, 0, 0);
    if (k == kLost) break;
    p = Unpack(k);
    if (OnLadder(p)) return;
    if (p.rising == 0 && p.falling == 0) {
      if ((p.y + kCheckPlayerHeight + 1) / kTile < level.rows) return;
      break;
    }
  }
  out.push_back(name + ": " + Cell(0, kStartX / kTile) +
                ": no floor under the start: the player starts at (140, 0) "
                "and falls past the map's last row; put a floor in column 4 "
                "(x 140 … 152)");
}

void CheckLadders(const std::string& name, const LevelMap& level,
                  std::vector<std::string>& out) {
  for (int32_t r = 1; r < level.rows; ++r)
    for (int32_t c = 0; c < level.cols; ++c) {
      if (!IsLadder(TileAt(r, c)) || !IsSolid(TileAt(r - 1, c))) continue;
      int32_t top = r - 1;
      while (top > 0 && IsSolid(TileAt(top - 1, c))) --top;
      out.push_back(name + ": " + Cell(r, c) +
                    ": the ladder's top runs into solid cells (" +
                    Span("row", top, r - 1) +
                    "): the climb stops with the player's head under them; "
                    "put ladder cells (84 or 85) into " +
                    Span(top == r - 1 ? "row" : "rows", top, r - 1) +
                    " of column " + std::to_string(c) +
                    ", or end the ladder lower down");
    }
}

void CheckAliens(const std::string& name, const LevelMap& level,
                 std::vector<std::string>& out) {
  int32_t seen = 0;
  for (int32_t r = 0; r < level.rows; ++r)
    for (int32_t c = 0; c < level.cols; ++c) {
      if (TileAt(r, c) != kAlienMarker || ++seen <= 2) continue;
      out.push_back(name + ": " + Cell(r, c) + ": alien marker number " +
                    std::to_string(seen) +
                    " is only drawn: only the first two (top row first, left "
                    "to right) can be shot or cost a life; remove it or use "
                    "another tile here");
    }
}

}  // namespace

std::vector<std::string> CheckLevel(const LevelMap& level) {
  const std::string name =
      level.path.empty() ? "the built-in level" : level.path;
  std::vector<std::string> out;
  const SavedState saved;
  LoadScratch(level);
  CheckStart(name, level, out);
  CheckLadders(name, level, out);
  CheckAliens(name, level, out);
  // A misspelt type leaves a rectangle that is no exit, and Tiled says
  // nothing: a map that leads on needs a way out.
  if (!level.next.empty() && level.exits.empty())
    out.push_back(name +
                  ": it names a next map but has no exit, so the level never "
                  "ends; draw a rectangle on an object layer and set its "
                  "Type (Class) to exit");

  const Graph g = Explore(level.exits);
  if (g.partial) {
    // What was not followed may hold the way anywhere: no reach findings.
    out.push_back(name + ": the player can be in more than " +
                  std::to_string(kMaxStates) +
                  " states here, more than the check follows; it checked "
                  "the start, the ladders and the alien markers only (a map "
                  "open at a side, or very many ladders, makes so many)");
    return out;
  }
  const size_t n = g.states.size();

  // Exits and pick-ups that no state's centre reaches.
  std::vector<char> exitReached(level.exits.size(), 0);
  std::vector<char> cellReached(static_cast<size_t>(kMapSide) * kMapSide, 0);
  int32_t farCol = INT32_MIN;
  for (size_t i = 0; i < n; ++i) {
    if (g.states[i] == kLost) continue;
    const Pose p = Unpack(g.states[i]);
    const int32_t row = CentreRow(p), col = CentreCol(p);
    if (row >= 0 && row < kMapSide && col >= 0 && col < kMapSide)
      cellReached[static_cast<size_t>(row) * kMapSide + col] = 1;
    for (size_t e = 0; e < level.exits.size(); ++e)
      if (InExit(p, level.exits[e])) exitReached[e] = 1;
    if (Standing(p)) farCol = std::max(farCol, col);
  }
  for (size_t e = 0; e < level.exits.size(); ++e) {
    if (exitReached[e]) continue;
    const LevelExit& x = level.exits[e];
    out.push_back(
        name + ": " + Cell(x.y / kTile, x.x / kTile) + ": the exit at x " +
        std::to_string(x.x) + ", y " + std::to_string(x.y) + " (" +
        std::to_string(x.width) + " x " + std::to_string(x.height) +
        " px) cannot be reached from the start; move it over a floor the "
        "player walks on, where its centre passes");
  }
  for (int32_t r = 0; r < level.rows; ++r)
    for (int32_t c = 0; c < level.cols; ++c) {
      if (TileAt(r, c) != kPickup ||
          cellReached[static_cast<size_t>(r) * kMapSide + c])
        continue;
      out.push_back(
          name + ": " + Cell(r, c) +
          ": the player cannot reach this pick-up from the start; move it to "
          "the row just above a floor the player walks on");
    }

  // Traps: reachable states from which the goal is out of reach.
  std::vector<char> goal(n, 0);
  std::string goalText;
  if (!level.exits.empty()) {
    goalText = level.exits.size() == 1 ? "the exit" : "any exit";
    for (size_t i = 0; i < n; ++i) {
      if (g.states[i] == kLost) continue;
      const Pose p = Unpack(g.states[i]);
      for (const LevelExit& e : level.exits)
        if (InExit(p, e)) goal[i] = 1;
    }
  } else {
    goalText = "the level's far end (column " + std::to_string(farCol) + ")";
    for (size_t i = 0; i < n; ++i) {
      if (g.states[i] == kLost) continue;
      const Pose p = Unpack(g.states[i]);
      if (Standing(p) && CentreCol(p) == farCol) goal[i] = 1;
    }
  }
  AddTraps(name, g, CanReach(g, goal), goalText, out);
  return out;
}
