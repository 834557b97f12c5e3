// The ice-world tileset: 16 rows of 10 tiles of 32 x 32, tile code c at
// (32 * (c % 10), 32 * (c / 10)). Codes 0 .. 74 are solid blocks in seven
// materials with snow lids, rims and icicles; the rest are ladders, the
// pick-up, the markers and scenery (88: the flag at an exit, 87: the pole
// that raises it a cell). Every material repeats every 32 pixels in both
// directions, so neighbouring blocks meet without a seam.
#include <cmath>

#include "tools/gen_assets/assets.h"

namespace {

constexpr int32_t kTile = 32;  // pixels
// Scenery codes no level used before: the flag that marks an exit, and
// the pole cell under it that raises it a cell higher.
constexpr int32_t kExitFlagCode = 88;
constexpr int32_t kExitPoleCode = 87;

enum Material : int32_t {
  kSnowIce,
  kCrystal,
  kGlacier,
  kDeepIce,
  kStone,
  kPackedSnow,
  kDarkStone,
  kFrostBrick,
};

enum Edge : int32_t { kTop = 1, kBottom = 2, kLeft = 4, kRight = 8 };

const Rgba kRim = RgbaOf(30, 54, 110);
const Rgba kSnowWhite = RgbaOf(246, 250, 255);
const Rgba kSnowShade = RgbaOf(196, 216, 244);

struct Tile {
  Image* image;
  int32_t ox, oy;  // top-left pixel of the tile in the sheet
};

void Put(const Tile& t, int32_t x, int32_t y, Rgba c) {
  if (x < 0 || y < 0 || x >= kTile || y >= kTile) return;
  PutPixel(t.image, t.ox + x, t.oy + y, c);
}

void Blend(const Tile& t, int32_t x, int32_t y, Rgba c, double cover) {
  if (x < 0 || y < 0 || x >= kTile || y >= kTile) return;
  BlendPixel(t.image, t.ox + x, t.oy + y, c, cover);
}

int32_t Wrap(int32_t v) { return ((v % kTile) + kTile) % kTile; }

// Brick courses: rows of height h, bricks of width w, every second row
// shifted by half a brick. Returns the mortar distance (0 on a joint).
int32_t BrickJoint(int32_t x, int32_t y, int32_t w, int32_t h) {
  int32_t row = y / h;
  int32_t bx = Wrap(x + (row % 2) * (w / 2)) % w;
  int32_t by = y % h;
  return std::min(std::min(bx, w - 1 - bx), std::min(by, h - 1 - by));
}

Rgba MaterialColour(int32_t material, int32_t x, int32_t y) {
  double n1 = PeriodicNoise(x / 8.0, y / 8.0, 4, 4, 11 + material);
  double n2 = PeriodicNoise(x / 4.0, y / 4.0, 8, 8, 31 + material);
  double n = 0.65 * n1 + 0.35 * n2;
  bool facet = Wrap(x + y) % 16 == 0 || Wrap(x - 2 * y) % 32 == 0;
  switch (material) {
    case kSnowIce: {
      Rgba c = Mix(RgbaOf(104, 168, 226), RgbaOf(170, 218, 250), n);
      if (facet) c = Mix(c, kSnowWhite, 0.35);
      return c;
    }
    case kCrystal: {
      Rgba c = Mix(RgbaOf(120, 214, 240), RgbaOf(206, 246, 255), n);
      if (Wrap(x + y) % 8 == 0) c = Mix(c, kSnowWhite, 0.5);
      if (Wrap(x - y) % 16 == 0) c = Mix(c, RgbaOf(70, 150, 210), 0.4);
      return c;
    }
    case kGlacier: {
      Rgba c = Mix(RgbaOf(96, 160, 220), RgbaOf(150, 204, 244), n);
      if (y % 8 == 0) c = Mix(c, RgbaOf(70, 120, 190), 0.35);
      return c;
    }
    case kDeepIce: {
      Rgba c = Mix(RgbaOf(42, 82, 160), RgbaOf(86, 136, 206), n);
      if (facet) c = Mix(c, RgbaOf(150, 196, 240), 0.3);
      return c;
    }
    case kStone: {
      int32_t joint = BrickJoint(x, y, 16, 8);
      Rgba c = Mix(RgbaOf(96, 110, 140), RgbaOf(140, 154, 182), n);
      if (joint == 0) return RgbaOf(58, 66, 96);
      if (y % 8 == 1) c = Mix(c, RgbaOf(220, 234, 252), 0.55);  // frost
      return c;
    }
    case kPackedSnow: {
      Rgba c = Mix(RgbaOf(200, 218, 242), RgbaOf(240, 246, 255), n);
      return c;
    }
    case kDarkStone: {
      Rgba c = Mix(RgbaOf(56, 62, 92), RgbaOf(92, 100, 132), n);
      double crack = std::fabs(n1 - 0.5);
      if (crack < 0.025) c = RgbaOf(36, 40, 66);
      return c;
    }
    default: {  // kFrostBrick
      int32_t joint = BrickJoint(x, y, 16, 16);
      Rgba c = Mix(RgbaOf(128, 190, 236), RgbaOf(184, 228, 252), n);
      if (joint == 0) return RgbaOf(70, 120, 190);
      if (joint == 1) c = Mix(c, kSnowWhite, 0.4);
      return c;
    }
  }
}

// Depth of the snow lid under the flat top row; repeats every tile.
int32_t LidDepth(int32_t x) {
  double a = 2.0 * M_PI * x / kTile;
  return 6 + static_cast<int32_t>(std::lround(1.4 * std::sin(a) +
                                              0.9 * std::sin(3.0 * a + 1.0)));
}

int32_t IcicleLength(int32_t x) {
  const int32_t lengths[kTile] = {0, 0, 2, 4, 2, 0, 0, 3, 6, 3, 0,
                                  0, 2, 0, 0, 2, 5, 2, 0, 0, 0, 3,
                                  4, 3, 0, 0, 2, 4, 2, 0, 0, 0};
  return lengths[x];
}

bool OutsideRoundCorner(int32_t x, int32_t y, int32_t edges, int32_t bottomY) {
  const double r = 4.0;
  auto out = [r](double dx, double dy) { return dx * dx + dy * dy > r * r; };
  if ((edges & kTop) && (edges & kLeft) && x < r && y < r)
    return out(r - x - 0.5, r - y - 0.5);
  if ((edges & kTop) && (edges & kRight) && x >= kTile - r && y < r)
    return out(x + 0.5 - (kTile - r), r - y - 0.5);
  if ((edges & kBottom) && (edges & kLeft) && x < r && y > bottomY - r)
    return out(r - x - 0.5, y + 0.5 - (bottomY + 1 - r));
  if ((edges & kBottom) && (edges & kRight) && x >= kTile - r &&
      y > bottomY - r)
    return out(x + 0.5 - (kTile - r), y + 0.5 - (bottomY + 1 - r));
  return false;
}

// A block of a material with the given sides open to the air: a snow lid
// on top, a dark rim and icicles underneath, rims on open sides.
void DrawBlock(const Tile& t, int32_t material, int32_t edges) {
  const int32_t bottomY = (edges & kBottom) ? 26 : kTile - 1;
  for (int32_t y = 0; y < kTile; ++y) {
    for (int32_t x = 0; x < kTile; ++x) {
      if (y > bottomY) continue;
      if (OutsideRoundCorner(x, y, edges, bottomY)) continue;
      Rgba c = MaterialColour(material, x, y);
      if ((edges & kBottom) && y >= bottomY - 2) c = Scale(c, 0.72);
      if ((edges & kLeft) && x <= 1)
        c = x == 0 ? kRim : Mix(c, kSnowWhite, 0.45);
      if ((edges & kRight) && x >= kTile - 2)
        c = x == kTile - 1 ? kRim : Scale(c, 0.7);
      if ((edges & kBottom) && y == bottomY) c = kRim;
      if (edges & kTop) {
        int32_t lid = LidDepth(x);
        if (y < lid) {
          c = y >= lid - 2 ? kSnowShade : kSnowWhite;
          if (y == 0 && Hash(x, 0, 5) % 5 == 0) c = RgbaOf(255, 255, 255);
          if ((edges & kLeft) && x == 0) c = kSnowShade;
          if ((edges & kRight) && x == kTile - 1) c = kSnowShade;
        } else if (y == lid) {
          c = Mix(c, kRim, 0.45);
        }
      }
      Put(t, x, y, c);
    }
  }
  if (edges & kBottom) {
    for (int32_t x = 0; x < kTile; ++x) {
      int32_t len = IcicleLength(x);
      if ((edges & kLeft) && x < 4) len = 0;
      if ((edges & kRight) && x >= kTile - 4) len = 0;
      for (int32_t k = 1; k <= len; ++k) {
        Rgba c = Mix(RgbaOf(210, 240, 255), RgbaOf(120, 180, 230),
                     static_cast<double>(k) / (len + 1));
        Put(t, x, bottomY + k, c);
      }
    }
  }
}

// Sheer frozen rock column that closes the level; the inner face carries
// a rim of frost. Repeats every tile downwards.
void DrawWall(const Tile& t, bool innerRight, bool innerLeft) {
  for (int32_t y = 0; y < kTile; ++y) {
    int32_t frost = 3 + static_cast<int32_t>(std::lround(
                            1.2 * std::sin(2.0 * M_PI * y / kTile * 2.0)));
    for (int32_t x = 0; x < kTile; ++x) {
      Rgba c = MaterialColour(kStone, x, y);
      int32_t fromRight = kTile - 1 - x;
      if (innerRight && fromRight < frost + 1)
        c = Mix(c, RgbaOf(200, 230, 252), 0.7);
      if (innerLeft && x < frost + 1) c = Mix(c, RgbaOf(200, 230, 252), 0.7);
      if (innerRight && fromRight == 0) c = kRim;
      if (innerLeft && x == 0) c = kRim;
      Put(t, x, y, c);
    }
  }
}

void DrawCrystals(const Tile& t, int32_t cx, int32_t baseY, Rgba hue,
                  double scale) {
  const int32_t offsets[3] = {-5, 0, 5};
  const int32_t heights[3] = {7, 12, 8};
  for (int32_t k = 0; k < 3; ++k) {
    int32_t h = static_cast<int32_t>(std::lround(heights[k] * scale));
    int32_t x0 = cx + static_cast<int32_t>(std::lround(offsets[k] * scale));
    for (int32_t j = 0; j < h; ++j) {
      int32_t half = j < 2 ? j : 2;
      for (int32_t i = -half; i <= half; ++i) {
        Rgba c = i < 0 ? Mix(hue, kSnowWhite, 0.55) : hue;
        if (i == half && half > 0) c = Scale(hue, 0.7);
        Put(t, x0 + i, baseY - h + 1 + j, c);
      }
    }
  }
}

// Code 23: the floor's ice with crystals grown into it, kept off the
// left and right columns so it meets the floor tile seamlessly.
void DrawCrystalLedge(const Tile& t) {
  DrawBlock(t, kSnowIce, kTop | kBottom);
  DrawCrystals(t, 16, 22, RgbaOf(150, 236, 255), 0.9);
}

void DrawLadder(const Tile& t, bool snowy) {
  const Rgba wood = RgbaOf(150, 102, 60);
  const Rgba woodLight = RgbaOf(196, 146, 94);
  const Rgba woodDark = RgbaOf(92, 58, 34);
  for (int32_t y = 0; y < kTile; ++y) {
    for (int32_t side = 0; side < 2; ++side) {
      int32_t x0 = side == 0 ? 5 : 24;
      Put(t, x0, y, woodDark);
      Put(t, x0 + 1, y, woodLight);
      Put(t, x0 + 2, y, wood);
      Put(t, x0 + 3, y, woodDark);
    }
  }
  for (int32_t rung = 0; rung < 4; ++rung) {
    int32_t y = 3 + rung * 8;
    for (int32_t x = 9; x < 24; ++x) {
      Put(t, x, y, snowy ? kSnowWhite : woodLight);
      Put(t, x, y + 1, wood);
      Put(t, x, y + 2, woodDark);
    }
  }
}

void DashedRing(const Tile& t, double radius, Rgba colour) {
  for (int32_t y = 0; y < kTile; ++y) {
    for (int32_t x = 0; x < kTile; ++x) {
      double dx = x + 0.5 - 16.0;
      double dy = y + 0.5 - 16.0;
      double d = std::hypot(dx, dy);
      double angle = std::atan2(dy, dx);
      if (std::fabs(d - radius) < 0.8 &&
          std::fmod(angle + 4.0 * M_PI, M_PI / 6.0) < M_PI / 10.0) {
        Put(t, x, y, colour);
      }
    }
  }
}

// Where a platform was placed: nothing rides there and nothing stands on
// it, so it is drawn as an iron anchor post at the cell's right edge,
// standing on the floor below, with a ring for a rail that is not there.
// Narrow and upright, it is never taken for a bridge.
void DrawPlatformMarker(const Tile& t) {
  const Rgba iron = RgbaOf(92, 104, 134);
  const Rgba ironLight = RgbaOf(150, 164, 196);
  const Rgba ironDark = RgbaOf(44, 50, 76);
  const Rgba band = RgbaOf(248, 196, 48);
  for (int32_t y = 16; y < kTile; ++y) {
    Put(t, 25, y, ironDark);
    Put(t, 26, y, ironLight);
    Put(t, 27, y, iron);
    Put(t, 28, y, iron);
    Put(t, 29, y, ironDark);
    if (y >= 20 && y <= 22) {  // a yellow band, so it reads as made
      for (int32_t x = 26; x <= 28; ++x) Put(t, x, y, band);
    }
  }
  for (int32_t x = 24; x <= 30; ++x) {  // the cap with snow on it
    Put(t, x, 15, ironDark);
    Put(t, x, 14, x == 24 || x == 30 ? kSnowShade : kSnowWhite);
  }
  for (int32_t x = 25; x <= 29; ++x) Put(t, x, 13, kSnowWhite);
  // the ring on the post's open side
  for (int32_t y = 16; y <= 23; ++y)
    for (int32_t x = 19; x <= 25; ++x) {
      const double d = std::hypot(x + 0.5 - 22.0, y + 0.5 - 20.0);
      if (d > 1.5 && d < 3.0) Put(t, x, y, y < 20 ? ironLight : ironDark);
    }
  for (int32_t x = 25; x <= 29; ++x) Put(t, x, kTile - 1, kSnowShade);
}

// The gem's diamond: its outline half-width for row y (-9 .. 9).
int32_t GemHalf(int32_t y) {
  int32_t half = 9 - std::abs(y);
  if (y < -4) half = std::min(half, 5 + (y + 9));
  return half;
}

void DrawGem(const Tile& t) {
  const int32_t cx = 16;
  const int32_t cy = 16;
  for (int32_t y = 0; y < kTile; ++y) {
    for (int32_t x = 0; x < kTile; ++x) {
      double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
      Blend(t, x, y, RgbaOf(255, 220, 120), 0.45 * std::exp(-d * d / 60.0));
    }
  }
  for (int32_t y = -9; y <= 9; ++y) {
    int32_t half = GemHalf(y);
    for (int32_t x = -half; x <= half; ++x) {
      bool edge = std::abs(x) == half || y == -9 || y == 9;
      Rgba c;
      if (edge) {
        c = RgbaOf(150, 70, 20);
      } else if (y < -4) {
        c = x < 0 ? RgbaOf(255, 250, 200) : RgbaOf(255, 220, 110);
      } else {
        c = x < 0 ? RgbaOf(255, 200, 70) : RgbaOf(232, 150, 40);
        if (x == -half + 2 && y < 3) c = RgbaOf(255, 246, 200);
      }
      Put(t, cx + x, cy + y, c);
    }
  }
  for (int32_t k = -2; k <= 2; ++k) {  // twinkle
    Put(t, 24 + k, 7, kSnowWhite);
    Put(t, 24, 7 + k, kSnowWhite);
  }
}

// Where a gem was taken: a cold outline of it over the hollow it left in
// the snow; no gold, glow or twinkle, so it never passes for a full one.
void DrawTakenGem(const Tile& t) {
  const Rgba trace = RgbaOf(120, 140, 180, 190);
  for (int32_t y = -9; y <= 9; ++y) {
    int32_t half = GemHalf(y);
    for (int32_t x = -half; x <= half; ++x) {
      bool edge = std::abs(x) == half || y == -9 || y == 9;
      if (edge) Put(t, 16 + x, 16 + y, trace);
    }
  }
  for (int32_t x = -8; x <= 8; ++x) {  // the hollow, deepest in the middle
    int32_t depth = 3 - std::abs(x) / 3;
    for (int32_t y = 0; y < std::max(depth, 1); ++y)
      Put(t, 16 + x, 27 + y, y == 0 ? kSnowShade : Scale(kSnowShade, 0.8));
  }
}

// The alien stands where the game places its hit box: frame 1 of its
// sheet, at the cell's top-left corner and at its own size. Its box ends
// above the floor, so it hops: a faint shadow under it on the floor, no
// wider than the frame, is all the rest of the cell shows, so no picture
// promises a box the rules do not have.
void DrawAlienMarker(const Tile& t, const Image& alien) {
  const int32_t w = alien.width / 8;
  const int32_t h = alien.height;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      Rgba c = GetPixel(alien, w + x, y);
      if (c.a != 0) Put(t, x, y, c);
    }
  const Rgba shade = RgbaOf(16, 24, 56);
  for (int32_t y = kTile - 3; y < kTile; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const double u = (x + 0.5 - w / 2.0) / (w / 2.0);
      const double v = (y + 0.5 - (kTile - 1.5)) / 1.5;
      const double d = u * u + v * v;
      if (d < 1.0) Blend(t, x, y, shade, 0.45 * (1.0 - d * d));
    }
}

