// The command line as one table: each option is a row with its name, its
// argument, its help line and what it sets. The usage text, the README's
// table and --help all come from these rows and the controls below.
#include "game/options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "maps/level_link.h"

#ifndef QUIBBO_VERSION
#define QUIBBO_VERSION "unknown"
#endif
#ifndef QUIBBO_SHARE_PAGE
#error "QUIBBO_SHARE_PAGE: the web page a shared link opens (CMakeLists.txt)"
#endif

namespace {

enum class Arg { None, Required, Optional };

// Sets what the option means; false with why on a bad value.
using Setter = bool (*)(const char* value, GameOptions& into, std::string& why);

struct Option {
  const char* name;     // with its dashes
  Arg arg;              // Optional: only as --name=value
  const char* argName;  // shown in the usage
  const char* help;
  Setter set;  // nullptr: --help and --version, handled by the parser
};

enum class Number { Ok, NotANumber, TooSmall, TooLarge };

// A decimal number in low … high, nothing else. Digits beyond what a long
// holds are a number too, only too large.
Number ParseInt(const char* text, int32_t low, int32_t high, int32_t& value) {
  if (text == nullptr || *text < '0' || *text > '9') return Number::NotANumber;
  char* end = nullptr;
  errno = 0;
  const long n = std::strtol(text, &end, 10);
  if (*end != '\0') return Number::NotANumber;
  if (errno == ERANGE || n > high) return Number::TooLarge;
  if (n < low) return Number::TooSmall;
  value = static_cast<int32_t>(n);
  return Number::Ok;
}

bool SetScale(const char* value, GameOptions& into, std::string& why) {
  if (std::strcmp(value, "auto") == 0) {
    into.scale = 0;
    return true;
  }
  switch (ParseInt(value, 1, 8, into.scale)) {
    case Number::Ok:
      return true;
    case Number::TooLarge:
      why = std::string(value) + " is too large: at most 8, or auto";
      return false;
    default:
      why = "expects a whole number from 1 to 8, or auto";
      return false;
  }
}

constexpr int32_t kMaxWindowSide = 1 << 16;  // display pixels

bool SetWindow(const char* value, GameOptions& into, std::string& why) {
  into.windowed = 1;
  if (value == nullptr) {
    // The default size, which the start shrinks to fit the desktop.
    into.windowWidth = 0;
    into.windowHeight = 0;
    return true;
  }
  const char* x = std::strchr(value, 'x');
  if (x != nullptr) {
    const std::string w(value, x), h(x + 1);
    const Number width =
        ParseInt(w.c_str(), 1, kMaxWindowSide, into.windowWidth);
    const Number height =
        ParseInt(h.c_str(), 1, kMaxWindowSide, into.windowHeight);
    if (width == Number::Ok && height == Number::Ok) return true;
    // Both numbers, one of them beyond any screen.
    if (width != Number::NotANumber && height != Number::NotANumber &&
        (width == Number::TooLarge || height == Number::TooLarge)) {
      why = (width == Number::TooLarge ? "the width " + w : "the height " + h) +
            " is too large: at most " + std::to_string(kMaxWindowSide);
      return false;
    }
  }
  why = "expects WIDTHxHEIGHT in display pixels, both positive (1024x768)";
  return false;
}

// A word such as "800x600": what a size given after a space looks like.
bool LooksLikeSize(const char* word) {
  const char* x = std::strchr(word, 'x');
  if (x == nullptr || x == word || x[1] == '\0') return false;
  for (const char* c = word; *c != '\0'; ++c) {
    if (c != x && (*c < '0' || *c > '9')) return false;
  }
  return true;
}

bool SetCampaign(const char*, GameOptions& into, std::string&) {
  into.campaign = 1;
  return true;
}

// The shipped campaign's first map, in the data folder the game runs in.
constexpr const char* kCampaignStart = "levels/level1.tmx";

bool SetWatch(const char*, GameOptions& into, std::string&) {
  into.watch = 1;
  return true;
}

bool SetCheck(const char*, GameOptions& into, std::string&) {
  into.check = 1;
  return true;
}

// The demo's FILE only after '=' (its rows are Arg::Optional for that):
// "--record level2.tmx" would otherwise take the map for the demo to write.
bool SetRecord(const char* value, GameOptions& into, std::string& why) {
  into.recordFile = value;
  if (value != nullptr && *value != '\0') return true;
  why = value == nullptr ? "the file goes after '=': --record=FILE"
                         : "expects the name of the demo file to write";
  return false;
}

bool SetReplay(const char* value, GameOptions& into, std::string& why) {
  into.replayFile = value;
  if (value != nullptr && *value != '\0') return true;
  why = value == nullptr ? "the file goes after '=': --replay=FILE"
                         : "expects the name of a demo file";
  return false;
}

bool SetShare(const char*, GameOptions& into, std::string&) {
  into.share = 1;
  return true;
}

// As --replay's, the demo's FILE only after '='.
bool SetShareDemo(const char* value, GameOptions& into, std::string& why) {
  into.shareDemo = value;
  if (value != nullptr && *value != '\0') return true;
  why = value == nullptr ? "the file goes after '=': --demo=FILE"
                         : "expects the name of a demo file";
  return false;
}

// The link is the page's address and then the fragment: an address with a
// fragment of its own, or with spaces, would not open as one.
bool SetSharePage(const char* value, GameOptions& into, std::string& why) {
  into.sharePage = value;
  bool plain = *value != '\0';
  for (const char* c = value; *c != '\0'; ++c) {
    if (*c == '#' || static_cast<unsigned char>(*c) <= ' ' || *c == 0x7F)
      plain = false;
  }
  if (plain) return true;
  why = "expects the web page's address, without '#' or spaces";
  return false;
}

// clang-format off
const Option kOptions[] = {
    {"--scale",   Arg::Required, "N|auto",
     "show each game pixel as N x N display pixels, N = 1 to 8; auto "
     "(the default) picks the smallest N that leaves the game's screen no "
     "taller than the level and its bar, so the level reaches the "
     "display's bottom edge",                                    SetScale},
    {"--window",  Arg::Optional, "[=WxH]",
     "play in a window of 1280 x 720 display pixels, or of W x H",
                                                                 SetWindow},
    {"--campaign", Arg::None,    "",
     "play the shipped levels one after another, from levels/level1.tmx "
     "of the game's data folder, to the closing screen", SetCampaign},
    {"--watch",   Arg::None,     "",
     "reload LEVEL whenever it or a file it reads is saved again, keeping "
     "the player where it stands",                               SetWatch},
    {"--check",   Arg::None,     "",
     "check LEVEL and the maps its next leads to, print what a player "
     "cannot do there as meant (no floor under the start, a ladder into "
     "solid cells, alien markers past the first two, exits and pick-ups out "
     "of reach, places with no way on) and what to change, and exit: 0 when "
     "nothing was found, 1 otherwise; no window opens",         SetCheck},
    {"--record",  Arg::Optional, "=FILE",
     "play as usual and write a demo of the run to FILE",        SetRecord},
    {"--replay",  Arg::Optional, "=FILE",
     "play the demo FILE back on LEVEL (or the built-in level); Escape "
     "stops it",                                                 SetReplay},
    {"--share",   Arg::None,     "",
     "print a link that plays LEVEL, and the maps its next leads to, in the "
     "game's web page or in the game (quibbo 'LINK'), and exit; no window "
     "opens",                                                    SetShare},
    {"--demo",    Arg::Optional, "=FILE",
     "with --share: the link carries the demo FILE, recorded on LEVEL, for "
     "the page to replay before the player tries", SetShareDemo},
    {"--page",    Arg::Required, "URL",
     "with --share: the link opens the page at URL instead of "
     QUIBBO_SHARE_PAGE,                                          SetSharePage},
    {"--help",    Arg::None,     "", "print this help and exit", nullptr},
    {"--version", Arg::None,     "", "print the version and exit", nullptr},
};

// What each key and pad button does, as --help and the README show it.
const char* const kControls[][2] = {
    {"Left, Right",           "walk"},
    {"Up",                    "leap; climb up on a ladder"},
    {"Down",                  "climb down on a ladder"},
    {"Space",                 "shoot (five shots, refilled every five seconds)"},
    {"R",                     "restart the level (on release)"},
    {"Escape",                "quit (closing the window quits too)"},
    {"F11, Alt+Enter",        "switch between full screen and the window"},
    {"pad: D-pad, left stick", "walk and climb, as the arrow keys"},
    {"pad: A / cross",        "leap, as Up"},
    {"pad: X / square, right trigger", "shoot, as Space"},
    {"pad: Back / Select",    "restart the level (on release), as R"},
    {"pad: Back + Start",     "quit, both held together"},
};
// clang-format on

const Option* Find(const char* arg, const char*& value) {
  value = nullptr;
  for (const Option& o : kOptions) {
    const size_t n = std::strlen(o.name);
    if (std::strncmp(arg, o.name, n) != 0) continue;
    if (arg[n] == '\0') return &o;
    if (arg[n] == '=' && o.arg != Arg::None) {
      value = arg + n + 1;
      return &o;
    }
  }
  return nullptr;
}

// One row of the usage: the head in a column, the text wrapped beside it.
void PrintRow(std::FILE* to, const char* head, const char* text, int column) {
  constexpr int kWidth = 79;
  std::fprintf(to, "  %-*s", column - 2, head);
  int at = column;
  if (static_cast<int>(std::strlen(head)) + 2 >= column) at = kWidth;
  const std::string words = text;
  size_t i = 0;
  while (i < words.size()) {
    size_t end = words.find(' ', i);
    if (end == std::string::npos) end = words.size();
    const int n = static_cast<int>(end - i);
    if (at > column && at + 1 + n > kWidth) {
      std::fprintf(to, "\n%*s", column, "");
      at = column;
    } else if (at > column) {
      std::fputc(' ', to);
      ++at;
    }
    std::fwrite(words.data() + i, 1, static_cast<size_t>(n), to);
    at += n;
    i = end + 1;
  }
  std::fputc('\n', to);
}

OptionsResult Usage(std::FILE* err, const std::string& line) {
  std::fprintf(err, "quibbo: %s\n", EscapeForLine(line).c_str());
  PrintUsage(err);
  return OPTIONS_USAGE;
}

// --help and --version: their text is the whole result, so text that did
// not arrive (a full disk, a closed pipe) is a failure, as coreutils have it.
OptionsResult Finish(std::FILE* out, std::FILE* err) {
  if (std::fflush(out) == 0 && std::ferror(out) == 0) return OPTIONS_DONE;
  const int why = errno;
  std::fprintf(err, "quibbo: write error: %s\n",
               why != 0 ? std::strerror(why) : "the output failed");
  return OPTIONS_FAILED;
}

}  // namespace

