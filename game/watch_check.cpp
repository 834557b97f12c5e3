// --watch's background check, both sides: the maps the game read, written
// as bytes for the check's process, and that process (the game's own
// executable, started by map_check_start) reading them back and giving
// --check's findings. The bytes are in this executable's own layout, as
// both sides are the same executable.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "game/game.h"
#include "maps/level_check.h"
#include "state/state.h"

namespace {

// Per map: rows, cols, the codes, the exits, path, next, sources and the
// hash. Read back strictly: a wrong count or a short field refuses the
// whole handover.
constexpr char kHandMagic[4] = {'Q', 'M', 'C', '1'};

template <typename T>
void Put(std::string& out, const T& value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}
void PutText(std::string& out, const std::string& text) {
  Put(out, static_cast<uint64_t>(text.size()));
  out += text;
}

struct HandReader {
  const std::string& bytes;
  size_t at = 0;
  bool ok = true;
  template <typename T>
  T Get() {
    T value{};
    if (!ok || bytes.size() - at < sizeof value) {
      ok = false;
      return value;
    }
    std::memcpy(&value, bytes.data() + at, sizeof value);
    at += sizeof value;
    return value;
  }
  // A count of items of itemBytes each that the rest can hold.
  uint64_t Count(size_t itemBytes) {
    const uint64_t n = Get<uint64_t>();
    if (ok && n > (bytes.size() - at) / itemBytes) ok = false;
    return ok ? n : 0;
  }
  std::string Text() {
    const uint64_t n = Count(1);
    std::string text = ok ? bytes.substr(at, n) : std::string();
    at += n;
    return text;
  }
};

}  // namespace

std::string HandMaps(const std::vector<LevelMap>& maps) {
  std::string out(kHandMagic, sizeof kHandMagic);
  Put(out, static_cast<uint64_t>(maps.size()));
  for (const LevelMap& map : maps) {
    Put(out, map.rows);
    Put(out, map.cols);
    Put(out, static_cast<uint64_t>(map.codes.size()));
    out.append(reinterpret_cast<const char*>(map.codes.data()),
               map.codes.size() * sizeof(int16_t));
    Put(out, static_cast<uint64_t>(map.exits.size()));
    for (const LevelExit& e : map.exits) Put(out, e);
    PutText(out, map.path);
    PutText(out, map.next);
    Put(out, static_cast<uint64_t>(map.sources.size()));
    for (const std::string& source : map.sources) PutText(out, source);
    Put(out, map.fileHash);
  }
  return out;
}

bool MapsFromHand(const std::string& bytes, std::vector<LevelMap>& maps) {
  if (bytes.compare(0, sizeof kHandMagic, kHandMagic, sizeof kHandMagic) != 0)
    return false;
  HandReader r{bytes, sizeof kHandMagic};
  // Each map takes at least its fixed fields.
  std::vector<LevelMap> read(r.Count(56));
  for (LevelMap& map : read) {
    map.rows = r.Get<int32_t>();
    map.cols = r.Get<int32_t>();
    if (map.rows < 0 || map.rows > kMapSide || map.cols < 0 ||
        map.cols > kMapSide)
      return false;
    const uint64_t codes = r.Count(sizeof(int16_t));
    if (!r.ok || codes != uint64_t{static_cast<uint32_t>(map.rows)} *
                              static_cast<uint32_t>(map.cols))
      return false;
    map.codes.resize(codes);
    std::memcpy(map.codes.data(), bytes.data() + r.at, codes * sizeof(int16_t));
    r.at += codes * sizeof(int16_t);
    map.exits.resize(r.Count(sizeof(LevelExit)));
    for (LevelExit& e : map.exits) e = r.Get<LevelExit>();
    map.path = r.Text();
    map.next = r.Text();
    map.sources.resize(r.Count(sizeof(uint64_t)));
    for (std::string& source : map.sources) source = r.Text();
    map.fileHash = r.Get<uint64_t>();
    if (!r.ok) return false;
  }
  if (!r.ok || r.at != bytes.size()) return false;
  maps = std::move(read);
  return true;
}

std::vector<std::string> CheckHandedMaps(const std::string& bytes, bool& ok) {
  std::vector<LevelMap> maps;
  ok = MapsFromHand(bytes, maps);
  std::vector<std::string> found;
  if (!ok) return found;
  for (const LevelMap& map : maps)
    for (std::string& line : CheckLevel(map)) found.push_back(std::move(line));
  return found;
}

int RunHandedMapCheck() {
  ClearGameState();
  try {
    std::string bytes;
    char buffer[64 * 1024];
    for (;;) {
      const ssize_t n = ::read(0, buffer, sizeof buffer);
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        std::fprintf(stderr, "quibbo: the map check cannot read its maps\n");
        return 2;
      }
      bytes.append(buffer, static_cast<size_t>(n));
    }
    bool ok = false;
    const std::vector<std::string> found = CheckHandedMaps(bytes, ok);
    if (!ok) {
      std::fprintf(stderr, "quibbo: the map check was handed no maps\n");
      return 2;
    }
    // To the game, which tells the player: each finding as it is, ended by
    // a NUL byte, as a finding may hold any other byte.
    for (const std::string& line : found) {
      if (std::fwrite(line.c_str(), 1, line.size() + 1, stdout) !=
          line.size() + 1)
        return 2;
    }
    if (std::fflush(stdout) != 0) return 2;
    ClearGameState();
    return found.empty() ? 0 : 1;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "quibbo: the map check ran out of memory\n");
    return 3;
  }
}
