// The map check. Static findings first (the start, ladder tops, extra alien
// markers, the file's notes), then a search over every state the player
// can be in after a frame (x, y, rising, falling, jumpStep), reached by the
// game's own UpdatePlayer with every key combination in every frame. The
// search is depth first and finds the strongly connected parts of the
// graph as it goes (Tarjan), so each part, once done, knows whether an exit
// (or, without exits, the furthest column) can still be reached from it,
// and no edge is kept. The two aliens that act kill at a touch: a first,
// breadth-first search with them alive finds which of them a shot the
// player can fire hits, and the search proper has those gone and the
// others alive. Past its bounds of memory or moves (see CheckLimits) the
// search stops, and a search over cells, which allows every move a player
// could make and more, says which exits and pick-ups no player can reach.
#include "maps/level_check.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "actors/actors.h"
#include "maps/level_file.h"
#include "platform/mix64.h"
#include "world/world.h"

namespace {

constexpr int32_t kStartX = kPlayerStartX;
constexpr int32_t kStartY = kPlayerStartY;
constexpr int32_t kPlayerW = kPlayerFrameWidth;
constexpr int32_t kPlayerH = kPlayerFrameHeight;
// Below every row of the grid nothing can be stood on again.
constexpr int32_t kLostY = kTile * kMapSide + kTile;
// Moves tried by Step since the check of this map began: the search's
// clock (see CheckLimits).
uint64_t movesTried = 0;
constexpr int kCombos = 12;  // {none, Left, Right, both} x {none, Up, Down}
constexpr int kActing = 2;   // only the first two alien markers act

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

// The cell of the player's centre as TileUnderActor takes it (the
// divisions truncate, so -31 … 31 is cell 0): what the rules read.
int32_t CentreRow(const Pose& p) { return (p.y + kPlayerH / 2) / kTile; }
int32_t CentreCol(const Pose& p) { return (p.x + kPlayerW / 2) / kTile; }
// The cell the centre is really in, negative above and left of the map:
// what the findings name.
int32_t FloorCell(int32_t pixel) {
  return pixel >= 0 ? pixel / kTile : -((-pixel + kTile - 1) / kTile);
}
int32_t PlaceRow(const Pose& p) { return FloorCell(p.y + kPlayerH / 2); }
int32_t PlaceCol(const Pose& p) { return FloorCell(p.x + kPlayerW / 2); }

bool OnLadder(const Pose& p) {
  return IsLadderCode(TileAt(CentreRow(p), CentreCol(p)));
}

// At rest on a floor, or hanging in a ladder: where a player can stop.
bool Standing(const Pose& p) {
  return (p.rising == 0 && p.falling == 0) || OnLadder(p);
}

Actor PlayerAt(const Pose& p) {
  Actor a{};
  a.x = p.x;
  a.y = p.y;
  a.width = kPlayerW;
  a.height = kPlayerH;
  return a;
}

// An array that grows in blocks, so that growing never copies what it
// holds nor needs twice its size for a moment.
template <typename T>
struct Chunked {
  static constexpr size_t kShift = 16;
  std::vector<std::unique_ptr<T[]>> blocks;
  size_t count = 0;

  T& operator[](size_t i) {
    return blocks[i >> kShift][i & ((1 << kShift) - 1)];
  }
  const T& operator[](size_t i) const {
    return blocks[i >> kShift][i & ((1 << kShift) - 1)];
  }
  void push_back(const T& v) {
    if ((count >> kShift) == blocks.size())
      blocks.emplace_back(new T[size_t{1} << kShift]);
    (*this)[count++] = v;
  }
  size_t size() const { return count; }
  bool empty() const { return count == 0; }
  T& back() { return (*this)[count - 1]; }
  // Shrinking keeps the blocks, for the stacks that grow again.
  void pop_back() { --count; }
  void resize(size_t smaller) { count = smaller; }
  size_t bytes() const { return blocks.size() * (sizeof(T) << kShift); }
};

// State keys to their index: open addressing over indices into the keys,
// so a slot costs four bytes.
struct StateIndex {
  static constexpr uint32_t kFree = ~uint32_t{0};
  std::vector<uint32_t> slots = std::vector<uint32_t>(size_t{1} << 16, kFree);
  size_t used = 0;

