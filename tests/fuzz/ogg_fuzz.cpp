// libFuzzer target for the Ogg Vorbis stream: opens the bytes from memory,
// reads a bounded number of blocks once straight through and once looping,
// and traps when a block breaks the read contract (whole frames within the
// room given, a layout with every block, a stream that stays ended). The
// regression test includes this file with the entry renamed.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/codec/ogg_stream.h"
// The excused leak of libvorbisfile is matched by a frame inside it.
#define QUIBBO_FUZZ_WHOLE_STACKS 1
#include "tests/fuzz/sanitizer_options.h"

namespace {

constexpr int kOggBlocks = 48;  // reads per pass: ends even when looping
// Room per read, in samples: the least allowed, odd sizes, a large block.
constexpr int32_t kOggRooms[] = {kOggMaxChannels, 1000, 4096, 777};

void ReadBlocks(OggStream* stream) {
  bool ended = false;
  for (int i = 0; i < kOggBlocks; ++i) {
    const int32_t room = kOggRooms[i % 4];
    std::vector<int16_t> out(static_cast<size_t>(room));  // exact, for ASan
    OggFormat format{-7, -7};
    const int32_t got = ogg_stream_read(stream, out.data(), room, &format);
    if (got < 0) __builtin_trap();
    if (got == 0) {
      if (format.rate != 0 || format.channels != 0) __builtin_trap();
      ended = true;
      continue;
    }
    if (ended) __builtin_trap();  // an ended stream must stay ended
    if (format.channels < 1 || format.channels > kOggMaxChannels ||
        format.rate <= 0) {
      __builtin_trap();
    }
    if (int64_t{got} * format.channels > room) __builtin_trap();
  }
}

void CheckTooSmallRoom(OggStream* stream) {
  int16_t small[kOggMaxChannels - 1];
  OggFormat format{-7, -7};
  if (ogg_stream_read(stream, small, kOggMaxChannels - 1, &format) != 0) {
    __builtin_trap();
  }
  if (format.rate != 0 || format.channels != 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (bool loop : {false, true}) {
    OggStream* stream = ogg_stream_open_memory(data, size);
    if (stream == nullptr) return 0;
    ogg_stream_set_loop(stream, loop);
    const OggFormat first = ogg_stream_first_format(stream);
    if (first.channels < 0 || first.channels > kOggMaxChannels ||
        first.rate < 0) {
      __builtin_trap();
    }
    if (ogg_stream_total_frames(stream) < -1) __builtin_trap();
    CheckTooSmallRoom(stream);
    ReadBlocks(stream);
    ogg_stream_close(stream);
  }
  return 0;
}
