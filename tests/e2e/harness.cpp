// The end-to-end harness: processes by fork/exec (stopped by their pid),
// X by Xlib. Nothing here asserts; the tests judge what it returns.
#include "tests/e2e/harness.h"
#include "tests/support/temp_folder.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock keeps the time limits right when the system time is changed during a run.
double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void SleepSeconds(double s) {
  std::this_thread::sleep_for(std::chrono::duration<double>(s));
}

// fork + exec of argv; in the child, stdout/stderr go to the given files
// ("" keeps them), DISPLAY is set or (display "") removed, then env's
// entries are set ("NAME=value") or removed ("NAME").
pid_t Spawn(const std::vector<std::string>& argv, const std::string& display,
            const std::string& workDir, const std::string& stderrPath,
            int keepFd, const std::vector<std::string>& env = {}) {
  // The pointers borrow argv's strings, so the list is valid for as long as argv is. execvp needs
  // the closing null to find the end.
  std::vector<char*> args;
  for (const std::string& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  // The parent leaves here with the child's pid, or -1 if fork failed. A program that cannot be
  // started still yields a pid; it shows later as exit code 127, or 126 when workDir could not be
  // entered.
  if (pid != 0) return pid;
  // Child: only async-signal-safe calls from here. It dies with the test,
  // so a test killed by a timeout leaves no server or game behind.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The folder changes before stderrPath is opened, so a relative path there counts from workDir.
  if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(126);
  const int devNull = open("/dev/null", O_RDWR);
  // Input and normal output are /dev/null for every child; its stderr goes there too unless a path
  // was given.
  dup2(devNull, 0);
  dup2(devNull, 1);
  if (!stderrPath.empty()) {
    const int err =
        open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
  } else {
    dup2(devNull, 2);
  }
  // Clearing the descriptor's flags drops close-on-exec, so the new program still finds it open
  // under the number passed in its arguments.
  if (keepFd >= 0) fcntl(keepFd, F_SETFD, 0);
  if (display.empty()) {
    unsetenv("DISPLAY");
  } else {
    setenv("DISPLAY", display.c_str(), 1);
  }
  // These come after DISPLAY, so an entry can override it. The split is at the first '=', so
  // "ASAN_OPTIONS=verify_asan_link_order=0" sets ASAN_OPTIONS to "verify_asan_link_order=0", and
  // "NAME=" sets an empty value.
  for (const std::string& e : env) {
    const size_t eq = e.find('=');
    if (eq == std::string::npos) {
      unsetenv(e.c_str());
    } else {
      setenv(e.substr(0, eq).c_str(), e.c_str() + eq + 1, 1);
    }
  }
  execvp(args[0], args.data());
  // _exit skips the exit handlers and buffered output the child inherited from the test process.
  _exit(127);
}

// Waits up to seconds for pid; returns true with its status if it ended.
bool WaitPid(pid_t pid, double seconds, int* status) {
  const auto start = Clock::now();
  for (;;) {
    // The child is looked at before the clock, so a limit of 0 still collects one that has already
    // ended.
    const pid_t r = waitpid(pid, status, WNOHANG);
    if (r == pid) return true;
    // No such child, for instance because it was reaped before. The caller gets the same false as
    // for a timeout, and status holds nothing to use.
    if (r < 0) return false;
    if (SecondsSince(start) >= seconds) return false;
    SleepSeconds(0.005);
  }
}

// The guard matters: kill with 0 would signal the test's own process group, and with -1 every
// process it may signal. SIGKILL cannot be caught, so the wait that follows needs no limit.
void KillAndReap(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
}

// Xlib's default handler ends the process on a protocol error, such as a window that vanished
// between two calls. With this one the failed call just returns and its caller checks the result.
int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

// A busy server can refuse a connection for a moment (its listen queue is
// short and every helper here opens its own), so a refusal is retried for
// up to two seconds before it counts.
Display* Open(const std::string& display) {
  // The handler belongs to the whole process, not to one connection; setting it here puts it in
  // place before any request is sent.
  XSetErrorHandler(IgnoreXErrors);
  const auto start = Clock::now();
  for (;;) {
    if (Display* dpy = XOpenDisplay(display.c_str())) return dpy;
    if (SecondsSince(start) >= 2) return nullptr;
    SleepSeconds(0.05);
  }
}

// Searches depth first, a window before its children, and returns 0 if no title matches exactly.
// It must descend because a window manager puts the game's window inside a frame of its own.
Window FindByName(Display* dpy, Window w, const std::string& title) {
  char* name = nullptr;
  if (XFetchName(dpy, w, &name) != 0 && name != nullptr) {
    const bool match = title == name;
    XFree(name);
    if (match) return w;
  }
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(dpy, w, &root, &parent, &children, &count) == 0) return 0;
  Window found = 0;
  // A hit ends the loop instead of returning, so the child list is still freed below.
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    found = FindByName(dpy, children[i], title);
  }
  if (children != nullptr) XFree(children);
  return found;
}