void DrawPlayerMarker(const Tile& t, const Image& actor) {
  DashedRing(t, 14.5, RgbaOf(255, 214, 90, 230));
  for (int32_t y = 0; y < 23; ++y) {
    for (int32_t x = 0; x < 13; ++x) {
      Rgba c = GetPixel(actor, 13 + x, y);
      if (c.a != 0) Put(t, 10 + x, 4 + y, c);
    }
  }
}

// Scenery that is walked through. Objects stand on the tile's bottom edge
// (so on a block below) or hang from its top.
void DrawIcicles(const Tile& t, int32_t variant) {
  for (int32_t x = 0; x < kTile; ++x) {
    int32_t len = static_cast<int32_t>(Hash(x / 3, variant, 91) % 12);
    if (x % 3 != 1) len = len / 2;
    len = len * (2 + variant % 3) / 3;
    for (int32_t y = 0; y < len; ++y) {
      Put(t, x, y,
          Mix(RgbaOf(226, 246, 255), RgbaOf(110, 170, 230),
              static_cast<double>(y) / (len + 1)));
    }
  }
}

void DrawSnowTuft(const Tile& t, int32_t variant) {
  for (int32_t x = 0; x < kTile; ++x) {
    double h = 3.0 +
               2.5 * std::sin(2.0 * M_PI * x / kTile * (1 + variant % 2)) +
               HashUnit(x, variant, 17) * 2.0;
    int32_t top = kTile - static_cast<int32_t>(std::lround(std::max(1.0, h)));
    for (int32_t y = top; y < kTile; ++y) {
      Put(t, x, y, y == top ? kSnowWhite : Mix(kSnowWhite, kSnowShade, 0.6));
    }
  }
}

