// libFuzzer target for the shared-link reader: any link either opens as a
// chain of at most kLevelChainMax maps, each within the tile map with
// codes of the game's tileset and exits inside it, and a demo within the
// demo file's cap; or it fails with one line starting "link: ", leaving
// chain and demo as they were. The first byte chooses the input's form: 0,
// the rest is the link's text as pasted; else the rest is the packed data
// of map= (its first byte the packing), written in base64url here, so the
// fuzzer reaches the unpacking, the list of files and the loader without
// having to find base64url first. Nothing is read from the disk. The
// regression test includes this file with the entry renamed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "demo/demo_file.h"
#include "maps/level_link.h"
#include "tests/fuzz/sanitizer_options.h"

namespace {

std::string Base64Url(const uint8_t* data, size_t size) {
  static const char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  uint32_t bits = 0;
  int held = 0;
  for (size_t i = 0; i < size; ++i) {
    bits = (bits << 8) | data[i];
    held += 8;
    while (held >= 6) {
      held -= 6;
      out += kLetters[(bits >> held) & 63];
    }
  }
  if (held > 0) out += kLetters[(bits << (6 - held)) & 63];
  return out;
}

void CheckMap(const LevelMap& level) {
  if (level.rows < 1 || level.cols < 1 || level.rows > kLevelMaxSide ||
      level.cols > kLevelMaxSide ||
      level.codes.size() != static_cast<size_t>(level.rows) * level.cols)
    __builtin_trap();
  for (int16_t code : level.codes) {
    if (code < -1 || code > 159) __builtin_trap();
  }
  for (const LevelExit& e : level.exits) {
    if (e.width < 1 || e.height < 1 || e.x < 0 || e.y < 0 ||
        e.x + e.width > 32 * level.cols || e.y + e.height > 32 * level.rows)
      __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string link =
      data[0] == 0
          ? std::string(reinterpret_cast<const char*>(data + 1), size - 1)
          : "https://fuzz.example/#map=" + Base64Url(data + 1, size - 1);
  // Pre-filled, so a failure has to leave them alone.
  std::vector<LevelMap> chain(1);
  chain[0].rows = 7;
  std::string demo = "kept";
  const std::string error = OpenLink(link, chain, demo);
  if (!error.empty()) {
    if (error.rfind("link: ", 0) != 0 || chain.size() != 1 ||
        chain[0].rows != 7 || demo != "kept")
      __builtin_trap();
    return 0;
  }
  if (chain.empty() || chain.size() > static_cast<size_t>(kLevelChainMax) ||
      demo.size() > static_cast<size_t>(kDemoMaxBytes))
    __builtin_trap();
  for (const LevelMap& map : chain) CheckMap(map);
  return 0;
}