std::string EscapeForLine(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // U+0080 … U+009F in UTF-8: C1 controls, which some terminals obey.
    const bool c1 = c == 0xC2 && i + 1 < text.size() &&
                    static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(text[i + 1]) <= 0x9F;
    if (c >= 0x20 && c != 0x7F && !c1) {
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      const int n = c1 ? 2 : 1;
      for (int k = 0; k < n; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        out += "\\x";
        out += kHex[b >> 4];
        out += kHex[b & 15];
      }
      i += static_cast<size_t>(n - 1);
    }
  }
  return out;
}

void PrintUsage(std::FILE* to) {
  std::fprintf(to,
               "Usage: quibbo [OPTION]... [LEVEL]\n"
               "       quibbo --share LEVEL [--demo=FILE] [--page=URL]\n"
               "Plays the built-in level, or LEVEL: a map made in the Tiled\n"
               "map editor (.tmx, .tmj or .json), or a link that --share or\n"
               "the page's \"Copy link\" gave (PAGE#map=...).\n\nOptions:\n");
  for (const Option& o : kOptions) {
    const std::string head =
        std::string(o.name) + (o.arg == Arg::Required ? "=" : "") + o.argName;
    PrintRow(to, head.c_str(), o.help, 20);
  }
  std::fprintf(to, "\nControls:\n");
  for (const auto& c : kControls) PrintRow(to, c[0], c[1], 34);
}

