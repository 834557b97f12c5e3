// The command line: what each form sets, and what is refused with exit 2.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/options.h"
#include "support/game_fixture.h"

namespace {

// What one ParseOptions call gave back: its result, the options it filled in and the text it wrote
// to each stream. The test cases pass string literals, so a levelFile that points at an argument
// stays good after Parse has returned and its vector is gone.
struct Parsed {
  OptionsResult result;
  GameOptions options;
  std::string out, err;
};

Parsed Parse(std::vector<const char*> args) {
  // ParseOptions reads its arguments as main does, so the program name must stand first. No null
  // pointer follows the last argument; the count alone marks the end.
  args.insert(args.begin(), "quibbo");
  Parsed p{};
  char* outText = nullptr;
  char* errText = nullptr;
  size_t outSize = 0, errSize = 0;
  std::FILE* out = open_memstream(&outText, &outSize);
  std::FILE* err = open_memstream(&errText, &errSize);
  p.result = ParseOptions(static_cast<int>(args.size()), args.data(), p.options,
                          out, err);
  // A memory stream sets its text pointer and size only on a flush or close, so both must be
  // closed before the text is read. With nothing written the text is an empty string. The buffers
  // then belong to the caller, who frees them.
  std::fclose(out);
  std::fclose(err);
  p.out = outText;
  p.err = errText;
  std::free(outText);
  std::free(errText);
  return p;
}

// An argument list that must parse, and the options it must leave. Scale 0 is the automatic scale,
// and a window of 0 by 0 means that no size was given.
struct Accepted {
  std::vector<const char*> args;
  const char* level;  // nullptr: the built-in level
  int32_t scale;
  int8_t windowed;
  int32_t windowWidth, windowHeight;
};

TEST(Options, AcceptedForms) {
  // A later --scale replaces an earlier one, so 2 and then auto ends as 0. The argument after a
  // bare --window is the level, even if it begins like a size, and after "--" even "--scale=2" is
  // a level name.
  const Accepted cases[] = {
      {{}, nullptr, 0, 0, 0, 0},
      {{"levels/level1.tmx"}, "levels/level1.tmx", 0, 0, 0, 0},
      {{"--scale=3"}, nullptr, 3, 0, 0, 0},
      {{"--scale", "8"}, nullptr, 8, 0, 0, 0},
      {{"--scale=2", "--scale=auto"}, nullptr, 0, 0, 0, 0},
      {{"--window"}, nullptr, 0, 1, 0, 0},  // the default size, fitted later
      {{"--window", "800x600.tmx"}, "800x600.tmx", 0, 1, 0, 0},
      {{"--window=1024x768", "a.tmj"}, "a.tmj", 0, 1, 1024, 768},
      {{"--", "--scale=2"}, "--scale=2", 0, 0, 0, 0},
      {{"-"}, "-", 0, 0, 0, 0},
  };
  for (const Accepted& c : cases) {
    const Parsed p = Parse(c.args);
    // The first case has no arguments, so there is no args[0] to show.
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    EXPECT_EQ(p.result, OPTIONS_RUN);
    EXPECT_EQ(p.err, "");
    if (c.level == nullptr) {
      EXPECT_EQ(p.options.levelFile, nullptr);
    } else {
      ASSERT_NE(p.options.levelFile, nullptr);
      EXPECT_STREQ(p.options.levelFile, c.level);
    }
    EXPECT_EQ(p.options.scale, c.scale);
    EXPECT_EQ(p.options.windowed, c.windowed);
    EXPECT_EQ(p.options.windowWidth, c.windowWidth);
    EXPECT_EQ(p.options.windowHeight, c.windowHeight);
  }
}

TEST(Options, RefusedFormsNameTheProblemAndShowTheUsage) {
  // These include both sides of the scale's range of 1 to 8, sizes with a missing, zero or
  // negative part, values given to options that take none, and --campaign beside a level in either
  // order.
  const std::vector<std::vector<const char*>> cases = {
      {"--bogus"},        {"-x"},
      {"--scale=0"},      {"--scale=9"},
      {"--scale=2x"},     {"--scale"},
      {"--scale=-1"},     {"--window=0x720"},
      {"--window=x"},     {"--window=12"},
      {"--window=1x-1"},  {"--help=1"},
      {"a.tmx", "b.tmx"}, {"--campaign", "a.tmx"},
      {"a.tmx", "--campaign"}, {"--campaign=1"},
  };
  for (const auto& args : cases) {
    const Parsed p = Parse(args);
    SCOPED_TRACE(args[0]);
    EXPECT_EQ(p.result, OPTIONS_USAGE);
    EXPECT_EQ(p.out, "");
    // Searching backwards from position 0 can match only at the start, so this is a "starts with"
    // test.
    EXPECT_EQ(p.err.rfind("quibbo: ", 0), 0u) << p.err;
    EXPECT_NE(p.err.find("Usage: quibbo"), std::string::npos);
  }
}

// What the one line before the usage says, where a plain "bad value"
// would mislead.
TEST(Options, RefusalsSayWhatIsWrong) {
  struct Case {
    std::vector<const char*> args;
    const char* line;
  };
  // The first width is 2 to the 63rd, one more than a signed 64-bit number holds, yet it must be
  // called too large and shown digit for digit. In "ax9999999999" the width is no number at all,
  // so the complaint is about the form and not the height's size.
  const Case cases[] = {
      {{"--window", "800x600"},
       "quibbo: --window: the size goes after '=': --window=800x600\n"},
      {{"--window=9223372036854775808x600"},
       "quibbo: --window: the width 9223372036854775808 is too large: at "
       "most 65536\n"},
      {{"--window=800x65537"},
       "quibbo: --window: the height 65537 is too large: at most 65536\n"},
      {{"--scale=99999999999999999999"},
       "quibbo: --scale: 99999999999999999999 is too large: at most 8, or "
       "auto\n"},
      {{"--window=ax9999999999"},
       "quibbo: --window: expects WIDTHxHEIGHT in display pixels, both "
       "positive (1024x768)\n"},
      {{"--bad\nname\x1b[2J"},
       "quibbo: unknown option: --bad\\nname\\x1b[2J\n"},
      {{"a.tmx", "b\tc.tmx"}, "quibbo: one level at a time: b\\tc.tmx\n"},
  };
  for (const Case& c : cases) {
    const Parsed p = Parse(c.args);
    SCOPED_TRACE(c.line);
    EXPECT_EQ(p.result, OPTIONS_USAGE);
    // Cuts out the first line with its newline. If there is no newline, npos + 1 wraps to 0, the
    // cut is empty and the comparison fails.
    EXPECT_EQ(p.err.substr(0, p.err.find('\n') + 1), c.line);
  }
}

TEST(Options, EscapeForLineShowsEveryControlCharacter) {
  // The explicit length 3 keeps the zero byte inside the string. The "csi" literal is split
  // because a hex escape takes every hex digit after it and would swallow the 2.
  const std::pair<std::string, std::string> cases[] = {
      {"levels/a b.tmx", "levels/a b.tmx"},
      {"caf\xc3\xa9/\xe2\x86\x92.tmx", "caf\xc3\xa9/\xe2\x86\x92.tmx"},
      {"a\nb\tc\rd", "a\\nb\\tc\\rd"},
      {std::string("x\0y", 3), "x\\x00y"},
      {"\x1b]0;title\x07\x7f", "\\x1b]0;title\\x07\\x7f"},
      {"csi\xc2\x9b"
       "2J",
       "csi\\xc2\\x9b2J"},  // U+009B, a C1 control
      {"\xc2", "\xc2"},     // cut short: left alone
  };
  for (const auto& [text, shown] : cases) {
    EXPECT_EQ(EscapeForLine(text), shown);
  }
}

// --help and --version are their output: when it cannot be written the
// run failed, with one line on err and nothing else.
TEST(Options, HelpAndVersionFailWhenTheirOutputFails) {
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    // Every write to /dev/full fails with "no space left", but a short text can wait in the
    // stream's buffer. The result is taken before fclose, so ParseOptions itself has to flush to
    // notice the failure.
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    char* errText = nullptr;
    size_t errSize = 0;
    std::FILE* err = open_memstream(&errText, &errSize);
    const char* args[] = {"quibbo", option};
    GameOptions into{};
    const OptionsResult result = ParseOptions(2, args, into, full, err);
    std::fclose(full);
    std::fclose(err);
    const std::string said = errText;
    std::free(errText);
    EXPECT_EQ(result, OPTIONS_FAILED);
    EXPECT_EQ(said, "quibbo: write error: No space left on device\n");
  }
}

