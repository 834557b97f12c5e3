// The integer enlargement against nearest-neighbour sampling worked out
// pixel by pixel: odd sizes (rows that end part-way through a vector
// store), padded rows, destinations that start off alignment, and the
// pixels around the destination left as they were; alone and split into
// bands on threads of their own.
#include "platform/sdl/enlarge.h"

#include <gtest/gtest.h>

#include <cstdint>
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

}  // namespace
