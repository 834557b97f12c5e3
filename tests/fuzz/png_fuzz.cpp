// libFuzzer target for the PNG decoder: any bytes either decode into an
// image within the limits whose pixel buffer matches its size, or fail with
// the image emptied. A broken promise traps, so the fuzzer keeps the input.
// The regression test includes this file with the entry renamed.
#include <cstddef>
#include <cstdint>

#include "platform/codec/png_decode.h"
#include "tests/fuzz/sanitizer_options.h"

namespace {

void CheckPng(bool ok, const PngImage& image) {
  if (!ok) {
    if (image.width != 0 || image.height != 0 || !image.rgba.empty()) {
      __builtin_trap();
    }
    return;
  }
  if (image.width <= 0 || image.height <= 0 || image.width > kPngMaxSide ||
      image.height > kPngMaxSide) {
    __builtin_trap();
  }
  const int64_t bytes = int64_t{image.width} * image.height * 4;
  if (bytes > kPngMaxBytes ||
      static_cast<int64_t>(image.rgba.size()) != bytes) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PngImage image;
  // Pre-filled, so a failure has to empty what it was given.
  image.width = 3;
  image.height = 3;
  image.rgba.assign(36, 0xAB);
  const bool ok = png_decode_memory(data, size, &image);
  CheckPng(ok, image);
  return 0;
}
