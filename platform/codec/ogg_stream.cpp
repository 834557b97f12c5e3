// The looping Ogg Vorbis reader behind the streamed sound. It owns the
// vorbisfile handle, the bytes of a stream opened from memory, and one
// ov_read's worth of decoded samples not yet handed out, which always belong
// to a single link, so a block never straddles a change of rate or channels.
// vorbisfile only ever sees the bytes up to the last Ogg page: its open
// scans a seekable source backwards from the end, and over a long tail of
// junk (a file padded with zeros) that scan takes seconds to forever.
#include "platform/codec/ogg_stream.h"

#include <errno.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/regular_file.h"

namespace {

constexpr int32_t kPendingSamples = 4096;  // 8 KiB: one ov_read, whole frames
static_assert(kPendingSamples >= kOggMaxChannels);
// How far past the last good page the search for another one goes. Damage
// inside the file shorter than this is still skipped as a hole, as
// vorbisfile does; anything after a longer run of non-pages is not read.
constexpr int64_t kMaxJunkBytes = 1024 * 1024;
constexpr long kScanChunk = 64 * 1024;  // bytes read per step of the search

constexpr int kBigEndian = std::endian::native == std::endian::big ? 1 : 0;

}  // namespace

struct OggStream {
  OggVorbis_File file;
  std::vector<uint8_t> bytes;  // the source when opened from memory
  size_t position = 0;         // read cursor into bytes
  int fd = -1;                 // the source when opened from a file
  int64_t fileEnd = 0;         // bytes of the file vorbisfile may see
  int64_t filePosition = 0;    // read cursor into the file
  bool loop = false;
  bool ended = false;
  int64_t framesSinceStart = 0;  // decoded since open or the latest rewind
  int16_t pending[kPendingSamples];
  int32_t pendingStart = 0;  // samples already handed out
  int32_t pendingCount = 0;  // samples left to hand out
  OggFormat pendingFormat;
};

