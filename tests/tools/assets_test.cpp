// The generated assets as the game reads them: sheet sizes and frame
// layouts, figures that end inside their frames, tiles that meet without a
// seam, a background that wraps, and a tune of the right form that loops
// cleanly; the desktop icons, one picture at every size. Last, the
// generator run twice gives the same bytes.
#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "platform/codec/png_decode.h"
#include "tests/support/temp_folder.h"

namespace {

const std::string kDir = QUIBBO_ASSET_DIR;
const std::string kIconDir = QUIBBO_ICON_DIR;

PngImage Load(const std::string& name) {
  PngImage image;
  EXPECT_TRUE(png_decode_file((kDir + "/gfx/" + name).c_str(), &image)) << name;
  return image;
}

const uint8_t* Px(const PngImage& im, int32_t x, int32_t y) {
  return &im.rgba[(static_cast<size_t>(y) * im.width + x) * 4];
}

uint8_t Alpha(const PngImage& im, int32_t x, int32_t y) {
  return Px(im, x, y)[3];
}

int32_t OpaqueCount(const PngImage& im, int32_t x0, int32_t y0, int32_t w,
                    int32_t h) {
  int32_t n = 0;
  for (int32_t y = y0; y < y0 + h; ++y)
    for (int32_t x = x0; x < x0 + w; ++x) n += Alpha(im, x, y) > 0 ? 1 : 0;
  return n;
}

// Mean colour and alpha difference between column xa and column xb over
// rows y0 .. y0 + h - 1 (or rows, with transposed set).
double LineDiff(const PngImage& im, int32_t a, int32_t b, int32_t from,
                int32_t length, bool rows) {
  double sum = 0.0;
  for (int32_t k = from; k < from + length; ++k) {
    const uint8_t* p = rows ? Px(im, k, a) : Px(im, a, k);
    const uint8_t* q = rows ? Px(im, k, b) : Px(im, b, k);
    for (int32_t c = 0; c < 4; ++c) sum += std::abs(p[c] - q[c]);
  }
  return sum / length;
}

struct SheetCase {
  const char* file;
  int32_t frameWidth;  // pixels
  int32_t frames;
  int32_t height;  // pixels
};

// The sheets' sizes are the actors' boxes (player, alien, shot, platform)
// and the frame cuts of the drawing: a picture redrawn at another size
// changes play and every recorded demo, so each size is pinned here.
TEST(AssetSheets, SizesMatchTheFrameLayouts) {
  const SheetCase cases[] = {
      {"actor.png", 13, 10, 23},
      {"alien.png", 12, 8, 24},
      {"bullet.png", 7, 1, 4},
      {"plattform.png", 64, 1, 16},
      {"explosion.png", 15, 4, 15},
      {"snowsmall.png", 11, 4, 11},
      {"tileset-platformer-ice2.png", 32, 10, 512},
  };
  for (const SheetCase& c : cases) {
    PngImage im = Load(c.file);
    EXPECT_EQ(im.width, c.frameWidth * c.frames) << c.file;
    EXPECT_EQ(im.height, c.height) << c.file;
    if (c.height == 512) continue;  // the tileset's tiles: below
    for (int32_t f = 0; f < c.frames; ++f) {
      EXPECT_GT(OpaqueCount(im, f * c.frameWidth, 0, c.frameWidth, im.height),
                4)
          << c.file << " frame " << f;
    }
  }
  PngImage platform = Load("plattform.png");
  EXPECT_GT(OpaqueCount(platform, 0, 0, platform.width, platform.height),
            platform.width * platform.height / 2);
}

// The figure stays inside its 13 x 23 frame (clear first and last column,
// clear top corners), stands on the frame's bottom row, and the left
// frames are the right frames mirrored.
TEST(AssetSheets, PlayerFramesEndInsideAndStandOnTheBottomRow) {
  PngImage im = Load("actor.png");
  ASSERT_EQ(im.width, 130);
  ASSERT_EQ(im.height, 23);
  for (int32_t f = 0; f < 10; ++f) {
    int32_t x0 = 13 * f;
    EXPECT_EQ(OpaqueCount(im, x0, 0, 1, 23), 0) << "frame " << f;
    EXPECT_EQ(OpaqueCount(im, x0 + 12, 0, 1, 23), 0) << "frame " << f;
    EXPECT_EQ(Alpha(im, x0 + 1, 0), 0) << "frame " << f;
    EXPECT_EQ(Alpha(im, x0 + 11, 0), 0) << "frame " << f;
    EXPECT_GT(OpaqueCount(im, x0, 22, 13, 1), 0) << "feet, frame " << f;
    int32_t opaque = OpaqueCount(im, x0, 0, 13, 23);
    EXPECT_GT(opaque, 13 * 23 / 3) << "frame " << f;
    EXPECT_LT(opaque, 13 * 23 * 3 / 4) << "frame " << f;
  }
  for (int32_t f = 0; f < 4; ++f) {
    for (int32_t y = 0; y < 23; ++y) {
      for (int32_t x = 0; x < 13; ++x) {
        ASSERT_EQ(0, std::memcmp(Px(im, 13 * f + x, y),
                                 Px(im, 13 * (f + 4) + 12 - x, y), 4))
            << "frame " << f + 4 << " mirrors frame " << f;
      }
    }
  }
  // walking is animated: neighbouring walk frames and the climb frames differ
  for (int32_t f : {0, 2, 3, 8}) {
    double diff = 0.0;
    for (int32_t y = 0; y < 23; ++y)
      for (int32_t x = 0; x < 13; ++x)
        diff += std::memcmp(Px(im, 13 * f + x, y), Px(im, 13 * (f + 1) + x, y),
                            4) != 0;
    EXPECT_GT(diff, 6) << "frames " << f << " and " << f + 1;
  }
}

TEST(AssetSheets, ExplosionGrowsAndFades) {
  PngImage im = Load("explosion.png");
  ASSERT_EQ(im.width, 60);
  auto alphaSum = [&](int32_t f) {
    double s = 0.0;
    for (int32_t y = 0; y < im.height; ++y)
      for (int32_t x = 0; x < 15; ++x) s += Alpha(im, 15 * f + x, y);
    return s;
  };
  auto reach = [&](int32_t f) {  // farthest visible pixel from the centre
    double r = 0.0;
    for (int32_t y = 0; y < im.height; ++y)
      for (int32_t x = 0; x < 15; ++x)
        if (Alpha(im, 15 * f + x, y) > 16)
          r = std::max(r, std::hypot(x - 7.0, y - im.height / 2.0));
    return r;
  };
  EXPECT_LT(reach(1), reach(2));
  EXPECT_LE(reach(2), reach(3) + 0.5);
  EXPECT_LT(alphaSum(3), alphaSum(2));
  EXPECT_GT(alphaSum(3), 0.0);
}

TEST(AssetSheets, SnowflakeHasSoftAlpha) {
  PngImage im = Load("snowsmall.png");
  int32_t soft = 0;
  for (int32_t y = 0; y < im.height; ++y)
    for (int32_t x = 0; x < 11; ++x) {
      uint8_t a = Alpha(im, x, y);
      soft += (a > 0 && a < 200) ? 1 : 0;
    }
  EXPECT_GT(soft, 30);
  EXPECT_GT(Alpha(im, 5, im.height / 2), 200);
  EXPECT_EQ(Alpha(im, 0, 0), 0);
  EXPECT_EQ(Alpha(im, 10, im.height - 1), 0);
}

// Tile code c sits at (32 * (c % 10), 32 * (c / 10)).
int32_t TileX(int32_t code) { return 32 * (code % 10); }
int32_t TileY(int32_t code) { return 32 * (code / 10); }

TEST(AssetTiles, LevelCodesAreDrawnAndSolidCodesAreBlocks) {
  PngImage im = Load("tileset-platformer-ice2.png");
  ASSERT_EQ(im.width, 320);
  ASSERT_EQ(im.height, 512);
  for (int32_t code : {1, 6, 8, 23, 84, 85, 100, 133, 134, 148, 149}) {
    EXPECT_GT(OpaqueCount(im, TileX(code), TileY(code), 32, 32), 60)
        << "code " << code;
  }
  for (int32_t code = 0; code <= 74; ++code) {
    EXPECT_GT(OpaqueCount(im, TileX(code), TileY(code), 32, 32),
              32 * 32 * 3 / 4)
        << "solid code " << code;
  }
  // the player stands on the top row of floor and ledge: it is all there
  for (int32_t code : {1, 23}) {
    EXPECT_EQ(OpaqueCount(im, TileX(code), TileY(code), 32, 1), 32) << code;
  }
  // the pick-up stands out from the spot it leaves
  EXPECT_GT(OpaqueCount(im, TileX(134), TileY(134), 32, 32),
            2 * OpaqueCount(im, TileX(133), TileY(133), 32, 32));
  // a ladder is rails with gaps between the rungs, not a block
  int32_t ladder = OpaqueCount(im, TileX(84), TileY(84), 32, 32);
  EXPECT_LT(ladder, 32 * 32 / 2);
}

// The marker cell shows the alien where the game puts its hit box: frame 1
// of the alien sheet at the cell's top-left corner, pixel for pixel. Beyond
// the frame there is no mark but a faint dark shadow on the floor under it,
// no wider than the frame: nothing that draws a box the rules do not have.
// The figure reaches every side of its box (the frame shrunk by 2 px at
// the left and top, 3 px at the right and bottom), so what a player sees
// is what hits. The frame is tall enough (16 px or more) that a shot fired
// standing on the floor under the cell meets the box: the shot's top is
// 13 px below the cell's top, the box ends h - 3 px below it.
TEST(AssetTiles, AlienMarkerIsTheAlienAtItsBox) {
  PngImage tiles = Load("tileset-platformer-ice2.png");
  PngImage alien = Load("alien.png");
  ASSERT_EQ(tiles.width, 320);
  const int32_t w = alien.width / 8, h = alien.height;
  EXPECT_GE(h, 16);
  ASSERT_LE(h, 31);
  int32_t shown = 0;
  int32_t top = 32, bottom = -1, left = 32, right = -1;
  for (int32_t y = 0; y < 32; ++y) {
    for (int32_t x = 0; x < 32; ++x) {
      const uint8_t* cell = Px(tiles, TileX(148) + x, TileY(148) + y);
      if (x < w && y < h) {
        EXPECT_EQ(0, std::memcmp(cell, Px(alien, w + x, y), 4))
            << "alien pixel " << x << "," << y;
        if (cell[3] > 0) {
          ++shown;
          top = std::min(top, y);
          bottom = std::max(bottom, y);
          left = std::min(left, x);
          right = std::max(right, x);
        }
      } else if (cell[3] > 0) {
        const bool shadow = x < w && y >= 29 && cell[3] <= 128 &&
                            cell[0] + cell[1] + cell[2] < 3 * 80;
        EXPECT_TRUE(shadow) << "a mark outside the alien at " << x << "," << y
                            << ": rgba " << int{cell[0]} << " " << int{cell[1]}
                            << " " << int{cell[2]} << " " << int{cell[3]};
      }
    }
  }
  EXPECT_GT(shown, w * h / 3);
  EXPECT_LE(top, 2) << "head below the box's top";
  EXPECT_GE(bottom, h - 3) << "feet above the box's bottom";
  EXPECT_LE(left, 2);
  EXPECT_GE(right, w - 3);
}

// The platform marker only records a place: nothing rides or stands there,
// so it must not look like something to stand on. No row of it is wider
// than a post, all of it keeps to one side of the cell, and it stands on
// the cell's bottom edge (on the floor below, where a map puts it).
TEST(AssetTiles, PlatformMarkerIsAPostNotAFloor) {
  PngImage im = Load("tileset-platformer-ice2.png");
  int32_t widest = 0, nearLeft = 0, nearRight = 0;
  for (int32_t y = 0; y < 32; ++y) {
    int32_t run = 0;
    for (int32_t x = 0; x < 32; ++x) {
      const bool on = Alpha(im, TileX(100) + x, TileY(100) + y) > 40;
      run = on ? run + 1 : 0;
      widest = std::max(widest, run);
      if (on) ++(x < 16 ? nearLeft : nearRight);
    }
  }
  EXPECT_LE(widest, 12) << "a row as wide as a slab";
  EXPECT_GT(nearLeft + nearRight, 40) << "hardly drawn";
  EXPECT_EQ(std::min(nearLeft, nearRight), 0)
      << "drawn on both sides of the cell: " << nearLeft << " left, "
      << nearRight << " right";
  EXPECT_GT(OpaqueCount(im, TileX(100), TileY(100) + 31, 32, 1), 0)
      << "does not stand on the floor below";
}

// The exit: the flag (88) on a pole that reaches its bottom edge, and the
// pole cell (87) that raises it: its pole meets the flag's where the cells
// join, column for column, and it stands on its own bottom edge.
TEST(AssetTiles, RaisedFlagStandsOnItsPole) {
  PngImage im = Load("tileset-platformer-ice2.png");
  int32_t joined = 0;
  for (int32_t x = 0; x < 32; ++x) {
    const bool flagFoot = Alpha(im, TileX(88) + x, TileY(88) + 31) == 255;
    const bool poleTop = Alpha(im, TileX(87) + x, TileY(87)) == 255;
    EXPECT_EQ(flagFoot, poleTop) << "column " << x;
    joined += poleTop ? 1 : 0;
  }
  EXPECT_GE(joined, 2);
  EXPECT_LE(joined, 6) << "a pole, not a block";
  EXPECT_GT(OpaqueCount(im, TileX(87), TileY(87) + 31, 32, 1), 0);
  // the flag's cloth fills much of its cell: it is seen from afar
  EXPECT_GT(OpaqueCount(im, TileX(88), TileY(88), 32, 32), 32 * 32 / 3);
}

// A taken pick-up keeps none of the gem's gold: count the warm pixels.
TEST(AssetTiles, TakenPickupHasNoGold) {
  PngImage im = Load("tileset-platformer-ice2.png");
  auto warm = [&](int32_t code) {
    int32_t n = 0;
    for (int32_t y = 0; y < 32; ++y)
      for (int32_t x = 0; x < 32; ++x) {
        const uint8_t* p = Px(im, TileX(code) + x, TileY(code) + y);
        n += p[3] > 40 && p[0] > p[2] + 60 ? 1 : 0;
      }
    return n;
  };
  EXPECT_GT(warm(134), 100);
  EXPECT_EQ(warm(133), 0);
}

// Sum of the channel differences of two pixels.
int32_t PixelStep(const uint8_t* p, const uint8_t* q) {
  int32_t sum = 0;
  for (int32_t c = 0; c < 4; ++c) sum += std::abs(p[c] - q[c]);
  return sum;
}

int32_t Median(std::vector<int32_t> v) {
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

// Where two tiles meet, the typical step across the joint is no larger
// than the typical step between neighbouring lines inside them. Medians,
// so that icicles and facet lines do not hide a change of colour.
TEST(AssetTiles, TilesThatMeetJoinWithoutSeams) {
  PngImage im = Load("tileset-platformer-ice2.png");
  // pixel k of line i of a tile: column i when side by side, row i stacked
  auto at = [&](int32_t code, int32_t line, int32_t k, bool stacked) {
    return stacked ? Px(im, TileX(code) + k, TileY(code) + line)
                   : Px(im, TileX(code) + line, TileY(code) + k);
  };
  auto inside = [&](int32_t code, bool stacked) {
    std::vector<int32_t> steps;
    for (int32_t line = 0; line < 31; ++line)
      for (int32_t k = 0; k < 32; ++k)
        steps.push_back(PixelStep(at(code, line, k, stacked),
                                  at(code, line + 1, k, stacked)));
    return Median(steps);
  };
  struct Joint {
    int32_t first, second;  // first left of (or above) second
    bool stacked;
  };
  const Joint joints[] = {
      {1, 1, false},  {1, 23, false}, {23, 1, false}, {23, 23, false},
      {0, 0, false},  {0, 0, true},   {8, 8, true},   {6, 6, true},
      {84, 84, true}, {85, 84, true},
  };
  for (const Joint& j : joints) {
    std::vector<int32_t> steps;
    for (int32_t k = 0; k < 32; ++k) {
      steps.push_back(PixelStep(at(j.first, 31, k, j.stacked),
                                at(j.second, 0, k, j.stacked)));
    }
    int32_t typical =
        std::max(inside(j.first, j.stacked), inside(j.second, j.stacked));
    EXPECT_LE(Median(steps), 2 * typical + 6)
        << j.first << (j.stacked ? " over " : " beside ") << j.second;
  }
}

// Rec. 601 luma of a pixel, 0 .. 255.
double Luma(double r, double g, double b) {
  return 0.299 * r + 0.587 * g + 0.114 * b;
}

// A shot shows wherever it flies: laid over the background at every spot
// a shot can be (every other pixel of the picture) and over every
// walk-through tile laid on the picture, enough of its pixels stand out
// by their brightness alone from the mean colour of what it covers for the
// eye to find it: a dark rim over the snowfields, a bright core over the
// night sky.
TEST(AssetSheets, ShotStandsOutOverEveryBackground) {
  const PngImage shot = Load("bullet.png");
  const PngImage back = Load("background.png");
  const PngImage tiles = Load("tileset-platformer-ice2.png");
  ASSERT_EQ(tiles.width, 320);
  int32_t opaque = 0;
  for (int32_t y = 0; y < shot.height; ++y)
    for (int32_t x = 0; x < shot.width; ++x) opaque += Alpha(shot, x, y) > 0;
  ASSERT_GT(opaque, 0);
  // what lies under (x, y) of the background with tile code (or -1) on it
  auto under = [&](int32_t x, int32_t y, int32_t code, double rgb[3]) {
    const uint8_t* b = Px(back, x % back.width, y % back.height);
    for (int32_t c = 0; c < 3; ++c) rgb[c] = b[c];
    if (code < 0) return;
    const uint8_t* t = Px(tiles, TileX(code) + x % 32, TileY(code) + y % 32);
    for (int32_t c = 0; c < 3; ++c) rgb[c] += (t[c] - rgb[c]) * t[3] / 255.0;
  };
  int32_t worst = opaque, places = 0;
  std::string worstAt;
  std::vector<int32_t> codes = {-1};
  for (int32_t code = 75; code < 160; ++code) codes.push_back(code);
  for (int32_t code : codes) {
    const int32_t height = code < 0 ? back.height : 32;
    const int32_t width = code < 0 ? back.width : 32;
    const int32_t step = code < 0 ? 2 : 1;
    for (int32_t y0 = 0; y0 + shot.height <= height; y0 += step) {
      for (int32_t x0 = 0; x0 + shot.width <= width; x0 += step) {
        // what the eye sets the shot against: the mean of what it covers
        double mean[3] = {0.0, 0.0, 0.0};
        for (int32_t y = 0; y < shot.height; ++y) {
          for (int32_t x = 0; x < shot.width; ++x) {
            double rgb[3];
            under(x0 + x, y0 + y + (code < 0 ? 0 : 600), code, rgb);
            for (int32_t c = 0; c < 3; ++c)
              mean[c] += rgb[c] / (shot.width * shot.height);
          }
        }
        const double before = Luma(mean[0], mean[1], mean[2]);
        int32_t standing = 0;
        for (int32_t y = 0; y < shot.height; ++y) {
          for (int32_t x = 0; x < shot.width; ++x) {
            const uint8_t* s = Px(shot, x, y);
            if (s[3] == 0) continue;
            const double a = s[3] / 255.0;
            const double after = Luma(mean[0] + (s[0] - mean[0]) * a,
                                      mean[1] + (s[1] - mean[1]) * a,
                                      mean[2] + (s[2] - mean[2]) * a);
            standing += std::fabs(after - before) >= 64.0 ? 1 : 0;
          }
        }
        ++places;
        if (standing < worst) {
          worst = standing;
          worstAt = (code < 0 ? std::string("background")
                              : "tile " + std::to_string(code)) +
                    " at " + std::to_string(x0) + "," + std::to_string(y0);
        }
      }
    }
  }
  EXPECT_GT(places, 1000);
  EXPECT_GE(worst * 3, opaque)
      << "only " << worst << " of the shot's " << opaque
      << " pixels stand out over " << worstAt;
}

TEST(AssetBackground, CoversTheLevelHeightAndWrapsAcross) {
  PngImage im = Load("background.png");
  EXPECT_GE(im.height, 875);
  EXPECT_GE(im.width, 320);
  EXPECT_EQ(OpaqueCount(im, 0, 0, im.width, im.height), im.width * im.height);
  double seam = LineDiff(im, im.width - 1, 0, 0, im.height, false);
  double typical = 0.0;
  for (int32_t x = 0; x + 1 < im.width; ++x)
    typical += LineDiff(im, x, x + 1, 0, im.height, false);
  typical /= im.width - 1;
  EXPECT_LE(seam, 1.5 * typical + 1.0);
  // it is a picture, not a flat fill: the columns are not all alike
  EXPECT_GT(LineDiff(im, 0, im.width / 2, 0, im.height, false), 5.0);
}

struct Pcm {
  int64_t rate = 0;
  int32_t channels = 0;
  std::vector<int16_t> samples;  // interleaved
};

Pcm Decode(const std::string& path) {
  Pcm pcm;
  OggVorbis_File vf;
  if (ov_fopen(path.c_str(), &vf) != 0) return pcm;
  vorbis_info* info = ov_info(&vf, -1);
  pcm.rate = info->rate;
  pcm.channels = info->channels;
  char buffer[8192];
  int section = 0;
  for (;;) {
    long n = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, &section);
    if (n <= 0) break;
    const int16_t* s = reinterpret_cast<const int16_t*>(buffer);
    pcm.samples.insert(pcm.samples.end(), s, s + n / 2);
  }
  ov_clear(&vf);
  return pcm;
}

// The tune's length, format, level and loop seam; its length in frames.
int64_t CheckTune(const std::string& path) {
  EXPECT_TRUE(std::filesystem::exists(path)) << path;
  EXPECT_LE(std::filesystem::file_size(path), 1u << 20);
  Pcm pcm = Decode(path);
  EXPECT_EQ(pcm.rate, 44100);
  EXPECT_EQ(pcm.channels, 2);
  if (pcm.rate != 44100 || pcm.channels != 2) return 0;
  int64_t frames = static_cast<int64_t>(pcm.samples.size()) / 2;
  EXPECT_GE(frames, 20 * 44100);
  EXPECT_LE(frames, 40 * 44100);

  int32_t peak = 0;
  double power = 0.0;
  for (int16_t s : pcm.samples) {
    peak = std::max(peak, std::abs(static_cast<int32_t>(s)));
    power += static_cast<double>(s) * s;
  }
  double rms = std::sqrt(power / pcm.samples.size());
  EXPECT_LE(peak, static_cast<int32_t>(32767 * std::pow(10.0, -1.0 / 20.0)));
  EXPECT_GT(rms, 32767 * std::pow(10.0, -30.0 / 20.0)) << "hardly audible";

  // the step from the last frame to the first is one of the ordinary steps
  for (int32_t ch = 0; ch < 2; ++ch) {
    std::vector<int32_t> steps;
    for (int64_t i = 0; i + 1 < frames; ++i) {
      steps.push_back(
          std::abs(pcm.samples[(i + 1) * 2 + ch] - pcm.samples[i * 2 + ch]));
    }
    std::sort(steps.begin(), steps.end());
    int32_t typical = steps[steps.size() * 99 / 100];
    int32_t seam =
        std::abs(pcm.samples[ch] - pcm.samples[(frames - 1) * 2 + ch]);
    EXPECT_LE(seam, typical) << "channel " << ch;
  }
  // no gap or fade at either end: the 50 ms before the loop point and the
  // 50 ms after it are within 6 dB of the quietest twentieth of the tune
  int64_t window = 44100 / 20;
  std::vector<double> levels;
  for (int64_t from = 0; from + window <= frames; from += window) {
    double p = 0.0;
    for (int64_t i = from; i < from + window; ++i)
      for (int32_t ch = 0; ch < 2; ++ch) {
        double s = pcm.samples[i * 2 + ch];
        p += s * s;
      }
    levels.push_back(std::sqrt(p / (2.0 * window)));
  }
  double first = levels.front();
  double last = levels.back();
  std::sort(levels.begin(), levels.end());
  double quiet = levels[levels.size() / 20];
  EXPECT_GE(first, quiet / 2.0);
  EXPECT_GE(last, quiet / 2.0);
  return frames;
}

TEST(AssetTune, LengthFormatPeakAndSeam) {
  CheckTune(kDir + "/snd/hsound.ogg");
}

// The web page's copy is the same tune in fewer bytes, as sound as the
// desktop's: same length to the frame, level and seam.
TEST(AssetTune, ThePagesTuneIsTheSameInFewerBytes) {
  const TempFolder folder("quibbo_asset_test");
  ASSERT_FALSE(folder.path.empty());
  const std::string page = (folder.path / "hsound.ogg").string();
  const std::string command =
      std::string("\"") + QUIBBO_ASSET_TOOL + "\" --page-tune \"" + page + "\"";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::string desktop = kDir + "/snd/hsound.ogg";
  EXPECT_EQ(CheckTune(page), CheckTune(desktop));
  EXPECT_LT(std::filesystem::file_size(page) * 2,
            std::filesystem::file_size(desktop))
      << "the page's tune " << std::filesystem::file_size(page) << " bytes";
}

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

PngImage LoadIcon(int32_t size) {
  PngImage image;
  const std::string path = kIconDir + "/hicolor/" + std::to_string(size) + "x" +
                           std::to_string(size) + "/apps/quibbo.png";
  EXPECT_TRUE(png_decode_file(path.c_str(), &image)) << path;
  return image;
}

// Each larger icon, read at the centre of every 48 px icon's pixel inside
// the round patch, shows that pixel: the same picture in the same place.
// The rim is left out: it stays one and a half pixels soft at every size.
TEST(AssetIcons, EverySizeShowsThe48PixelPicture) {
  const PngImage small = LoadIcon(48);
  ASSERT_EQ(small.width, 48);
  ASSERT_EQ(small.height, 48);
  EXPECT_GT(OpaqueCount(small, 0, 0, 48, 48), 48 * 48 * 2 / 3);
  EXPECT_EQ(Alpha(small, 0, 0), 0) << "a round patch, not a square";
  for (int32_t size : {64, 128, 256}) {
    const PngImage big = LoadIcon(size);
    ASSERT_EQ(big.width, size);
    ASSERT_EQ(big.height, size);
    int32_t differ = 0;
    for (int32_t y = 0; y < 48; ++y) {
      for (int32_t x = 0; x < 48; ++x) {
        if (std::hypot(x + 0.5 - 24.0, y + 0.5 - 24.0) > 21.5) continue;
        const uint8_t* p = Px(small, x, y);
        const uint8_t* q =
            Px(big, (2 * x + 1) * size / 96, (2 * y + 1) * size / 96);
        int32_t step = 0;
        for (int32_t c = 0; c < 4; ++c)
          step = std::max(step, std::abs(p[c] - q[c]));
        differ += step > 48 ? 1 : 0;
      }
    }
    EXPECT_LT(differ, 20) << size << " px";
  }
}

// The scalable icon draws the player as rectangles of the 48 px icon's
// own pixels, where that icon has them.
TEST(AssetIcons, ScalableIconDrawsThePlayerWhereThe48PixelIconHasIt) {
  const PngImage small = LoadIcon(48);
  const std::string svg =
      ReadAll(kIconDir + "/hicolor/scalable/apps/quibbo.svg");
  EXPECT_NE(std::string::npos, svg.find("viewBox=\"0 0 48 48\""));
  const std::regex rect(R"re(<rect x="(\d+)" y="(\d+)" width="(\d+)" )re"
                        R"re(height="(\d+)" fill="#([0-9a-f]{6})")re");
  int32_t rects = 0;
  for (auto m = std::sregex_iterator(svg.begin(), svg.end(), rect);
       m != std::sregex_iterator(); ++m, ++rects) {
    const int32_t x = std::stoi((*m)[1]), y = std::stoi((*m)[2]);
    const int32_t w = std::stoi((*m)[3]), h = std::stoi((*m)[4]);
    const uint32_t fill = std::stoul((*m)[5], nullptr, 16);
    ASSERT_LE(x + w, 48);
    ASSERT_LE(y + h, 48);
    for (const auto& [px, py] :
         {std::pair{x, y}, std::pair{x + w - 1, y + h - 1}}) {
      const uint8_t* p = Px(small, px, py);
      EXPECT_EQ(fill, static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]))
          << (*m)[0] << " at " << px << "," << py;
    }
  }
  EXPECT_GT(rects, 23) << "at least a run on every row of the player";
}

