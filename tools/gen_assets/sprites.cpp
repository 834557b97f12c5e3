// The small sheets: the player, the alien, the shot, the platform slab, the
// explosion, the snowflakes and the desktop icon. The player is built from
// a head grid and posed limbs on a fill layer, then outlined, so that the
// walk frames share one silhouette; the left frames are mirrored.
#include <cmath>
#include <cstdio>
#include <string>

#include "tools/gen_assets/assets.h"

namespace {

constexpr int32_t kFrameW = 13;  // pixels, player frame
constexpr int32_t kFrameH = 23;

const Rgba kInk = RgbaOf(22, 24, 52);
const Rgba kHat = RgbaOf(218, 56, 74);
const Rgba kHatDark = RgbaOf(160, 32, 58);
const Rgba kWool = RgbaOf(246, 249, 255);
const Rgba kSkin = RgbaOf(247, 203, 164);
const Rgba kSkinShade = RgbaOf(222, 160, 126);
const Rgba kCheek = RgbaOf(242, 132, 132);
const Rgba kHair = RgbaOf(128, 76, 42);
const Rgba kJacket = RgbaOf(54, 128, 222);
const Rgba kJacketShade = RgbaOf(36, 86, 168);
const Rgba kJacketLight = RgbaOf(126, 186, 246);
const Rgba kScarf = RgbaOf(252, 204, 62);
const Rgba kScarfShade = RgbaOf(214, 150, 34);
const Rgba kPants = RgbaOf(64, 66, 116);
const Rgba kPantsFar = RgbaOf(44, 44, 84);
const Rgba kBoot = RgbaOf(120, 70, 40);
const Rgba kBootFar = RgbaOf(86, 48, 28);

Palette HeadPalette() {
  Palette p;
  p.colour['W'] = kWool;
  p.colour['w'] = Mix(kWool, RgbaOf(170, 196, 230), 0.25);
  p.colour['r'] = kHat;
  p.colour['R'] = kHatDark;
  p.colour['s'] = kSkin;
  p.colour['S'] = kSkinShade;
  p.colour['c'] = kCheek;
  p.colour['h'] = kHair;
  p.colour['k'] = kInk;
  return p;
}

// Facing right; columns 2 .. 10 of the frame.
const char* const kHeadSide[] = {
    "....W....",  //
    "...rrr...",  //
    "..rrRrr..",  //
    ".rRrRrRr.",  //
    "wwwwwwwww",  //
    "hhssssss.",  //
    "hhsssskss",  //
    "hSssssc..",  //
    ".hSssss..",  //
};

const char* const kHeadBack[] = {
    "....W....",  //
    "...rrr...",  //
    "..rrRrr..",  //
    ".rRrRrRr.",  //
    "wwwwwwwww",  //
    ".hhhhhhh.",  //
    "shhhhhhhs",  //
    ".hhhhhhh.",  //
    "..hhhhh..",  //
};

// A line two pixels wide, the second column to the right of the first.
void Limb(Image* f, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
          Rgba colour) {
  int32_t steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
  for (int32_t i = 0; i <= steps; ++i) {
    double t = steps == 0 ? 0.0 : static_cast<double>(i) / steps;
    int32_t x = static_cast<int32_t>(std::lround(x0 + (x1 - x0) * t));
    int32_t y = static_cast<int32_t>(std::lround(y0 + (y1 - y0) * t));
    PutPixel(f, x, y, colour);
    PutPixel(f, x + 1, y, colour);
  }
}

void Leg(Image* f, int32_t hipX, int32_t hipY, int32_t footX, int32_t lift,
         bool nearSide, int32_t bootW) {
  Rgba pants = nearSide ? kPants : kPantsFar;
  Rgba boot = nearSide ? kBoot : kBootFar;
  Limb(f, hipX, hipY, footX, 19 - lift, pants);
  FillRect(f, footX, 20 - lift, bootW, 2, boot);
  PutPixel(f, footX, 20 - lift, Mix(boot, kWool, 0.25));
}

// pose 0: near leg forward, 1: standing, 2: near leg back, 3: passing.
Image WalkFrame(int32_t pose) {
  Image f = NewImage(kFrameW, kFrameH);
  int32_t bob = (pose == 0 || pose == 2) ? 1 : 0;
  int32_t headY = 1 + bob;
  int32_t scarfY = headY + 9;
  int32_t torsoY = scarfY + 1;
  int32_t hipY = torsoY + 6;

  // Far side first, so the body covers it.
  const int32_t farFoot[4] = {2, 4, 8, 5};
  const int32_t nearFoot[4] = {8, 6, 2, 5};
  const int32_t nearLift[4] = {0, 0, 0, 1};
  Leg(&f, 4, hipY, farFoot[pose], 0, false, 3);
  if (pose == 0) {
    FillRect(&f, 2, torsoY + 3, 2, 2, kHatDark);  // far mitten swinging back
  }

  FillRect(&f, 3, torsoY, 7, 6, kJacket);
  FillRect(&f, 3, torsoY, 1, 6, kJacketShade);
  FillRect(&f, 3, torsoY + 5, 7, 1, kJacketShade);
  FillRect(&f, 9, torsoY + 1, 1, 4, kJacketLight);
  PutPixel(&f, 7, torsoY + 2, kJacketLight);

  Leg(&f, 6, hipY, nearFoot[pose], nearLift[pose], true, 3);

  FillRect(&f, 3, scarfY, 7, 1, kScarf);
  PutPixel(&f, 5, scarfY, kScarfShade);
  PutPixel(&f, 7, scarfY, kScarfShade);
  // the scarf's end flutters behind
  PutPixel(&f, 2, scarfY + 1, kScarf);
  if (pose == 0 || pose == 2) PutPixel(&f, 2, scarfY + 2, kScarfShade);

  const int32_t handX[4] = {4, 6, 8, 6};
  const int32_t handY[4] = {3, 4, 3, 4};
  Limb(&f, 5, torsoY, handX[pose], torsoY + handY[pose], kJacketShade);
  FillRect(&f, handX[pose], torsoY + handY[pose] + 1, 2, 1, kHat);
  PutPixel(&f, handX[pose] + 1, torsoY + handY[pose], kHat);

  DrawGrid(&f, 2, headY, kHeadSide, 9, HeadPalette());
  AddOutline(&f, kInk);
  return f;
}

// Seen from behind on the ladder; step 0 reaches up with the left hand.
Image ClimbFrame(int32_t step) {
  Image f = NewImage(kFrameW, kFrameH);
  int32_t headY = 1;
  int32_t scarfY = headY + 9;
  int32_t torsoY = scarfY + 1;
  int32_t hipY = torsoY + 6;
  bool leftUp = step == 0;

  Leg(&f, 4, hipY, 3, leftUp ? 2 : 0, true, 2);
  Leg(&f, 7, hipY, 8, leftUp ? 0 : 2, true, 2);
  FillRect(&f, 3, torsoY, 7, 6, kJacket);
  FillRect(&f, 3, torsoY, 1, 6, kJacketShade);
  FillRect(&f, 9, torsoY, 1, 6, kJacketShade);
  FillRect(&f, 3, torsoY + 5, 7, 1, kJacketShade);
  FillRect(&f, 6, torsoY + 1, 1, 4, kJacketShade);
  DrawGrid(&f, 2, headY, kHeadBack, 9, HeadPalette());
  FillRect(&f, 3, scarfY, 7, 1, kScarf);
  FillRect(&f, 5, scarfY + 1, 1, 2, kScarfShade);

  int32_t leftHandY = leftUp ? headY + 2 : headY + 6;
  int32_t rightHandY = leftUp ? headY + 6 : headY + 2;
  Limb(&f, 2, torsoY, 2, leftHandY + 1, kJacketShade);
  Limb(&f, 9, torsoY, 9, rightHandY + 1, kJacketShade);
  FillRect(&f, 2, leftHandY, 2, 2, kHat);
  FillRect(&f, 9, rightHandY, 2, 2, kHat);
  AddOutline(&f, kInk);
  return f;
}

}  // namespace

