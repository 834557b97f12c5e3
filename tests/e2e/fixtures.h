// The files a play folder holds in the end-to-end cases: the eight sheets
// in flat colours that tell every object apart on a screenshot, a short
// Ogg sound, and the damaged versions of each that the hostile cases use.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kBackgroundColour{40, 40, 120};
constexpr Rgb kPlayerColour{255, 0, 255};
constexpr Rgb kBulletColour{255, 0, 0};
constexpr Rgb kLabelColour{200, 100, 0};    // the bar's labels
constexpr Rgb kValueColour{200, 200, 200};  // the bar's values
// Every tile of the tileset has a colour of its own, so a wrong code shows.
constexpr Rgb TileColour(int32_t code) {
  return Rgb{static_cast<uint8_t>(code), static_cast<uint8_t>(255 - code), 100};
}

constexpr int32_t kBulletWidth = 6, kBulletHeight = 3;  // pixels

// The sheets' paths under the play folder, in loading order.
const std::vector<std::string>& SheetPaths();
constexpr const char* kSoundPath = "snd/hsound.ogg";

// The eight flat-colour sheets and two seconds of sound.
bool PutFixtureFiles(const std::string& folder);

// A valid sheet of the size given, every pixel one colour (alpha 0: clear).
std::vector<uint8_t> FlatPng(int32_t width, int32_t height, Rgb colour,
                             uint8_t alpha = 255);
// A sheet of frames side by side, frame f all of frames[f].
std::vector<uint8_t> StripPng(int32_t frameWidth, int32_t height,
                              const std::vector<Rgb>& frames);
// Mono 22050 Hz noise of the length given, as an Ogg Vorbis file: noise
// fills a page about every half second, so a cut can fall mid-stream.
std::vector<uint8_t> NoiseOgg(double seconds);

// A TMX map of rows x cols with the game's tileset embedded and one CSV
// layer of the codes codeAt gives (-1 empty), as Tiled writes a map.
std::string CsvMap(int rows, int cols,
                   const std::function<int(int row, int col)>& codeAt);

// The ways a file can be bad, each applied to a good file's bytes.
enum class Damage {
  kZeroBytes,
  kTruncated,    // cut in the middle of its data
  kRandomBytes,  // as long as the good file, no structure at all
  kSignatureThenGarbage,
  kHugeHeader,  // PNG: a valid IHDR claiming 100000 x 100000
};
std::vector<uint8_t> Damaged(const std::vector<uint8_t>& good, Damage damage);
