// The frame of the play cases: a private 1024 x 768 Xvfb per suite, a
// fresh folder per case with the fixture files (or the case's own), the
// game started there, and what the screen shows read back by colour.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/fixtures.h"
#include "tests/e2e/harness.h"

constexpr int kScreenW = 1024, kScreenH = 768;  // pixels
constexpr int kHudH = 40;                       // pixels
// Where the player comes to rest after the start: world (140, 104), drawn
// one pixel lower, 13 x 23.
constexpr int kRestX = 140, kRestY = 105;
constexpr int kPlayerW = 13, kPlayerH = 23;

// Peak memory a hostile file may cost the game: far below what reading
// /dev/zero, a gigabyte of sheet or a believed 100000 x 100000 header
// would take, above the game's own ~110 MiB (most of it software GL).
// AddressSanitizer's shadow and its quarantine of freed blocks (256 MiB)
// come on top in the sanitizer build, whose game the cases run there.
#if defined(__SANITIZE_ADDRESS__)
constexpr int64_t kMemoryBoundKb = 640 * 1024;
#else
constexpr int64_t kMemoryBoundKb = 200 * 1024;
#endif
// With dummy output the sound is really opened and streamed.
inline const std::string kDummyAudio = "SDL_AUDIODRIVER=dummy";

// Whether a pixel is the colour drawn over black at half strength or more:
// how anti-aliased text in that colour looks on the bar.
bool IsShadeOf(const uint8_t* pixel, Rgb colour);
// Runs of screen columns in which a shade of a colour shows within rows
// [top, bottom), as [first, last] pairs; columns less than gap apart join
// one run.
std::vector<std::pair<int, int>> ColumnRuns(const Screenshot& shot, Rgb colour,
                                            int top, int bottom, int gap);
// The bar's six texts, each placed where it belongs in its colour; empty
// when they are, else what is wrong.
std::string CheckBarTexts(const Screenshot& shot);

class PlayCase : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  // Starts the game in folder_ and waits for its window; false (and a
  // failure) when none appears.
  bool Launch(const std::vector<std::string>& env = {});
  // Waits until the player is drawn with its top-left at (x, y).
  bool WaitForPlayerAt(int x, int y, double seconds = 20);
  // The player's box on the whole screen.
  ColourBox Player() const;
  // Holds Escape and waits for the game to end.
  GameExit Quit();
  // The running game's peak memory stayed under kMemoryBoundKb (recorded as
  // the test's peak_resident_kb), and Escape then ends it with 0.
  void ExpectSmallPeakThenCleanQuit();

  const std::string& Display() const { return server_.display; }

  static XServer server_;
  std::string folder_;
  GameRun run_;
  unsigned long window_ = 0;
  FocusThief thief_;  // given back by TearDown if a case fails holding it
};