  // The next new key doubles the table (the old one is freed after).
  bool Full() const { return 10 * (used + 1) > 7 * slots.size(); }
  uint32_t Find(uint64_t key, const Chunked<uint64_t>& keys, bool& added) {
    if (Full()) Grow(keys);
    const size_t mask = slots.size() - 1;
    size_t i = static_cast<size_t>(Mix64(key)) & mask;
    while (slots[i] != kFree && keys[slots[i]] != key) i = (i + 1) & mask;
    added = slots[i] == kFree;
    if (added) {
      slots[i] = static_cast<uint32_t>(keys.size());
      ++used;
    }
    return slots[i];
  }
  // The index of key, or kFree.
  uint32_t Lookup(uint64_t key, const Chunked<uint64_t>& keys) const {
    const size_t mask = slots.size() - 1;
    size_t i = static_cast<size_t>(Mix64(key)) & mask;
    while (slots[i] != kFree && keys[slots[i]] != key) i = (i + 1) & mask;
    return slots[i];
  }
  void Grow(const Chunked<uint64_t>& keys) {
    std::vector<uint32_t> old(slots.size() * 2, kFree);
    old.swap(slots);
    const size_t mask = slots.size() - 1;
    for (uint32_t v : old) {
      if (v == kFree) continue;
      size_t i = static_cast<size_t>(Mix64(keys[v])) & mask;
      while (slots[i] != kFree) i = (i + 1) & mask;
      slots[i] = v;
    }
  }
  size_t bytes() const { return slots.size() * sizeof(uint32_t); }
};

// What the check borrows from the game state, put back afterwards.
struct SavedState {
  Actor player, alien0, alien1;
  int8_t left, right, up, down, fire;
  int64_t ammunition;
  int32_t width;
  RecordList<Actor> shots;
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
        ammunition(ammo),
        width(levelWidthPx),
        shots(bullets),
        tiles(tileMap, tileMap + kMapSide * kMapSide),
        rows(mapRows),
        cols(mapCols) {
    std::memcpy(solid, solidTiles, sizeof solid);
    bullets = RecordList<Actor>{};  // the check's shots, never the game's
  }
  ~SavedState() {
    list_free(bullets);
    bullets = shots;
    ::player = player;
    aliens[0] = alien0;
    aliens[1] = alien1;
    keyLeft = left;
    keyRight = right;
    keyUp = up;
    keyDown = down;
    fireRequested = fire;
    ammo = ammunition;
    levelWidthPx = width;
    std::copy(tiles.begin(), tiles.end(), tileMap);
    mapRows = rows;
    mapCols = cols;
    std::memcpy(solidTiles, solid, sizeof solid);
  }
  SavedState(const SavedState&) = delete;
  SavedState& operator=(const SavedState&) = delete;
};

// One of the two alien records that act, as a level build leaves it: at
// its marker's cell, or all zero when the map has fewer markers (a zero
// record still touches a player just above and left of the map's corner,
// as in play).
struct Alien {
  Actor box{};
  bool marker = false;
  int32_t row = 0, col = 0;
};

// The map as a first level start leaves it: cells outside it solid, the
// aliens found, and their records parked far off, so the game's own
// contact test never fires; the check makes its own.
std::vector<Alien> LoadScratch(const LevelMap& level) {
  std::fill(tileMap, tileMap + kMapSide * kMapSide, kSolidFirst);
  for (int32_t r = 0; r < level.rows; ++r)
    for (int32_t c = 0; c < level.cols; ++c)
      tileMap[r * kMapSide + c] =
          level.codes[static_cast<size_t>(r) * level.cols + c];
  mapRows = level.rows;
  mapCols = level.cols;
  levelWidthPx = kTile * level.cols;
  for (int16_t i = 0; i < kSolidSlots; ++i)
    solidTiles[i] = i <= kSolidLast ? i : 0;
  std::vector<Alien> found(kActing);
  int n = 0;
  for (int32_t r = 0; r < level.rows && n < kActing; ++r)
    for (int32_t c = 0; c < level.cols && n < kActing; ++c) {
      if (TileAt(r, c) != kAlienMarker) continue;
      Alien& a = found[n++];
      a.marker = true;
      a.row = r;
      a.col = c;
      a.box.x = kTile * c;
      a.box.y = kTile * r;
      a.box.width = kAlienFrameWidth;
      a.box.height = kAlienFrameHeight;
    }
  for (Actor* a : {&aliens[0], &aliens[1]}) {
    *a = Actor{};
    a->x = -kBias;
    a->y = -kBias;
  }
  fireRequested = 0;
  ::player = Actor{};
  ::player.width = kPlayerW;
  ::player.height = kPlayerH;
  ::player.speed = 3;
  ::player.frameCount = 10;
  return found;
}

// Where a shot fired with its top at row y of the world, flying one way,
// ends: for each pixel it could start from, the alien it hits or none. The
// bullet pass's own order: tested where it is, an alien first, then a
// solid cell or the level's end remove it, then it moves 4 pixels.
struct ShotBand {
  std::vector<int8_t> outcome;  // by x - kShotLeft; -1 none
};
constexpr int32_t kShotLeft = -64;

struct Shots {
  // For each live alien, the rows a shot could meet its box in, each way.
  struct Rows {
    int32_t low = 0, high = -1;
    std::vector<ShotBand> bands;  // by (y - low) * 2 + (right ? 1 : 0)
  };
  std::vector<Rows> rows;
  int32_t right = 0;  // the last x in the tables
  bool any = false;

  void Build(const std::vector<Alien>& all, uint8_t alive, int32_t levelW) {
    rows.assign(kActing, Rows{});
    right = levelW + 64;
    any = false;
    for (int k = 0; k < kActing; ++k) {
      if ((alive >> k & 1) == 0 || !all[k].marker) continue;
      Rows& r = rows[k];
      r.low = all[k].box.y - 2 * kShotFrameHeight;
      r.high = all[k].box.y + all[k].box.height + 2;
      for (int32_t y = r.low; y <= r.high; ++y)
        for (int32_t dir : {-1, 1})
          r.bands.push_back(Band(all, alive, y, dir, levelW));
      any = true;
    }
  }

  ShotBand Band(const std::vector<Alien>& all, uint8_t alive, int32_t y,
                int32_t dir, int32_t levelW) const {
    ShotBand b;
    const int32_t n = right - kShotLeft + 1;
    b.outcome.assign(n, -1);
    Actor shot{};
    shot.y = y;
    shot.width = kShotFrameWidth;
    shot.height = kShotFrameHeight;
    for (int32_t i = 0; i < n; ++i) {
      // From the far end back, so each start reads the one 4 px on.
      const int32_t at = dir > 0 ? n - 1 - i : i;
      shot.x = kShotLeft + at;
      int8_t hit = -1;
      for (int k = 0; k < kActing && hit < 0; ++k)
        if ((alive >> k & 1) != 0 && ActorsOverlap(shot, all[k].box))
          hit = static_cast<int8_t>(k);
      if (hit < 0 &&
          !(shot.x <= 0 || shot.x >= levelW || ActorHitsSolid(shot))) {
        const int32_t next = at + 4 * dir;
        if (next >= 0 && next < n) hit = b.outcome[next];
      }
      b.outcome[at] = hit;
    }
    return b;
  }

  int Hit(int32_t x, int32_t y, int32_t dx) const {
    if (dx == 0 || x < kShotLeft || x > right) return -1;
    for (const Rows& r : rows) {
      if (y < r.low || y > r.high) continue;
      const ShotBand& b =
          r.bands[2 * static_cast<size_t>(y - r.low) + (dx > 0)];
      return b.outcome[x - kShotLeft];
    }
    return -1;
  }
};

// The exits by the cells they touch (their edges count), so that a state
// is tested against the few near its centre, however many the map has.
struct ExitIndex {
  const std::vector<LevelExit>* exits = nullptr;
  int32_t rows = 0, cols = 0;
  std::vector<std::vector<uint16_t>> byCell;  // (rows + 1) x (cols + 1)

