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

// ---- the stretches ---------------------------------------------------------
// An output pixel between two source pixels: (l * (256 - w) + r * w + 128)
// / 256 in each channel, w the weight of the right (or lower) one.
uint32_t Mix(uint32_t l, uint32_t r, uint32_t w) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t a = (l >> shift) & 0xFF, b = (r >> shift) & 0xFF;
    out |= ((a * (256 - w) + b * w + 128) >> 8) << shift;
  }
  return out;
}

// The two source pixels and the weight of the second for output pixel i
// of out (in pixels for every outPhases out), sampled at its centre: the
// source position (i + 1/2) in / out - 1/2 lies between them. Repeating
// with the phase, so kept in a table of one period.
struct Tap {
  int64_t left;  // the first source pixel; the second is left + 1
  uint32_t weight;
};
int64_t FloorDiv(int64_t a, int64_t b) {  // b > 0
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}
Tap TapFor(int64_t i, int64_t in, int64_t out) {
  // In 256ths of a source pixel from the centre of source pixel 0, to the
  // nearest, so the weights of a period are symmetric.
  const int64_t n = (2 * i + 1) * in * 128 - 128 * out;
  const int64_t at = FloorDiv(2 * n + out, 2 * out);
  const int64_t left = FloorDiv(at, 256);
  return Tap{left, static_cast<uint32_t>(at - left * 256)};
}

int64_t Clamp(int64_t v, int64_t size) {
  return std::clamp<int64_t>(v, 0, size - 1);
}

// Down the columns: out[x] between rows a and b.
void MixRows(const uint32_t* a, const uint32_t* b, int64_t count,
             uint32_t weight, uint32_t* out) {
  int64_t x = 0;
#if defined(__SSE2__)
  const __m128i wb = _mm_set1_epi16(static_cast<short>(weight));
  const __m128i wa = _mm_set1_epi16(static_cast<short>(256 - weight));
  const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(128);
  for (; x + 4 <= count; x += 4) {
    const __m128i va = Load(a + x), vb = Load(b + x);
    const auto side = [&](__m128i l, __m128i r) {
      return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(l, wa),
                                                        _mm_mullo_epi16(r, wb)),
                                          half),
                            8);
    };
    const __m128i lo =
        side(_mm_unpacklo_epi8(va, zero), _mm_unpacklo_epi8(vb, zero));
    const __m128i hi =
        side(_mm_unpackhi_epi8(va, zero), _mm_unpackhi_epi8(vb, zero));
    Store(out + x, _mm_packus_epi16(lo, hi));
  }
#endif
  for (; x < count; ++x) out[x] = Mix(a[x], b[x], weight);
}

#if defined(__SSE2__)
// Four output pixels from four left and four right source pixels, each
// with a weight of its own (weights[k]: the right one's, in 256ths).
struct Weights4 {
  __m128i loL, loR, hiL, hiR;  // pixels 0, 1 and 2, 3, each channel
};
Weights4 MakeWeights(const uint32_t w[4]) {
  const auto pair = [](uint32_t a, uint32_t b) {
    return _mm_setr_epi16(short(a), short(a), short(a), short(a), short(b),
                          short(b), short(b), short(b));
  };
  return Weights4{pair(256 - w[0], 256 - w[1]), pair(w[0], w[1]),
                  pair(256 - w[2], 256 - w[3]), pair(w[2], w[3])};
}
__m128i MixFour(__m128i l, __m128i r, const Weights4& w) {
  const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(128);
  const auto side = [&](__m128i a, __m128i b, __m128i wa, __m128i wb) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(a, wa),
                                                      _mm_mullo_epi16(b, wb)),
                                        half),
                          8);
  };
  const __m128i lo = side(_mm_unpacklo_epi8(l, zero),
                          _mm_unpacklo_epi8(r, zero), w.loL, w.loR);
  const __m128i hi = side(_mm_unpackhi_epi8(l, zero),
                          _mm_unpackhi_epi8(r, zero), w.hiL, w.hiR);
  return _mm_packus_epi16(lo, hi);
}
#endif

