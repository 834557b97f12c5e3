// The Debian package as a player gets it: installed with dpkg into a
// throw-away root, started from / under a private Xvfb, showing the art
// it ships, writing nothing into its data, and leaving nothing behind once
// purged; started by its menu entry, with a window the entry names; passing
// its own autopkgtests (debian/tests). Also a hardened executable, metadata
// that agrees with itself, and the installed launcher's handling of the
// command line, run against a stand-in for the game. QUIBBO_DEB names the package (scripts/test sets it after
// scripts/package has built it and compared two builds byte for byte).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/codec/png_decode.h"
#include "tests/e2e/harness.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kTitle = "Mein kleines Quibbo-Game";

std::string PackageFile() {
  const char* deb = std::getenv("QUIBBO_DEB");
  return deb != nullptr ? deb : "";
}

// The output of a command line run by the shell; paths in it are quoted.
std::string CommandOutput(const std::string& command) {
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
      text.append(buffer, n);
    pclose(pipe);
  }
  return text;
}

// Every file and folder under root with its size and time, to tell
// whether anything was written.
std::map<std::string, std::string> Listing(const std::string& root) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(root, ec)) {
    std::ostringstream facts;
    facts << (e.is_regular_file() ? e.file_size() : 0) << ' '
          << e.last_write_time().time_since_epoch().count();
    out[fs::relative(e.path(), root).string()] = facts.str();
  }
  return out;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The value of KEY= in a desktop entry, "" when it has none.
std::string DesktopValue(const std::string& entry, const std::string& key) {
  std::istringstream lines(entry);
  std::string line;
  while (std::getline(lines, line))
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  return "";
}

class InstalledPackage : public ::testing::Test {
 protected:
  void SetUp() override {
    deb_ = PackageFile();
    ASSERT_FALSE(deb_.empty()) << "QUIBBO_DEB must name the .deb to test";
    top_ = MakePlayFolder();
    ASSERT_FALSE(top_.empty());
    root_ = top_ + "/root";
    for (const char* d : {"updates", "info", "triggers"})
      fs::create_directories(root_ + "/var/lib/dpkg/" + d);
    std::ofstream(root_ + "/var/lib/dpkg/status");
    // The libraries it depends on are the build machine's, not the root's.
    ASSERT_EQ(0, Dpkg({"--force-depends", "-i", deb_}));
  }
  void TearDown() override { RemoveFolder(top_); }

  int Dpkg(std::vector<std::string> args) {
    std::vector<std::string> argv{"dpkg", "--root=" + root_, "--force-not-root",
                                  "--force-bad-path"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunWithDisplay("", argv);
  }

  std::string deb_, top_, root_;
};

// The class half of a window's WM_CLASS (the second of its two words),
// which docks match against a menu entry's StartupWMClass.
std::string WindowClass(const std::string& display, unsigned long window) {
  const std::string shown =
      CommandOutput("DISPLAY='" + display + "' xprop -id " +
                    std::to_string(window) + " WM_CLASS");
  std::smatch m;
  static const std::regex classHint(R"re(= "[^"]*", "([^"]*)")re");
  return std::regex_search(shown, m, classHint) ? m[1].str() : "";
}