  void Build(const LevelMap& level) {
    exits = &level.exits;
    rows = level.rows + 1;
    cols = level.cols + 1;
    byCell.assign(static_cast<size_t>(rows) * cols, {});
    for (size_t e = 0; e < level.exits.size(); ++e) {
      const LevelExit& x = level.exits[e];
      for (int32_t r = x.y / kTile; r <= (x.y + x.height) / kTile; ++r)
        for (int32_t c = x.x / kTile; c <= (x.x + x.width) / kTile; ++c)
          if (r < rows && c < cols)
            byCell[static_cast<size_t>(r) * cols + c].push_back(
                static_cast<uint16_t>(e));
    }
  }
  // Calls hit(e) for each exit the centre of a frame at p is in.
  template <typename Hit>
  bool Test(const Pose& p, Hit hit) const {
    const int64_t cx = int64_t{p.x} + kPlayerW / 2;
    const int64_t cy = int64_t{p.y} + kPlayerH / 2;
    if (cx < 0 || cy < 0 || cx / kTile >= cols || cy / kTile >= rows)
      return false;
    bool in = false;
    for (uint16_t e :
         byCell[static_cast<size_t>(cy / kTile) * cols + cx / kTile]) {
      if (!CentreInExit(cx, cy, (*exits)[e])) continue;
      in = true;
      if (!hit(e)) break;
    }
    return in;
  }
};

struct Move {
  uint64_t key;
  uint8_t touched;  // the live aliens the player runs into
  int8_t kill;      // the alien a shot fired here hits, or -1
};

// One frame of the game's own movement code from p with one key
// combination; with shots, the shot fired at its end, as FireShot fires it.
Move Step(const Pose& p, int combo, const std::vector<Alien>& all,
          uint8_t alive, const Shots* shots) {
  ++movesTried;
  const int h = combo / 3, v = combo % 3;
  ::player.x = p.x;
  ::player.y = p.y;
  ::player.rising = p.rising;
  ::player.falling = p.falling;
  ::player.jumpStep = p.jumpStep;
  ::player.dead = 0;
  // A ladder's range faces no way: only this frame's Left or Right give
  // the shot a direction.
  ::player.animFirst = 8;
  ::player.animLast = 9;
  keyLeft = (h & 1) != 0;
  keyRight = (h & 2) != 0;
  keyUp = v == 1;
  keyDown = v == 2;
  UpdatePlayer();
  const Pose q{::player.x, ::player.y, ::player.rising, ::player.falling,
               ::player.jumpStep};
  Move m{kLost, 0, -1};
  // Below the map and a cell clear of the grid's sides nothing can be
  // stood on again: the cells beside are the grid's solid filler, and
  // beyond the grid all is empty.
  if (q.y > kLostY || (q.y > kTile * mapRows &&
                       (q.x + kPlayerW < -kTile || q.x >= kTile * kMapSide)))
    return m;
  m.key = Pack(q);
  for (int k = 0; k < kActing; ++k)
    if ((alive >> k & 1) != 0 && ActorsOverlap(::player, all[k].box))
      m.touched |= static_cast<uint8_t>(1 << k);
  if (m.touched != 0 || shots == nullptr || !shots->any || h == 0) return m;
  fireRequested = 1;
  ammo = 1;
  FireShot();
  if (bullets.current != nullptr) {
    const Actor& b = bullets.current->record;
    m.kill = static_cast<int8_t>(shots->Hit(b.x, b.y, b.dx));
    list_delete_current(bullets);
  }
  fireRequested = 0;
  return m;
}


enum Flag : uint8_t {
  kOnStack = 1,
  kDone = 2,
  kFalls = 4,     // a move from here falls out of the map
  kGoal = 8,      // in an exit: the level ends here
  kDies = 16,     // a way on from here runs into an alien: a life lost, and
                  // the level built again, which is a way out of any trap
  kCounted = 32,  // a trap's root, counted but not told
};
constexpr int16_t kNoColumn = INT16_MIN;

struct Frame {
  uint32_t v;
  uint8_t combo;
  bool ladder;
};

// One run of the search with the aliens of `alive` alive.
struct Search {
  const LevelMap* level = nullptr;
  const std::vector<Alien>* aliens = nullptr;
  uint8_t alive = 0;
  Chunked<uint64_t> keys;  // by index, in the order found; 0 the start
  Chunked<uint32_t> low;   // Tarjan's lowlink; then the trap groups
  Chunked<int16_t> best;   // 1 reaches an exit (0 not); without exits,
                           // the furthest column it can stand in
  Chunked<uint8_t> flags;
  StateIndex index;
  ExitIndex exitsNear;
  Chunked<Frame> dfs;
  Chunked<uint32_t> stack;
  size_t done = 0;      // in finished parts
  size_t expanded = 0;  // every move from it followed
  bool complete = false;
  uint8_t touched = 0;
  std::string stopped;  // why it stopped early
  std::vector<char> exitReached;
  std::vector<char> cellReached;  // the grid's cells, as TileUnderActor

  size_t Bytes() const {
    return keys.bytes() + low.bytes() + best.bytes() + flags.bytes() +
           index.bytes() + dfs.bytes() + stack.bytes();
  }

  bool InExits(const Pose& p) {
    return exitsNear.Test(p, [&](uint16_t e) {
      exitReached[e] = 1;
      return true;
    });
  }

  uint32_t Add(uint64_t key) {
    const uint32_t w = static_cast<uint32_t>(keys.size());
    const Pose q = Unpack(key);
    const bool goal = InExits(q);
    keys.push_back(key);
    low.push_back(w);
    int16_t b = 0;
    if (level->exits.empty())
      b = Standing(q) ? static_cast<int16_t>(CentreCol(q)) : kNoColumn;
    else
      b = goal ? 1 : 0;
    best.push_back(b);
    flags.push_back(static_cast<uint8_t>(kOnStack | (goal ? kGoal : 0)));
    stack.push_back(w);
    // Reaching an exit ends the level: nothing goes on from there.
    dfs.push_back(
        Frame{w, static_cast<uint8_t>(goal ? kCombos : 0), OnLadder(q)});
    const int32_t r = CentreRow(q), c = CentreCol(q);
    if (r >= 0 && r < kMapSide && c >= 0 && c < kMapSide)
      cellReached[static_cast<size_t>(r) * kMapSide + c] = 1;
    return w;
  }

  // A strongly connected part is done: each state in it can reach what
  // the best of them can.
  void Close(uint32_t root) {
    size_t from = stack.size();
    int16_t b = kNoColumn;
    uint8_t dies = 0;
    do {
      --from;
      b = std::max(b, best[stack[from]]);
      dies |= flags[stack[from]] & kDies;
    } while (stack[from] != root);
    for (size_t i = from; i < stack.size(); ++i) {
      const uint32_t m = stack[i];
      best[m] = b;
      flags[m] = static_cast<uint8_t>((flags[m] & ~kOnStack) | kDone | dies);
    }
    done += stack.size() - from;
    stack.resize(from);
  }