namespace {

size_t MemoryRead(void* into, size_t size, size_t count, void* source) {
  OggStream* stream = static_cast<OggStream*>(source);
  if (size == 0) return 0;
  size_t left = stream->bytes.size() - stream->position;
  size_t whole = std::min(count, left / size);
  if (whole == 0) return 0;
  std::memcpy(into, stream->bytes.data() + stream->position, whole * size);
  stream->position += whole * size;
  return whole;
}

int MemorySeek(void* source, ogg_int64_t offset, int whence) {
  OggStream* stream = static_cast<OggStream*>(source);
  int64_t base = 0;
  if (whence == SEEK_CUR) base = static_cast<int64_t>(stream->position);
  if (whence == SEEK_END) base = static_cast<int64_t>(stream->bytes.size());
  int64_t target = base + offset;
  if (target < 0 || target > static_cast<int64_t>(stream->bytes.size())) {
    return -1;
  }
  stream->position = static_cast<size_t>(target);
  return 0;
}

long MemoryTell(void* source) {
  return static_cast<long>(static_cast<OggStream*>(source)->position);
}

// Up to count bytes at offset of the source into `into`; fewer at its end,
// -1 on an error.
using ReadAt = long (*)(const void* source, int64_t offset, uint8_t* into,
                        long count);

long ReadFileAt(const void* source, int64_t offset, uint8_t* into, long count) {
  const int fd = *static_cast<const int*>(source);
  long done = 0;
  while (done < count) {
    const ssize_t got =
        ::pread(fd, into + done, static_cast<size_t>(count - done),
                static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<long>(got);
  }
  return done;
}

struct MemorySpan {
  const uint8_t* data;
  size_t size;
};

long ReadMemoryAt(const void* source, int64_t offset, uint8_t* into,
                  long count) {
  const auto* span = static_cast<const MemorySpan*>(source);
  if (offset < 0 || static_cast<uint64_t>(offset) >= span->size) return 0;
  const size_t take = std::min(static_cast<size_t>(count),
                               span->size - static_cast<size_t>(offset));
  std::memcpy(into, span->data + offset, take);
  return static_cast<long>(take);
}

// The offset just past the last whole Ogg page (capture pattern and
// checksum right) that follows the previous one within kMaxJunkBytes, so
// the work stays bounded by the real data plus that much, whatever follows.
int64_t DataEnd(ReadAt read, const void* source) {
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  ogg_page page;
  int64_t fed = 0;      // bytes handed to the sync layer
  int64_t scanned = 0;  // bytes it has judged, page or not
  int64_t end = 0;
  for (;;) {
    const long step = ogg_sync_pageseek(&sync, &page);
    if (step > 0) {
      scanned += step;
      end = scanned;
      continue;
    }
    if (step < 0) {
      scanned -= step;
      if (scanned - end > kMaxJunkBytes) break;
      continue;
    }
    // A page can be at most 65307 bytes: once that much past the gap's
    // bound is buffered without a page, none is coming.
    if (fed - end > kMaxJunkBytes + kScanChunk) break;
    char* buffer = ogg_sync_buffer(&sync, kScanChunk);
    if (buffer == nullptr) break;
    const long got =
        read(source, fed, reinterpret_cast<uint8_t*>(buffer), kScanChunk);
    if (got <= 0) break;
    ogg_sync_wrote(&sync, got);
    fed += got;
  }
  ogg_sync_clear(&sync);
  return end;
}

size_t FileRead(void* into, size_t size, size_t count, void* source) {
  OggStream* stream = static_cast<OggStream*>(source);
  if (size == 0) return 0;
  const int64_t left = stream->fileEnd - stream->filePosition;
  const size_t whole =
      std::min(count, static_cast<size_t>(std::max<int64_t>(left, 0)) / size);
  if (whole == 0) return 0;
  const long got =
      ReadFileAt(&stream->fd, stream->filePosition, static_cast<uint8_t*>(into),
                 static_cast<long>(whole * size));
  if (got <= 0) return 0;
  stream->filePosition += got;
  return static_cast<size_t>(got) / size;
}

int FileSeek(void* source, ogg_int64_t offset, int whence) {
  OggStream* stream = static_cast<OggStream*>(source);
  int64_t base = 0;
  if (whence == SEEK_CUR) base = stream->filePosition;
  if (whence == SEEK_END) base = stream->fileEnd;
  const int64_t target = base + offset;
  if (target < 0 || target > stream->fileEnd) return -1;
  stream->filePosition = target;
  return 0;
}

long FileTell(void* source) {
  return static_cast<long>(static_cast<OggStream*>(source)->filePosition);
}

void CloseSource(OggStream* stream) {
  if (stream->fd >= 0) ::close(stream->fd);
  stream->fd = -1;
}

// Decodes the next run of samples into pending. False once the stream has
// ended; a file whose whole pass yields nothing ends instead of rewinding
// without end.
bool RefillPending(OggStream* stream) {
  while (!stream->ended) {
    int link = -1;
    long got = ov_read(&stream->file, reinterpret_cast<char*>(stream->pending),
                       static_cast<int>(sizeof stream->pending), kBigEndian, 2,
                       1, &link);
    if (got > 0) {
      const vorbis_info* info = ov_info(&stream->file, link);
      if (info == nullptr || info->channels <= 0 || info->rate <= 0) break;
      int32_t samples = static_cast<int32_t>(got / 2);
      stream->pendingFormat = {static_cast<int32_t>(info->rate),
                               info->channels};
      stream->pendingStart = 0;
      stream->pendingCount = samples;
      stream->framesSinceStart += samples / info->channels;
      return true;
    }
    if (got == OV_HOLE) continue;  // lost or damaged pages: go on after them
    if (got == 0 && stream->loop && stream->framesSinceStart > 0 &&
        ov_raw_seek(&stream->file, 0) == 0) {
      stream->framesSinceStart = 0;
      continue;
    }
    break;
  }
  stream->ended = true;
  stream->pendingCount = 0;
  return false;
}

// Every pass, the first one too, starts from a seek to byte 0: straight
// after opening, vorbisfile skips a chained file's first link when that link
// holds a single audio page, and a seek puts it right.
OggStream* Rewound(OggStream* stream) {
  if (ov_raw_seek(&stream->file, 0) == 0) return stream;
  ov_clear(&stream->file);
  CloseSource(stream);
  delete stream;
  return nullptr;
}

}  // namespace

OggStream* ogg_stream_open_file(const char* path) {
  const int fd = open_regular_file(path, nullptr);
  if (fd < 0) return nullptr;
  OggStream* stream = new OggStream;
  stream->fd = fd;
  stream->fileEnd = DataEnd(ReadFileAt, &stream->fd);
  ov_callbacks callbacks = {FileRead, FileSeek, nullptr, FileTell};
  if (ov_open_callbacks(stream, &stream->file, nullptr, 0, callbacks) != 0) {
    CloseSource(stream);
    delete stream;
    return nullptr;
  }
  return Rewound(stream);
}

OggStream* ogg_stream_open_memory(const uint8_t* data, size_t size) {
  if (data == nullptr && size > 0) return nullptr;
  OggStream* stream = new OggStream;
  const MemorySpan span{data, size};
  const int64_t end = DataEnd(ReadMemoryAt, &span);
  stream->bytes.assign(data, data + end);
  ov_callbacks callbacks = {MemoryRead, MemorySeek, nullptr, MemoryTell};
  if (ov_open_callbacks(stream, &stream->file, nullptr, 0, callbacks) != 0) {
    delete stream;
    return nullptr;
  }
  return Rewound(stream);
}

void ogg_stream_close(OggStream* stream) {
  if (stream == nullptr) return;
  ov_clear(&stream->file);
  CloseSource(stream);
  delete stream;
}

void ogg_stream_set_loop(OggStream* stream, bool loop) {
  if (stream != nullptr) stream->loop = loop;
}

OggFormat ogg_stream_first_format(const OggStream* stream) {
  if (stream == nullptr) return {};
  // ov_info does not write through the handle; its signature lacks const.
  const vorbis_info* info =
      ov_info(const_cast<OggVorbis_File*>(&stream->file), 0);
  if (info == nullptr) return {};
  return {static_cast<int32_t>(info->rate), info->channels};
}

int64_t ogg_stream_total_frames(const OggStream* stream) {
  if (stream == nullptr) return -1;
  ogg_int64_t total =
      ov_pcm_total(const_cast<OggVorbis_File*>(&stream->file), -1);
  return total < 0 ? -1 : static_cast<int64_t>(total);
}

int32_t ogg_stream_read(OggStream* stream, int16_t* out, int32_t maxSamples,
                        OggFormat* format) {
  OggFormat blockFormat;
  int32_t written = 0;  // samples
  if (stream != nullptr && out != nullptr && maxSamples >= kOggMaxChannels) {
    while (true) {
      if (stream->pendingCount == 0 && !RefillPending(stream)) break;
      const OggFormat& next = stream->pendingFormat;
      if (written == 0) {
        blockFormat = next;
      } else if (next.rate != blockFormat.rate ||
                 next.channels != blockFormat.channels) {
        break;  // the next link starts the next block
      }
      int32_t roomFrames = (maxSamples - written) / blockFormat.channels;
      if (roomFrames == 0) break;
      int32_t take =
          std::min(roomFrames * blockFormat.channels, stream->pendingCount);
      std::memcpy(out + written, stream->pending + stream->pendingStart,
                  static_cast<size_t>(take) * sizeof(int16_t));
      written += take;
      stream->pendingStart += take;
      stream->pendingCount -= take;
    }
  }
  if (format != nullptr) *format = written > 0 ? blockFormat : OggFormat{};
  return written > 0 ? written / blockFormat.channels : 0;
}
