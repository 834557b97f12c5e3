#include "platform/sdl/enlarge.h"

#include <cstring>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// With n known at compile time the inner loop unrolls into n stores.
template <int32_t N>
void WidenRowPlain(const uint32_t* src, int64_t width, uint32_t* dst) {
  for (int64_t x = 0; x < width; ++x) {
    const uint32_t v = src[x];
    for (int32_t k = 0; k < N; ++k) dst[k] = v;
    dst += N;
  }
}

#if defined(__SSE2__)
// Four source pixels make 4 * N output pixels: N shuffles of the same
// load, output lane e of store j taking source lane (4 j + e) / N.
template <int32_t N, int32_t J>
constexpr int kLanes = ((4 * J) / N) | (((4 * J + 1) / N) << 2) |
                       (((4 * J + 2) / N) << 4) | (((4 * J + 3) / N) << 6);

template <int32_t N, int32_t... J>
void WidenFour(__m128i v, uint32_t* dst, std::integer_sequence<int32_t, J...>) {
  (_mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * J),
                    _mm_shuffle_epi32(v, (kLanes<N, J>))),
   ...);
}

template <int32_t N>
void WidenRow(const uint32_t* src, int64_t width, uint32_t* dst) {
  int64_t x = 0;
  for (; x + 4 <= width; x += 4) {
    const __m128i v =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
    WidenFour<N>(v, dst + x * N, std::make_integer_sequence<int32_t, N>{});
  }
  WidenRowPlain<N>(src + x, width - x, dst + x * N);
}
#else
template <int32_t N>
void WidenRow(const uint32_t* src, int64_t width, uint32_t* dst) {
  WidenRowPlain<N>(src, width, dst);
}
#endif

void WidenRowAny(const uint32_t* src, int64_t width, uint32_t* dst, int32_t n) {
  for (int64_t x = 0; x < width; ++x) {
    const uint32_t v = src[x];
    for (int32_t k = 0; k < n; ++k) dst[k] = v;
    dst += n;
  }
}

// Writes a row that is not read again this frame past the caches, so its
// lines are neither fetched first nor pushing the source out.
void PutRow(const uint32_t* row, int64_t count, uint32_t* dst) {
#if defined(__SSE2__)
  int64_t x = 0;
  for (; x < count && (reinterpret_cast<uintptr_t>(dst + x) & 15) != 0; ++x) {
    dst[x] = row[x];
  }
  for (; x + 4 <= count; x += 4) {
    _mm_stream_si128(
        reinterpret_cast<__m128i*>(dst + x),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)));
  }
  for (; x < count; ++x) dst[x] = row[x];
#else
  std::memcpy(dst, row, static_cast<size_t>(count) * sizeof(uint32_t));
#endif
}

const uint32_t* RowAt(const uint32_t* base, size_t pitch, int64_t y) {
  return reinterpret_cast<const uint32_t*>(
      reinterpret_cast<const unsigned char*>(base) +
      static_cast<size_t>(y) * pitch);
}

uint32_t* RowAt(uint32_t* base, size_t pitch, int64_t y) {
  return reinterpret_cast<uint32_t*>(reinterpret_cast<unsigned char*>(base) +
                                     static_cast<size_t>(y) * pitch);
}

}  // namespace

void EnlargePixels(const uint32_t* src, size_t srcPitch, int64_t width,
                   int64_t height, uint32_t* dst, size_t dstPitch, int32_t n) {
  if (width <= 0 || height <= 0 || n <= 0) return;
  const int64_t outWidth = width * n;
  // One widened row, small enough to stay in the cache while it is copied.
  std::vector<uint32_t> wide(static_cast<size_t>(outWidth));
  for (int64_t y = 0; y < height; ++y) {
    const uint32_t* in = RowAt(src, srcPitch, y);
    switch (n) {
      case 1:
        PutRow(in, width, RowAt(dst, dstPitch, y));
        continue;
      case 2:
        WidenRow<2>(in, width, wide.data());
        break;
      case 3:
        WidenRow<3>(in, width, wide.data());
        break;
      case 4:
        WidenRow<4>(in, width, wide.data());
        break;
      case 5:
        WidenRow<5>(in, width, wide.data());
        break;
      default:
        WidenRowAny(in, width, wide.data(), n);
        break;
    }
    for (int32_t k = 0; k < n; ++k) {
      PutRow(wide.data(), outWidth, RowAt(dst, dstPitch, y * n + k));
    }
  }
#if defined(__SSE2__)
  _mm_sfence();  // the streamed rows are visible before the surface is shown
#endif
}

void EnlargePixelsInBands(const uint32_t* src, size_t srcPitch, int64_t width,
                          int64_t height, uint32_t* dst, size_t dstPitch,
                          int32_t n, int32_t bands) {
  if (width <= 0 || height <= 0 || n <= 0) return;
  if (bands > height) bands = static_cast<int32_t>(height);
  if (bands <= 1) {
    EnlargePixels(src, srcPitch, width, height, dst, dstPitch, n);
    return;
  }
  // Band b takes source rows [height * b / bands, height * (b + 1) / bands).
  auto band = [&](int32_t b) {
    const int64_t y0 = height * b / bands, y1 = height * (b + 1) / bands;
    EnlargePixels(RowAt(src, srcPitch, y0), srcPitch, width, y1 - y0,
                  RowAt(dst, dstPitch, y0 * n), dstPitch, n);
  };
  std::vector<std::thread> helpers;
  helpers.reserve(static_cast<size_t>(bands - 1));
  for (int32_t b = 1; b < bands; ++b) {
    try {
      helpers.emplace_back(band, b);
    } catch (const std::system_error&) {
      band(b);  // no thread to be had: this one does the band itself
    }
  }
  band(0);
  for (std::thread& t : helpers) t.join();
}
