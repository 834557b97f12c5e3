// The streamed sound through SDL's disk audio driver: what the device was
// given is read back from the file and must hold the looped tone at its
// pitch with no gap at the seams; bad files and missing devices load nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../vorbis_fixture.h"
#include "platform/runtime.h"
#include "platform/sdl/sdl_internal.h"
#include "platform/sdl/sound_device.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr double kToneHz = 441.0;  // whole periods in each fixture file

// One folder for this run's files, removed when the run ends.
std::string TempPath(const std::string& name) {
  static const TempFolder folder("sdl_sound_test");
  return folder.File(name);
}

class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sdl_sound_shutdown();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("SDL_DISKAUDIOFILE");
    unsetenv("SDL_DISKAUDIODELAY");
    tone = TempPath("tone.ogg");
    ASSERT_TRUE(WriteBytes(
        tone, EncodeVorbis(SineTone(44100, 2, 11000, kToneHz, 0.5), 44100, 2)));
  }
  void TearDown() override {
    sdl_sound_shutdown();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::filesystem::remove(tone);
  }
  std::string tone;
};

TEST_F(SoundTest, FilesThatAreNoVorbisLoadNothing) {
  std::string empty = TempPath("empty.ogg");
  std::string text = TempPath("text.ogg");
  std::string cut = TempPath("cut.ogg");
  ASSERT_TRUE(WriteBytes(empty, {}));
  std::string words = "no sound in here\n";
  ASSERT_TRUE(WriteBytes(text, {words.begin(), words.end()}));
  std::vector<uint8_t> bytes =
      EncodeVorbis(SineTone(44100, 2, 11000, kToneHz, 0.5), 44100, 2);
  bytes.resize(40);  // inside the first header
  ASSERT_TRUE(WriteBytes(cut, bytes));
  const std::string paths[] = {TempPath("missing.ogg"), empty, text, cut};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    EXPECT_EQ(sound_load(0, path.c_str(), SOUND_STREAMED), 0);
    EXPECT_EQ(sound_play(0, SOUND_LOOP), 0);
    EXPECT_EQ(sdl_sound_device_rate(), 0);
  }
  std::filesystem::remove(empty);
  std::filesystem::remove(text);
  std::filesystem::remove(cut);
}

TEST_F(SoundTest, NoDeviceLeavesTheGameSilent) {
  struct Case {
    const char* driver;
    const char* diskFile;
  };
  const Case cases[] = {
      {"no-such-driver", nullptr},
      {"disk", "/nonexistent-directory/out.raw"},  // the device cannot open
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.driver);
    setenv("SDL_AUDIODRIVER", c.driver, 1);
    if (c.diskFile != nullptr) setenv("SDL_DISKAUDIOFILE", c.diskFile, 1);
    EXPECT_EQ(sound_load(0, tone.c_str(), SOUND_STREAMED), 0);
    EXPECT_EQ(sound_play(0, SOUND_LOOP), 0);
    EXPECT_EQ(sdl_sound_device_rate(), 0);
    EXPECT_STRNE(runtime_last_error(), "");
  }
}

TEST_F(SoundTest, PlayNeedsTheLoadedNumber) {
  ASSERT_EQ(sound_load(0, tone.c_str(), SOUND_STREAMED), 1);
  EXPECT_GT(sdl_sound_device_rate(), 0);
  EXPECT_EQ(sound_play(1, SOUND_LOOP), 0);
  EXPECT_EQ(sound_play(0, SOUND_LOOP), 1);
}

std::vector<int16_t> ReadSamples(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                          std::istreambuf_iterator<char>());
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

struct ToneFile {
  const char* name;
  std::vector<uint8_t> bytes;
};

// Each file loops four times a second; the chained one also switches
// between two layouts at every seam.
TEST_F(SoundTest, LoopedToneKeepsItsPitchWithoutGaps) {
  std::vector<uint8_t> stereo =
      EncodeVorbis(SineTone(44100, 2, 11000, kToneHz, 0.5), 44100, 2, 1);
  std::vector<uint8_t> mono =
      EncodeVorbis(SineTone(22050, 1, 5500, kToneHz, 0.5), 22050, 1, 2);
  std::vector<uint8_t> chained = mono;
  chained.insert(chained.end(), stereo.begin(), stereo.end());
  const ToneFile files[] = {
      {"stereo 44100 Hz", stereo},
      {"mono 22050 Hz", mono},
      {"chained mono and stereo", chained},
  };
  const std::string output = TempPath("out.raw");
  const std::string input = TempPath("looped.ogg");
  for (const ToneFile& file : files) {
    SCOPED_TRACE(file.name);
    ASSERT_TRUE(WriteBytes(input, file.bytes));
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "1", 1);  // ms between buffers: faster
    ASSERT_EQ(sound_load(0, input.c_str(), SOUND_STREAMED), 1)
        << runtime_last_error();
    const int32_t rate = sdl_sound_device_rate();
    ASSERT_GT(rate, 0);
    ASSERT_EQ(sound_play(0, SOUND_LOOP), 1);
    // Enough for 1.5 s of sound beyond the silence before the unpause.
    const uintmax_t wanted = static_cast<uintmax_t>(rate) * 4 * 2;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((!std::filesystem::exists(output) ||
            std::filesystem::file_size(output) < wanted) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    sdl_sound_shutdown();
    std::vector<int16_t> samples = ReadSamples(output);
    ASSERT_GE(samples.size(), wanted / 2);

    // The paused device wrote silence; the tone starts rising from 0.
    size_t start = 0;
    while (start + 1 < samples.size() && std::abs(samples[start]) < 2000) {
      start += 2;
    }
    const size_t frames = static_cast<size_t>(rate);  // one second: 4 seams
    ASSERT_LE(start + 2 * frames, samples.size());
    std::vector<double> crossings;  // upward, in frames, interpolated
    int32_t quietRun = 0, longestQuiet = 0;
    for (size_t i = 1; i < frames; ++i) {
      const int16_t left = samples[start + 2 * i];
      ASSERT_NEAR(left, samples[start + 2 * i + 1], 2) << "frame " << i;
      quietRun = std::abs(left) < 1500 ? quietRun + 1 : 0;
      longestQuiet = std::max(longestQuiet, quietRun);
      const int16_t before = samples[start + 2 * (i - 1)];
      if (before < 0 && left >= 0) {
        crossings.push_back(static_cast<double>(i - 1) +
                            before / static_cast<double>(before - left));
      }
    }
    // Near zero a 0.5-amplitude sine spends about three frames under 1500
    // at 48 kHz; a gap of silence would be many frames long.
    EXPECT_LE(longestQuiet, 6);
    // Each period as long as the tone's: a gap or a lost stretch at a seam
    // breaks one. SDL's resampler runs a little fast (about 3 frames a
    // second here), but a lost stretch of whole periods would show in the
    // total.
    const double period = rate / kToneHz;  // frames
    ASSERT_GE(crossings.size(), 400u);
    double worstPeriod = 0;
    for (size_t k = 1; k < crossings.size(); ++k) {
      worstPeriod = std::max(
          worstPeriod, std::fabs(crossings[k] - crossings[k - 1] - period));
    }
    EXPECT_LT(worstPeriod, 1.5) << "frames";
    const double drift = crossings.back() - crossings.front() -
                         static_cast<double>(crossings.size() - 1) * period;
    EXPECT_LT(std::fabs(drift), 8.0) << "frames";
    std::filesystem::remove(output);
  }
  std::filesystem::remove(input);
}

}  // namespace