void DrawPine(const Tile& t, int32_t variant) {
  const Rgba needle = RgbaOf(38, 110, 96);
  const Rgba needleDark = RgbaOf(24, 74, 70);
  int32_t cx = 14 + variant % 5;
  int32_t height = 20 + variant % 3 * 3;
  int32_t base = kTile - 4;
  for (int32_t y = base; y < kTile; ++y) {
    Put(t, cx, y, RgbaOf(100, 64, 40));
    Put(t, cx + 1, y, RgbaOf(80, 50, 30));
  }
  for (int32_t j = 0; j < height; ++j) {
    int32_t y = base - height + j;
    int32_t tier = j % 7;
    int32_t half = (j / 7 + 1) * 2 + tier / 2;
    for (int32_t i = -half; i <= half + 1; ++i) {
      Rgba c = i > 0 ? needleDark : needle;
      if (tier == 0 && i > -half && i < half) c = kSnowWhite;
      Put(t, cx + i, y, c);
    }
  }
}

void DrawSnowman(const Tile& t, int32_t variant) {
  auto ball = [&](int32_t cx, int32_t cy, int32_t r) {
    for (int32_t y = -r; y <= r; ++y)
      for (int32_t x = -r; x <= r; ++x)
        if (x * x + y * y <= r * r)
          Put(t, cx + x, cy + y, x + y > r / 2 ? kSnowShade : kSnowWhite);
  };
  int32_t cx = 15 + variant % 3;
  ball(cx, 25, 6);
  ball(cx, 14, 4);
  Put(t, cx - 1, 13, RgbaOf(30, 30, 40));
  Put(t, cx + 2, 13, RgbaOf(30, 30, 40));
  Put(t, cx + 1, 15, RgbaOf(240, 130, 40));
  Put(t, cx + 2, 15, RgbaOf(240, 130, 40));
  FillRect(t.image, t.ox + cx - 3, t.oy + 8, 7, 2, RgbaOf(40, 40, 60));
  FillRect(t.image, t.ox + cx - 2, t.oy + 4, 5, 4, RgbaOf(40, 40, 60));
  FillRect(t.image, t.ox + cx - 4, t.oy + 18, 9, 1, kSnowShade);
}