Image MakeActorSheet() {
  Image sheet = NewImage(10 * kFrameW, kFrameH);
  for (int32_t pose = 0; pose < 4; ++pose) {
    Image f = WalkFrame(pose);
    CopyImage(&sheet, f, pose * kFrameW, 0, false);
    CopyImage(&sheet, f, (pose + 4) * kFrameW, 0, true);
  }
  CopyImage(&sheet, ClimbFrame(0), 8 * kFrameW, 0, false);
  CopyImage(&sheet, ClimbFrame(1), 9 * kFrameW, 0, false);
  return sheet;
}

namespace {

// A horned ice imp: lime hide, bone horns, red eyes under angry brows, a fanged
// grin and claws, so that it reads as a foe at a glance. It fills its frame
// from the horn tips (row 1) to the toes (row 22), so the picture covers
// the hit box the frame size gives; the outline takes rows 0 and 23.
// Frame 1 is the one the map's marker shows; the others swing the claws,
// step and blink.
const char* const kImp[] = {
    "............",  //  0
    ".H........H.",  //  1 horn tips
    "..H......H..",  //  2
    "..hhGGGGhh..",  //  3
    "..GGlGGGGG..",  //  4
    "..KGGGGGGK..",  //  5 brows, high at the sides
    "..GKKGGKKG..",  //  6 and low in the middle
    "..GEYGGYEG..",  //  7 eyes
    "..GEEGGEEG..",  //  8
    "..GGGGGGGG..",  //  9
    "..GKKKKKKG..",  // 10 the grin
    "..GKWKKWKG..",  // 11 fangs
    "...GGGGGG...",  // 12
    "..gGGGGGGg..",  // 13 shoulders
    ".g.GGBBGG.g.",  // 14 arms apart from the body
    ".g.GBBBBG.g.",  // 15
    ".g.GBBBBG.g.",  // 16
    ".C.GGBBGG.C.",  // 17 claws
    ".C.gGGGGg.C.",  // 18
    "...gg..gg...",  // 19 legs
    "...gg..gg...",  // 20
    "...gg..gg...",  // 21
    "..CCC..CCC..",  // 22 clawed feet
    "............",  // 23
};

Palette ImpPalette() {
  Palette p;
  p.colour['G'] = RgbaOf(128, 208, 60);
  p.colour['g'] = RgbaOf(64, 138, 44);
  p.colour['l'] = RgbaOf(198, 242, 124);
  p.colour['B'] = RgbaOf(206, 232, 126);
  p.colour['H'] = RgbaOf(246, 236, 200);
  p.colour['h'] = RgbaOf(188, 164, 120);
  p.colour['E'] = RgbaOf(255, 44, 36);
  p.colour['Y'] = RgbaOf(255, 238, 96);
  p.colour['K'] = RgbaOf(28, 34, 24);
  p.colour['W'] = RgbaOf(255, 255, 240);
  p.colour['C'] = RgbaOf(250, 238, 204);
  return p;
}

}  // namespace