  void Run(const CheckLimits& limits, uint64_t deadline) {
    exitsNear.Build(*level);
    exitReached.assign(level->exits.size(), 0);
    cellReached.assign(static_cast<size_t>(kMapSide) * kMapSide, 0);
    bool added = false;
    index.Find(Pack(Pose{kStartX, kStartY, 0, 0, 0}), keys, added);
    Add(Pack(Pose{kStartX, kStartY, 0, 0, 0}));
    size_t tick = 0;
    while (!dfs.empty()) {
      if ((++tick & 4095) == 0) {
        if (movesTried > deadline) {
          stopped = "time";
          return;
        }
        if (Bytes() > limits.maxBytes) {
          stopped = "memory";
          return;
        }
      }
      // The bound holds while the table doubles, both tables held.
      if (index.Full() && Bytes() + 2 * index.bytes() > limits.maxBytes) {
        stopped = "memory";
        return;
      }
      Frame& f = dfs.back();
      const uint32_t v = f.v;
      if (f.combo < kCombos) {
        const int combo = f.combo++;
        // Down acts only on a ladder; Up with Down there is Up or nothing.
        if (combo % 3 == 2 && !f.ladder) continue;
        const Move m = Step(Unpack(keys[v]), combo, *aliens, alive, nullptr);
        if (m.key == kLost) {
          flags[v] |= kFalls;
          continue;
        }
        if (m.touched != 0) {  // a life lost: no way on from here
          touched |= m.touched;
          flags[v] |= kDies;
          continue;
        }
        const uint32_t w = index.Find(m.key, keys, added);
        if (added) {
          Add(m.key);
        } else if ((flags[w] & kOnStack) != 0) {
          low[v] = std::min(low[v], w);
        } else {
          best[v] = std::max(best[v], best[w]);
          flags[v] |= flags[w] & kDies;
        }
        continue;
      }
      dfs.pop_back();
      ++expanded;
      if (low[v] == v) Close(v);
      if (!dfs.empty()) {
        const uint32_t u = dfs.back().v;
        if ((flags[v] & kOnStack) != 0) {
          low[u] = std::min(low[u], low[v]);
        } else {
          best[u] = std::max(best[u], best[v]);
          flags[u] |= flags[v] & kDies;
        }
      }
    }
    complete = true;
  }
};

// ---- the search over cells ----------------------------------------------

// Each cell of the world, with a margin round the grid, holds what any
// pixel in it may find there (the tile queries truncate, so the cell left
// of column 0 reads column 0 for all but its first pixel). A node is a
// cell, how many rows the player may still rise without something to
// stand on (a leap rises 58 px, and the landing's snap lifts it up to a
// row more: 3), and whether its frame may be inside solid cells (only a
// climb, which goes up through anything, or the start put it there).
// Every rule below lets through at least what the movement code does:
// a frame clear of solid cells never enters one sideways (gaps are whole
// cells, wider than its 14 px), a fall or a snap leaves it clear, and a
// frame inside solid cells never sinks through their floor but a leap
// can drop it out below.
struct CellSearch {
  static constexpr int32_t kTop = -5, kBottom = kMapSide + 1;
  static constexpr int32_t kLeft = -3, kRight = kMapSide + 2;
  static constexpr int32_t kRows = kBottom - kTop + 1;
  static constexpr int32_t kCols = kRight - kLeft + 1;
  static constexpr uint8_t kSolid = 1, kFree = 2, kLadder = 4;
  std::vector<uint8_t> cell;     // kRows x kCols
  std::vector<uint8_t> reached;  // kRows x kCols: bit 0 clear, bit 1 inside

  static int32_t Index(int32_t r, int32_t c) {
    return (r - kTop) * kCols + (c - kLeft);
  }
  uint8_t At(int32_t r, int32_t c) const {
    if (r < kTop || r > kBottom) return kFree;
    return cell[Index(r, std::clamp(c, kLeft, kRight))];
  }
  bool AnySolid(int32_t r0, int32_t r1, int32_t c) const {
    for (int32_t r = r0; r <= r1; ++r)
      for (int32_t d = -1; d <= 1; ++d)
        if ((At(r, c + d) & kSolid) != 0) return true;
    return false;
  }

  void Run() {
    cell.assign(static_cast<size_t>(kRows) * kCols, 0);
    for (int32_t r = kTop; r <= kBottom; ++r)
      for (int32_t c = kLeft; c <= kRight; ++c) {
        uint8_t bits = 0;
        for (int32_t tr : {r, r < 0 ? r + 1 : r})
          for (int32_t tc : {c, c < 0 ? c + 1 : c}) {
            const int32_t code = TileAt(tr, tc);
            bits |= IsSolidCode(code) ? kSolid : kFree;
            if (IsLadderCode(code)) bits |= kLadder;
          }
        cell[Index(r, c)] = bits;
      }
    reached.assign(cell.size(), 0);
    // A node: the cell, the rows it may still rise (0 … 3), whether the
    // frame may be inside solid cells, and how many cells sideways it may
    // be from a ladder in a leap that began there (2 on it, 0 none).
    constexpr int32_t kKinds = 4 * 2 * 3;
    std::vector<char> seen(cell.size() * kKinds, 0);
    std::vector<int32_t> queue;
    auto push = [&](int32_t r, int32_t c, int rise, int inside,
                    int fromLadder) {
      c = std::clamp(c, kLeft, kRight);
      if (r < kTop || r > kBottom) return;
      const int32_t node =
          ((Index(r, c) * 4 + rise) * 2 + inside) * 3 + fromLadder;
      if (seen[node]) return;
      seen[node] = 1;
      queue.push_back(node);
    };
    const Pose at0{kStartX, kStartY, 0, 0, 0};
    push(PlaceRow(at0), PlaceCol(at0), 3, ActorHitsSolid(PlayerAt(at0)) ? 1 : 0,
         0);
    for (size_t i = 0; i < queue.size(); ++i) {
      const int32_t node = queue[i];
      const int fromLadder = node % 3;
      const int inside = (node / 3) % 2;
      const int rise = (node / 6) % 4;
      const int32_t at = node / kKinds;
      const int32_t r = at / kCols + kTop, c = at % kCols + kLeft;
      reached[at] |= static_cast<uint8_t>(1 << inside);
      const bool ladder = (At(r, c) & kLadder) != 0;
      // On a ladder: a whole rise again, and a leap may start at any
      // height. A climb goes up through anything, so by solid cells the
      // frame may be inside them without the centre leaving its cell.
      if (ladder && (rise < 3 || fromLadder < 2)) {
        push(r, c, 3, inside, 2);
        continue;
      }
      if (ladder && !inside && AnySolid(r - 1, r + 1, c)) push(r, c, 3, 1, 2);
      // Standing on a floor, a whole leap again, from a height a floor
      // gives (the frame's top 8 px into a row): a frame inside solid
      // cells gets none (a leap there meets the ceiling at once and is
      // snapped down). A leap off a ladder may pass here too.
      if (!ladder && !inside && AnySolid(r, r + 1, c) &&
          (rise < 3 || fromLadder > 0)) {
        push(r, c, 3, 0, 0);
        if (fromLadder == 0) continue;
      }
      // Inside solid cells with the centre in a clear one, off a ladder,
      // the frame only straddles their edge: within the frame the fall's
      // snap lifts it into their row, or it comes out clear.
      const bool straddle = inside && (At(r, c) & kSolid) == 0 && !ladder;
      if (r + 1 > kBottom) continue;  // below the grid: falls for ever
      for (int32_t dc = -1; dc <= 1; ++dc) {
        const int32_t tc = c + dc;
        const int sideLadder =
            dc == 0 ? fromLadder : std::max(fromLadder - 1, 0);
        // A frame moves at most 4 px sideways, so a clear frame whose
        // centre crosses into another column still has a corner in the
        // old one, in the row it arrives in.
        auto clearTo = [&](int32_t tr) {
          return (At(tr, tc) & kFree) != 0 &&
                 (dc == 0 || (At(tr, c) & kFree) != 0);
        };
        if (dc != 0) {
          // Off a ladder inside solid cells, the next fall's snap lifts it
          // a row at most, and then it stays in that row.
          const int sideRise =
              inside && (At(r, tc) & kLadder) == 0 ? std::min(rise, 1) : rise;
          if (!inside && clearTo(r)) push(r, tc, rise, 0, sideLadder);
          if (inside) {
            // Pushed back the other way, it moves through solid cells; out
            // of them it is clear, or, from a ladder or from inside them,
            // straddles an edge for a frame.
            if ((At(r, tc) & kSolid) != 0 || !straddle)
              push(r, tc, sideRise, 1, sideLadder);
            if ((At(r, tc) & kFree) != 0) push(r, tc, sideRise, 0, sideLadder);
          }
        }
        if (clearTo(r + 1) || (inside && (At(r + 1, tc) & kFree) != 0))
          push(r + 1, tc, rise, 0, 0);
        // Up: a climb (through anything), a leap's rise, a landing's snap
        // onto a floor in this row; inside solid cells, where a leap meets
        // the ceiling at once, only the one snap that lifts a frame off a
        // ladder, or a straddling one into the row it straddles.
        const bool snap = !inside && AnySolid(r - 1, r, tc);
        const bool lift = straddle && (At(r - 1, tc) & kSolid) != 0;
        // Only a frame that left a ladder's column at a climb's height can
        // straddle two rows; one that came into solid cells any other way
        // lies in one row, and no snap lifts it.
        if (inside && !ladder && (fromLadder == 0 || !(rise > 0 || lift)))
          continue;
        if (!(ladder || rise > 0 || snap || lift)) continue;
        // A rise off a ladder, from any height, may end just as its top
        // corners meet solid cells with clear ones under them, and is then
        // snapped up into their row (a ceiling or a floor over a clear
        // cell, not a wall): from a floor the rise never ends at a row's
        // edge. The cells it meets are among the columns its frame spans,
        // which (moving sideways) hold the old column and the new.
        bool overhang = false;
        for (int32_t oc = std::min(c, tc) - (dc == 0);
             fromLadder > 0 && oc <= std::max(c, tc) + (dc == 0); ++oc)
          overhang |= (At(r - 1, oc) & kSolid) != 0 && (At(r, oc) & kFree) != 0;
        const bool up = clearTo(r - 1);
        if (!inside && !up && !ladder && !overhang) continue;
        const int nextInside =
            inside || overhang || (ladder && AnySolid(r - 2, r, tc)) ? 1 : 0;
        int nextRise = rise - 1;
        if (ladder || (snap && rise == 0)) nextRise = rise;
        // Snapped into solid cells, the rise is spent.
        if (nextInside && !ladder) nextRise = 0;
        push(r - 1, tc, std::max(nextRise, 0), nextInside, sideLadder);
        if (nextInside && up)
          push(r - 1, tc, std::max(nextRise, 0), 0, sideLadder);
      }
    }
  }

