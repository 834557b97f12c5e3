// Runs one game binary for a while with present_shim preloaded and prints
// one JSON line: time from launch to the first present, the intervals
// between presents, the CPU the process used and its resident memory.
// Usage: pace_run SHIM LOG WARM_S MEASURE_S PROGRAM [ARGS...]
// The working directory and environment are passed on to the program.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kPeriodMs = 1000.0 / 41.0;  // the pacing promise

int64_t NowNs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

void SleepMs(int64_t ms) {
  timespec t{static_cast<time_t>(ms / 1000),
             static_cast<long>((ms % 1000) * 1000000)};
  nanosleep(&t, nullptr);
}

// One pass as the shim saw it: the present's call and return, the start of
// the next pass and the end of the screen_flip wait just before the present
// (0 until seen).
struct Present {
  int64_t callNs, doneNs, wakeNs, flipNs;
};

std::vector<Present> ReadLog(const std::string& path) {
  std::vector<Present> out;
  std::ifstream in(path);
  std::string tag;
  while (in >> tag) {
    if (tag == "P") {
      Present p{0, 0, 0, 0};
      if (!(in >> p.callNs >> p.doneNs)) break;
      out.push_back(p);
    } else if (tag == "W") {
      int64_t wake = 0, flip = 0;
      if (!(in >> wake >> flip)) break;
      if (!out.empty()) {
        out.back().wakeNs = wake;
        out.back().flipNs = flip;
      }
    }
  }
  return out;
}

// utime + stime of the whole process, all threads, in clock ticks.
int64_t CpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)),
                   std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string f;
  int64_t utime = 0, stime = 0;
  // Fields from 3 (state) on; utime and stime are fields 14 and 15.
  for (int i = 3; i <= 15 && fields >> f; ++i) {
    if (i == 14) utime = std::atoll(f.c_str());
    if (i == 15) stime = std::atoll(f.c_str());
  }
  return utime + stime;
}

// A "VmRSS:"-style line of /proc/PID/status, in kB; -1 when absent.
int64_t StatusKb(pid_t pid, const char* key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) {
      return std::atoll(line.c_str() + std::strlen(key));
    }
  }
  return -1;
}

double Percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const double at = q * static_cast<double>(v.size() - 1);
  const size_t lo = static_cast<size_t>(at);
  const size_t hi = std::min(lo + 1, v.size() - 1);
  return v[lo] + (v[hi] - v[lo]) * (at - static_cast<double>(lo));
}

struct Stats {
  int64_t count = 0;
  double mean = 0, sd = 0, min = 0, p50 = 0, p99 = 0, max = 0;  // ms
  int64_t shorter = 0;  // intervals not longer than the period
};

// The intervals between consecutive passes whose presents were called in
// [fromNs, toNs], taken at the present's call, at its return, at the next
// pass's start or at the end of the wait.
Stats Intervals(const std::vector<Present>& presents, int64_t fromNs,
                int64_t toNs, int64_t Present::*at) {
  std::vector<double> v;
  for (size_t i = 1; i < presents.size(); ++i) {
    if (presents[i - 1].callNs < fromNs || presents[i].callNs > toNs) continue;
    if (presents[i - 1].*at == 0 || presents[i].*at == 0) continue;
    v.push_back(static_cast<double>(presents[i].*at - presents[i - 1].*at) /
                1e6);
  }
  Stats s;
  s.count = static_cast<int64_t>(v.size());
  if (v.empty()) return s;
  double sum = 0;
  for (double x : v) {
    sum += x;
    if (x <= kPeriodMs) ++s.shorter;
  }
  s.mean = sum / static_cast<double>(v.size());
  double sq = 0;
  for (double x : v) sq += (x - s.mean) * (x - s.mean);
  s.sd = v.size() > 1 ? std::sqrt(sq / static_cast<double>(v.size() - 1)) : 0;
  s.min = *std::min_element(v.begin(), v.end());
  s.max = *std::max_element(v.begin(), v.end());
  s.p50 = Percentile(v, 0.5);
  s.p99 = Percentile(v, 0.99);
  return s;
}