Image MakeAlienSheet() {
  constexpr int32_t kW = 12, kH = 24;  // pixels, one frame
  const Palette palette = ImpPalette();
  Image sheet = NewImage(8 * kW, kH);
  for (int32_t f = 0; f < 8; ++f) {
    Image a = NewImage(kW, kH);
    DrawGrid(&a, 0, 0, kImp, kH, palette);
    // claws raised beside the shoulders in frames 3 and 7
    if (f % 4 == 3) {
      for (int32_t x : {1, 10}) {
        for (int32_t y = 12; y <= 18; ++y) PutPixel(&a, x, y, Rgba{});
        PutPixel(&a, x, 11, palette.colour['C']);
        PutPixel(&a, x, 12, palette.colour['C']);
        for (int32_t y = 13; y <= 15; ++y)
          PutPixel(&a, x, y, palette.colour['g']);
      }
    }
    // a step: one foot lifted in the even frames, the other in frame 6
    if (f % 2 == 0) {
      const int32_t x0 = f == 6 ? 7 : 2;
      for (int32_t x = x0; x < x0 + 3; ++x) {
        PutPixel(&a, x, 22, Rgba{});
        PutPixel(&a, x, 21, palette.colour['C']);
      }
    }
    // the eyes shut in frame 5
    if (f == 5) {
      for (int32_t x : {3, 4, 7, 8}) {
        PutPixel(&a, x, 7, palette.colour['K']);
        PutPixel(&a, x, 8, palette.colour['G']);
      }
    }
    AddOutline(&a, RgbaOf(14, 30, 16));
    CopyImage(&sheet, a, f * kW, 0, false);
  }
  return sheet;
}

