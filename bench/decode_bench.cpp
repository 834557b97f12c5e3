// Decoding speed of the game's own files, each beside the plain library
// call a user would reach for: the eight PNG sheets (MB of decoded RGBA per
// second) against libpng's simplified API, and snd/hsound.ogg (multiples of
// real time) against a bare ov_read loop. Run from the folder that holds
// gfx/ and snd/.
#include <benchmark/benchmark.h>
#include <png.h>
#include <vorbis/vorbisfile.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/codec/ogg_stream.h"
#include "platform/codec/png_decode.h"

namespace {

const char* const kSheets[] = {
    "gfx/actor.png",
    "gfx/alien.png",
    "gfx/bullet.png",
    "gfx/plattform.png",
    "gfx/tileset-platformer-ice2.png",
    "gfx/explosion.png",
    "gfx/background.png",
    "gfx/snowsmall.png",
};
constexpr const char* kSound = "snd/hsound.ogg";
constexpr int32_t kBlockSamples = 4096;  // as the SDL backend reads

std::vector<uint8_t> ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The eight files in memory, so disk reads stay out of the figure.
struct Sheets {
  std::vector<std::vector<uint8_t>> files;
  int64_t rgbaBytes = 0;  // of all eight decoded
};

const Sheets& LoadSheets() {
  static Sheets sheets = [] {
    Sheets s;
    for (const char* path : kSheets) {
      s.files.push_back(ReadFile(path));
      PngImage image;
      if (png_decode_memory(s.files.back().data(), s.files.back().size(),
                            &image)) {
        s.rgbaBytes += static_cast<int64_t>(image.rgba.size());
      }
    }
    return s;
  }();
  return sheets;
}

void BM_PngOurs(benchmark::State& state) {
  const Sheets& sheets = LoadSheets();
  if (sheets.rgbaBytes == 0) {
    state.SkipWithError("no sheets under gfx/");
    return;
  }
  PngImage image;
  for (auto _ : state) {
    for (const auto& file : sheets.files) {
      png_decode_memory(file.data(), file.size(), &image);
      benchmark::DoNotOptimize(image.rgba.data());
    }
  }
  state.SetBytesProcessed(state.iterations() * sheets.rgbaBytes);
}
BENCHMARK(BM_PngOurs)->Unit(benchmark::kMicrosecond);

// libpng's simplified API into one reused buffer.
void BM_PngSimplified(benchmark::State& state) {
  const Sheets& sheets = LoadSheets();
  if (sheets.rgbaBytes == 0) {
    state.SkipWithError("no sheets under gfx/");
    return;
  }
  std::vector<uint8_t> pixels;
  for (auto _ : state) {
    for (const auto& file : sheets.files) {
      png_image image{};
      image.version = PNG_IMAGE_VERSION;
      if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) {
        continue;
      }
      image.format = PNG_FORMAT_RGBA;
      pixels.resize(PNG_IMAGE_SIZE(image));
      png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
      benchmark::DoNotOptimize(pixels.data());
    }
  }
  state.SetBytesProcessed(state.iterations() * sheets.rgbaBytes);
}
BENCHMARK(BM_PngSimplified)->Unit(benchmark::kMicrosecond);

// The whole file once through the game's stream; the counter "realtime" is
// the seconds of sound decoded per second of work.
void BM_OggOurs(benchmark::State& state) {
  const std::vector<uint8_t> file = ReadFile(kSound);
  OggStream* probe = ogg_stream_open_memory(file.data(), file.size());
  if (probe == nullptr) {
    state.SkipWithError("no snd/hsound.ogg");
    return;
  }
  const int32_t rate = ogg_stream_first_format(probe).rate;
  ogg_stream_close(probe);
  std::vector<int16_t> block(kBlockSamples);
  int64_t frames = 0;
  for (auto _ : state) {
    OggStream* s = ogg_stream_open_memory(file.data(), file.size());
    OggFormat format;
    while (int32_t got =
               ogg_stream_read(s, block.data(), kBlockSamples, &format)) {
      frames += got;
    }
    ogg_stream_close(s);
  }
  state.counters["realtime"] = benchmark::Counter(
      static_cast<double>(frames) / rate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OggOurs)->Unit(benchmark::kMillisecond);

// A bare ov_read loop over the same bytes.
struct Memory {
  const std::vector<uint8_t>* bytes;
  size_t at;
};

size_t MemRead(void* out, size_t size, size_t count, void* source) {
  auto* m = static_cast<Memory*>(source);
  const size_t want = size * count;
  const size_t left = m->bytes->size() - m->at;
  const size_t n = want < left ? want : left;
  std::copy_n(m->bytes->data() + m->at, n, static_cast<uint8_t*>(out));
  m->at += n;
  return size == 0 ? 0 : n / size;
}

int MemSeek(void* source, ogg_int64_t offset, int whence) {
  auto* m = static_cast<Memory*>(source);
  const int64_t size = static_cast<int64_t>(m->bytes->size());
  int64_t to = offset;
  if (whence == SEEK_CUR) to += static_cast<int64_t>(m->at);
  if (whence == SEEK_END) to += size;
  if (to < 0 || to > size) return -1;
  m->at = static_cast<size_t>(to);
  return 0;
}

long MemTell(void* source) {
  return static_cast<long>(static_cast<Memory*>(source)->at);
}

void BM_OggPlainVorbisfile(benchmark::State& state) {
  const std::vector<uint8_t> file = ReadFile(kSound);
  const ov_callbacks callbacks{MemRead, MemSeek, nullptr, MemTell};
  std::vector<char> buffer(kBlockSamples * sizeof(int16_t));
  int64_t frames = 0;
  int32_t rate = 0;
  for (auto _ : state) {
    Memory m{&file, 0};
    OggVorbis_File vf;
    if (ov_open_callbacks(&m, &vf, nullptr, 0, callbacks) != 0) {
      state.SkipWithError("no snd/hsound.ogg");
      return;
    }
    const vorbis_info* info = ov_info(&vf, -1);
    rate = static_cast<int32_t>(info->rate);
    const int64_t frameBytes = 2 * info->channels;
    int section = 0;
    long got = 0;
    while ((got = ov_read(&vf, buffer.data(), static_cast<int>(buffer.size()),
                          0, 2, 1, &section)) > 0) {
      frames += got / frameBytes;
    }
    ov_clear(&vf);
  }
  state.counters["realtime"] = benchmark::Counter(
      static_cast<double>(frames) / rate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OggPlainVorbisfile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