void DrawFence(const Tile& t, int32_t variant) {
  const Rgba wood = RgbaOf(140, 96, 60);
  const Rgba dark = RgbaOf(90, 60, 36);
  for (int32_t x = 0; x < kTile; ++x) {
    Put(t, x, 18, wood);
    Put(t, x, 19, dark);
    Put(t, x, 25, wood);
    Put(t, x, 26, dark);
    Put(t, x, 17, kSnowWhite);
  }
  for (int32_t post : {6, 22}) {
    for (int32_t y = 13 + variant % 2; y < kTile; ++y) {
      Put(t, post, y, wood);
      Put(t, post + 1, y, wood);
      Put(t, post + 2, y, dark);
    }
    Put(t, post, 12 + variant % 2, kSnowWhite);
    Put(t, post + 1, 12 + variant % 2, kSnowWhite);
  }
}

void DrawLantern(const Tile& t, int32_t variant) {
  Rgba glow = variant % 2 ? RgbaOf(255, 200, 110) : RgbaOf(170, 230, 255);
  for (int32_t y = 0; y < kTile; ++y) {
    for (int32_t x = 0; x < kTile; ++x) {
      double d = std::hypot(x + 0.5 - 16.0, y + 0.5 - 10.0);
      Blend(t, x, y, glow, 0.5 * std::exp(-d * d / 30.0));
    }
  }
  for (int32_t y = 13; y < kTile; ++y) {
    Put(t, 15, y, RgbaOf(50, 56, 80));
    Put(t, 16, y, RgbaOf(80, 88, 120));
  }
  FillRect(t.image, t.ox + 13, t.oy + 7, 6, 6, RgbaOf(50, 56, 80));
  FillRect(t.image, t.ox + 14, t.oy + 8, 4, 4, glow);
  FillRect(t.image, t.ox + 12, t.oy + 6, 8, 1, kSnowWhite);
}