// An ice shard: a white and cyan core in a dark rim, so that it shows
// over the night sky (the core) and over the snowfields (the rim) alike.
Image MakeBulletImage() {
  Image b = NewImage(7, 4);
  const char* const rows[] = {
      ".kkkkk.",  //
      "kwWWWwk",  //
      "kcccccK",  //
      ".KKKKK.",  //
  };
  Palette p;
  p.colour['k'] = RgbaOf(22, 32, 78);
  p.colour['K'] = RgbaOf(12, 18, 52);
  p.colour['W'] = RgbaOf(255, 255, 255);
  p.colour['w'] = RgbaOf(196, 244, 255);
  p.colour['c'] = RgbaOf(96, 206, 255);
  DrawGrid(&b, 0, 0, rows, 4, p);
  return b;
}

// A floating slab of ice with a snow lid, 64 x 16.
Image MakePlatformImage() {
  Image p = NewImage(64, 16);
  for (int32_t y = 0; y < 16; ++y) {
    for (int32_t x = 0; x < 64; ++x) {
      bool corner = (x < 2 || x > 61) && (y < 2 || y > 13);
      if (corner) continue;
      double n = PeriodicNoise(x / 4.0, y / 4.0, 16, 4, 77);
      Rgba ice = Mix(RgbaOf(120, 184, 232), RgbaOf(178, 222, 250), n);
      if (y > 11) ice = Scale(ice, 0.78);
      int32_t lid = 4 + static_cast<int32_t>(
                            std::lround(std::sin(x * 2.0 * M_PI / 21.0) * 1.2));
      Rgba c = y < lid ? RgbaOf(246, 250, 255) : ice;
      if (y == lid) c = RgbaOf(150, 180, 226);
      PutPixel(&p, x, y, c);
    }
  }
  AddOutline(&p, RgbaOf(30, 50, 100));
  return p;
}

// Frame 0 a spark, 1 .. 3 the burst flaring, spreading and fading.
Image MakeExplosionSheet() {
  Image sheet = NewImage(4 * 15, 15);
  const double radius[4] = {1.2, 3.6, 5.6, 6.4};
  const double fade[4] = {1.0, 1.0, 0.8, 0.38};
  for (int32_t f = 0; f < 4; ++f) {
    Image e = NewImage(15, 15);
    double r = radius[f];
    for (int32_t y = 0; y < 15; ++y) {
      for (int32_t x = 0; x < 15; ++x) {
        double d = std::hypot(x - 7.0, y - 7.0);
        double ring =
            f >= 2 ? std::exp(-std::pow((d - r * 0.85) / 1.4, 2.0)) : 0.0;
        double core = 1.0 - SmoothStep(r * 0.35, r, d);
        if (f >= 2) core *= (f == 2 ? 0.55 : 0.15);
        double a = Clamp01(std::max(core, ring)) * fade[f];
        if (a <= 0.01) continue;
        Rgba hot = Mix(RgbaOf(140, 220, 255), RgbaOf(255, 255, 255), core);
        if (f >= 2) hot = Mix(hot, RgbaOf(200, 150, 255), ring * 0.5);
        hot.a = static_cast<uint8_t>(std::lround(a * 255.0));
        PutPixel(&e, x, y, hot);
      }
    }
    // shards flying out
    for (int32_t k = 0; k < 8 && f >= 1; ++k) {
      double angle = k * M_PI / 4.0 + 0.3 * f;
      double dist = r + (f == 1 ? 0.5 : 1.2);
      int32_t sx =
          static_cast<int32_t>(std::lround(7 + std::cos(angle) * dist));
      int32_t sy =
          static_cast<int32_t>(std::lround(7 + std::sin(angle) * dist));
      BlendPixel(&e, sx, sy, RgbaOf(255, 255, 255), fade[f]);
    }
    CopyImage(&sheet, e, f * 15, 0, false);
  }
  return sheet;
}