std::string Json(const Stats& s) {
  char text[400];
  std::snprintf(text, sizeof text,
                "{\"mean_ms\":%.4f,\"sd_ms\":%.4f,\"min_ms\":%.4f,"
                "\"p50_ms\":%.4f,\"p99_ms\":%.4f,\"max_ms\":%.4f,"
                "\"shorter\":%lld}",
                s.mean, s.sd, s.min, s.p50, s.p99, s.max,
                static_cast<long long>(s.shorter));
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr,
                 "usage: pace_run SHIM LOG WARM_S MEASURE_S PROGRAM [ARGS]\n");
    return 2;
  }
  const std::string shim = argv[1];
  const std::string log = argv[2];
  const double warmS = std::atof(argv[3]);
  const double measureS = std::atof(argv[4]);
  std::remove(log.c_str());

  const int64_t launchNs = NowNs();
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    return 1;
  }
  if (pid == 0) {
    setenv("LD_PRELOAD", shim.c_str(), 1);
    setenv("QUIBBO_PRESENT_LOG", log.c_str(), 1);
    execv(argv[5], argv + 5);
    std::perror("exec");
    _exit(127);
  }

  // Start-up: wait for the first present's line.
  int64_t firstNs = -1;
  while (NowNs() - launchNs < int64_t{20} * 1000000000) {
    std::vector<Present> seen = ReadLog(log);
    if (!seen.empty()) {
      firstNs = seen.front().doneNs;
      break;
    }
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      std::fprintf(stderr, "pace_run: %s ended before its first present\n",
                   argv[5]);
      return 1;
    }
    SleepMs(1);
  }
  if (firstNs < 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    std::fprintf(stderr, "pace_run: no present within 20 s\n");
    return 1;
  }

  SleepMs(static_cast<int64_t>(warmS * 1000));
  const int64_t fromNs = NowNs();
  const int64_t ticks0 = CpuTicks(pid);
  int64_t rssMaxKb = 0;
  const int64_t untilNs = fromNs + static_cast<int64_t>(measureS * 1e9);
  while (NowNs() < untilNs) {
    rssMaxKb = std::max(rssMaxKb, StatusKb(pid, "VmRSS:"));
    SleepMs(std::min<int64_t>(500, (untilNs - NowNs()) / 1000000 + 1));
  }
  const int64_t ticks1 = CpuTicks(pid);
  const int64_t toNs = NowNs();
  const int64_t hwmKb = StatusKb(pid, "VmHWM:");
  const int64_t anonKb = StatusKb(pid, "RssAnon:");
  const int64_t fileKb = StatusKb(pid, "RssFile:");
  const int64_t shmemKb = StatusKb(pid, "RssShmem:");

  // SIGTERM reaches SDL as a quit request: the game ends its loop itself.
  kill(pid, SIGTERM);
  int status = 0;
  bool ended = false;
  for (int i = 0; i < 300 && !ended; ++i) {
    ended = waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) SleepMs(10);
  }
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }

  const std::vector<Present> presents = ReadLog(log);
  const Stats call = Intervals(presents, fromNs, toNs, &Present::callNs);
  const Stats done = Intervals(presents, fromNs, toNs, &Present::doneNs);
  const Stats wake = Intervals(presents, fromNs, toNs, &Present::wakeNs);
  const Stats flip = Intervals(presents, fromNs, toNs, &Present::flipNs);
  const double cpu = static_cast<double>(ticks1 - ticks0) /
                     static_cast<double>(sysconf(_SC_CLK_TCK)) /
                     (static_cast<double>(toNs - fromNs) / 1e9);
  std::printf(
      "{\"program\":\"%s\",\"startup_ms\":%.1f,\"presents\":%lld,"
      "\"call\":%s,\"done\":%s,\"wake\":%s,\"flip\":%s,\"cpu\":%.4f,\"rss_max_"
      "kb\":%lld,"
      "\"hwm_kb\":%lld,\"rss_anon_kb\":%lld,\"rss_file_kb\":%lld,"
      "\"rss_shmem_kb\":%lld,\"exit\":%d}\n",
      argv[5], static_cast<double>(firstNs - launchNs) / 1e6,
      static_cast<long long>(call.count), Json(call).c_str(),
      Json(done).c_str(), Json(wake).c_str(), Json(flip).c_str(), cpu,
      static_cast<long long>(rssMaxKb), static_cast<long long>(hwmKb),
      static_cast<long long>(anonKb), static_cast<long long>(fileKb),
      static_cast<long long>(shmemKb),
      WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status));
  return 0;
}
