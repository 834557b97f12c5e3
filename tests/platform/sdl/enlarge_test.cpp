// The integer enlargement against nearest-neighbour sampling worked out
// pixel by pixel: odd sizes (rows that end part-way through a vector
// store), padded rows, destinations that start off alignment, and the
// pixels around the destination left as they were; alone and split into
// bands on threads of their own. The shrinks and stretches against SDL's
// own bilinear stretch of the same pixels.
#include "platform/sdl/enlarge.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

struct Case {
  int64_t w, h;
  int32_t n;
  int64_t srcPad, dstPad;  // extra pixels at the end of each row
  int64_t left, top;       // where the block starts in the destination
};

TEST(Enlarge, GivesEachSourcePixelAnNByNSquareAndTouchesNothingElse) {
  const Case cases[] = {
      {1, 1, 1, 0, 0, 0, 0},  {7, 5, 1, 3, 1, 1, 1},  {1, 1, 2, 0, 0, 0, 0},
      {9, 3, 2, 1, 3, 1, 2},  {13, 4, 3, 0, 2, 3, 1}, {5, 7, 4, 2, 0, 2, 3},
      {11, 6, 5, 1, 1, 1, 1}, {17, 2, 5, 0, 3, 3, 2}, {3, 3, 7, 1, 2, 1, 1},
  };
  constexpr uint32_t kUntouched = 0xDEADBEEF;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " n=" << c.n
                                    << " at " << c.left << "," << c.top);
    const int64_t srcStride = c.w + c.srcPad;
    std::vector<uint32_t> src(static_cast<size_t>(srcStride * c.h));
    uint32_t seed = 12345;
    for (auto& p : src) p = seed = seed * 1103515245u + 12345u;
    const int64_t outW = c.left + c.w * c.n + c.dstPad;
    const int64_t outH = c.top + c.h * c.n + 2;
    for (int32_t bands : {1, 3, 8}) {  // 8: more bands than some rows
      SCOPED_TRACE(testing::Message() << bands << " bands");
      std::vector<uint32_t> dst(static_cast<size_t>(outW * outH), kUntouched);
      EnlargePixelsInBands(src.data(), static_cast<size_t>(srcStride) * 4, c.w,
                           c.h, dst.data() + c.top * outW + c.left,
                           static_cast<size_t>(outW) * 4, c.n, bands);

      int64_t wrong = 0;
      for (int64_t y = 0; y < outH; ++y) {
        for (int64_t x = 0; x < outW; ++x) {
          const int64_t sx = x - c.left, sy = y - c.top;
          const bool inside =
              sx >= 0 && sy >= 0 && sx < c.w * c.n && sy < c.h * c.n;
          const uint32_t want =
              inside ? src[static_cast<size_t>(sy / c.n * srcStride + sx / c.n)]
                     : kUntouched;
          if (dst[static_cast<size_t>(y * outW + x)] != want && wrong++ < 3) {
            ADD_FAILURE() << "pixel " << x << "," << y;
          }
        }
      }
      EXPECT_EQ(wrong, 0);
    }
  }
}

// Two thirds and one half, each channel within 2 of what SDL's bilinear
// stretch makes of the same pixels, at sizes with and without a tail after
// the vector loops, padded rows and an offset destination whose
// surroundings stay untouched; other sizes are refused, nothing written.
struct Resize {
  int64_t w, h, outW, outH;
  bool done;
};
using ResizeFn = bool (*)(const uint32_t*, size_t, int64_t, int64_t, uint32_t*,
                          size_t, int64_t, int64_t);

// What a resize of w x h pixels (rows stride apart) to outW x outH should
// give, row after row.
using ReferenceFn = std::vector<uint32_t> (*)(const uint32_t*, int64_t, int64_t,
                                              int64_t, int64_t, int64_t);

// SDL's bilinear stretch of the same block.
std::vector<uint32_t> SdlStretch(const uint32_t* src, int64_t stride, int64_t w,
                                 int64_t h, int64_t outW, int64_t outH) {
  SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<uint32_t*>(src), static_cast<int>(w), static_cast<int>(h), 32,
      static_cast<int>(stride * 4), SDL_PIXELFORMAT_ARGB8888);
  SDL_Surface* to = SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(outW),
                                                   static_cast<int>(outH), 32,
                                                   SDL_PIXELFORMAT_ARGB8888);
  std::vector<uint32_t> out;
  if (from != nullptr && to != nullptr &&
      SDL_SoftStretchLinear(from, nullptr, to, nullptr) == 0) {
    for (int64_t y = 0; y < outH; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(
          static_cast<const uint8_t*>(to->pixels) + y * to->pitch);
      out.insert(out.end(), row, row + outW);
    }
  }
  SDL_FreeSurface(from);
  SDL_FreeSurface(to);
  return out;
}

