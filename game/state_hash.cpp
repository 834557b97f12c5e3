// The state hash: FNV-1a over the game state's values, each widened to
// 64 bits, in a fixed order. Sprite identifiers are left out, as another
// backend hands out other numbers for the same sheets.
#include "game/state_hash.h"

#include <cinttypes>
#include <cstdio>

#include "game/state.h"
#include "platform/demo_file.h"

namespace {

struct Hasher {
  uint64_t hash = 0xcbf29ce484222325ull;
  void Add(int64_t value) {
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) {
      bytes[i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
    }
    hash = Fnv1a64(bytes, sizeof bytes, hash);
  }
  void Add(const Actor& a) {
    for (int64_t v : {int64_t{a.kind}, int64_t{a.frameCount}, int64_t{a.x},
                      int64_t{a.y}, int64_t{a.width}, int64_t{a.height},
                      int64_t{a.speed}, int64_t{a.dead}, int64_t{a.facing},
                      int64_t{a.frame}, int64_t{a.animFirst},
                      int64_t{a.animLast}, int64_t{a.animDelay},
                      int64_t{a.tag}, int64_t{a.flags}, int64_t{a.rising},
                      int64_t{a.falling}, int64_t{a.jumpStep},
                      int64_t{a.variant}, int64_t{a.dx}, int64_t{a.dy}}) {
      Add(v);
    }
  }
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
  for (int32_t cell : tileMap) h.Add(cell);
  h.Add(mapRows);
  h.Add(mapCols);
  h.Add(levelWidthPx);
  h.Add(levelHeightPx);
  h.Add(alienCount);
  h.Add(platformCount);
  // The counters and flags.
  for (int64_t v : {lives, int64_t{score}, ammo, int64_t{level},
                    int64_t{chainIndex}, int64_t{frameTick}, int64_t{keyLeft},
                    int64_t{keyRight}, int64_t{keyUp}, int64_t{keyDown},
                    int64_t{fireRequested}, int64_t{fireLatch},
                    int64_t{levelReady}}) {
    h.Add(v);
  }
  // State that later play adds (a won flag, say) goes here, at the end.
  return h.hash;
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
