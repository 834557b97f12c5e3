// The looping Ogg reader on files made in the test: exact sample counts,
// loops equal to a plain vorbisfile decode repeated, chained links reported
// per block, and damaged files that fail at open or end cleanly.
#include "platform/codec/ogg_stream.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/platform/vorbis_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

// Runs of samples that share one layout, merged where neighbours agree.
struct Run {
  OggFormat format;
  std::vector<int16_t> samples;
};
struct Decoded {
  std::vector<Run> runs;
  int64_t frames = 0;
  bool ended = false;
};

void Append(Decoded* into, OggFormat format, const int16_t* samples,
            int32_t count) {
  if (into->runs.empty() || into->runs.back().format.rate != format.rate ||
      into->runs.back().format.channels != format.channels) {
    into->runs.push_back({format, {}});
  }
  into->runs.back().samples.insert(into->runs.back().samples.end(), samples,
                                   samples + count);
  into->frames += count / format.channels;
}

bool SameRuns(const Decoded& a, const Decoded& b) {
  if (a.runs.size() != b.runs.size()) return false;
  for (size_t i = 0; i < a.runs.size(); ++i) {
    if (a.runs[i].format.rate != b.runs[i].format.rate ||
        a.runs[i].format.channels != b.runs[i].format.channels ||
        a.runs[i].samples != b.runs[i].samples) {
      return false;
    }
  }
  return true;
}

Decoded Repeat(const Decoded& once, int times) {
  Decoded out;
  for (int i = 0; i < times; ++i) {
    for (const Run& run : once.runs) {
      Append(&out, run.format, run.samples.data(),
             static_cast<int32_t>(run.samples.size()));
    }
  }
  return out;
}

// Reads until the stream ends or frameLimit frames have come; the last block
// is cut at the limit. Checks every block's shape on the way.
Decoded ReadStream(OggStream* stream, int32_t maxSamples, int64_t frameLimit) {
  Decoded out;
  std::vector<int16_t> block(static_cast<size_t>(maxSamples) + 8, 0x5A5A);
  while (out.frames < frameLimit) {
    OggFormat format;
    int32_t frames = ogg_stream_read(stream, block.data(), maxSamples, &format);
    if (frames == 0) {
      out.ended = true;
      break;
    }
    EXPECT_GT(format.channels, 0);
    EXPECT_LE(frames * format.channels, maxSamples);
    EXPECT_EQ(block[static_cast<size_t>(maxSamples)], 0x5A5A) << "overrun";
    int64_t keep = std::min<int64_t>(frames, frameLimit - out.frames);
    Append(&out, format, block.data(),
           static_cast<int32_t>(keep * format.channels));
  }
  return out;
}

// A plain vorbisfile decode, independent of the module under test. The seek
// first: straight after opening, vorbisfile skips a chained file's first
// link when it is a single audio page, as the short links here are.
Decoded ReferenceDecode(const std::string& path) {
  Decoded out;
  OggVorbis_File file;
  if (ov_fopen(path.c_str(), &file) != 0) return out;
  if (ov_pcm_seek(&file, 0) != 0) {
    ov_clear(&file);
    return out;
  }
  char buffer[4096];
  int link = 0;
  long got;
  while ((got = ov_read(&file, buffer, sizeof buffer, 0, 2, 1, &link)) != 0) {
    if (got < 0) continue;
    vorbis_info* info = ov_info(&file, link);
    Append(&out, {static_cast<int32_t>(info->rate), info->channels},
           reinterpret_cast<int16_t*>(buffer), static_cast<int32_t>(got / 2));
  }
  ov_clear(&file);
  out.ended = true;
  return out;
}

// One folder for this run's files, removed when the run ends.
std::string TempPath(const std::string& name) {
  static const TempFolder folder("ogg_stream_test");
  return folder.File(name);
}

struct SoundFile {
  const char* name;
  std::vector<uint8_t> bytes;
  int64_t inputFrames;
  OggFormat first;
};

const std::vector<SoundFile>& SoundFiles() {
  static const std::vector<SoundFile> files = [] {
    // 441 Hz: a whole number of periods per file at both rates.
    std::vector<uint8_t> stereo =
        EncodeVorbis(SineTone(44100, 2, 11000, 441.0, 0.5), 44100, 2, 1);
    std::vector<uint8_t> mono =
        EncodeVorbis(SineTone(22050, 1, 5500, 441.0, 0.5), 22050, 1, 2);
    std::vector<uint8_t> chained = mono;
    chained.insert(chained.end(), stereo.begin(), stereo.end());
    return std::vector<SoundFile>{
        {"stereo44100", stereo, 11000, {44100, 2}},
        {"mono22050", mono, 5500, {22050, 1}},
        {"chained", chained, 16500, {22050, 1}},
    };
  }();
  return files;
}