// Bilinear sampling worked out in floating point: each output pixel's
// centre mapped onto the source, between the two nearest pixels on each
// axis, the edge pixels repeated beyond the edges.
std::vector<uint32_t> Bilinear(const uint32_t* src, int64_t stride, int64_t w,
                               int64_t h, int64_t outW, int64_t outH) {
  const auto taps = [](int64_t i, int64_t in, int64_t out, int64_t* a,
                       int64_t* b, double* f) {
    const double at = (static_cast<double>(i) + 0.5) * in / out - 0.5;
    const double lower = std::floor(at);
    *f = at - lower;
    *a = std::clamp<int64_t>(static_cast<int64_t>(lower), 0, in - 1);
    *b = std::clamp<int64_t>(static_cast<int64_t>(lower) + 1, 0, in - 1);
  };
  std::vector<uint32_t> out;
  for (int64_t y = 0; y < outH; ++y) {
    int64_t y0 = 0, y1 = 0;
    double fy = 0;
    taps(y, h, outH, &y0, &y1, &fy);
    for (int64_t x = 0; x < outW; ++x) {
      int64_t x0 = 0, x1 = 0;
      double fx = 0;
      taps(x, w, outW, &x0, &x1, &fx);
      uint32_t pixel = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        const auto at = [&](int64_t px, int64_t py) {
          return static_cast<double>((src[py * stride + px] >> shift) & 0xFF);
        };
        const double v = (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) +
                         (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
        pixel |= static_cast<uint32_t>(std::lround(v)) << shift;
      }
      out.push_back(pixel);
    }
  }
  return out;
}

// Each case's noise resized into the middle of a larger block: within 2 of
// the reference in every channel, nothing written around it, and nothing
// at all for a size it does not take.
void ExpectLike(ReferenceFn reference, ResizeFn resize,
                const std::vector<Resize>& cases) {
  constexpr uint32_t kUntouched = 0xDEADBEEF;
  constexpr int64_t kPad = 3, kLeft = 2, kTop = 1;
  for (const Resize& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.w << "x" << c.h << " to " << c.outW << "x" << c.outH);
    const int64_t srcStride = c.w + kPad;
    std::vector<uint32_t> src(static_cast<size_t>(srcStride * c.h));
    uint32_t seed = 777;
    for (auto& p : src) p = (seed = seed * 1103515245u + 12345u) | 0xFF000000u;
    const int64_t outStride = kLeft + c.outW + kPad,
                  outRows = kTop + c.outH + 1;
    std::vector<uint32_t> dst(static_cast<size_t>(outStride * outRows),
                              kUntouched);
    uint32_t* at = dst.data() + kTop * outStride + kLeft;
    ASSERT_EQ(resize(src.data(), static_cast<size_t>(srcStride) * 4, c.w, c.h,
                     at, static_cast<size_t>(outStride) * 4, c.outW, c.outH),
              c.done);
    if (!c.done) {
      for (uint32_t p : dst) ASSERT_EQ(p, kUntouched);
      continue;
    }
    const std::vector<uint32_t> wanted =
        reference(src.data(), srcStride, c.w, c.h, c.outW, c.outH);
    ASSERT_EQ(wanted.size(), static_cast<size_t>(c.outW * c.outH));
    int64_t wrong = 0;
    for (int64_t y = 0; y < outRows; ++y) {
      for (int64_t x = 0; x < outStride; ++x) {
        const uint32_t got = dst[static_cast<size_t>(y * outStride + x)];
        const int64_t sx = x - kLeft, sy = y - kTop;
        if (sx < 0 || sy < 0 || sx >= c.outW || sy >= c.outH) {
          if (got != kUntouched && wrong++ < 3) {
            ADD_FAILURE() << "wrote outside at " << x << "," << y;
          }
          continue;
        }
        const uint32_t want = wanted[static_cast<size_t>(sy * c.outW + sx)];
        for (int shift = 0; shift < 32; shift += 8) {
          const int a = static_cast<int>((got >> shift) & 0xFF);
          const int b = static_cast<int>((want >> shift) & 0xFF);
          if (std::abs(a - b) > 2 && wrong++ < 3) {
            ADD_FAILURE() << "pixel " << sx << "," << sy << ": " << std::hex
                          << got << " against " << want;
          }
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(Shrink, MatchesABilinearStretchAndTouchesNothingElse) {
  ExpectLike(SdlStretch, ShrinkPixels,
             {
                 {36, 18, 24, 12, true},
                 {30, 12, 20, 8, true},
                 {6, 3, 4, 2, true},
                 {22, 10, 11, 5, true},
                 {16, 8, 8, 4, true},
                 {2, 2, 1, 1, true},
                 {33, 12, 22, 8, true},
                 {30, 12, 19, 8, false},
                 {31, 12, 20, 8, false},
                 {20, 10, 20, 10, false},
             });
}

// Three halves and four thirds, at sizes that end in every phase of the
// vector loops and in their scalar tails, and the sizes next to them;
// against the sampling itself (SDL's own stretch rounds its weights more
// coarsely and differs by up to 3).
TEST(Stretch, MatchesABilinearStretchAndTouchesNothingElse) {
  ExpectLike(Bilinear, StretchPixels,
             {
                 {40, 18, 60, 27, true},
                 {42, 10, 63, 15, true},
                 {2, 2, 3, 3, true},
                 {10, 4, 15, 6, true},
                 {30, 12, 40, 16, true},
                 {33, 9, 44, 12, true},
                 {3, 3, 4, 4, true},
                 {6, 6, 8, 8, true},
                 {40, 18, 60, 28, false},
                 {30, 12, 41, 16, false},
                 {30, 12, 30, 12, false},
                 {30, 12, 60, 24, false},
             });
}

}  // namespace