void DrawSparkles(const Tile& t, int32_t variant) {
  for (int32_t k = 0; k < 4; ++k) {
    int32_t x = 4 + static_cast<int32_t>(Hash(k, variant, 3) % 24);
    int32_t y = 4 + static_cast<int32_t>(Hash(k, variant, 4) % 24);
    Put(t, x, y, kSnowWhite);
    Blend(t, x - 1, y, kSnowWhite, 0.5);
    Blend(t, x + 1, y, kSnowWhite, 0.5);
    Blend(t, x, y - 1, kSnowWhite, 0.5);
    Blend(t, x, y + 1, kSnowWhite, 0.5);
  }
}

void DrawSign(const Tile& t, int32_t variant) {
  const Rgba wood = RgbaOf(150, 102, 60);
  for (int32_t y = 14; y < kTile; ++y) {
    Put(t, 15, y, wood);
    Put(t, 16, y, RgbaOf(100, 66, 40));
  }
  bool right = variant % 2 == 0;
  for (int32_t y = 6; y < 14; ++y) {
    for (int32_t x = 7; x < 25; ++x) {
      int32_t tipX =
          right ? 24 - std::abs(y - 10) / 2 : 7 + std::abs(y - 10) / 2;
      if (right ? x > tipX : x < tipX) continue;
      Put(t, x, y, y == 6 ? kSnowWhite : wood);
    }
  }
  for (int32_t x = 11; x < 21; ++x) Put(t, x, 10, RgbaOf(250, 236, 200));
}