// Across a row of width in pixels held at s[0 .. in) with s[-1] and s[in]
// repeating its ends: out pixels (in * 4 / 3 or * 3 / 2 of them).
void StretchRow(const uint32_t* s, int64_t in, uint32_t* out, int64_t outWidth,
                bool thirds) {
  int64_t i = 0;
#if defined(__SSE2__)
  if (thirds) {
    // Outputs 4k .. 4k+3 lie between sources 3k-1 .. 3k+2 and 3k .. 3k+3.
    const uint32_t w[4] = {TapFor(0, 3, 4).weight, TapFor(1, 3, 4).weight,
                           TapFor(2, 3, 4).weight, TapFor(3, 3, 4).weight};
    const Weights4 weights = MakeWeights(w);
    for (; i + 4 <= outWidth && i / 4 * 3 + 3 <= in; i += 4) {
      const uint32_t* at = s + i / 4 * 3;
      Store(out + i, MixFour(Load(at - 1), Load(at), weights));
    }
  } else {
    // Outputs 12k .. 12k+11 from sources 8k-1 .. 8k+8, three stores of
    // four, each from one load shuffled into its left and right pixels.
    uint32_t w[12];
    for (int k = 0; k < 12; ++k) w[k] = TapFor(k, 2, 3).weight;
    const Weights4 w0 = MakeWeights(w), w1 = MakeWeights(w + 4),
                   w2 = MakeWeights(w + 8);
    for (; i + 12 <= outWidth && i / 3 * 2 + 8 <= in; i += 12) {
      const uint32_t* at = s + i / 3 * 2;
      const __m128i v0 = Load(at - 1), v1 = Load(at + 2), v2 = Load(at + 5);
      Store(out + i,
            MixFour(_mm_shuffle_epi32(v0, _MM_SHUFFLE(2, 2, 1, 0)),
                    _mm_shuffle_epi32(v0, _MM_SHUFFLE(3, 3, 2, 1)), w0));
      Store(out + i + 4,
            MixFour(_mm_shuffle_epi32(v1, _MM_SHUFFLE(2, 1, 1, 0)),
                    _mm_shuffle_epi32(v1, _MM_SHUFFLE(3, 2, 2, 1)), w1));
      Store(out + i + 8,
            MixFour(_mm_shuffle_epi32(v2, _MM_SHUFFLE(2, 1, 0, 0)),
                    _mm_shuffle_epi32(v2, _MM_SHUFFLE(3, 2, 1, 1)), w2));
    }
  }
#endif
  const int64_t num = thirds ? 3 : 2, den = thirds ? 4 : 3;
  for (; i < outWidth; ++i) {
    const Tap t = TapFor(i % den, num, den);
    const int64_t base = i / den * num;
    const int64_t l = std::clamp<int64_t>(base + t.left, -1, in);
    out[i] = Mix(s[l], s[std::min(l + 1, in)], t.weight);
  }
}

}  // namespace

bool StretchPixels(const uint32_t* src, size_t srcPitch, int64_t srcWidth,
                   int64_t srcHeight, uint32_t* dst, size_t dstPitch,
                   int64_t dstWidth, int64_t dstHeight) {
  if (srcWidth <= 0 || srcHeight <= 0) return false;
  const bool thirds =
      dstWidth * 3 == srcWidth * 4 && dstHeight * 3 == srcHeight * 4;
  const bool halves =
      dstWidth * 2 == srcWidth * 3 && dstHeight * 2 == srcHeight * 3;
  if (!thirds && !halves) return false;
  const int64_t num = thirds ? 3 : 2, den = thirds ? 4 : 3;
  // Down the columns first, into a row with one repeated pixel at each
  // end (and room for a vector's overreach), which the pass across reads.
  std::vector<uint32_t> row(static_cast<size_t>(srcWidth + 2 + 4));
  uint32_t* mixed = row.data() + 1;
  for (int64_t y = 0; y < dstHeight; ++y) {
    const Tap t = TapFor(y % den, num, den);
    const int64_t top = y / den * num + t.left;
    const uint32_t* a = RowAt(src, srcPitch, Clamp(top, srcHeight));
    const uint32_t* b = RowAt(src, srcPitch, Clamp(top + 1, srcHeight));
    MixRows(a, b, srcWidth, t.weight, mixed);
    mixed[-1] = mixed[0];
    mixed[srcWidth] = mixed[srcWidth - 1];
    StretchRow(mixed, srcWidth, RowAt(dst, dstPitch, y), dstWidth, thirds);
  }
  return true;
}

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