// Starts the installed game from caller under a private Xvfb, waits until
// the screen shows its art, and closes its window as a window manager
// does: it must end with status 0. windowClass, when given, gets the
// window's class.
void PlayAndClose(const std::string& root, const std::string& caller,
                  const std::string& stderrPath,
                  const std::vector<std::string>& args,
                  std::string* windowClass = nullptr) {
  PngImage sky;
  const std::string picture =
      root + "/usr/share/games/quibbo/gfx/background.png";
  ASSERT_TRUE(png_decode_file(picture.c_str(), &sky));
  std::set<uint32_t> skyColours;
  for (size_t i = 0; i + 3 < sky.rgba.size(); i += 4) {
    const uint32_t c =
        sky.rgba[i] << 16 | sky.rgba[i + 1] << 8 | sky.rgba[i + 2];
    if (sky.rgba[i + 3] == 255 && c != 0) skyColours.insert(c);
  }
  ASSERT_GT(skyColours.size(), 100u);

  XServer x = StartXvfb(1024, 768);
  ASSERT_FALSE(x.display.empty());
  GameRun run =
      StartProgram(root + "/usr/games/quibbo", caller, stderrPath, x.display,
                   {"SDL_AUDIODRIVER=dummy", "WAYLAND_DISPLAY"}, args);
  // The screen counts as showing the art once a third of it is in the
  // colours of the installed background picture (black has none of them).
  size_t matching = 0;
  const bool shown = WaitUntil(
      15,
      [&] {
        if (!GameRunning(run)) return false;
        const Screenshot shot = GrabScreen(x.display);
        matching = 0;
        for (size_t i = 0; i + 2 < shot.rgb.size(); i += 3) {
          const uint32_t c =
              shot.rgb[i] << 16 | shot.rgb[i + 1] << 8 | shot.rgb[i + 2];
          matching += skyColours.count(c);
        }
        return matching * 3 > static_cast<size_t>(1024 * 768);
      },
      0.2);
  EXPECT_TRUE(shown) << matching << " pixels in the background's colours";
  const unsigned long window = FindWindowByTitle(x.display, kTitle, 5);
  EXPECT_NE(0u, window);
  if (windowClass != nullptr) *windowClass = WindowClass(x.display, window);
  EXPECT_TRUE(SendCloseRequest(x.display, window));
  const GameExit end = WaitGame(run, 10);
  StopXvfb(x);
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(0, end.code) << ReadText(stderrPath);
}

// Its window has the class the menu entry names, so a dock ties the two.
TEST_F(InstalledPackage, StartsFromRootShowsItsArtWritesNothingPurgesClean) {
  const auto before = Listing(root_ + "/usr");
  std::string windowClass;
  PlayAndClose(root_, "/", top_ + "/game.stderr", {}, &windowClass);
  const std::string entry =
      ReadText(root_ + "/usr/share/applications/de.quibbo.game.desktop");
  EXPECT_EQ(DesktopValue(entry, "StartupWMClass"), windowClass);
  EXPECT_FALSE(windowClass.empty());

  EXPECT_EQ(before, Listing(root_ + "/usr")) << "the game wrote files";

  ASSERT_EQ(0, Dpkg({"--purge", "quibbo"}));
  std::vector<std::string> left;
  for (const auto& [path, facts] : Listing(root_))
    if (path.rfind("var", 0) != 0) left.push_back(path);
  EXPECT_TRUE(left.empty()) << left.size() << " left, first " << left[0];
}

// A level that comes with the game, named relative to the folder the
// player is in, is found although the launcher changes folders.
TEST_F(InstalledPackage, PlaysAShippedLevelNamedFromTheCallersFolder) {
  std::string level;
  std::error_code ec;
  for (const auto& e :
       fs::directory_iterator(root_ + "/usr/share/games/quibbo/levels", ec)) {
    if (e.path().extension() == ".tmx") level = e.path().filename().string();
  }
  if (level.empty()) GTEST_SKIP() << "this build ships no levels";
  PlayAndClose(root_, root_ + "/usr/share/games", top_ + "/level.stderr",
               {"quibbo/levels/" + level});
}