// The end of a level: a chequered flag waving to the right from a pole
// whose knob sits at the cell's top, in colours no ice or snow tile has.
// The pole runs down to the bottom edge, onto the floor below or into the
// pole cell (87) that raises the flag a cell higher.
constexpr int32_t kPoleX = 7;  // the pole's two columns: kPoleX, kPoleX + 1

void DrawPole(const Tile& t, int32_t fromY, int32_t toY) {
  for (int32_t y = fromY; y <= toY; ++y) {
    Put(t, kPoleX - 1, y, RgbaOf(40, 32, 40));
    Put(t, kPoleX, y, RgbaOf(176, 164, 168));
    Put(t, kPoleX + 1, y, RgbaOf(92, 80, 88));
    Put(t, kPoleX + 2, y, RgbaOf(40, 32, 40));
  }
}

void DrawExitFlag(const Tile& t) {
  const Rgba dark = RgbaOf(214, 28, 40);
  const Rgba light = RgbaOf(255, 248, 236);
  const Rgba hem = RgbaOf(84, 8, 20);
  DrawPole(t, 4, kTile - 1);
  FillRect(t.image, t.ox + kPoleX - 2, t.oy + 0, 6, 4, RgbaOf(120, 80, 10));
  FillRect(t.image, t.ox + kPoleX - 1, t.oy + 1, 4, 2, RgbaOf(255, 210, 64));
  for (int32_t x = kPoleX + 2; x < kTile; ++x) {
    // A sagging wave: the far end hangs lower than the pole's end.
    const double along = (x - kPoleX - 2) / 21.0;
    const int32_t wave = static_cast<int32_t>(
        std::lround(1.6 * std::sin(along * 2.0 * M_PI) + 3.0 * along));
    const int32_t top = 4 + wave;
    const int32_t height = 17;
    for (int32_t y = top; y < top + height; ++y) {
      const bool edge = y == top || y == top + height - 1 || x == kTile - 1;
      const bool check = ((x - kPoleX - 2) / 4 + (y - top) / 4) % 2 == 0;
      Rgba c = edge ? hem : (check ? dark : light);
      if (!edge && wave > 1) c = Scale(c, 0.88);  // the fold's shade
      Put(t, x, y, c);
    }
  }
}