// The number of zero bits under a colour mask: 0xFF0000 gives 16. A mask of 0 gives 0 instead of
// looping forever.
int ShiftOf(unsigned long mask) {
  int shift = 0;
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

}  // namespace

XServer StartXvfb(int width, int height, int depth, int dpi) {
  XServer server;
  int fds[2];
  if (pipe(fds) != 0) return server;
  const std::string screen = std::to_string(width) + "x" +
                             std::to_string(height) + "x" +
                             std::to_string(depth);
  // With -displayfd the server picks a free display number itself and writes it to the pipe, so
  // servers started side by side do not clash.
  std::vector<std::string> argv{
      "Xvfb",      "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
      "-nolisten", "tcp"};
  if (dpi > 0) argv.insert(argv.end(), {"-dpi", std::to_string(dpi)});
  server.pid = Spawn(argv, "", "", "", fds[1]);
  // The child has its own copy of the write end; the parent only reads.
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  const auto start = Clock::now();
  // Each poll waits at most 100 ms, so the ten-second limit is checked even while the server stays
  // silent.
  while (SecondsSince(start) < 10 && poll(&p, 1, 100) >= 0) {
    if ((p.revents & POLLIN) == 0) continue;
    char c = 0;
    // The newline ends the number: the bytes "99" and a newline make the display ":99".
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  // Nothing was reported, or the fork failed. StopXvfb copes with either, and the empty display is
  // what tells the caller.
  if (number.empty()) {
    StopXvfb(server);
    return server;
  }
  server.display = ":" + number;
  // The number is written once the server listens; check it answers.
  if (Display* dpy = Open(server.display)) {
    XCloseDisplay(dpy);
  } else {
    // This clears display again, so a server that does not answer looks the same to the caller as
    // one that never started.
    StopXvfb(server);
  }
  return server;
}

// Takes a display number chosen by the caller and does not wait for the server: display is set as
// soon as the fork succeeds. The retries in Open cover the first moments of its start.
XServer StartXvfbAt(const std::string& display, int width, int height) {
  XServer server;
  const std::string screen =
      std::to_string(width) + "x" + std::to_string(height) + "x24";
  server.pid =
      Spawn({"Xvfb", display, "-screen", "0", screen, "-nolisten", "tcp"}, "",
            "", "", -1);
  if (server.pid > 0) server.display = display;
  return server;
}

void StopXvfb(XServer& server) {
  if (server.pid > 0) {
    // SIGTERM lets the server remove its lock file and socket; only after five seconds is it
    // killed outright.
    kill(server.pid, SIGTERM);
    int status = 0;
    if (!WaitPid(server.pid, 5, &status)) KillAndReap(server.pid);
  }
  // With the pid gone, a second stop does nothing and cannot hit an unrelated process that was
  // given the same number.
  server.pid = -1;
  server.display.clear();
}

pid_t StartWindowManager(const std::string& display, const std::string& home) {
  // All three folders point below home, so openbox reads the configuration the test wrote there
  // and not the user's own.
  pid_t pid = Spawn({"openbox"}, display, home, "", -1,
                    {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config",
                     "XDG_CACHE_HOME=" + home + "/cache"});
  if (pid < 0) return -1;
  Display* dpy = Open(display);
  if (dpy == nullptr) {
    StopProcess(pid);
    return -1;
  }
  // A window manager that follows the EWMH sets this property on the root window, so its presence
  // shows that openbox has taken over the display.
  const Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
  const bool up = WaitUntil(10, [&] {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int got = XGetWindowProperty(dpy, DefaultRootWindow(dpy), check, 0, 1,
                                       False, AnyPropertyType, &type, &format,
                                       &count, &after, &data);
    if (data != nullptr) XFree(data);
    // A property that does not exist also returns Success, with a count of 0, so both have to be
    // checked.
    return got == Success && count == 1;
  });
  XCloseDisplay(dpy);
  // StopProcess sets pid to -1 through its reference, so the return below reports the failure.
  if (!up) StopProcess(pid);
  return pid;
}

void StopProcess(pid_t& pid) {
  if (pid > 0) {
    kill(pid, SIGTERM);
    int status = 0;
    if (!WaitPid(pid, 5, &status)) KillAndReap(pid);
  }
  pid = -1;
}

const char* GameExecutable() { return QUIBBO_EXECUTABLE; }

std::string MakePlayFolder() { return MakeTempFolder("quibbo_e2e"); }

void RemoveFolder(const std::string& folder) {
  std::error_code ignored;
  // The error_code form does not throw when a file cannot be removed, so a teardown can go on.
  if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
}

bool PutFile(const std::string& folder, const std::string& relative,
             const std::vector<uint8_t>& bytes) {
  const std::filesystem::path path = std::filesystem::path(folder) / relative;
  std::error_code ec;
  // The error is not looked at: if the folder is missing, the stream below fails to open and the
  // function returns false.
  std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// The game's stderr is kept in its play folder, where WaitGame reads it; removing the folder
// removes it too.
GameRun StartGame(const std::string& folder, const std::string& display,
                  const std::vector<std::string>& env,
                  const std::vector<std::string>& args) {
  return StartProgram(GameExecutable(), folder, folder + "/.stderr", display,
                      env, args);
}

GameRun StartProgram(const std::string& program, const std::string& folder,
                     const std::string& stderrPath, const std::string& display,
                     const std::vector<std::string>& env,
                     const std::vector<std::string>& args) {
  GameRun run;
  run.folder = folder;
  run.stderrPath = stderrPath;
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  run.pid = Spawn(argv, display, folder, run.stderrPath, -1, env);
  return run;
}

GameRun StartCommand(const std::vector<std::string>& argv,
                     const std::string& folder, const std::string& display,
                     const std::vector<std::string>& env) {
  GameRun run;
  run.folder = folder;
  // "/usr/bin/env" logs to ".stderr-env". Without a slash rfind returns npos, and npos + 1 wraps
  // to 0, so the whole name is used. Two commands of the same name in one folder share a file, and
  // the later start empties it.
  run.stderrPath =
      folder + "/.stderr-" + argv[0].substr(argv[0].rfind('/') + 1);
  run.pid = Spawn(argv, display, folder, run.stderrPath, -1, env);
  return run;
}

// Ends the run either way: a game still going after the limit is killed, and exited stays false. A
// limit of 0 therefore serves as a teardown.
GameExit WaitGame(GameRun& run, double seconds) {
  GameExit result;
  int status = 0;
  if (run.pid > 0 && WaitPid(run.pid, seconds, &status)) {
    result.exited = true;
    // Death by a signal becomes a negative code, which no normal exit can give: SIGSEGV is 11 and
    // reads as -11.
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  } else {
    KillAndReap(run.pid);
  }
  run.pid = -1;
  // Read only once the process is gone, so the text includes its last words.
  std::ifstream in(run.stderrPath);
  std::stringstream text;
  text << in.rdbuf();
  result.stderrText = text.str();
  return result;
}

// WNOWAIT leaves an ended game unreaped, so WaitGame still gets its status.
bool GameRunning(const GameRun& run) {
  if (run.pid <= 0) return false;
  // Zeroed because WNOHANG reports success for a child that still runs as well; si_pid then stays
  // 0, and that is what tells the two apart.
  siginfo_t info{};
  if (waitid(P_PID, static_cast<id_t>(run.pid), &info,
             WEXITED | WNOHANG | WNOWAIT) != 0) {
    return false;
  }
  return info.si_pid == 0;
}

// Ask while the process runs: once it has ended, its status has no such line and the result is -1.
int64_t PeakResidentKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    // The 6 skips "VmHWM:"; atoll passes over the blanks and stops before " kB".
    if (line.rfind("VmHWM:", 0) == 0) return std::atoll(line.c_str() + 6);
  }
  return -1;
}