// The menu's command starts the game as a player's click does.
TEST_F(InstalledPackage, MenuEntryStartsTheGame) {
  const std::string entry =
      ReadText(root_ + "/usr/share/applications/de.quibbo.game.desktop");
  std::istringstream exec(DesktopValue(entry, "Exec"));
  std::vector<std::string> words;
  for (std::string w; exec >> w;) words.push_back(w);
  ASSERT_FALSE(words.empty()) << entry;
  // A menu's PATH need not hold /usr/games (root's has not).
  ASSERT_EQ("/usr/games/quibbo", words[0]) << "the menu names the launcher";
  const std::vector<std::string> args(words.begin() + 1, words.end());
  // An option of the entry that this build of the game does not know yet
  // (its branch not merged) would only test the refusal.
  const std::string help =
      CommandOutput("'" + root_ + "/usr/lib/games/quibbo/quibbo' --help");
  for (const std::string& a : args) {
    if (a.rfind("--", 0) != 0) continue;
    const std::string name = a.substr(0, a.find('='));
    if (!std::regex_search(help, std::regex("\n  " + name + "[ =[\n]")))
      GTEST_SKIP() << "this build of the game has no " << name << " yet";
  }
  PlayAndClose(root_, "/", top_ + "/menu.stderr", args);
}

// The stanzas of a deb822 file (debian/tests/control): each a map of its
// fields, continuation lines joined by spaces, comment lines left out.
std::vector<std::map<std::string, std::string>> Stanzas(
    const std::string& text) {
  std::vector<std::map<std::string, std::string>> stanzas(1);
  std::istringstream lines(text);
  std::string line, field;
  while (std::getline(lines, line)) {
    if (line.rfind('#', 0) == 0) continue;
    if (line.find_first_not_of(" \t") == std::string::npos) {
      if (!stanzas.back().empty()) stanzas.emplace_back();
      field.clear();
    } else if (line[0] == ' ' || line[0] == '\t') {
      if (!field.empty()) stanzas.back()[field] += " " + line.substr(1);
    } else if (const size_t colon = line.find(':');
               colon != std::string::npos) {
      field = line.substr(0, colon);
      stanzas.back()[field] = line.substr(colon + 1);
    }
  }
  if (stanzas.back().empty()) stanzas.pop_back();
  return stanzas;
}