// --campaign is the shipped first map, named relative to the data folder
// the game runs in, so the chain that follows it is read like any LEVEL's.
TEST(Options, CampaignPlaysTheShippedFirstMap) {
  const Parsed p = Parse({"--window", "--campaign"});
  EXPECT_EQ(p.result, OPTIONS_RUN);
  EXPECT_EQ(p.err, "");
  EXPECT_EQ(p.options.campaign, 1);
  ASSERT_NE(p.options.levelFile, nullptr);
  EXPECT_STREQ(p.options.levelFile, "levels/level1.tmx");
  EXPECT_EQ(p.options.windowed, 1);
  EXPECT_EQ(Parse({}).options.campaign, 0);
}

TEST(Options, HelpListsEveryOptionAndTheControls) {
  const Parsed p = Parse({"--help"});
  // Help that was asked for goes to out and counts as done; the usage shown after a refusal goes
  // to err.
  EXPECT_EQ(p.result, OPTIONS_DONE);
  EXPECT_EQ(p.err, "");
  for (const char* word :
       {"Usage: quibbo", "LEVEL", "--scale", "--window", "--campaign", "--help",
        "--version",
        "Controls:", "Escape", "F11", "Back + Start"}) {
    EXPECT_NE(p.out.find(word), std::string::npos) << word;
  }
  const Parsed v = Parse({"--version"});
  EXPECT_EQ(v.result, OPTIONS_DONE);
  EXPECT_EQ(v.out.rfind("quibbo ", 0), 0u);
}

