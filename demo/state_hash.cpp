// The state hash and a map's: FNV-1a taken a 64-bit word at a time over
// the values, in a fixed order. Each step is a bijection of the hash,
// so one changed value always changes the result; a word a step keeps a
// checkpoint's hash of the 201 x 201 map cheap. Sprite identifiers are left
// out, as another backend hands out other numbers for the same sheets.
#include "demo/state_hash.h"

#include <cinttypes>
#include <cstdio>

#include "platform/mix64.h"
#include "state/state.h"

namespace {

struct Hasher {
  uint64_t hash = 0xcbf29ce484222325ull;
  void Add(int64_t value) {
    hash = (hash ^ static_cast<uint64_t>(value)) * 0x100000001b3ull;
  }
  void Add(const Actor& a) {
    for (int64_t v :
         {int64_t{a.kind},      int64_t{a.frameCount}, int64_t{a.x},
          int64_t{a.y},         int64_t{a.width},      int64_t{a.height},
          int64_t{a.speed},     int64_t{a.dead},       int64_t{a.facing},
          int64_t{a.frame},     int64_t{a.animFirst},  int64_t{a.animLast},
          int64_t{a.animDelay}, int64_t{a.tag},        int64_t{a.flags},
          int64_t{a.rising},    int64_t{a.falling},    int64_t{a.jumpStep},
          int64_t{a.variant},   int64_t{a.dx},         int64_t{a.dy}}) {
      Add(v);
    }
  }
  // A last mix so that small changes show in every digit.
  uint64_t Done() const { return Mix64(hash); }
};

}  // namespace

uint64_t StateHash() {
  Hasher h;
  // The actors.
  h.Add(player);
  for (const Actor& a : aliens) h.Add(a);
  for (const Actor& p : platforms) h.Add(p);
  // The shots in flight, and where the list's cursor rests: a shot fired
  // next is added after it.
  h.Add(list_size(bullets));
  int64_t cursorAt = -1;
  int64_t index = 0;
  for (auto* node = bullets.head; node != nullptr; node = node->next) {
    h.Add(node->record);
    if (node == bullets.current) cursorAt = index;
    ++index;
  }
  h.Add(cursorAt);
  // The explosion.
  h.Add(explosionStep);
  h.Add(explosionTimerRunning);
  // The tile map, as taken pick-ups change it.
  // Two cells a word; the last one alone.
  constexpr int kCells = kMapSide * kMapSide;
  for (int i = 0; i + 1 < kCells; i += 2) {
    h.Add(static_cast<int64_t>(static_cast<uint32_t>(tileMap[i])) |
          static_cast<int64_t>(
              static_cast<uint64_t>(static_cast<uint32_t>(tileMap[i + 1]))
              << 32));
  }
  h.Add(tileMap[kCells - 1]);
  h.Add(mapRows);
  h.Add(mapCols);
  h.Add(levelWidthPx);
  h.Add(levelHeightPx);
  h.Add(alienCount);
  h.Add(platformCount);
  // The counters and flags.
  for (int64_t v :
       {lives, int64_t{score}, ammo, int64_t{level}, int64_t{chainIndex},
        int64_t{frameTick}, int64_t{keyLeft}, int64_t{keyRight}, int64_t{keyUp},
        int64_t{keyDown}, int64_t{fireRequested}, int64_t{fireLatch},
        int64_t{levelReady}, int64_t{gameWon}}) {
    h.Add(v);
  }
  // State that later play adds goes here, at the end.
  return h.Done();
}

uint64_t PlayedMapHash(const LevelMap& map) {
  Hasher h;
  h.Add(map.rows);
  h.Add(map.cols);
  h.Add(static_cast<int64_t>(map.codes.size()));
  for (int16_t code : map.codes) h.Add(code);
  h.Add(static_cast<int64_t>(map.exits.size()));
  for (const LevelExit& e : map.exits) {
    for (int32_t v : {e.x, e.y, e.width, e.height}) h.Add(v);
  }
  h.Add(map.next.empty() ? 0 : 1);
  return h.Done();
}

std::string EndLine(int64_t passes) {
  char line[256];
  std::snprintf(line, sizeof line,
                "end: passes=%" PRId64 " level=%" PRId32 " score=%" PRId32
                " lives=%" PRId64 " ammo=%" PRId64 " x=%" PRId32 " y=%" PRId32
                " state=%016" PRIx64,
                passes, level, score, lives, ammo, player.x, player.y,
                StateHash());
  return line;
}