// The words of a field's value, split at spaces and commas.
std::vector<std::string> Words(const std::string& value) {
  std::vector<std::string> words;
  std::string word;
  for (char c : value + " ") {
    if (c == ' ' || c == ',' || c == '\t') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  return words;
}

bool InstalledOnThisMachine(const std::string& package) {
  return CommandOutput("dpkg-query -W -f='${Status}' '" + package +
                       "' 2>/dev/null") == "install ok installed";
}

// debian/tests/control run as autopkgtest's null runner would run it, on
// this machine with the package installed: the throw-away root's /usr is
// laid over the machine's in a mount namespace of the test's own, so
// /usr/games/quibbo is the installed launcher and the rest is the
// machine's. Each test starts in a fresh folder, AUTOPKGTEST_TMP; it fails
// by its exit status, or by any line on stderr unless it allows stderr.
TEST_F(InstalledPackage, PassesItsAutopkgtests) {
  const std::string control = ReadText(QUIBBO_DEBIAN_DIR "/tests/control");
  const auto stanzas = Stanzas(control);
  ASSERT_FALSE(stanzas.empty()) << "no tests in debian/tests/control";
  int ran = 0;
  for (const auto& stanza : stanzas) {
    const auto tests = stanza.find("Tests");
    ASSERT_NE(stanza.end(), tests) << "a stanza without Tests:";
    bool allowStderr = false;
    if (const auto r = stanza.find("Restrictions"); r != stanza.end()) {
      for (const std::string& restriction : Words(r->second)) {
        // The others ask for a testbed this runner does not make.
        ASSERT_TRUE(restriction == "allow-stderr" ||
                    restriction == "needs-root" ||
                    restriction == "superficial")
            << "restriction " << restriction << " is not run here";
        allowStderr = allowStderr || restriction == "allow-stderr";
      }
    }
    if (const auto d = stanza.find("Depends"); d != stanza.end()) {
      std::string value = d->second;
      for (size_t open; (open = value.find_first_of("([<")) !=
                        std::string::npos;) {
        const size_t close = value.find_first_of(")]>", open);
        value.erase(open, close == std::string::npos ? close : close - open + 1);
      }
      std::istringstream alternatives(value);
      for (std::string entry; std::getline(alternatives, entry, ',');) {
        bool met = false;
        std::string names;
        std::istringstream choices(entry);
        for (std::string choice; std::getline(choices, choice, '|');) {
          for (const std::string& name : Words(choice)) {
            names += name + " ";
            met = met || name == "@" || InstalledOnThisMachine(name);
          }
        }
        EXPECT_TRUE(met || names.empty())
            << "the tests need " << names << "(scripts/install-deps.sh test)";
      }
    }
    for (const std::string& name : Words(tests->second)) {
      SCOPED_TRACE(name);
      const std::string folder = top_ + "/autopkgtest-" + name;
      fs::create_directories(folder + "/tmp");
      fs::create_directories(folder + "/artifacts");
      std::vector<std::string> argv{"unshare", "--mount",
                                    "--propagation=private"};
      if (geteuid() != 0) {
        argv.push_back("--user");
        argv.push_back("--map-root-user");
      }
      const std::string script =
          "mount -t overlay quibbo-root -o \"lowerdir=$1/usr:/usr\" /usr "
          "|| exit 125; exec timeout -k 5 300 \"$2\" >\"$3\"";
      const std::string out = folder + "/stdout";
      const std::string err = folder + "/stderr";
      for (const std::string& a :
           {std::string("sh"), std::string("-c"), script, std::string("sh"),
            root_, std::string(QUIBBO_DEBIAN_DIR "/tests/") + name, out})
        argv.push_back(a);
      GameRun run = StartProgram(
          argv[0], folder + "/tmp", err, "",
          {"WAYLAND_DISPLAY", "HOME=" + folder + "/tmp",
           "AUTOPKGTEST_TMP=" + folder + "/tmp",
           "AUTOPKGTEST_ARTIFACTS=" + folder + "/artifacts"},
          std::vector<std::string>(argv.begin() + 1, argv.end()));
      const GameExit end = WaitGame(run, 320);
      ++ran;
      EXPECT_TRUE(end.exited) << "still running after 320 s";
      EXPECT_NE(125, end.code) << "the root's /usr could not be laid over "
                                  "this machine's: "
                               << end.stderrText;
      EXPECT_EQ(0, end.code) << ReadText(out) << end.stderrText;
      if (!allowStderr) {
        EXPECT_EQ("", end.stderrText) << "stderr, which the test does not "
                                         "allow; stdout:\n"
                                      << ReadText(out);
      }
    }
  }
  EXPECT_GE(ran, 1);
}

// Built with Debian's full hardening: fortified libc calls (*_chk, from
// _FORTIFY_SOURCE), immediate binding, read-only relocations, a
// position-independent executable, and no leftover .comment section.
TEST_F(InstalledPackage, ExecutableIsHardened) {
  const std::string game = "'" + root_ + "/usr/lib/games/quibbo/quibbo'";
  const std::string symbols = CommandOutput("nm -D --undefined-only " + game);
  const std::regex fortified(R"(__\w+_chk@)");
  const auto count = std::distance(
      std::sregex_iterator(symbols.begin(), symbols.end(), fortified),
      std::sregex_iterator());
  EXPECT_GT(count, 0) << symbols;
  const std::string dynamic = CommandOutput("readelf -dW " + game);
  const std::string headers = CommandOutput("readelf -lSW " + game);
  EXPECT_NE(std::string::npos, dynamic.find("BIND_NOW")) << dynamic;
  EXPECT_NE(std::string::npos, dynamic.find("PIE")) << dynamic;
  EXPECT_NE(std::string::npos, headers.find("GNU_RELRO")) << headers;
  EXPECT_EQ(std::string::npos, headers.find(" .comment ")) << headers;
}

// What software centres read: the licence in the copyright file and in
// AppStream, the homepage of the package's control data in AppStream's
// link and its screenshot addresses (docs/ pictures of the sizes given),
// and every icon size in the folder of its size.
TEST_F(InstalledPackage, MetadataAgreesWithThePackageAndTheIconsFit) {
  const std::string homepage =
      CommandOutput("dpkg-deb -f '" + deb_ + "' Homepage");
  ASSERT_GT(homepage.size(), 9u);
  const std::string site = homepage.substr(0, homepage.find('\n'));
  const std::string info =
      ReadText(root_ + "/usr/share/metainfo/de.quibbo.game.metainfo.xml");
  EXPECT_NE(std::string::npos,
            info.find("<project_license>MIT</project_license>"));
  EXPECT_NE(std::string::npos,
            info.find("<url type=\"homepage\">" + site + "</url>"))
      << site;
  const std::regex image(R"re(<image type="source" width="(\d+)" )re"
                         R"re(height="(\d+)">([^<]*)</image>)re");
  int shots = 0;
  for (auto m = std::sregex_iterator(info.begin(), info.end(), image);
       m != std::sregex_iterator(); ++m, ++shots) {
    const std::string address = (*m)[3];
    ASSERT_EQ(0u, address.rfind(site + "docs/", 0)) << address;
    const std::string picture =
        std::string(QUIBBO_DOCS_DIR) + "/" + address.substr(site.size() + 5);
    PngImage shot;
    ASSERT_TRUE(png_decode_file(picture.c_str(), &shot)) << address;
    EXPECT_EQ(std::to_string(shot.width), (*m)[1].str()) << address;
    EXPECT_EQ(std::to_string(shot.height), (*m)[2].str()) << address;
  }
  EXPECT_GE(shots, 1);

  const std::string copyright =
      ReadText(root_ + "/usr/share/doc/quibbo/copyright");
  EXPECT_NE(std::string::npos, copyright.find("\nFiles: *\n")) << copyright;
  EXPECT_NE(std::string::npos, copyright.find("\nLicense: MIT\n"));
  EXPECT_EQ(std::string::npos, copyright.find("reserved"));

  const std::string icons = root_ + "/usr/share/icons/hicolor/";
  for (int32_t size : {48, 64, 128, 256}) {
    const std::string name = std::to_string(size) + "x" + std::to_string(size);
    PngImage icon;
    ASSERT_TRUE(
        png_decode_file((icons + name + "/apps/quibbo.png").c_str(), &icon))
        << name;
    EXPECT_EQ(size, icon.width) << name;
    EXPECT_EQ(size, icon.height) << name;
  }
  EXPECT_NE(std::string::npos,
            ReadText(icons + "scalable/apps/quibbo.svg").find("viewBox"));
}

// A copy of the installed launcher beside a stand-in for the game, in the
// same layout: the stand-in writes its working folder and its arguments,
// one a line, so what the launcher hands on can be read back.
class Launcher : public InstalledPackage {
 protected:
  void SetUp() override {
    InstalledPackage::SetUp();
    if (HasFatalFailure()) return;
    fake_ = top_ + "/fake";
    fs::create_directories(fake_ + "/games");
    fs::create_directories(fake_ + "/lib/games/quibbo");
    fs::create_directories(fake_ + "/share/games/quibbo");
    fs::copy_file(root_ + "/usr/games/quibbo", fake_ + "/games/quibbo");
    {
      std::ofstream game(fake_ + "/lib/games/quibbo/quibbo");
      game << "#!/bin/sh\npwd > \"$ARGS_OUT\"\n"
              "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$ARGS_OUT\"; "
              "done\n";
    }
    fs::permissions(fake_ + "/lib/games/quibbo/quibbo", fs::perms::owner_all);
    caller_ = top_ + "/caller dir";
    fs::create_directories(caller_);
  }

  // What the game was given, run from the caller's folder.
  std::vector<std::string> Pass(const std::vector<std::string>& args,
                                std::string& cwd) {
    const std::string out = top_ + "/args";
    std::filesystem::remove(out);
    GameRun run =
        StartProgram(fake_ + "/games/quibbo", caller_,
                     top_ + "/launcher.stderr", "", {"ARGS_OUT=" + out}, args);
    const GameExit end = WaitGame(run, 10);
    EXPECT_EQ(0, end.code) << ReadText(top_ + "/launcher.stderr");
    std::istringstream lines(ReadText(out));
    std::string line;
    std::getline(lines, cwd);
    std::vector<std::string> got;
    while (std::getline(lines, line)) got.push_back(line);
    return got;
  }

  std::string fake_, caller_;
};

// The launcher enters the data folder, so a relative level must reach the
// game as an absolute path, and nothing else may change.
TEST_F(Launcher, MakesOnlyLevelsAbsolute) {
  const std::string here = caller_ + "/";
  struct Case {
    std::vector<std::string> args, expected;
  };
  const Case cases[] = {
      {{}, {}},
      {{"a.tmx"}, {here + "a.tmx"}},
      {{"sub/b.tmj"}, {here + "sub/b.tmj"}},
      {{"/abs/c.tmx"}, {"/abs/c.tmx"}},
      {{"--scale", "2", "d.tmx"}, {"--scale", "2", here + "d.tmx"}},
      {{"--scale=3", "--window=800x600", "e.tmx"},
       {"--scale=3", "--window=800x600", here + "e.tmx"}},
      {{"--window", "f.tmx"}, {"--window", here + "f.tmx"}},
      // A size after a space stays, so the game can say it goes after "=".
      {{"--window", "800x600"}, {"--window", "800x600"}},
      {{"--", "-g.tmx"}, {"--", here + "-g.tmx"}},
      {{"-"}, {here + "-"}},
      {{"it's $(x) `y` *.tmx"}, {here + "it's $(x) `y` *.tmx"}},
      {{"--help"}, {"--help"}},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += "[" + a + "] ";
    std::string cwd;
    EXPECT_EQ(c.expected, Pass(c.args, cwd)) << shown;
    EXPECT_EQ(fs::canonical(fake_ + "/share/games/quibbo").string(), cwd)
        << shown;
  }
}

// Every option the installed game lists in --help is in its manual page,
// and one that takes its value as the next word keeps that word as it is.
TEST_F(Launcher, AndManualPageKnowEveryOptionOfTheGame) {
  const std::string help =
      CommandOutput("'" + root_ + "/usr/lib/games/quibbo/quibbo' --help");
  const std::string manual =
      CommandOutput("gzip -dc '" + root_ + "/usr/share/man/man6/quibbo.6.gz'");
  ASSERT_NE(std::string::npos, manual.find(".SH OPTIONS"));
  std::istringstream lines(help);
  std::string line;
  int options = 0;
  while (std::getline(lines, line)) {
    if (line.rfind("  --", 0) != 0) continue;
    const std::string head = line.substr(2, line.find(' ', 2) - 2);
    const size_t eq = head.find('=');
    const std::string name = head.substr(0, head.find_first_of("=["));
    ++options;
    std::string roff;
    for (char c : name) roff += c == '-' ? "\\-" : std::string(1, c);
    EXPECT_NE(std::string::npos, manual.find(roff))
        << name << " is not in the manual page";
    // "--name=VALUE" in the usage: the value may also be the next word,
    // and a FILE is named from the caller's folder, as a level is.
    if (eq != std::string::npos && head[eq - 1] != '[') {
      const bool file = head.find("FILE", eq) != std::string::npos;
      std::string cwd;
      EXPECT_EQ((std::vector<std::string>{name, file ? caller_ + "/v" : "v",
                                          caller_ + "/x.tmx"}),
                Pass({name, "v", "x.tmx"}, cwd))
          << name;
    }
  }
  EXPECT_GE(options, 4) << help;
}

}  // namespace