// Code 87: the foot of the raised flag's pole, in a heap of snow on the
// floor below.
void DrawExitPole(const Tile& t) {
  DrawPole(t, 0, kTile - 1);
  for (int32_t x = 0; x <= 16; ++x) {
    const double u = (x + 0.5 - (kPoleX + 1)) / 8.5;
    const int32_t h = static_cast<int32_t>(
        std::lround(6.0 * std::sqrt(std::max(0.0, 1.0 - u * u))));
    for (int32_t k = 0; k < h; ++k) {
      const int32_t y = kTile - 1 - k;
      Rgba c = k == h - 1 ? kSnowWhite : Mix(kSnowWhite, kSnowShade, 0.5);
      if (x > kPoleX + 1 && k < h - 1)
        c = kSnowShade;  // the side away from the light
      Put(t, x, y, c);
    }
  }
}

// Frozen cave wall seen far behind the blocks; half see-through.
void DrawBackIce(const Tile& t, int32_t variant) {
  for (int32_t y = 0; y < kTile; ++y) {
    for (int32_t x = 0; x < kTile; ++x) {
      Rgba c = MaterialColour(variant % 2 ? kDeepIce : kGlacier, x, y);
      c = Scale(c, 0.6);
      c.a = 150;
      Put(t, x, y, c);
    }
  }
}