  bool Reached(int32_t r, int32_t c) const {
    if (r < kTop || r > kBottom) return false;
    return reached[Index(r, std::clamp(c, kLeft, kRight))] != 0;
  }
  // A cell's tile can be under the centre: the cell itself, or (row or
  // column 0) the one above or left of it that reads it.
  bool TileReached(int32_t r, int32_t c) const {
    for (int32_t gr : {r, r == 0 ? -1 : r})
      for (int32_t gc : {c, c == 0 ? -1 : c})
        if (Reached(gr, gc)) return true;
    return false;
  }
  bool ExitReached(const LevelExit& e) const {
    for (int32_t r = FloorCell(e.y); r <= FloorCell(e.y + e.height); ++r)
      for (int32_t c = FloorCell(e.x); c <= FloorCell(e.x + e.width); ++c)
        if (Reached(r, c)) return true;
    return false;
  }
};

// ---- the words of the findings ------------------------------------------

std::string Plural(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A cell as the designer finds it in Tiled: its row and column, or where
// outside the map it lies.
std::string Place(const LevelMap& m, int32_t row, int32_t col) {
  const bool rowIn = row >= 0 && row < m.rows, colIn = col >= 0 && col < m.cols;
  const std::string across = row < 0 ? "above" : row >= m.rows ? "below" : "";
  const std::string along = col < 0 ? "left" : col >= m.cols ? "right" : "";
  if (rowIn && colIn)
    return "row " + std::to_string(row) + ", column " + std::to_string(col);
  if (rowIn) return "row " + std::to_string(row) + ", " + along + " of the map";
  if (colIn) return across + " the map, column " + std::to_string(col);
  return across + " and " + along + " of the map";
}

// "rows 3 … 5", "row 3", "rows 0 … 2 and above the map": the part inside
// the map by number, the rest in words.
std::string Span(const char* one, const char* many, int32_t low, int32_t high,
                 int32_t count, const char* before, const char* after) {
  std::vector<std::string> parts;
  if (low < 0) parts.push_back(before);
  const int32_t a = std::max(low, 0), b = std::min(high, count - 1);
  if (a <= b)
    parts.push_back(a == b ? std::string(one) + " " + std::to_string(a)
                           : std::string(many) + " " + std::to_string(a) +
                                 " … " + std::to_string(b));
  if (high >= count) parts.push_back(after);
  std::string s;
  for (size_t i = 0; i < parts.size(); ++i)
    s += (i == 0 ? "" : " and ") + parts[i];
  return s;
}

// Lines of one kind, the first few and a count of the rest.
struct Kind {
  Kind(std::string file, std::string rest)
      : name(std::move(file)), more(std::move(rest)) {}
  std::string name;  // "FILE"
  std::string more;  // what the rest are, after "and K more "
  std::vector<std::string> lines;
  size_t total = 0;
  bool unsorted = false;  // traps only: time ran out while joining them
  void Add(const std::string& line) {
    if (++total <= kCheckLinesPerKind) lines.push_back(name + ": " + line);
  }
  void Into(std::vector<std::string>& out) const {
    out.insert(out.end(), lines.begin(), lines.end());
    if (total > lines.size())
      out.push_back(name + ": and " + std::to_string(total - lines.size()) +
                    " more " + more);
    if (unsorted)
      out.push_back(name +
                    ": the check's time ran out while it joined the places "
                    "with no way on: some of those above may be parts of one");
  }
};

// A place the player can get into and not out of: the trap states joined
// by their moves, where the player first gets into them, where it stands.
struct Trap {
  uint32_t entry = 0;
  bool falls = false, fallsLeft = false, fallsRight = false;
  int32_t rowLow = INT32_MAX, rowHigh = INT32_MIN;
  int32_t colLow = INT32_MAX, colHigh = INT32_MIN;
};

uint32_t Root(Chunked<uint32_t>& parent, uint32_t i) {
  while (parent[i] != i) i = parent[i] = parent[parent[i]];
  return i;
}

void AddTraps(const LevelMap& m, Search& s, int16_t goal,
              const std::string& goalText, uint64_t deadline, Kind& kind) {
  const uint32_t n = static_cast<uint32_t>(s.keys.size());
  auto trapped = [&](uint32_t i) {
    return (s.flags[i] & (kDone | kDies)) == kDone && s.best[i] < goal;
  };
  if (s.complete && s.best[0] < goal) {
    kind.Add(Place(m, kStartY / kTile, kStartX / kTile) +
             ": from the start the player cannot reach " + goalText +
             "; add a way there (floors at most one block apart, ladders)");
    return;
  }
  // Done parts never lead back to the search's open end, so their traps
  // hold even when it stopped early. The lowlinks are free: groups now.
  for (uint32_t i = 0; i < n; ++i) s.low[i] = i;
  bool sorted = true;
  for (uint32_t v = 0; v < n && sorted; ++v) {
    if (movesTried > deadline) sorted = false;
    if (!trapped(v)) continue;
    const Pose p = Unpack(s.keys[v]);
    const bool ladder = OnLadder(p);
    for (int combo = 0; combo < kCombos; ++combo) {
      if (combo % 3 == 2 && !ladder) continue;
      const Move mv = Step(p, combo, *s.aliens, s.alive, nullptr);
      if (mv.key == kLost || mv.touched != 0) continue;
      const uint32_t w = s.index.Lookup(mv.key, s.keys);
      if (w != StateIndex::kFree && trapped(w))
        s.low[Root(s.low, v)] = Root(s.low, w);
    }
  }
  // One trap per group, in the order the search first got into them.
  // The first few in full; past them only counted, marking their roots.
  constexpr size_t kGroupsTold = 64;
  std::vector<Trap> traps;
  std::vector<uint32_t> roots;  // beside traps
  size_t untold = 0;
  for (uint32_t v = 0; v < n; ++v) {
    if (!trapped(v)) continue;
    const uint32_t root = Root(s.low, v);
    size_t at = 0;
    while (at < roots.size() && roots[at] != root) ++at;
    if (at == roots.size()) {
      if (roots.size() == kGroupsTold) {
        if ((s.flags[root] & kCounted) == 0) ++untold;
        s.flags[root] |= kCounted;
        continue;
      }
      roots.push_back(root);
      traps.push_back(Trap{});
      traps.back().entry = v;
    }
    Trap& trap = traps[at];
    const Pose p = Unpack(s.keys[v]);
    if ((s.flags[v] & kFalls) != 0) {
      trap.falls = true;
      if (p.x < 0) trap.fallsLeft = true;
      if (p.x + kPlayerW >= kTile * m.cols) trap.fallsRight = true;
    }
    if (!Standing(p)) continue;
    trap.rowLow = std::min(trap.rowLow, PlaceRow(p));
    trap.rowHigh = std::max(trap.rowHigh, PlaceRow(p));
    trap.colLow = std::min(trap.colLow, PlaceCol(p));
    trap.colHigh = std::max(trap.colHigh, PlaceCol(p));
  }
  // Places that fall out through the same side have the same mend: one
  // line for them.
  std::vector<Trap> merged;
  std::vector<int> sides;
  for (const Trap& t : traps) {
    const bool inside = ActorHitsSolid(PlayerAt(Unpack(s.keys[t.entry]))) != 0;
    const int side = !t.falls ? -1
                              : (t.fallsLeft    ? 0
                                 : t.fallsRight ? 1
                                                : 2) *
                                        2 +
                                    inside;
    size_t i = 0;
    while (side >= 0 && i < merged.size() && sides[i] != side) ++i;
    if (side < 0 || i == merged.size()) {
      merged.push_back(t);
      sides.push_back(side);
      continue;
    }
    Trap& m = merged[i];
    m.rowLow = std::min(m.rowLow, t.rowLow);
    m.rowHigh = std::max(m.rowHigh, t.rowHigh);
    m.colLow = std::min(m.colLow, t.colLow);
    m.colHigh = std::max(m.colHigh, t.colHigh);
  }
  // A start inside solid cells puts the player there without a ladder.
  const bool startInside =
      ActorHitsSolid(PlayerAt(Pose{kStartX, kStartY, 0, 0, 0})) != 0;
  for (const Trap& t : merged) {
    const Pose entry = Unpack(s.keys[t.entry]);
    const bool inside = ActorHitsSolid(PlayerAt(entry)) != 0;
    std::string line =
        Place(m, PlaceRow(entry), PlaceCol(entry)) + ": from here the player ";
    if (inside) {
      // A rise whose last step ends in a ceiling is snapped up into it, and
      // inside solid cells every step is pushed back the other way.
      line += startInside
                  ? "(inside solid cells, where the arrows move it the "
                    "other way) "
                  : "(pushed into solid cells by a leap from a ladder that "
                    "ends just under them, where the arrows move it the "
                    "other way) ";
    }
    std::string side = "; put a floor below, or close the way there";
    if (t.fallsLeft)
      side =
          " on its left; close the map's left side: solid cells in "
          "column 0 from the floor up";
    else if (t.fallsRight)
      side =
          " on its right; close the map's right side: solid cells in "
          "column " +
          std::to_string(m.cols - 1) + " from the floor up";
    if (t.rowLow <= t.rowHigh) {
      line += "gets to " +
              Span("row", "rows", t.rowLow, t.rowHigh, m.rows, "above the map",
                   "below the map") +
              ", " +
              Span("column", "columns", t.colLow, t.colHigh, m.cols,
                   "left of the map", "right of the map") +
              " and cannot get out to " + goalText +
              (t.falls ? ", or falls out of the map" : "") +
              (inside ? "; leave an empty cell between those solid cells "
                        "and the map's side, so that the player drops out"
                      : "; close the way in, or give that place a way out "
                        "(a ladder, or a step of at most one block)");
    } else {
      line += inside ? "comes out through the map's side and falls out of "
                       "the map; leave an empty cell between those solid "
                       "cells and the side"
                     : "falls out of the map" + side;
    }
    kind.Add(line);
  }
  kind.total += untold;
  kind.unsorted = !sorted && !traps.empty();
}

void CheckLadders(const LevelMap& m, Kind& kind) {
  for (int32_t r = 1; r < m.rows; ++r)
    for (int32_t c = 0; c < m.cols; ++c) {
      if (!IsLadderCode(TileAt(r, c)) || !IsSolidCode(TileAt(r - 1, c)))
        continue;
      int32_t top = r - 1;
      while (top > 0 && IsSolidCode(TileAt(top - 1, c))) --top;
      const std::string rows = Span("row", "rows", top, r - 1, m.rows, "", "");
      kind.Add(Place(m, r, c) + ": the ladder's top runs into solid cells (" +
               rows +
               "): the climb stops with the player's head under them; put "
               "ladder cells (84 or 85) into " +
               rows + " of column " + std::to_string(c) +
               ", or end the ladder lower down");
    }
}

void CheckAlienMarkers(const LevelMap& m, Kind& kind) {
  int32_t seen = 0;
  for (int32_t r = 0; r < m.rows; ++r)
    for (int32_t c = 0; c < m.cols; ++c) {
      if (TileAt(r, c) != kAlienMarker || ++seen <= kActing) continue;
      kind.Add(Place(m, r, c) + ": alien marker number " +
               std::to_string(seen) +
               " is only drawn: only the first two (top row first, left to "
               "right) can be shot or cost a life; remove it or use another "
               "tile here");
    }
}

std::string ExitLine(const LevelMap& m, const LevelExit& x) {
  return Place(m, x.y / kTile, x.x / kTile) + ": the exit at x " +
         std::to_string(x.x) + ", y " + std::to_string(x.y) + " (" +
         std::to_string(x.width) + " x " + std::to_string(x.height) +
         " px) cannot be reached from the start; move it over a floor the "
         "player walks on, where its centre passes";
}

std::string PickupLine(const LevelMap& m, int32_t r, int32_t c) {
  return Place(m, r, c) +
         ": the player cannot reach this pick-up from the start; move it to "
         "the row just above a floor the player walks on";
}

// Which acting aliens a player can shoot: every state in reach, breadth
// first, with the aliens alive; a move into a live alien waits until that
// alien has been shot, and is then taken. Once an alien is hit it stays
// gone for the moves after, as it does in play (a little more than in
// play: the states found before the hit are counted as reachable after
// it from wherever the shot was fired). Returns the aliens no shot hits;
// when the bounds stop it first, the ones not yet hit are counted as
// shot, so that no finding rests on an alien the rest might have shown
// to be shootable.
uint8_t Unshootable(const LevelMap& level, const std::vector<Alien>& all,
                    const CheckLimits& limits, uint64_t deadline) {
  // A zero record stands for no alien: it is never shot, only touched.
  uint8_t ghosts = 0, alive = 0;
  for (int k = 0; k < kActing; ++k)
    (all[k].marker ? alive : ghosts) |= static_cast<uint8_t>(1 << k);
  if (alive == 0) return ghosts;
  Shots shots;
  shots.Build(all, alive, kTile * level.cols);
  Chunked<uint64_t> keys;
  StateIndex index;
  struct Waiting {
    uint32_t from;
    uint8_t combo, touched;
  };
  std::vector<Waiting> waiting;
  ExitIndex exitsNear;
  exitsNear.Build(level);
  // Past the bound nothing more is added, and the search ends below.
  bool over = false;
  auto add = [&](uint64_t key) {
    const size_t held = keys.bytes() + index.bytes() +
                        waiting.capacity() * sizeof(Waiting) +
                        (index.Full() ? 2 * index.bytes() : 0);
    if (held > limits.maxBytes) over = true;
    if (over) return;
    bool added = false;
    index.Find(key, keys, added);
    if (added) keys.push_back(key);
  };
  add(Pack(Pose{kStartX, kStartY, 0, 0, 0}));
  for (size_t i = 0; i < keys.size() && alive != 0; ++i) {
    if (over || movesTried > deadline) return ghosts;
    const Pose p = Unpack(keys[i]);
    // The level ends in an exit.
    if (exitsNear.Test(p, [](uint16_t) { return false; })) continue;
    const bool ladder = OnLadder(p);
    for (int combo = 0; combo < kCombos; ++combo) {
      if (combo % 3 == 2 && !ladder) continue;
      const Move m = Step(p, combo, all, alive | ghosts, &shots);
      if (m.key == kLost) continue;
      if (m.touched != 0) {
        waiting.push_back(Waiting{static_cast<uint32_t>(i),
                                  static_cast<uint8_t>(combo), m.touched});
        continue;
      }
      add(m.key);
      if (m.kill < 0) continue;
      alive = static_cast<uint8_t>(alive & ~(1 << m.kill));
      shots.Build(all, alive, kTile * level.cols);
      // The moves that ran into it are free now.
      std::vector<Waiting> still;
      for (const Waiting& w : waiting) {
        if ((w.touched & (alive | ghosts)) != 0) {
          still.push_back(w);
          continue;
        }
        const Move again =
            Step(Unpack(keys[w.from]), w.combo, all, alive | ghosts, nullptr);
        if (again.key == kLost) continue;
        if (again.touched != 0)
          still.push_back(Waiting{w.from, w.combo, again.touched});
        else
          add(again.key);
      }
      waiting.swap(still);
    }
  }
  return alive | ghosts;
}

// The search, with the aliens no shot hits alive.
// The moves are shared: the search for shootable aliens may take a third,
// the search proper up to 85 % of all, the joining of traps the rest.
std::unique_ptr<Search> Explore(const LevelMap& level,
                                const std::vector<Alien>& all,
                                const CheckLimits& limits) {
  auto share = [&](double part) {
    return static_cast<uint64_t>(part * static_cast<double>(limits.maxMoves));
  };
  auto s = std::make_unique<Search>();
  s->level = &level;
  s->aliens = &all;
  s->alive = Unshootable(level, all, limits, share(0.35));
  s->Run(limits, share(0.85));
  return s;
}

std::string Millions(uint64_t n) {
  if (n % 1000000 == 0) return std::to_string(n / 1000000) + " million";
  return std::to_string(n);
}

std::string Reason(const Search& s, const CheckLimits& limits) {
  if (s.stopped == "memory")
    return "its bound of " + std::to_string(limits.maxBytes >> 20) +
           " MiB of memory";
  return "its bound of " + Millions(limits.maxMoves) + " moves tried";
}

}  // namespace

std::vector<std::string> CheckLevel(const LevelMap& level,
                                    const CheckLimits& limits) {
  movesTried = 0;
  const std::string name =
      level.path.empty() ? "the built-in level" : level.path;
  std::vector<std::string> out;
  if (level.rows < 1 || level.cols < 1 || level.rows > kMapSide ||
      level.cols > kMapSide ||
      level.codes.size() != static_cast<size_t>(level.rows) * level.cols)
    return out;
  const SavedState saved;
  const std::vector<Alien> all = LoadScratch(level);

  const std::vector<std::string> found = LevelFindings(level);
  const size_t startLines = found.size() - level.notes.size();
  out.insert(out.end(), found.begin(), found.begin() + startLines);
  Kind notes{name, "notes on what the map holds that the game does not read"};
  for (size_t i = startLines; i < found.size(); ++i)
    if (++notes.total <= kCheckLinesPerKind) notes.lines.push_back(found[i]);
  notes.Into(out);
  Kind ladders{name, "ladder tops like these"};
  CheckLadders(level, ladders);
  ladders.Into(out);
  Kind markers{name, "alien markers that are only drawn"};
  CheckAlienMarkers(level, markers);
  markers.Into(out);
  // A misspelt type leaves a rectangle that is no exit, and Tiled says
  // nothing: a map that leads on needs a way out.
  if (!level.next.empty() && level.exits.empty())
    out.push_back(name +
                  ": it names a next map but has no exit, so the level never "
                  "ends; draw a rectangle on an object layer and set its "
                  "Type (Class) to exit");

  std::unique_ptr<Search> s = Explore(level, all, limits);
  const uint64_t end = limits.maxMoves;
  Kind exits{name, "exits out of reach"};
  Kind pickups{name, "pick-ups out of reach"};
  Kind traps{name, "places like the ones above"};
  if (!s->complete) {
    // What the search reached is reached; the cells say what nobody can
    // reach; the rest is left open.
    CellSearch cells;
    cells.Run();
    size_t openExits = 0, openPickups = 0;
    for (size_t e = 0; e < level.exits.size(); ++e) {
      if (s->exitReached[e]) continue;
      if (cells.ExitReached(level.exits[e]))
        ++openExits;
      else
        exits.Add(ExitLine(level, level.exits[e]));
    }
    for (int32_t r = 0; r < level.rows; ++r)
      for (int32_t c = 0; c < level.cols; ++c) {
        if (TileAt(r, c) != kPickup ||
            s->cellReached[static_cast<size_t>(r) * kMapSide + c])
          continue;
        if (cells.TileReached(r, c))
          ++openPickups;
        else
          pickups.Add(PickupLine(level, r, c));
      }
    out.push_back(
        name + ": the search stopped at " + Reason(*s, limits) + ": checked " +
        std::to_string(s->expanded) + " of " + std::to_string(s->keys.size()) +
        " states; the rest unknown. The findings below hold whatever the "
        "rest holds (a search over cells stood in for exits and pick-ups); " +
        (openExits + openPickups == 0
             ? std::string("it left no exit or pick-up undecided")
             : "it could not decide " + Plural(openExits, "exit", "exits") +
                   " and " + Plural(openPickups, "pick-up", "pick-ups")) +
        ", nor every place with no way on; a map closed at its sides, with "
        "fewer ladders, needs fewer states");
    exits.Into(out);
    pickups.Into(out);
    const std::string goalText =
        level.exits.size() == 1 ? "the exit" : "any exit";
    if (!level.exits.empty() && exits.total == level.exits.size()) {
      // No exit can be reached at all: that is the one thing to say.
      traps.Add(Place(level, kStartY / kTile, kStartX / kTile) +
                ": from the start the player cannot reach " + goalText +
                "; add a way there (floors at most one block apart, "
                "ladders)");
    } else if (!level.exits.empty()) {
      AddTraps(level, *s, 1, goalText, end, traps);
    }
    traps.Into(out);
    return out;
  }
  for (size_t e = 0; e < level.exits.size(); ++e)
    if (!s->exitReached[e]) exits.Add(ExitLine(level, level.exits[e]));
  for (int32_t r = 0; r < level.rows; ++r)
    for (int32_t c = 0; c < level.cols; ++c)
      if (TileAt(r, c) == kPickup &&
          !s->cellReached[static_cast<size_t>(r) * kMapSide + c])
        pickups.Add(PickupLine(level, r, c));
  exits.Into(out);
  pickups.Into(out);
  for (int k = 0; k < kActing; ++k) {
    if (!all[k].marker || (s->alive >> k & 1) == 0 ||
        (s->touched >> k & 1) == 0)
      continue;
    out.push_back(name + ": " + Place(level, all[k].row, all[k].col) +
                  ": the player can run into this alien but cannot shoot it "
                  "from anywhere it gets to (a shot flies level from the "
                  "player, and none leaves a ladder): touching it costs a "
                  "life, so the check counts it as a wall; put it where the "
                  "player faces it standing on a floor or in a leap");
  }
  int16_t goal = 1;
  std::string goalText = level.exits.size() == 1 ? "the exit" : "any exit";
  if (level.exits.empty()) {
    goal = s->best[0];
    goalText = "the level's far end (" +
               (goal >= level.cols ? std::string("right of the map")
                                   : "column " + std::to_string(goal)) +
               ")";
  }
  AddTraps(level, *s, goal, goalText, end, traps);
  traps.Into(out);
  return out;
}

size_t CheckLevels(const std::vector<LevelMap>& maps,
                   const std::function<void(const std::string&)>& say,
                   const CheckLimits& limits) {
  uint64_t used = 0;
  size_t said = 0;
  for (const LevelMap& map : maps) {
    const std::string name = map.path.empty() ? "the built-in level" : map.path;
    const uint64_t left = used < kCheckChainMoves ? kCheckChainMoves - used : 0;
    std::vector<std::string> lines;
    if (left < limits.maxMoves / 100) {
      lines.push_back(
          name + ": not checked: a chain's check stops after " +
          Millions(kCheckChainMoves) +
          " moves tried; check this map on its own (quibbo --check " + name +
          ")");
    } else {
      CheckLimits these = limits;
      these.maxMoves = std::min(limits.maxMoves, left);
      try {
        lines = CheckLevel(map, these);
      } catch (const std::bad_alloc&) {
        lines = {name +
                 ": the check ran out of memory here; what it had not checked "
                 "is unknown"};
      }
      used += movesTried;
    }
    for (const std::string& line : lines) say(line);
    said += lines.size();
  }
  return said;
}

std::vector<std::pair<int32_t, int32_t>> CellSearchMisses(
    const LevelMap& level) {
  std::vector<std::pair<int32_t, int32_t>> misses;
  const SavedState saved;
  const std::vector<Alien> all = LoadScratch(level);
  CheckLimits unbounded;
  unbounded.maxBytes = ~size_t{0};
  unbounded.maxMoves = ~uint64_t{0} / 2;
  const std::unique_ptr<Search> s = Explore(level, all, unbounded);
  CellSearch cells;
  cells.Run();
  for (size_t i = 0; i < s->keys.size(); ++i) {
    const Pose p = Unpack(s->keys[i]);
    const std::pair<int32_t, int32_t> at{PlaceRow(p), PlaceCol(p)};
    if (cells.Reached(at.first, at.second)) continue;
    if (std::find(misses.begin(), misses.end(), at) == misses.end())
      misses.push_back(at);
  }
  return misses;
}
