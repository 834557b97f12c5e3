// The command line: one table of options (game/options.cpp), the usage and
// controls text made from the same rows, and the parse into `options`
// (state/state.h). With no arguments every field keeps its default and the
// game is played exactly as designed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "state/state.h"

enum OptionsResult : int32_t {
  OPTIONS_RUN = 0,     // play with what was parsed
  OPTIONS_DONE = 1,    // --help or --version printed: exit 0
  OPTIONS_USAGE = 2,   // a bad command line, reported on err: exit 2
  OPTIONS_FAILED = 3,  // --help or --version could not be written: exit 1
};

// Parses argv[1 …] into `into`, which starts from the defaults (all zero). Help
// and version go to out; errors, one line and the usage, to err.
OptionsResult ParseOptions(int argc, const char* const* argv, GameOptions& into,
                           std::FILE* out, std::FILE* err);
// text with every control character written as an escape (\n, \t,
// \x1b), so that a path in a one-line message neither breaks the line nor
// reaches the terminal as a command.
std::string EscapeForLine(const std::string& text);
// The usage: synopsis, every option of the table, then the controls.
void PrintUsage(std::FILE* to);
