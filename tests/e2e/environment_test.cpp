// The real game on a hostile machine: every sheet and the sound missing or
// damaged in each of the ways a file goes bad, no sound device, no fonts,
// and another client taking the keyboard focus. Each time the game must
// run, draw what it can, and end with 0 on Escape.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "tests/e2e/play_case.h"

namespace {

bool BelowBarAllBlack(const Screenshot& shot) {
  for (int y = kHudH; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      if (!shot.Is(x, y, 0, 0, 0)) return false;
    }
  }
  return true;
}

struct BadFiles {
  const char* name;
  std::optional<Damage> sheets;  // nullopt: no sheet files at all
  std::optional<Damage> sound;   // nullopt: no sound file
  bool sheetsGood = false;       // then `sheets` is ignored
};

const BadFiles kBadFiles[] = {
    {"Missing", std::nullopt, std::nullopt},
    {"ZeroBytes", Damage::kZeroBytes, Damage::kZeroBytes},
    {"Truncated", Damage::kTruncated, Damage::kTruncated},
    {"RandomBytes", Damage::kRandomBytes, Damage::kRandomBytes},
    {"SignatureThenGarbage", Damage::kSignatureThenGarbage,
     Damage::kSignatureThenGarbage},
    {"HugeHeader", Damage::kHugeHeader, std::nullopt},
    // Valid sheets; a sound that breaks off half-way through a page.
    {"OggBreaksOffMidStream", std::nullopt, Damage::kTruncated, true},
};

class BadFilesCase : public PlayCase,
                     public ::testing::WithParamInterface<BadFiles> {};

