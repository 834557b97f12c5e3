// Integer enlargement of a block of 32-bit pixels, nearest neighbour: each
// source pixel becomes an n x n square. Free of SDL, so the display's
// present and its tests share it.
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