unsigned long FindWindowByTitle(const std::string& display,
                                const std::string& title, double seconds) {
  Display* dpy = Open(display);
  if (dpy == nullptr) return 0;
  Window found = 0;
  // The result of the wait is not needed, since found stays 0 when the time runs out. One
  // connection serves all the tries.
  WaitFor(
      "a window titled \"" + title + "\" on " + display, seconds,
      [&] {
        found = FindByName(dpy, DefaultRootWindow(dpy), title);
        return found != 0;
      },
      0.05);
  XCloseDisplay(dpy);
  return found;
}

// Called with ended false it announces a wait, with ended true it gives the outcome; done and
// waited count only then.
void NoteWait(const std::string& what, double seconds, bool ended, bool done,
              double waited) {
  if (!ended) {
    std::printf("  waiting for %s (up to %.0f s)\n", what.c_str(), seconds);
  } else {
    std::printf("  %s %s after %.1f s\n", what.c_str(),
                done ? "came" : "did not come", waited);
  }
  // Flushed so that the line can be seen during the wait, and is not lost if the test is killed in
  // it.
  std::fflush(stdout);
}

WindowBox WindowBoxOf(const std::string& display, unsigned long window) {
  WindowBox box;
  Display* dpy = Open(display);
  if (dpy == nullptr) return box;
  XWindowAttributes attrs;
  if (XGetWindowAttributes(dpy, window, &attrs) != 0) {
    Window child = 0;
    // The window's own x and y count from its parent, which may be a window manager's frame;
    // translating its corner to the root gives the place on the screen.
    XTranslateCoordinates(dpy, window, attrs.root, 0, 0, &box.x, &box.y,
                          &child);
    box.width = attrs.width;
    box.height = attrs.height;
    // Viewable means that the window and all its ancestors are mapped, so a window inside a hidden
    // frame does not count.
    box.viewable = attrs.map_state == IsViewable;
  }
  XCloseDisplay(dpy);
  return box;
}

