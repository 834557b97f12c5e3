// Tries a step file of scripts/record-demo on the headless backend, fast:
// for every step, the game is played from the start up to that step's end
// (at 41 passes a second, the real game's pace) and the end line shows where
// the player got. So a run to an exit can be worked out in seconds before it is
// recorded under Xvfb. With --record=FILE the whole run is also written as a
// demo.
//   demo_try STEPS [--record=FILE] [GAME ARGUMENTS...]
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "game/demo_run.h"
#include "game/game.h"
#include "platform/headless/headless.h"
#include "platform/runtime.h"
#include "tests/support/demo_replay.h"

#ifndef QUIBBO_RUN_DIR
#define QUIBBO_RUN_DIR "."
#endif

namespace {

constexpr double kPassesPerSecond = 41.0;  // the pace of the real game
constexpr int kTapPasses = 4;              // record-demo's tap: 0.1 s

struct Step {
  std::string text;
  size_t endPass;  // passes of the run once this step is done
};

int32_t KeyCode(const std::string& name) {
  if (name == "Right") return KEY_RIGHT;
  if (name == "Left") return KEY_LEFT;
  if (name == "Up") return KEY_UP;
  if (name == "Down") return KEY_DOWN;
  if (name == "space") return KEY_SPACE;
  if (name == "r" || name == "R") return KEY_R;
  return -1;
}

size_t Passes(double seconds) {
  return static_cast<size_t>(std::lround(seconds * kPassesPerSecond));
}

// The held keys of every pass, and where each step ends; "" or why not.
std::string ReadSteps(const std::string& path,
                      std::vector<std::vector<int32_t>>& passes,
                      std::vector<Step>& steps) {
  std::ifstream in(path);
  if (!in) return path + ": cannot be read";
  std::set<int32_t> held;
  const auto run = [&](size_t n) {
    for (size_t i = 0; i < n; ++i)
      passes.emplace_back(held.begin(), held.end());
  };
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    std::istringstream words(line);
    std::string what, key;
    double seconds = 0;
    words >> what;
    if (what.empty() || what[0] == '#') continue;
    const std::string where = path + ":" + std::to_string(number) + ": ";
    if (what == "wait") {
      if (!(words >> seconds)) return where + "wait needs SECONDS";
      run(Passes(seconds));
    } else {
      words >> key;
      const int32_t code = KeyCode(key);
      if (code < 0) return where + "no game key named \"" + key + "\"";
      if (what == "down") {
        held.insert(code);
      } else if (what == "up") {
        held.erase(code);
      } else if (what == "tap" || what == "hold") {
        if (what == "hold" && !(words >> seconds))
          return where + "hold needs KEY SECONDS";
        held.insert(code);
        run(what == "tap" ? kTapPasses : Passes(seconds));
        held.erase(code);
      } else {
        return where + "unknown step \"" + what + "\"";
      }
    }
    steps.push_back(Step{line, passes.size()});
  }
  return "";
}

// Main on the headless backend with these passes, then Escape; its end line.
std::string Play(const std::vector<std::vector<int32_t>>& passes,
                 std::vector<std::string> args, int& status) {
  headless_reset();
  headless_record_calls(false);
  // The ammunition and explosion timers fire as in play.
  headless_run_timers(static_cast<int32_t>(1000 / kPassesPerSecond));
  UseRealSheets(std::string(QUIBBO_RUN_DIR) + "/gfx");
  headless_script_keys(passes);  // then Escape
  std::vector<const char*> argv{"quibbo"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::fflush(stdout);
  const int saved = dup(1);
  FILE* devNull = std::fopen("/dev/null", "w");
  if (devNull != nullptr) dup2(fileno(devNull), 1);
  status = Main(static_cast<int>(argv.size()), argv.data());
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  if (devNull != nullptr) std::fclose(devNull);
  return DemoLastOutcome().endLine;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: demo_try STEPS [--record=FILE] [GAME ARGUMENTS...]\n");
    return 2;
  }
  std::vector<std::vector<int32_t>> passes;
  std::vector<Step> steps;
  const std::string bad = ReadSteps(argv[1], passes, steps);
  if (!bad.empty()) {
    std::fprintf(stderr, "demo_try: %s\n", bad.c_str());
    return 2;
  }
  // The game runs in the build's run folder, beside its gfx/ and levels/
  // (--campaign starts there); files named on the command line stay put.
  std::error_code error;
  const auto absolute = [&](const std::string& path) {
    return std::filesystem::absolute(path, error).string();
  };
  std::string record;
  std::vector<std::string> game;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--record=", 0) == 0) {
      record = "--record=" + absolute(a.substr(9));
    } else {
      game.push_back(a[0] == '-' ? a : absolute(a));
    }
  }
  std::filesystem::current_path(QUIBBO_RUN_DIR, error);
  // The end line needs a demo run; a scratch demo in a folder of its own
  // serves the steps, each recording replacing the one before.
  char scratchDir[] = "/tmp/demo_try_XXXXXX";
  if (mkdtemp(scratchDir) == nullptr) return 1;
  const std::string scratch = std::string(scratchDir) + "/steps.qdemo";
  int status = 0;
  for (const Step& step : steps) {
    std::vector<std::string> args{"--record=" + scratch};
    args.insert(args.end(), game.begin(), game.end());
    const std::vector<std::vector<int32_t>> prefix(
        passes.begin(),
        passes.begin() + static_cast<std::ptrdiff_t>(step.endPass));
    const std::string end = Play(prefix, args, status);
    std::printf("%-28s %s\n", step.text.c_str(),
                status == 0 ? end.c_str() : "(the game did not start)");
    if (status != 0) break;
  }
  std::filesystem::remove_all(scratchDir, error);
  if (!record.empty() && status == 0) {
    std::vector<std::string> args{record};
    args.insert(args.end(), game.begin(), game.end());
    std::printf("recorded: %s\n", Play(passes, args, status).c_str());
  }
  return status;
}