// The README's tables of options and controls say what --help says: every
// row's first two cells, with the Markdown taken off, stand in the usage.
TEST(Options, ReadmeTablesMatchTheHelp) {
  // The path is relative, so the test must run from a folder directly below the README's.
  std::ifstream in("../README.md");
  ASSERT_TRUE(in) << "README.md not found from the tests' folder";
  const std::string usage = Parse({"--help"}).out;
  // Drops backticks and backslashes and turns each run of spaces and newlines into one space, so
  // "a\n    b" becomes "a b" and text wrapped in the help still matches a one-line cell. Leading
  // blanks vanish, but one trailing space can remain.
  const auto squash = [](std::string text) {
    std::string out;
    for (char c : text) {
      if (c == '`' || c == '\\') continue;
      if (c == ' ' || c == '\n') {
        if (!out.empty() && out.back() != ' ') out += ' ';
        continue;
      }
      out += c;
    }
    return out;
  };
  const std::string help = squash(usage);
  std::string line, section;
  int rows = 0;
  while (std::getline(in, line)) {
    // A deeper heading such as "### " does not match, so its rows still count for the section
    // above it.
    if (line.rfind("## ", 0) == 0) section = line.substr(3);
    if (section != "Controls" && section != "Options") continue;
    if (line.rfind("| ", 0) != 0 || line.rfind("|---", 0) == 0) continue;
    std::vector<std::string> cells;
    std::stringstream row(line.substr(2));
    std::string cell;
    bool joinNext = false;  // the cell before ended in an escaped bar
    while (std::getline(row, cell, '|')) {
      if (joinNext) {
        // The split cuts at escaped bars too. A cell `a \| b` arrives as `a \` and ` b` and is
        // joined again here; squash later removes the backslash.
        cells.back() += "|" + cell;
      } else {
        cells.push_back(cell);
      }
      joinNext = !cell.empty() && cell.back() == '\\';
    }
    ASSERT_GE(cells.size(), 2u) << line;
    std::string key = squash(cells[0]);
    std::string what = squash(cells[1]);
    // The heads are compared before the trimming below, so both literals keep the one trailing
    // space that squash leaves.
    if (key == "Key or pad button " || key == "Option ") continue;  // heads
    while (!key.empty() && key.back() == ' ') key.pop_back();
    while (!what.empty() && what.front() == ' ') what.erase(0, 1);
    while (!what.empty() && what.back() == ' ') what.pop_back();
    EXPECT_NE(help.find(key), std::string::npos) << key;
    EXPECT_NE(help.find(what), std::string::npos) << what;
    ++rows;
  }
  // Without this count the test would pass with no row read, for instance after a section was
  // renamed.
  EXPECT_GE(rows, 17);  // 12 controls and 5 options
}