void DrawScenery(const Tile& t, int32_t slot) {
  int32_t variant = slot / 10;
  switch (slot % 10) {
    case 0:
      DrawIcicles(t, variant);
      break;
    case 1:
      DrawSnowTuft(t, variant);
      break;
    case 2:
      DrawPine(t, variant);
      break;
    case 3:
      DrawCrystals(t, 16, kTile - 1,
                   variant % 2 ? RgbaOf(200, 150, 255) : RgbaOf(140, 230, 255),
                   1.4);
      break;
    case 4:
      DrawBackIce(t, variant);
      break;
    case 5:
      DrawSnowman(t, variant);
      break;
    case 6:
      DrawFence(t, variant);
      break;
    case 7:
      DrawLantern(t, variant);
      break;
    case 8:
      DrawSparkles(t, variant);
      break;
    default:
      DrawSign(t, variant);
      break;
  }
}

// Edge sets of one material row, column by column.
const int32_t kRowEdges[10] = {
    0,  // inside
    kTop | kLeft,
    kTop | kRight,
    kTop,  // lid with corners
    kLeft,
    kRight,  // sides
    kBottom | kLeft,
    kBottom | kRight,
    kBottom,
    kTop | kBottom | kLeft | kRight,  // lone block
};

}  // namespace

Image MakeTileset() {
  Image sheet = NewImage(10 * kTile, 16 * kTile);
  Image actor = MakeActorSheet();
  Image alien = MakeAlienSheet();
  const int32_t rowMaterial[8] = {kSnowIce,   kCrystal,   kSnowIce,
                                  kDeepIce,   kStone,     kPackedSnow,
                                  kDarkStone, kFrostBrick};
  int32_t scenerySlot = 0;
  for (int32_t code = 0; code < 160; ++code) {
    Tile t{&sheet, kTile * (code % 10), kTile * (code / 10)};
    int32_t col = code % 10;
    switch (code) {
      case 0:
        DrawBlock(t, kSnowIce, 0);
        continue;
      case 1:
        DrawBlock(t, kSnowIce, kTop | kBottom);
        continue;
      case 2:
        DrawBlock(t, kSnowIce, kTop | kBottom | kLeft);
        continue;
      case 3:
        DrawBlock(t, kSnowIce, kTop | kBottom | kRight);
        continue;
      case 4:
        DrawBlock(t, kSnowIce, kTop | kBottom | kLeft | kRight);
        continue;
      case 5:
        DrawBlock(t, kSnowIce, kTop);
        continue;
      case 6:
        DrawWall(t, false, true);
        continue;
      case 7:
        DrawBlock(t, kSnowIce, kBottom);
        continue;
      case 8:
        DrawWall(t, true, false);
        continue;
      case 9:
        DrawWall(t, true, true);
        continue;
      case 23:
        DrawCrystalLedge(t);
        continue;
      case 84:
        DrawLadder(t, false);
        continue;
      case 85:
        DrawLadder(t, true);
        continue;
      case 100:
        DrawPlatformMarker(t);
        continue;
      case 133:
        DrawTakenGem(t);
        continue;
      case 134:
        DrawGem(t);
        continue;
      case 148:
        DrawAlienMarker(t, alien);
        continue;
      case 149:
        DrawPlayerMarker(t, actor);
        continue;
      case kExitPoleCode:
        DrawExitPole(t);
        ++scenerySlot;  // the scenery after it keeps its looks
        continue;
      case kExitFlagCode:
        DrawExitFlag(t);
        ++scenerySlot;
        continue;
      default:
        break;
    }
    if (code < 70) {
      DrawBlock(t, rowMaterial[code / 10], kRowEdges[col]);
      if (code / 10 == 2 && col != 0)
        DrawCrystals(t, 16, 22, RgbaOf(150, 236, 255), 0.8);
    } else if (code < 75) {
      const int32_t lastEdges[5] = {0, kTop, kTop | kBottom, kBottom,
                                    kTop | kBottom | kLeft | kRight};
      DrawBlock(t, kFrostBrick, lastEdges[code - 70]);
    } else {
      DrawScenery(t, scenerySlot++);
    }
  }
  return sheet;
}