const SoundFile& FindFile(const char* name) {
  for (const SoundFile& file : SoundFiles()) {
    if (std::strcmp(file.name, name) == 0) return file;
  }
  return SoundFiles().front();
}

TEST(OggStream, OnePassGivesEveryFrameOnceAsVorbisfileDoes) {
  for (const SoundFile& file : SoundFiles()) {
    SCOPED_TRACE(file.name);
    std::string path = TempPath(file.name);
    ASSERT_TRUE(WriteBytes(path, file.bytes));
    Decoded reference = ReferenceDecode(path);
    ASSERT_EQ(reference.frames, file.inputFrames);

    OggStream* stream = ogg_stream_open_file(path.c_str());
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(ogg_stream_total_frames(stream), file.inputFrames);
    EXPECT_EQ(ogg_stream_first_format(stream).rate, file.first.rate);
    EXPECT_EQ(ogg_stream_first_format(stream).channels, file.first.channels);
    Decoded once = ReadStream(stream, 4096, 1 << 30);
    EXPECT_TRUE(once.ended);
    EXPECT_TRUE(SameRuns(once, reference));
    // Ended stays ended.
    int16_t spare[kOggMaxChannels];
    OggFormat format{1, 1};
    EXPECT_EQ(ogg_stream_read(stream, spare, kOggMaxChannels, &format), 0);
    EXPECT_EQ(format.channels, 0);
    ogg_stream_close(stream);
    std::filesystem::remove(path);
  }
}

TEST(OggStream, ChainedLinksReportTheirOwnLayout) {
  const SoundFile& file = FindFile("chained");
  OggStream* stream =
      ogg_stream_open_memory(file.bytes.data(), file.bytes.size());
  ASSERT_NE(stream, nullptr);
  Decoded once = ReadStream(stream, 1000, 1 << 30);
  ogg_stream_close(stream);
  ASSERT_EQ(once.runs.size(), 2u);
  EXPECT_EQ(once.runs[0].format.rate, 22050);
  EXPECT_EQ(once.runs[0].format.channels, 1);
  EXPECT_EQ(once.runs[0].samples.size(), 5500u);
  EXPECT_EQ(once.runs[1].format.rate, 44100);
  EXPECT_EQ(once.runs[1].format.channels, 2);
  EXPECT_EQ(once.runs[1].samples.size(), 2u * 11000);
}

// N loops are exactly N times the file, whatever the block size, including
// blocks smaller and larger than one ov_read and ones that split frames.
TEST(OggStream, LoopsRepeatTheFileExactly) {
  const int32_t blockSizes[] = {kOggMaxChannels, 1001, 4096, 10000};
  for (const SoundFile& file : SoundFiles()) {
    OggStream* plain =
        ogg_stream_open_memory(file.bytes.data(), file.bytes.size());
    ASSERT_NE(plain, nullptr);
    Decoded once = ReadStream(plain, 4096, 1 << 30);
    ogg_stream_close(plain);
    ASSERT_EQ(once.frames, file.inputFrames);
    for (int32_t maxSamples : blockSizes) {
      SCOPED_TRACE(std::string(file.name) + " block " +
                   std::to_string(maxSamples));
      OggStream* stream =
          ogg_stream_open_memory(file.bytes.data(), file.bytes.size());
      ASSERT_NE(stream, nullptr);
      ogg_stream_set_loop(stream, true);
      Decoded looped = ReadStream(stream, maxSamples, 3 * file.inputFrames);
      ogg_stream_close(stream);
      EXPECT_FALSE(looped.ended);
      EXPECT_EQ(looped.frames, 3 * file.inputFrames);
      EXPECT_TRUE(SameRuns(looped, Repeat(once, 3)));
    }
  }
}

TEST(OggStream, TooSmallABlockReadsNothing) {
  const SoundFile& file = FindFile("stereo44100");
  OggStream* stream =
      ogg_stream_open_memory(file.bytes.data(), file.bytes.size());
  ASSERT_NE(stream, nullptr);
  int16_t block[kOggMaxChannels];
  OggFormat format;
  EXPECT_EQ(ogg_stream_read(stream, block, kOggMaxChannels - 1, &format), 0);
  // The stream itself is untouched: a proper block still reads.
  EXPECT_GT(ogg_stream_read(stream, block, kOggMaxChannels, &format), 0);
  ogg_stream_close(stream);
}

