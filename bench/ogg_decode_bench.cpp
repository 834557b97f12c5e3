// How fast the looping Ogg stream decodes, in multiples of real time: each
// iteration reads one second of sound in the blocks the audio thread asks
// for. The files are made here: 10 s of a chord with a little noise, dense
// enough for the encoder to spend bits as on real music.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "../tests/platform/vorbis_fixture.h"
#include "platform/codec/ogg_stream.h"

namespace {

std::vector<uint8_t> MusicLikeFile(int32_t rate, int32_t channels) {
  const int32_t frames = 10 * rate;
  std::vector<int16_t> samples(static_cast<size_t>(frames) * channels);
  std::mt19937 noise(7);
  std::uniform_real_distribution<double> hiss(-0.05, 0.05);
  const double notes[] = {220.0, 277.18, 329.63, 440.0};  // Hz
  for (int32_t i = 0; i < frames; ++i) {
    double t = static_cast<double>(i) / rate;  // seconds
    double value = 0;
    for (double hz : notes) value += 0.18 * std::sin(2.0 * M_PI * hz * t);
    value *= 0.75 + 0.25 * std::sin(2.0 * M_PI * 3.0 * t);
    for (int32_t c = 0; c < channels; ++c) {
      samples[static_cast<size_t>(i) * channels + c] =
          static_cast<int16_t>(std::lround((value + hiss(noise)) * 32767.0));
    }
  }
  return EncodeVorbis(samples, rate, channels);
}

void DecodeSeconds(benchmark::State& state, int32_t rate, int32_t channels) {
  const std::vector<uint8_t> file = MusicLikeFile(rate, channels);
  OggStream* stream = ogg_stream_open_memory(file.data(), file.size());
  if (stream == nullptr) {
    state.SkipWithError("the encoder made no file");
    return;
  }
  ogg_stream_set_loop(stream, true);
  std::vector<int16_t> block(4096);
  for (auto _ : state) {
    int64_t frames = 0;
    while (frames < rate) {
      OggFormat format;
      int32_t got = ogg_stream_read(
          stream, block.data(), static_cast<int32_t>(block.size()), &format);
      if (got == 0) {
        state.SkipWithError("the stream ended");
        break;
      }
      frames += got;
    }
    benchmark::DoNotOptimize(block.data());
  }
  ogg_stream_close(stream);
  // One second of sound per iteration: the rate is seconds of sound per
  // second of CPU time.
  state.counters["x_realtime"] = benchmark::Counter(
      static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["file_bytes"] = static_cast<double>(file.size());
}

void BM_OggLoopStereo44100(benchmark::State& state) {
  DecodeSeconds(state, 44100, 2);
}
void BM_OggLoopMono22050(benchmark::State& state) {
  DecodeSeconds(state, 22050, 1);
}
BENCHMARK(BM_OggLoopStereo44100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OggLoopMono22050)->Unit(benchmark::kMillisecond);

}  // namespace