// Soft six-armed flakes; the first is what falls and what the player's
// spray shows, scaled up to 35 pixels, so it stays a smooth glow.
Image MakeSnowSheet() {
  Image sheet = NewImage(4 * 11, 11);
  for (int32_t f = 0; f < 4; ++f) {
    double turn = f * 0.26;
    double armWeight = f == 0 ? 0.22 : 0.3 + 0.1 * f;
    for (int32_t y = 0; y < 11; ++y) {
      for (int32_t x = 0; x < 11; ++x) {
        double dx = x - 5.0;
        double dy = y - 5.0;
        double d = std::hypot(dx, dy);
        double glow = std::exp(-d * d / (f == 0 ? 8.5 : 6.5));
        double angle = std::atan2(dy, dx) + turn;
        double arms = std::pow(std::fabs(std::cos(angle * 3.0)), 6.0) *
                      (1.0 - SmoothStep(2.0, 5.2, d));
        double a =
            Clamp01(glow + arms * armWeight) * (1.0 - SmoothStep(4.4, 5.6, d));
        Rgba c = Mix(RgbaOf(200, 226, 255), RgbaOf(255, 255, 255),
                     Clamp01(glow * 1.4));
        c.a = static_cast<uint8_t>(std::lround(a * 255.0));
        PutPixel(&sheet, f * 11 + x, y, c);
      }
    }
  }
  return sheet;
}

// The icon is drawn on a 48-unit square: a round patch of evening sky with
// snow at its foot, and the standing player at two units a pixel with its
// top-left corner at (11, 0).
namespace {

constexpr double kIconUnits = 48.0;
constexpr int32_t kIconPlayerX = 11;
constexpr int32_t kIconPlayerScale = 2;

// v: units from the top, at a row's top edge.
Rgba IconEvening(double v) {
  return Mix(RgbaOf(40, 60, 130), RgbaOf(120, 170, 230), v / kIconUnits);
}

Rgba IconSnow(double v) {
  return Mix(RgbaOf(230, 240, 252), RgbaOf(190, 210, 240), (v - 38.0) / 10.0);
}

// The snow starts at unit 39.
Rgba IconSky(double v) { return v > 38.5 ? IconSnow(v) : IconEvening(v); }

}  // namespace