// Byte offset where the first audio page starts (the first page whose
// granule position is past 0); headers come before it.
size_t AudioStart(const std::vector<uint8_t>& bytes) {
  for (size_t offset : OggPageOffsets(bytes)) {
    int64_t granule = 0;
    std::memcpy(&granule, bytes.data() + offset + 6, sizeof granule);
    if (granule > 0) return offset;
  }
  return bytes.size();
}

TEST(OggStream, AFileWithoutSamplesEndsEvenWhenLooping) {
  std::vector<uint8_t> silent = EncodeVorbis({}, 44100, 2);
  // Every audio page damaged: headers fine, no sample decodes.
  const SoundFile& file = FindFile("stereo44100");
  std::vector<uint8_t> ruined = file.bytes;
  for (size_t offset : OggPageOffsets(ruined)) {
    if (offset >= AudioStart(file.bytes)) ruined[offset + 30] ^= 0xFF;
  }
  for (const std::vector<uint8_t>* bytes : {&silent, &ruined}) {
    OggStream* stream = ogg_stream_open_memory(bytes->data(), bytes->size());
    ASSERT_NE(stream, nullptr);
    ogg_stream_set_loop(stream, true);
    Decoded out = ReadStream(stream, 4096, 1 << 30);
    EXPECT_TRUE(out.ended);
    EXPECT_EQ(out.frames, 0);
    ogg_stream_close(stream);
  }
}

TEST(OggStream, AMissingPageIsSkippedAndPlayGoesOn) {
  // 8 s, so there are pages enough to lose one in the middle.
  const int32_t frames = 8 * 44100;
  std::vector<uint8_t> bytes =
      EncodeVorbis(SineTone(44100, 2, frames, 441.0, 0.5), 44100, 2);
  std::vector<size_t> pages = OggPageOffsets(bytes);
  ASSERT_GE(pages.size(), 6u);
  size_t cut = pages.size() / 2;
  std::vector<uint8_t> holed(bytes.begin(), bytes.begin() + pages[cut]);
  holed.insert(holed.end(), bytes.begin() + pages[cut + 1], bytes.end());

  OggStream* stream = ogg_stream_open_memory(holed.data(), holed.size());
  ASSERT_NE(stream, nullptr);
  Decoded once = ReadStream(stream, 4096, 1 << 30);
  ogg_stream_close(stream);
  EXPECT_TRUE(once.ended);
  EXPECT_LT(once.frames, frames);
  EXPECT_GT(once.frames, frames * 3 / 4) << "stopped at the hole";

  stream = ogg_stream_open_memory(holed.data(), holed.size());
  ogg_stream_set_loop(stream, true);
  Decoded twice = ReadStream(stream, 4096, 2 * once.frames);
  ogg_stream_close(stream);
  EXPECT_TRUE(SameRuns(twice, Repeat(once, 2)));
}

// Every cut and every flipped byte: open fails, or a single pass ends with
// no more frames than the file holds, and a looped read never hangs.
TEST(OggStream, TruncatedAndCorruptFilesFailOrEndCleanly) {
  const SoundFile& file = FindFile("stereo44100");
  const size_t audioStart = AudioStart(file.bytes);
  struct Damaged {
    std::vector<uint8_t> bytes;
    bool headersCut;
  };
  std::vector<Damaged> damaged;
  for (size_t cut = 0; cut < file.bytes.size(); cut += 61) {
    damaged.push_back(
        {{file.bytes.begin(), file.bytes.begin() + cut}, cut < audioStart});
  }
  for (size_t at = 0; at < file.bytes.size(); at += 53) {
    damaged.push_back({file.bytes, false});
    damaged.back().bytes[at] ^= 0x41;
  }
  int opened = 0;
  for (size_t i = 0; i < damaged.size(); ++i) {
    SCOPED_TRACE("damaged file " + std::to_string(i));
    const std::vector<uint8_t>& bytes = damaged[i].bytes;
    OggStream* stream = ogg_stream_open_memory(bytes.data(), bytes.size());
    if (damaged[i].headersCut) {
      EXPECT_EQ(stream, nullptr) << "headers cut short yet opened";
    }
    if (stream == nullptr) continue;
    ++opened;
    Decoded once = ReadStream(stream, 4096, 1 << 30);
    EXPECT_TRUE(once.ended);
    EXPECT_LE(once.frames, file.inputFrames);
    ogg_stream_close(stream);

    stream = ogg_stream_open_memory(bytes.data(), bytes.size());
    ASSERT_NE(stream, nullptr);
    ogg_stream_set_loop(stream, true);
    Decoded looped = ReadStream(stream, 4096, 3 * file.inputFrames);
    EXPECT_EQ(looped.ended, once.frames == 0);
    ogg_stream_close(stream);
  }
  EXPECT_GT(opened, 0);
}