TEST_P(BadFilesCase, GameRunsOnAndEndsWithZero) {
  const BadFiles& bad = GetParam();
  ASSERT_TRUE(PutFixtureFiles(folder_));
  const std::string good = folder_ + "/good";
  ASSERT_TRUE(PutFixtureFiles(good));
  auto replace = [&](const std::string& path, std::optional<Damage> damage) {
    std::vector<uint8_t> bytes;
    if (damage) {
      std::ifstream in(good + "/" + path, std::ios::binary);
      const std::vector<uint8_t> original((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
      bytes = Damaged(original, *damage);
    }
    std::filesystem::remove(folder_ + "/" + path);
    ASSERT_TRUE(!damage || PutFile(folder_, path, bytes));
  };
  if (!bad.sheetsGood) {
    for (const std::string& path : SheetPaths()) replace(path, bad.sheets);
  }
  replace(kSoundPath, bad.sound);
  RemoveFolder(good);

  ASSERT_TRUE(Launch({kDummyAudio}));
  // The bar is drawn whatever the files: frames are being presented.
  EXPECT_TRUE(WaitUntil(20, [&] {
    return CheckBarTexts(GrabRect(Display(), 0, 0, kScreenW, kHudH)).empty();
  })) << "the bar never showed";
  if (bad.sheetsGood) {
    EXPECT_TRUE(WaitForPlayerAt(kRestX, kRestY));
  } else {
    EXPECT_TRUE(BelowBarAllBlack(GrabScreen(Display())))
        << "something was drawn from a bad sheet";
  }
  // Long enough for the sound to loop past its break several times.
  SleepFor(2.5);
  ExpectSmallPeakThenCleanQuit();
}

INSTANTIATE_TEST_SUITE_P(EverySheetAndTheSound, BadFilesCase,
                         ::testing::ValuesIn(kBadFiles),
                         [](const auto& info) { return info.param.name; });

// ---- no sound device -------------------------------------------------------
struct NoSound {
  const char* name;
  std::vector<std::string> env;
};
const NoSound kNoSound[] = {
    {"UnknownDriver", {"SDL_AUDIODRIVER=quibbo_no_such_driver"}},
    {"AlsaWithoutTheDevice",
     {"SDL_AUDIODRIVER=alsa", "AUDIODEV=quibbo_no_such_device"}},
    {"MachineDefault", {"SDL_AUDIODRIVER", "AUDIODEV"}},
};

class NoSoundCase : public PlayCase,
                    public ::testing::WithParamInterface<NoSound> {};

TEST_P(NoSoundCase, GamePlaysSilentlyAndEndsWithZero) {
  ASSERT_TRUE(PutFixtureFiles(folder_));
  ASSERT_TRUE(Launch(GetParam().env));
  EXPECT_TRUE(WaitForPlayerAt(kRestX, kRestY));
  EXPECT_EQ(CheckBarTexts(GrabScreen(Display())), "");
  ASSERT_TRUE(HoldKey(Display(), "Right", 0.3));
  EXPECT_TRUE(WaitUntil(5, [&] { return Player().left > kRestX; }));
  const GameExit exit = Quit();
  EXPECT_TRUE(exit.exited);
  EXPECT_EQ(exit.code, 0) << exit.stderrText;
}

INSTANTIATE_TEST_SUITE_P(NoDevice, NoSoundCase, ::testing::ValuesIn(kNoSound),
                         [](const auto& info) { return info.param.name; });

// ---- no fonts, focus -------------------------------------------------------
class Hostile : public PlayCase {
 protected:
  void SetUp() override {
    PlayCase::SetUp();
    ASSERT_TRUE(PutFixtureFiles(folder_));
  }
};

// fontconfig with a configuration that names no font folder finds no face,
// so the bar falls back to the runtime's built-in font, 7 px high.
TEST_F(Hostile, WithoutFontsTheBarIsDrawnInTheBuiltInFont) {
  const std::string config = "fonts.conf";
  const std::string empty =
      "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n";
  ASSERT_TRUE(PutFile(folder_, config,
                      std::vector<uint8_t>(empty.begin(), empty.end())));
  ASSERT_TRUE(Launch({"FONTCONFIG_FILE=" + folder_ + "/" + config}));
  EXPECT_TRUE(WaitForPlayerAt(kRestX, kRestY));
  const Screenshot bar = GrabRect(Display(), 0, 0, kScreenW, kHudH);
  EXPECT_EQ(CheckBarTexts(bar), "");
  const ColourBox labels =
      FindColour(bar, kLabelColour.r, kLabelColour.g, kLabelColour.b);
  EXPECT_EQ(labels.top, 10);
  EXPECT_EQ(labels.bottom, 16) << "not the built-in font";
  const GameExit exit = Quit();
  EXPECT_TRUE(exit.exited);
  EXPECT_EQ(exit.code, 0) << exit.stderrText;
}

// While another client has the focus, a held key reads as up, and it
// stays up once the focus is back until it has been let go: pressed
// elsewhere, it is not the game's. The screen is not presented while the
// game has no focus, so what the theft did shows in the first frames
// after it: a player that walked during the theft or after it would be far
// right of the start by then. Pressed again, the key walks.
TEST_F(Hostile, KeysReadUpWhileAnotherClientHasTheFocus) {
  ASSERT_TRUE(Launch());
  ASSERT_TRUE(WaitForPlayerAt(kRestX, kRestY));
  thief_ = StealFocus(Display());
  ASSERT_NE(thief_.window, 0u);
  ASSERT_TRUE(KeyDown(Display(), "Right"));
  SleepFor(2.0);  // 80 frames: 240 px of walking, had the key been read
  ASSERT_TRUE(FocusWindow(Display(), window_));
  SleepFor(1.0);  // the key repeats to the game by now
  EXPECT_EQ(Player().left, kRestX) << "the key held across walked";
  ASSERT_TRUE(KeyUp(Display(), "Right"));
  StopStealingFocus(thief_);
  ASSERT_TRUE(HoldKey(Display(), "Right", 0.3));
  EXPECT_TRUE(WaitUntil(5, [&] { return Player().left > kRestX; }))
      << "pressed again, the key did not walk";
  const GameExit exit = Quit();
  EXPECT_TRUE(exit.exited);
  EXPECT_EQ(exit.code, 0) << exit.stderrText;
}

}  // namespace