// These tests go through Main, so they see the exit code and the headless calls as well as the
// parsing.
class OptionsMain : public GameTest {};

TEST_F(OptionsMain, ExitsWithoutOpeningAnythingForHelpAndBadOptions) {
  const char* help[] = {"quibbo", "--help"};
  const char* bad[] = {"quibbo", "--nope"};
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(Main(2, help), 0);
  ::testing::internal::GetCapturedStdout();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Main(2, bad), 2);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("--nope"),
            std::string::npos);
  EXPECT_TRUE(headless_calls_named("font_load").empty());
  EXPECT_TRUE(headless_calls_named("window_open").empty());
}

// A map path that holds control characters is shown escaped, on one line.
TEST_F(OptionsMain, AMapPathWithControlCharactersStaysOnOneLine) {
  const char* args[] = {"quibbo", "no\nsuch\x1b[31m.tmx"};
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Main(2, args), 2);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(said.rfind("quibbo: no\\nsuch\\x1b[31m.tmx: ", 0), 0u) << said;
  // The first newline must be the last character. On empty output both sides would be npos and
  // agree, so it is the prefix check above that catches that.
  EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
}

// The default window is a wish, not a demand: on a desktop smaller than
// 1280 x 720 it shrinks to fit; a size the player typed is refused there.
TEST_F(OptionsMain, PlainWindowFitsASmallDesktopAndAGivenSizeDoesNot) {
  struct Case {
    std::vector<const char*> args;
    int64_t desktopW, desktopH;
    int exitCode;
    int64_t hudWidth;  // the HUD sprite spans the game's screen
  };
  // The default 1280 shrinks to 1024 or 800 on the small desktops and stays 1280 on the large one.
  // A typed size equal to the desktop is accepted. The refused case creates no HUD, so its width
  // of 0 is not compared.
  const Case cases[] = {
      {{"quibbo", "--window"}, 1024, 768, 0, 1024},
      {{"quibbo", "--window"}, 800, 600, 0, 800},
      {{"quibbo", "--window"}, 1920, 1080, 0, 1280},
      {{"quibbo", "--window=1280x720"}, 1024, 768, 2, 0},
      {{"quibbo", "--window=1024x768"}, 1024, 768, 0, 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.args.back() << " on " << c.desktopW << "x" << c.desktopH);
    ResetGame();
    headless_use_default_sheets();
    // The desktop has to be set before Main runs, since Main fits or refuses the window against
    // it.
    headless_set_desktop(c.desktopW, c.desktopH);
    // No key at first, then Escape, which ends an accepted run with exit code 0.
    headless_script_keys({{}, {KEY_ESCAPE}});
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Main(static_cast<int>(c.args.size()), c.args.data()), c.exitCode);
    const std::string said = ::testing::internal::GetCapturedStderr();
    const auto hud = headless_calls_named("sprite_create");
    if (c.exitCode != 0) {
      // The text is fixed because just one case is refused; another refused case would need its
      // own line.
      EXPECT_EQ(said,
                "quibbo: --window=1280x720 is larger than the desktop "
                "(1024x768)\n");
      EXPECT_TRUE(hud.empty());
      continue;
    }
    EXPECT_EQ(said.find("larger"), std::string::npos) << said;
    // Stops before hud[0] is read if no sprite was created.
    ASSERT_FALSE(hud.empty());
    EXPECT_EQ(hud[0].args[1], c.hudWidth);
  }
}

}  // namespace