// Larger icons sample the same picture: the patch's rim stays one and a
// half pixels soft, and the player's pixels are area-sampled (4 x 4 per
// icon pixel), so that at 48 px every one of them lands on whole pixels.
Image MakeIcon(int32_t size) {
  Image icon = NewImage(size, size);
  const double unit = size / kIconUnits;  // icon pixels per unit
  for (int32_t y = 0; y < size; ++y) {
    for (int32_t x = 0; x < size; ++x) {
      double d = std::hypot((x + 0.5) / unit - 24.0, (y + 0.5) / unit - 24.0);
      double cover = 1.0 - SmoothStep(23.5 - 1.5 / unit, 23.5, d);
      // the row's top edge, as near as its centre allows
      BlendPixel(&icon, x, y, IconSky((y + 0.5) / unit - 0.5), cover);
    }
  }
  const Image stand = WalkFrame(1);
  constexpr int32_t kSub = 4;
  for (int32_t y = 0; y < size; ++y) {
    for (int32_t x = 0; x < size; ++x) {
      int32_t hits = 0;
      double sum[4] = {0.0, 0.0, 0.0, 0.0};
      for (int32_t j = 0; j < kSub; ++j) {
        for (int32_t i = 0; i < kSub; ++i) {
          double u = (x + (i + 0.5) / kSub) / unit - kIconPlayerX;
          double v = (y + (j + 0.5) / kSub) / unit;
          int32_t fx = static_cast<int32_t>(std::floor(u / kIconPlayerScale));
          int32_t fy = static_cast<int32_t>(std::floor(v / kIconPlayerScale));
          if (u < 0 || fx >= kFrameW || fy >= kFrameH) continue;
          Rgba c = GetPixel(stand, fx, fy);
          if (c.a == 0) continue;
          ++hits;
          sum[0] += c.r;
          sum[1] += c.g;
          sum[2] += c.b;
          sum[3] += c.a;
        }
      }
      if (hits == 0) continue;
      auto mean = [&](int32_t k) {
        return static_cast<int32_t>(std::lround(sum[k] / hits));
      };
      Rgba c = RgbaOf(mean(0), mean(1), mean(2), mean(3));
      if (hits == kSub * kSub)
        PutPixel(&icon, x, y, c);
      else
        BlendPixel(&icon, x, y, c, static_cast<double>(hits) / (kSub * kSub));
    }
  }
  return icon;
}

// The same picture as SVG: gradients for the sky and the snow inside a
// circle, and the player as one rectangle per run of equal pixels.
std::string MakeIconSvg() {
  auto hex = [](Rgba c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
    return std::string(text);
  };
  auto stops = [&](Rgba from, Rgba to) {
    return "<stop offset=\"0\" stop-color=\"" + hex(from) +
           "\"/><stop offset=\"1\" stop-color=\"" + hex(to) + "\"/>";
  };
  std::string svg =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\" height=\"48\" "
      "viewBox=\"0 0 48 48\">\n"
      "  <defs>\n"
      "    <linearGradient id=\"sky\" gradientUnits=\"userSpaceOnUse\" "
      "x1=\"0\" y1=\"0\" x2=\"0\" y2=\"48\">" +
      stops(IconEvening(0.0), IconEvening(kIconUnits)) +
      "</linearGradient>\n"
      "    <linearGradient id=\"snow\" gradientUnits=\"userSpaceOnUse\" "
      "x1=\"0\" y1=\"38\" x2=\"0\" y2=\"48\">" +
      stops(IconSnow(38.0), IconSnow(kIconUnits)) +
      "</linearGradient>\n"
      "    <clipPath id=\"patch\"><circle cx=\"24\" cy=\"24\" "
      "r=\"22.75\"/></clipPath>\n"
      "  </defs>\n"
      "  <g clip-path=\"url(#patch)\">\n"
      "    <rect width=\"48\" height=\"48\" fill=\"url(#sky)\"/>\n"
      "    <rect y=\"39\" width=\"48\" height=\"9\" fill=\"url(#snow)\"/>\n"
      "  </g>\n"
      "  <g id=\"player\" shape-rendering=\"crispEdges\">\n";
  const Image stand = WalkFrame(1);
  auto same = [](Rgba a, Rgba b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
  };
  for (int32_t y = 0; y < kFrameH; ++y) {
    for (int32_t x = 0; x < kFrameW;) {
      Rgba c = GetPixel(stand, x, y);
      int32_t run = 1;
      while (x + run < kFrameW && same(GetPixel(stand, x + run, y), c)) ++run;
      if (c.a != 0) {
        char rect[160];
        std::snprintf(rect, sizeof rect,
                      "    <rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" "
                      "fill=\"%s\"",
                      kIconPlayerX + kIconPlayerScale * x,
                      kIconPlayerScale * y, kIconPlayerScale * run,
                      kIconPlayerScale, hex(c).c_str());
        svg += rect;
        if (c.a != 255) {
          std::snprintf(rect, sizeof rect, " fill-opacity=\"%.3f\"",
                        c.a / 255.0);
          svg += rect;
        }
        svg += "/>\n";
      }
      x += run;
    }
  }
  svg += "  </g>\n</svg>\n";
  return svg;
}
