// PNG sprite sheets to 8-bit RGBA, on libpng alone (no SDL), so the decoder
// can be tested and fuzzed by itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int64_t kPngMaxSide = 16384;                // pixels
constexpr int64_t kPngMaxBytes = 64ll * 1024 * 1024;  // decoded RGBA
// The largest file an image within those limits needs in any ordinary
// encoding: 16-bit RGBA (twice the decoded bytes) in uncompressed deflate
// blocks is 128 MiB plus a filter byte per row; 16 MiB more covers the
// block, chunk and interlacing framing. A larger file is refused unread.
constexpr int64_t kPngMaxFileBytes = 2 * kPngMaxBytes + 16ll * 1024 * 1024;

struct PngImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgba;  // width * height * 4, row after row
};

// Decodes every colour type, bit depth (16 bits scaled to 8), palette, tRNS
// and interlacing. An image with neither an alpha channel nor tRNS gets
// black as its transparent colour. Returns false, with out emptied, for a
// missing, truncated or corrupt file, or one over the limits above; the
// limits are checked at the header, before pixel memory is taken. Only a
// regular file of at most kPngMaxFileBytes is read.
bool png_decode_file(const char* path, PngImage* out);
bool png_decode_memory(const uint8_t* data, size_t size, PngImage* out);

// The same decoding into memory the caller provides, without a buffer of
// its own. reserve is called at most once, after the header passed the
// limits: it returns where row 0 goes and sets *pitch (bytes from one row
// to the next, at least width * 4), or nullptr to give up. Whatever it
// handed out stays the caller's, also when the decode then fails.
using PngReserve = uint8_t* (*)(void* context, int32_t width, int32_t height,
                                size_t* pitch);
bool png_decode_memory_into(const uint8_t* data, size_t size,
                            PngReserve reserve, void* context);