TEST(AssetGenerator, TwoRunsWriteTheSameBytes) {
  const TempFolder folder("quibbo_asset_test");
  ASSERT_FALSE(folder.path.empty());
  const std::filesystem::path& base = folder.path;
  for (const char* run : {"a", "b"}) {
    std::string command = std::string("\"") + QUIBBO_ASSET_TOOL + "\" \"" +
                          (base / run).string() + "\" \"" +
                          (base / run / "icons").string() + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  const char* files[] = {"gfx/actor.png",
                         "gfx/alien.png",
                         "gfx/bullet.png",
                         "gfx/plattform.png",
                         "gfx/tileset-platformer-ice2.png",
                         "gfx/explosion.png",
                         "gfx/background.png",
                         "gfx/snowsmall.png",
                         "snd/hsound.ogg",
                         "icons/hicolor/48x48/apps/quibbo.png",
                         "icons/hicolor/256x256/apps/quibbo.png",
                         "icons/hicolor/scalable/apps/quibbo.svg"};
  for (const std::string f : files) {
    std::string a = ReadAll(base / "a" / f);
    EXPECT_FALSE(a.empty()) << f;
    EXPECT_EQ(a, ReadAll(base / "b" / f)) << f;
    // and the build's copy is what the generator writes
    const bool icon = f.rfind("icons/", 0) == 0;
    EXPECT_EQ(a, icon ? ReadAll(kIconDir + f.substr(5))
                      : ReadAll(std::string(kDir) + "/" + f))
        << f;
  }
}

}  // namespace