// Sends what a window manager sends for its close button. True says that the event went out, not
// that the game acted on it.
bool SendCloseRequest(const std::string& display, unsigned long window) {
  Display* dpy = Open(display);
  if (dpy == nullptr) return false;
  XEvent event;
  std::memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] =
      static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window,
  // whatever that client has selected.
  const Status sent = XSendEvent(dpy, window, False, NoEventMask, &event);
  XSync(dpy, False);
  XCloseDisplay(dpy);
  return sent != 0;
}

bool FocusWindow(const std::string& display, unsigned long window) {
  Display* dpy = Open(display);
  if (dpy == nullptr) return false;
  XSetInputFocus(dpy, window, RevertToParent, CurrentTime);
  // Waits until the server has handled the request. A refusal, as for a window that is not
  // viewable, is swallowed by IgnoreXErrors, so FocusedWindow is the way to check the outcome.
  XSync(dpy, False);
  XCloseDisplay(dpy);
  return true;
}

unsigned long FocusedWindow(const std::string& display) {
  Display* dpy = Open(display);
  if (dpy == nullptr) return 0;
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(dpy, &focus, &revert);
  // Read before the connection closes, because the macro looks inside dpy.
  const Window root = DefaultRootWindow(dpy);
  XCloseDisplay(dpy);
  // Focus on the root or following the pointer belongs to no client, so both count as 0.
  return focus == PointerRoot || focus == root ? 0 : focus;
}

Screenshot GrabScreen(const std::string& display) {
  return GrabRect(display, 0, 0, -1, -1);
}

// width or height -1: the whole root window.
Screenshot GrabRect(const std::string& display, int x, int y, int width,
                    int height) {
  Screenshot shot;
  Display* dpy = Open(display);
  if (dpy == nullptr) return shot;
  const Window root = DefaultRootWindow(dpy);
  if (width < 0 || height < 0) {
    XWindowAttributes attrs;
    XGetWindowAttributes(dpy, root, &attrs);
    width = attrs.width;
    height = attrs.height;
  }
  // The rectangle must lie within the root window; otherwise the server refuses, image is null and
  // the caller gets an empty shot.
  XImage* image = XGetImage(dpy, root, x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image != nullptr) {
    shot.left = x;
    shot.top = y;
    shot.width = width;
    shot.height = height;
    shot.rgb.resize(static_cast<size_t>(width) * static_cast<size_t>(height) *
                    3);
    // Masking and shifting isolates a channel: 0x28AA78 with the mask 0x00FF00 leaves 0xAA00, and
    // 8 bits down that is 0xAA. Nothing is scaled up, so a five-bit channel ends at 31.
    const int rs = ShiftOf(image->red_mask), gs = ShiftOf(image->green_mask),
              bs = ShiftOf(image->blue_mask);
    size_t i = 0;
    for (int row = 0; row < height; ++row) {
      for (int col = 0; col < width; ++col) {
        const unsigned long p = XGetPixel(image, col, row);
        shot.rgb[i++] = static_cast<uint8_t>((p & image->red_mask) >> rs);
        shot.rgb[i++] = static_cast<uint8_t>((p & image->green_mask) >> gs);
        shot.rgb[i++] = static_cast<uint8_t>((p & image->blue_mask) >> bs);
      }
    }
    XDestroyImage(image);
  }
  XCloseDisplay(dpy);
  return shot;
}