TEST(OggStream, UnreadableFilesDoNotOpen) {
  std::string empty = TempPath("empty.ogg");
  std::string text = TempPath("text.ogg");
  ASSERT_TRUE(WriteBytes(empty, {}));
  std::string words = "this is not an ogg file, only words\n";
  ASSERT_TRUE(
      WriteBytes(text, std::vector<uint8_t>(words.begin(), words.end())));
  const std::string paths[] = {TempPath("missing.ogg"), empty, text,
                               ::testing::TempDir()};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    EXPECT_EQ(ogg_stream_open_file(path.c_str()), nullptr);
  }
  EXPECT_EQ(ogg_stream_open_file(nullptr), nullptr);
  EXPECT_EQ(ogg_stream_open_memory(nullptr, 0), nullptr);
  std::filesystem::remove(empty);
  std::filesystem::remove(text);
}

// A folder of the test's own under the temporary directory.
std::string MakeTestFolder() {
  std::string pattern = ::testing::TempDir() + "ogg_stream_XXXXXX";
  return ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

// The file's bytes followed by tail bytes of zeros, decoded once and then
// looped: both exactly as the file alone.
void ExpectPlaysAsTheFileAlone(OggStream* stream, const SoundFile& file,
                               const Decoded& once) {
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(ogg_stream_total_frames(stream), file.inputFrames);
  ogg_stream_set_loop(stream, true);
  Decoded looped = ReadStream(stream, 1001, 2 * file.inputFrames);
  ogg_stream_close(stream);
  EXPECT_EQ(looped.frames, 2 * file.inputFrames);
  EXPECT_TRUE(SameRuns(looped, Repeat(once, 2)));
}

// Junk after the last page (a file padded with zeros) is neither read past
// a small bound nor heard, and the loop seam stays exact. The tail beyond
// 2 MiB is unreadable memory: touching it ends the test with a fault.
TEST(OggStream, JunkAfterTheLastPageIsNotScanned) {
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  constexpr size_t kReadable = 2u << 20, kUnreadable = 62u << 20;  // bytes
  for (const char* name : {"stereo44100", "chained"}) {
    SCOPED_TRACE(name);
    const SoundFile& file = FindFile(name);
    OggStream* plain =
        ogg_stream_open_memory(file.bytes.data(), file.bytes.size());
    ASSERT_NE(plain, nullptr);
    const Decoded once = ReadStream(plain, 4096, 1 << 30);
    ogg_stream_close(plain);

    const size_t head =
        (file.bytes.size() + kReadable + page - 1) / page * page;
    const size_t mapped = head + kUnreadable;
    void* area = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(area, MAP_FAILED);
    auto* bytes = static_cast<uint8_t*>(area);
    std::memcpy(bytes, file.bytes.data(), file.bytes.size());
    ASSERT_EQ(::mprotect(bytes + head, kUnreadable, PROT_NONE), 0);
    ExpectPlaysAsTheFileAlone(ogg_stream_open_memory(bytes, mapped), file,
                              once);
    ::munmap(area, mapped);
  }
}

// The same from disk, with a gigabyte of zeros after the data (a sparse
// file), and every kind of file that is not a regular one refused at once:
// a FIFO with no writer, a device, a folder.
TEST(OggStream, FileWithAGigabyteTailAndFilesThatAreNoFiles) {
  const std::string folder = MakeTestFolder();
  ASSERT_FALSE(folder.empty());
  const SoundFile& file = FindFile("stereo44100");
  const std::string path = folder + "/padded.ogg";
  ASSERT_TRUE(WriteBytes(path, file.bytes));
  const Decoded once = ReferenceDecode(path);
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(file.bytes.size()) +
                                         (off_t{1} << 30)),
            0);
  ExpectPlaysAsTheFileAlone(ogg_stream_open_file(path.c_str()), file, once);

  const std::string fifo = folder + "/fifo.ogg";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string device = folder + "/zero.ogg";
  ASSERT_EQ(::symlink("/dev/zero", device.c_str()), 0);
  for (const std::string& odd : {fifo, device, folder}) {
    EXPECT_EQ(ogg_stream_open_file(odd.c_str()), nullptr) << odd;
  }
  EXPECT_EQ(ogg_stream_open_file(nullptr), nullptr);
  std::filesystem::remove_all(folder);
}

}  // namespace
