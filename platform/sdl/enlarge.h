// Integer enlargement of a block of 32-bit pixels, nearest neighbour: each
// source pixel becomes an n x n square; and, blended, the shrinks that a
// window smaller than the game's screen asks for most and the stretches of
// a game's screen that fills a larger output. Free of SDL, so the
// display's present and its tests share it.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes the width x height pixels at src (rows srcPitch bytes apart) to
// dst as width * n x height * n pixels (rows dstPitch bytes apart). Each
// source row is widened once into a row that stays in the cache, which is
// then written to its n output rows with stores that bypass the cache
// (the output is shown, not read back). n from 1 up; the blocks must not
// overlap.
void EnlargePixels(const uint32_t* src, size_t srcPitch, int64_t width,
                   int64_t height, uint32_t* dst, size_t dstPitch, int32_t n);

// The same, the rows split into this many bands of about equal height,
// each enlarged on a thread of its own (the caller's among them).
void EnlargePixelsInBands(const uint32_t* src, size_t srcPitch, int64_t width,
                          int64_t height, uint32_t* dst, size_t dstPitch,
                          int32_t n, int32_t bands);

// Shrinks the srcWidth x srcHeight pixels at src into the dstWidth x
// dstHeight block at dst when that is two thirds or one half of the source
// on both sides (a 1920 x 1080 game in a 1280 x 720 window; 2560 x 1440 in
// one of 1280 x 720), and returns false, writing nothing, for any other
// size. Each output pixel is the source sampled at its centre between the
// two nearest pixels on each axis, as a bilinear stretch samples it (two
// thirds: weights 3/4 and 1/4; one half: the average of a 2 x 2 block),
// each channel on its own, rounded up. The blocks must not overlap.
bool ShrinkPixels(const uint32_t* src, size_t srcPitch, int64_t srcWidth,
                  int64_t srcHeight, uint32_t* dst, size_t dstPitch,
                  int64_t dstWidth, int64_t dstHeight);

// Stretches the srcWidth x srcHeight pixels at src over the dstWidth x
// dstHeight block at dst when that is three halves or four thirds of the
// source on both sides (a 1280 x 720 game full screen at 1920 x 1080; a
// 960 x 540 one in a 1280 x 720 window), and returns false, writing
// nothing, for any other size. Each output pixel is the source sampled at
// its centre between the two nearest pixels on each axis, the edges
// repeated, as a bilinear stretch samples it, with weights in 256ths. The
// blocks must not overlap.
bool StretchPixels(const uint32_t* src, size_t srcPitch, int64_t srcWidth,
                   int64_t srcHeight, uint32_t* dst, size_t dstPitch,
                   int64_t dstWidth, int64_t dstHeight);
