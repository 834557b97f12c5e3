#include "platform/sdl/enlarge.h"

#include <algorithm>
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

// The per-channel average of two pixels, rounded up, as the SSE2
// average of bytes does it.
uint32_t Avg(uint32_t a, uint32_t b) {
  return (a | b) - (((a ^ b) >> 1) & 0x7F7F7F7Fu);
}
// Three quarters of a and one quarter of b.
uint32_t Near(uint32_t a, uint32_t b) { return Avg(a, Avg(a, b)); }

#if defined(__SSE2__)
__m128i NearFour(__m128i a, __m128i b) {
  return _mm_avg_epu8(a, _mm_avg_epu8(a, b));
}
__m128i Load(const uint32_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
void Store(uint32_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
#endif

// out[x] = Near(a[x], b[x]) or, with half, Avg(a[x], b[x]).
void BlendRows(const uint32_t* a, const uint32_t* b, int64_t count, bool half,
               uint32_t* out) {
  int64_t x = 0;
#if defined(__SSE2__)
  for (; x + 4 <= count; x += 4) {
    const __m128i va = Load(a + x), vb = Load(b + x);
    Store(out + x, half ? _mm_avg_epu8(va, vb) : NearFour(va, vb));
  }
#endif
  for (; x < count; ++x) out[x] = half ? Avg(a[x], b[x]) : Near(a[x], b[x]);
}

// Two thirds across a row: source pixels 3k, 3k+1, 3k+2 give output
// pixels 2k (3/4 of 3k) and 2k+1 (3/4 of 3k+2), each with 1/4 of 3k+1.
void ThirdsRow(const uint32_t* s, int64_t outWidth, uint32_t* out) {
  int64_t k = 0;
#if defined(__SSE2__)
  // Twelve source pixels make eight; the shuffles only move bits.
  for (; k + 8 <= outWidth; k += 8) {
    const float* f = reinterpret_cast<const float*>(s + k / 2 * 3);
    const __m128 v0 = _mm_loadu_ps(f), v1 = _mm_loadu_ps(f + 4),
                 v2 = _mm_loadu_ps(f + 8);
    const __m128 t0 = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(1, 1, 3, 3));
    const __m128 p0 = _mm_shuffle_ps(v0, t0, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 q0 = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(0, 0, 1, 1));
    const __m128 t1 = _mm_shuffle_ps(v1, v2, _MM_SHUFFLE(0, 0, 2, 2));
    const __m128 p1 = _mm_shuffle_ps(t1, v2, _MM_SHUFFLE(3, 1, 2, 0));
    const __m128 q1 = _mm_shuffle_ps(v1, v2, _MM_SHUFFLE(2, 2, 3, 3));
    Store(out + k, NearFour(_mm_castps_si128(p0), _mm_castps_si128(q0)));
    Store(out + k + 4, NearFour(_mm_castps_si128(p1), _mm_castps_si128(q1)));
  }
#endif
  for (; k < outWidth; ++k) {
    const int64_t i = k / 2 * 3;
    out[k] = k % 2 == 0 ? Near(s[i], s[i + 1]) : Near(s[i + 2], s[i + 1]);
  }
}

// One half across a row: the average of source pixels 2k and 2k+1.
void HalvesRow(const uint32_t* s, int64_t outWidth, uint32_t* out) {
  int64_t k = 0;
#if defined(__SSE2__)
  for (; k + 4 <= outWidth; k += 4) {
    const float* f = reinterpret_cast<const float*>(s + 2 * k);
    const __m128 v0 = _mm_loadu_ps(f), v1 = _mm_loadu_ps(f + 4);
    const __m128 even = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 odd = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(3, 1, 3, 1));
    Store(out + k, _mm_avg_epu8(_mm_castps_si128(even), _mm_castps_si128(odd)));
  }
#endif
  for (; k < outWidth; ++k) out[k] = Avg(s[2 * k], s[2 * k + 1]);
}

// Asks for rows [from, to) of a block to be brought into the cache.
void Prefetch(const uint32_t* base, size_t pitch, int64_t width, int64_t from,
              int64_t to) {
#if defined(__SSE2__)
  for (int64_t r = from; r < to; ++r) {
    const auto* row = reinterpret_cast<const char*>(RowAt(base, pitch, r));
    for (int64_t b = 0; b < width * 4; b += 64) {
      _mm_prefetch(row + b, _MM_HINT_T0);
    }
  }
#else
  (void)base, (void)pitch, (void)width, (void)from, (void)to;
#endif
}

}  // namespace

bool ShrinkPixels(const uint32_t* src, size_t srcPitch, int64_t srcWidth,
                  int64_t srcHeight, uint32_t* dst, size_t dstPitch,
                  int64_t dstWidth, int64_t dstHeight) {
  if (dstWidth <= 0 || dstHeight <= 0) return false;
  const bool thirds = dstWidth * 3 == srcWidth * 2 &&
                      dstHeight * 3 == srcHeight * 2 && dstWidth % 2 == 0 &&
                      dstHeight % 2 == 0;
  const bool halves = dstWidth * 2 == srcWidth && dstHeight * 2 == srcHeight;
  if (!thirds && !halves) return false;
  // Down each column first, into a row of the source's width that the
  // pass across then reads while it is still in the cache.
  std::vector<uint32_t> blended(static_cast<size_t>(srcWidth));
  if (halves) {
    for (int64_t y = 0; y < dstHeight; ++y) {
      Prefetch(src, srcPitch, srcWidth, 2 * y + 2,
               std::min(2 * y + 4, srcHeight));
      BlendRows(RowAt(src, srcPitch, 2 * y), RowAt(src, srcPitch, 2 * y + 1),
                srcWidth, true, blended.data());
      HalvesRow(blended.data(), dstWidth, RowAt(dst, dstPitch, y));
    }
    return true;
  }
  for (int64_t y = 0; y < dstHeight; y += 2) {
    const int64_t s = y / 2 * 3;
    const uint32_t* middle = RowAt(src, srcPitch, s + 1);
    // The next three rows are asked for while these are blended: the
    // game's screen has mostly left the caches by the present (halves the
    // time of the whole shrink here).
    Prefetch(src, srcPitch, srcWidth, s + 3, std::min(s + 6, srcHeight));
    BlendRows(RowAt(src, srcPitch, s), middle, srcWidth, false, blended.data());
    ThirdsRow(blended.data(), dstWidth, RowAt(dst, dstPitch, y));
    BlendRows(RowAt(src, srcPitch, s + 2), middle, srcWidth, false,
              blended.data());
    ThirdsRow(blended.data(), dstWidth, RowAt(dst, dstPitch, y + 1));
  }
  return true;
}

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