// Coordinates are those of the screen, not of the shot, so boxes from GrabRect and GrabScreen
// compare directly. Separate patches of one colour share one box; a count of 0 means there was
// none.
ColourBox FindColour(const Screenshot& shot, uint8_t r, uint8_t g, uint8_t b) {
  ColourBox box;
  for (int y = shot.top; y < shot.top + shot.height; ++y) {
    for (int x = shot.left; x < shot.left + shot.width; ++x) {
      if (!shot.Is(x, y, r, g, b)) continue;
      // The first hit sets all four edges, so the box's starting values never enter the minimum or
      // maximum. Hits at (40, 10), (52, 10) and (40, 32) give 40 to 52 by 10 to 32.
      if (box.count++ == 0) {
        box.left = box.right = x;
        box.top = box.bottom = y;
      }
      box.left = std::min(box.left, x);
      box.right = std::max(box.right, x);
      box.top = std::min(box.top, y);
      box.bottom = std::max(box.bottom, y);
    }
  }
  return box;
}

FocusThief StealFocus(const std::string& display) {
  FocusThief thief;
  Display* dpy = Open(display);
  if (dpy == nullptr) return thief;
  const int screen = DefaultScreen(dpy);
  const Window window = XCreateSimpleWindow(
      dpy, RootWindow(dpy, screen), 0, DisplayHeight(dpy, screen) - 1, 1, 1, 0,
      BlackPixel(dpy, screen), BlackPixel(dpy, screen));
  // Selected before mapping: a MapNotify sent earlier would be missed, and the loop below would
  // wait for it without end.
  XSelectInput(dpy, window, StructureNotifyMask | FocusChangeMask);
  XMapRaised(dpy, window);
  // Focus can go only to a window that is viewable.
  XEvent event;
  do {
    XWindowEvent(dpy, window, StructureNotifyMask, &event);
  } while (event.type != MapNotify);
  XSetInputFocus(dpy, window, RevertToPointerRoot, CurrentTime);
  XSync(dpy, False);
  // The connection stays open on purpose, since closing it would destroy the window and give up
  // the focus. The caller owns it until StopStealingFocus.
  thief.connection = dpy;
  thief.window = window;
  return thief;
}

void StopStealingFocus(FocusThief& thief) {
  // Makes a second call, or one after a failed StealFocus, do nothing.
  if (thief.connection == nullptr) return;
  Display* dpy = static_cast<Display*>(thief.connection);
  XDestroyWindow(dpy, thief.window);
  XCloseDisplay(dpy);
  thief.connection = nullptr;
  thief.window = 0;
}

// Time counts from the first call, not from the start of the process.
double SecondsSinceStart() {
  static const Clock::time_point start = Clock::now();
  return SecondsSince(start);
}

void SleepFor(double seconds) { SleepSeconds(seconds); }

// Returns the command's exit code, or -1 if it could not be forked, ran over ten seconds or died
// by a signal. Its output is discarded.
int RunWithDisplay(const std::string& display,
                   const std::vector<std::string>& argv) {
  const pid_t pid = Spawn(argv, display, "", "", -1);
  if (pid < 0) return -1;
  int status = 0;
  if (!WaitPid(pid, 10, &status)) {
    KillAndReap(pid);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The server keeps the key down after xdotool has exited, so each KeyDown needs a KeyUp of the
// same key.
bool KeyDown(const std::string& display, const std::string& key) {
  return RunWithDisplay(display, {"xdotool", "keydown", key}) == 0;
}

bool KeyUp(const std::string& display, const std::string& key) {
  return RunWithDisplay(display, {"xdotool", "keyup", key}) == 0;
}

// The key is down a little longer than seconds, by the time the second xdotool takes to start.
bool HoldKey(const std::string& display, const std::string& key,
             double seconds) {
  if (!KeyDown(display, key)) return false;
  SleepSeconds(seconds);
  return KeyUp(display, key);
}
