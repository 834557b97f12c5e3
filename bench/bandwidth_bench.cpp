// The machine's memory bandwidth as the renderer meets it: memcpy of a
// frame-sized buffer far larger than the caches (7680 x 4320 x 4 bytes,
// the largest screen measured), so a frame's bytes moved can be set
// against what the memory can move in 1/41 s.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr size_t kFrameBytes = size_t{7680} * 4320 * 4;

void BM_MemoryCopy(benchmark::State& state) {
  std::vector<unsigned char> from(kFrameBytes, 1), to(kFrameBytes, 0);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kFrameBytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  // Bytes copied: each is read once and written once.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(kFrameBytes));
}
BENCHMARK(BM_MemoryCopy)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
