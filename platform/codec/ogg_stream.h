// An Ogg Vorbis file read as an endless (or single) run of 16-bit PCM, on
// libvorbisfile alone (no SDL), so it can be tested and fuzzed by itself.
// The stream decodes on demand, a block at a time: memory stays bounded
// whatever the file's length. Looping seeks back to the first sample, so the
// output is the decoded file repeated with nothing added or dropped.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int32_t kOggMaxChannels = 255;  // the most a Vorbis link can hold

struct OggStream;

// The layout of one block: every frame of a block comes from one link of a
// chained file, so a block never mixes rates or channel counts.
struct OggFormat {
  int32_t rate = 0;      // frames per second
  int32_t channels = 0;  // interleaved samples per frame
};

// nullptr when the file is missing, unreadable or not Ogg Vorbis.
OggStream* ogg_stream_open_file(const char* path);
// Copies the bytes: the caller may free them at once.
OggStream* ogg_stream_open_memory(const uint8_t* data, size_t size);
void ogg_stream_close(OggStream* stream);

// Off at open. With looping on, the end of the file goes on at its start.
void ogg_stream_set_loop(OggStream* stream, bool loop);
// The layout of the first link: what the first block will carry.
OggFormat ogg_stream_first_format(const OggStream* stream);
// Frames in the whole file, all links together; -1 when unknown.
int64_t ogg_stream_total_frames(const OggStream* stream);

// Fills out with up to maxSamples interleaved native-endian samples, whole
// frames only, and reports their layout in *format. Returns the frames
// written; 0 means the stream has ended (the file's end without looping, a
// decoding error, or a file that yields no samples) and stays ended. out must
// hold at least kOggMaxChannels samples, otherwise nothing is read.
int32_t ogg_stream_read(OggStream* stream, int16_t* out, int32_t maxSamples,
                        OggFormat* format);