OptionsResult ParseOptions(int argc, const char* const* argv, GameOptions& into,
                           std::FILE* out, std::FILE* err) {
  bool onlyLevels = false;  // after "--"
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (onlyLevels || arg[0] != '-' || arg[1] == '\0') {
      if (into.levelFile != nullptr)
        return Usage(err, std::string("one level at a time: ") + arg);
      into.levelFile = arg;
      continue;
    }
    if (std::strcmp(arg, "--") == 0) {
      onlyLevels = true;
      continue;
    }
    const char* value = nullptr;
    const Option* o = Find(arg, value);
    if (o == nullptr) return Usage(err, std::string("unknown option: ") + arg);
    if (o->set == nullptr) {
      errno = 0;
      if (std::strcmp(o->name, "--help") == 0) {
        PrintUsage(out);
      } else {
        std::fprintf(out, "quibbo %s\n", QUIBBO_VERSION);
      }
      return Finish(out, err);
    }
    // "--window 800x600" would play a map named 800x600.
    if (o->arg == Arg::Optional && value == nullptr && i + 1 < argc &&
        LooksLikeSize(argv[i + 1])) {
      return Usage(err, std::string(o->name) + ": the size goes after '=': " +
                            o->name + "=" + argv[i + 1]);
    }
    if (o->arg == Arg::Required && value == nullptr) {
      if (i + 1 >= argc)
        return Usage(err, std::string(o->name) + " needs " + o->argName);
      value = argv[++i];
    }
    std::string why;
    if (!o->set(value, into, why))
      return Usage(err, std::string(o->name) + ": " + why);
  }
  if (into.share != 0) {
    if (into.levelFile == nullptr) return Usage(err, "--share needs a LEVEL");
    if (IsLink(into.levelFile))
      return Usage(err, "--share takes a map file; that LEVEL is a link already");
    if (into.campaign != 0 || into.watch != 0 || into.check != 0 ||
        into.recordFile != nullptr || into.replayFile != nullptr)
      return Usage(err,
                   "--share prints a link and plays nothing: it goes with "
                   "--demo and --page only");
  } else if (into.shareDemo != nullptr || into.sharePage != nullptr) {
    return Usage(err,
                 std::string(into.shareDemo != nullptr ? "--demo" : "--page") +
                     " goes with --share");
  }
  if (into.watch != 0 && into.levelFile != nullptr && IsLink(into.levelFile))
    return Usage(err, "--watch needs a map file; a link holds none to watch");
  if (into.campaign != 0) {
    if (into.levelFile != nullptr) {
      return Usage(err, std::string("--campaign plays the shipped levels, "
                                    "not a LEVEL as well: ") +
                            into.levelFile);
    }
    into.levelFile = kCampaignStart;
  }
  if (into.watch != 0 && into.levelFile == nullptr && into.campaign == 0)
    return Usage(err, "--watch needs a LEVEL to watch");
  return OPTIONS_RUN;
}
