// End-to-end harness: a private Xvfb, the real quibbo executable started in
// a folder of the test's own, keys held as a person holds them, screen
// grabs as RGB pixels, and the window found and asked to close through
// Xlib. Each test owns what it starts and stops it by pid.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// ---- the X server ----------------------------------------------------------
struct XServer {
  pid_t pid = -1;
  std::string display;  // ":N"; empty when the server did not start
};
// Picks a free display itself (-displayfd); waits until it accepts clients.
// depth: bits per pixel of its one screen; dpi: the resolution it reports
// (0: Xvfb's own). SDL reads the DPI from the X screen's size only with
// SDL_VIDEO_X11_XRANDR=0 in the game's environment.
XServer StartXvfb(int width, int height, int depth = 24, int dpi = 0);
void StopXvfb(XServer& server);
// Starts Xvfb on the display given (":N") and returns at once, before it
// accepts clients: for games started before their server.
XServer StartXvfbAt(const std::string& display, int width, int height);

// openbox on the display, its settings and cache under home; waits until it
// has announced itself on the root window (_NET_SUPPORTING_WM_CHECK).
// pid -1 when it did not start or never announced itself.
pid_t StartWindowManager(const std::string& display, const std::string& home);
// Ends a process started here by its pid and reaps it; pid becomes -1.
void StopProcess(pid_t& pid);

// ---- the game ---------------------------------------------------------------
// The quibbo executable this build made.
const char* GameExecutable();
// A fresh empty folder under the temporary directory; RemoveFolder deletes
// it with everything in it.
std::string MakePlayFolder();
void RemoveFolder(const std::string& folder);
// Copies a file into folder/relative, making the folders on the way.
bool PutFile(const std::string& folder, const std::string& relative,
             const std::vector<uint8_t>& bytes);

struct GameRun {
  pid_t pid = -1;
  std::string folder;
  std::string stderrPath;  // the game's stderr goes here
};
struct GameExit {
  bool exited = false;  // false: still running at the deadline, now killed
  int code = -1;        // exit status, or -signal when a signal ended it
  std::string stderrText;
};
// Starts the game with its working directory in folder. display "" runs
// it with DISPLAY unset. Each entry of env is "NAME=value" to set, or
// "NAME" to remove, in the game's environment only. args follow the
// executable's name on its command line.
GameRun StartGame(const std::string& folder, const std::string& display,
                  const std::vector<std::string>& env = {},
                  const std::vector<std::string>& args = {});
// The same for another program (an installed launcher of the game), with
// its stderr sent to stderrPath, outside the working folder.
GameRun StartProgram(const std::string& program, const std::string& folder,
                     const std::string& stderrPath, const std::string& display,
                     const std::vector<std::string>& env = {},
                     const std::vector<std::string>& args = {});
// Another program (a window manager, say) started the same way, with its
// stderr in folder; WaitGame stops it too.
GameRun StartCommand(const std::vector<std::string>& argv,
                     const std::string& folder, const std::string& display,
                     const std::vector<std::string>& env = {});
// Waits up to seconds for the game to end; kills it if it has not.
GameExit WaitGame(GameRun& run, double seconds);
bool GameRunning(const GameRun& run);
// The peak resident memory of a running process (VmHWM), in KiB; -1 when
// it cannot be read.
int64_t PeakResidentKb(pid_t pid);

// ---- the window and the screen ---------------------------------------------
// 0 when no window with this WM_NAME appears within seconds.
unsigned long FindWindowByTitle(const std::string& display,
                                const std::string& title, double seconds);
struct WindowBox {
  int x = 0, y = 0, width = 0, height = 0;  // root coordinates, pixels
  bool viewable = false;
};
WindowBox WindowBoxOf(const std::string& display, unsigned long window);
// The WM_PROTOCOLS / WM_DELETE_WINDOW message a window manager sends.
bool SendCloseRequest(const std::string& display, unsigned long window);
// Gives the window the keyboard focus, as there is no window manager.
bool FocusWindow(const std::string& display, unsigned long window);
// The window that has the keyboard focus (0: none, or root).
unsigned long FocusedWindow(const std::string& display);

// Another client that takes the keyboard focus with a 1 x 1 window of its
// own in the bottom-left corner, until StopStealingFocus.
struct FocusThief {
  void* connection = nullptr;  // the thief's Display*
  unsigned long window = 0;
};
FocusThief StealFocus(const std::string& display);
void StopStealingFocus(FocusThief& thief);

// Pixels of the whole screen or of a rectangle of it; At takes screen
// coordinates inside that rectangle.
struct Screenshot {
  int left = 0, top = 0;  // screen position of the first pixel
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // width * height * 3, row after row
  const uint8_t* At(int x, int y) const {
    return &rgb[(static_cast<size_t>(y - top) * static_cast<size_t>(width) +
                 static_cast<size_t>(x - left)) *
                3];
  }
  bool Is(int x, int y, uint8_t r, uint8_t g, uint8_t b) const {
    const uint8_t* p = At(x, y);
    return p[0] == r && p[1] == g && p[2] == b;
  }
};
Screenshot GrabScreen(const std::string& display);
Screenshot GrabRect(const std::string& display, int x, int y, int width,
                    int height);

// Where one exact colour shows in a shot: its count and bounding box in
// screen coordinates (empty when count is 0).
struct ColourBox {
  int count = 0;
  int left = 0, top = 0, right = -1, bottom = -1;  // inclusive
};
ColourBox FindColour(const Screenshot& shot, uint8_t r, uint8_t g, uint8_t b);

// Polls done() until it holds or seconds have passed; returns its last
// answer. For conditions only: nothing here judges how long they took.
template <typename Done>
bool WaitUntil(double seconds, Done done, double pollSeconds = 0.02);
// The same, saying what it waits for: a line on stdout once the wait has
// lasted a second, and one when it ends, so a long wait is never silent.
template <typename Done>
bool WaitFor(const std::string& what, double seconds, Done done,
             double pollSeconds = 0.02);
// Those lines: at the start (ended false) and at the end of a wait.
void NoteWait(const std::string& what, double seconds, bool ended, bool done,
              double waited);
void SleepFor(double seconds);
double SecondsSinceStart();  // on a steady clock, from the first call

// ---- input -----------------------------------------------------------------
// xdotool keydown, a pause, keyup: long enough for a frame to see it.
bool HoldKey(const std::string& display, const std::string& key,
             double seconds = 0.15);
// One half of a key stroke, for keys held across other work.
bool KeyDown(const std::string& display, const std::string& key);
bool KeyUp(const std::string& display, const std::string& key);
// Runs a program with DISPLAY set and returns its exit status (-1: failed).
int RunWithDisplay(const std::string& display,
                   const std::vector<std::string>& argv);

// ---- template definitions --------------------------------------------------
template <typename Done>
bool WaitUntil(double seconds, Done done, double pollSeconds) {
  const double end = SecondsSinceStart() + seconds;
  for (;;) {
    if (done()) return true;
    if (SecondsSinceStart() >= end) return false;
    SleepFor(pollSeconds);
  }
}

template <typename Done>
bool WaitFor(const std::string& what, double seconds, Done done,
             double pollSeconds) {
  const double start = SecondsSinceStart();
  bool said = false;
  for (;;) {
    const bool ok = done();
    const double waited = SecondsSinceStart() - start;
    if (ok || waited >= seconds) {
      if (said) NoteWait(what, seconds, true, ok, waited);
      return ok;
    }
    if (!said && waited >= 1.0) {
      NoteWait(what, seconds, false, false, waited);
      said = true;
    }
    SleepFor(pollSeconds);
  }
}
