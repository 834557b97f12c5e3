// The demo file's bytes, little-endian throughout.
//
// Header: "QUIBDEMO", u16 format, u8 length + game version, u8 flags,
// u16 map count + u64 per map, u32 screen width, u32 screen height,
// u64 seed, u8 key count + i32 scan code per key, u8 timer count + i32 id
// per timer, u8 sheet count + u32 width + u32 height per sheet, u64 FNV-1a
// of all the header's bytes before it.
//
// Tokens, one after another:
//   0x00-0x7F  the record before (at first: nothing held) for n + 1 passes;
//              the writer counts an open run up in place
//   0x80-0x8F  one pass, a new record; what follows by bit:
//              1 held byte (else held as before), 2 released byte (else
//              none), 4 a LEB128 count per timer of the header (else
//              none), 8 a close request (no byte)
//   0xC0       u64 checkpoint: the state hash, after every 41st pass
//   0xC1       LEB128 length + the end line; nothing may follow
#include "demo/demo_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kMagic[8] = {'Q', 'U', 'I', 'B', 'D', 'E', 'M', 'O'};
constexpr uint8_t kRecord = 0x80;
constexpr uint8_t kHasHeld = 1, kHasReleased = 2, kHasTimers = 4, kHasClose = 8;
constexpr uint8_t kCheckpoint = 0xC0;
constexpr uint8_t kEnd = 0xC1;
constexpr uint8_t kMaxRun = 0x7F;  // a run token holds 128 passes at most

// ---- writing ------------------------------------------------------------

void PutLe(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    out += static_cast<char>((value >> (8 * i)) & 0xFF);
  }
}

void PutVarint(std::string& out, uint64_t value) {
  do {
    uint8_t b = value & 0x7F;
    value >>= 7;
    if (value != 0) b |= 0x80;
    out += static_cast<char>(b);
  } while (value != 0);
}

int64_t FileEnd(const DemoWriter& w) {
  return w.base + static_cast<int64_t>(w.bytes.size());
}

void Append(DemoWriter& w, const std::string& token) {
  if (w.dirty > FileEnd(w)) w.dirty = FileEnd(w);
  w.bytes += token;
}

std::string Why(const std::string& path, const char* what, int error) {
  return path + ": " + what + ": " + std::strerror(error);
}

// ---- reading ------------------------------------------------------------

struct Cursor {
  const std::string& bytes;
  size_t at = 0;
  bool ok = true;  // false once a read went past the end

  bool Has(size_t n) const {
    return at <= bytes.size() && bytes.size() - at >= n;
  }
  // 0 from the first read past the end on, so a cut header reads as cut.
  uint64_t Le(int n) {
    if (!ok || !Has(static_cast<size_t>(n))) {
      ok = false;
      return 0;
    }
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) {
      v |= uint64_t{static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)])}
           << (8 * i);
    }
    at += static_cast<size_t>(n);
    return v;
  }
  // At most 32 bits; false for a longer or unfinished number.
  bool Varint(uint32_t& value, bool& cut) {
    uint64_t v = 0;
    for (int shift = 0; shift < 35; shift += 7) {
      if (!Has(1)) {
        cut = true;
        return false;
      }
      const uint8_t b = static_cast<uint8_t>(bytes[at++]);
      v |= uint64_t{b & 0x7Fu} << shift;
      if ((b & 0x80) == 0) {
        if (v > UINT32_MAX) return false;
        value = static_cast<uint32_t>(v);
        return true;
      }
    }
    return false;
  }
};

std::string ReadHeader(Cursor& in, DemoHeader& h) {
  if (!in.Has(sizeof kMagic) ||
      std::memcmp(in.bytes.data(), kMagic, sizeof kMagic) != 0) {
    return "not a demo file";
  }
  in.at = sizeof kMagic;
  h.format = static_cast<uint16_t>(in.Le(2));
  if (!in.ok) return "truncated header";
  if (h.format != kDemoFormat) {
    return "a demo of format version " + std::to_string(h.format) +
           ", this game reads version " + std::to_string(kDemoFormat);
  }
  const size_t versionLength = static_cast<size_t>(in.Le(1));
  if (!in.Has(versionLength)) return "truncated header";
  h.gameVersion = in.bytes.substr(in.at, versionLength);
  in.at += versionLength;
  h.flags = static_cast<uint8_t>(in.Le(1));
  const size_t maps = static_cast<size_t>(in.Le(2));
  if (!in.ok) return "truncated header";
  if (maps > kDemoMaxMaps) return "damaged header";
  for (size_t i = 0; i < maps && in.ok; ++i) h.mapHashes.push_back(in.Le(8));
  h.screenWidth = static_cast<uint32_t>(in.Le(4));
  h.screenHeight = static_cast<uint32_t>(in.Le(4));
  h.seed = in.Le(8);
  const size_t keys = static_cast<size_t>(in.Le(1));
  if (keys > kDemoMaxKeys) return "damaged header";
  for (size_t i = 0; i < keys && in.ok; ++i)
    h.keys.push_back(static_cast<int32_t>(in.Le(4)));
  const size_t timers = static_cast<size_t>(in.Le(1));
  if (timers > kDemoMaxTimers) return "damaged header";
  for (size_t i = 0; i < timers && in.ok; ++i)
    h.timers.push_back(static_cast<int32_t>(in.Le(4)));
  const size_t sheets = static_cast<size_t>(in.Le(1));
  if (sheets > kDemoMaxSheets) return "damaged header";
  for (size_t i = 0; i < sheets && in.ok; ++i) {
    DemoSize size;
    size.width = static_cast<uint32_t>(in.Le(4));
    size.height = static_cast<uint32_t>(in.Le(4));
    h.sheets.push_back(size);
  }
  const size_t summed = in.at;
  const uint64_t sum = in.Le(8);
  if (!in.ok) return "truncated header";
  if (sum != Fnv1a64(in.bytes.data(), summed)) return "damaged header";
  if ((h.flags & ~kDemoKnownFlags) != 0) {
    char flags[8];
    std::snprintf(flags, sizeof flags, "0x%02x", h.flags);
    return std::string("a header with flags this game does not know (") +
           flags + ")";
  }
  return "";
}

// One token of the stream, as the reader and the cursor both take it.
enum class Token { Passes, Checkpoint, End, Cut, Damaged, Over };

struct Step {
  Token token = Token::Over;
  uint32_t passes = 0;                // Passes: of `last`, as it now is
  uint64_t hash = 0;                  // Checkpoint
  size_t lineAt = 0, lineLength = 0;  // End: the line in the bytes
  std::string why;                    // Damaged: beyond "damaged at byte"
};

Step NextToken(Cursor& in, const DemoHeader& h, PassInput& last) {
  Step s;
  if (in.at >= in.bytes.size()) return s;
  const auto damaged = [&](const std::string& why = "") {
    s.token = Token::Damaged;
    s.why = why;
    return s;
  };
  const uint8_t tag = static_cast<uint8_t>(in.bytes[in.at++]);
  const uint8_t keys = static_cast<uint8_t>((1u << h.keys.size()) - 1);
  bool cut = false;
  if (tag <= kMaxRun) {
    s.token = Token::Passes;
    s.passes = tag + 1u;
    return s;
  }
  if ((tag & 0xF0) == kRecord) {
    PassInput input{};
    input.held = last.held;
    if ((tag & kHasHeld) != 0) input.held = static_cast<uint8_t>(in.Le(1));
    if ((tag & kHasReleased) != 0)
      input.released = static_cast<uint8_t>(in.Le(1));
    cut = !in.ok;
    uint64_t events = 0;
    if ((tag & kHasTimers) != 0) {
      for (size_t i = 0; i < h.timers.size() && !cut; ++i) {
        if (!in.Varint(input.timers[i], cut) && !cut) return damaged();
        events += input.timers[i];
      }
    }
    if (cut) {
      s.token = Token::Cut;
      return s;
    }
    input.close = (tag & kHasClose) != 0 ? 1 : 0;
    if ((input.held & ~keys) != 0 || (input.released & ~keys) != 0)
      return damaged();
    if (events > kDemoMaxTimerEvents) {
      return damaged("a pass of " + std::to_string(events) +
                     " timer events, more than play can drain");
    }
    last = input;
    s.token = Token::Passes;
    s.passes = 1;
    return s;
  }
  if (tag == kCheckpoint) {
    s.hash = in.Le(8);
    s.token = in.ok ? Token::Checkpoint : Token::Cut;
    return s;
  }
  if (tag == kEnd) {
    uint32_t length = 0;
    if (!in.Varint(length, cut) || length == 0 || length > kDemoMaxEndLine ||
        !in.Has(length)) {
      return damaged("the end line's length does not fit");
    }
    for (size_t i = 0; i < length; ++i) {
      const char c = in.bytes[in.at + i];
      if (c < ' ' || c > '~') return damaged();
    }
    s.token = Token::End;
    s.lineAt = in.at;
    s.lineLength = length;
    in.at += length;
    return s;
  }
  return damaged();
}

}  // namespace

uint64_t Fnv1a64(const void* data, size_t size, uint64_t hash) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) {
    hash ^= p[i];
    hash *= 0x100000001b3ull;
  }
  return hash;
}

std::string ReadDemo(std::string bytes, Demo& demo) {
  if (bytes.size() > static_cast<size_t>(kDemoMaxBytes)) {
    return "larger than a demo can be (" + std::to_string(kDemoMaxBytes) +
           " bytes)";
  }
  Demo out;
  out.bytes = std::move(bytes);
  Cursor in{out.bytes};
  std::string error = ReadHeader(in, out.header);
  if (!error.empty()) return error;
  out.stream = in.at;

  // Nothing is kept per pass: only the counts, the checkpoints (a token of
  // 9 bytes each) and the end line.
  PassInput last{};
  for (;;) {
    const size_t start = in.at;
    const Step s = NextToken(in, out.header, last);
    const auto damaged = [&](size_t at) {
      return "damaged at byte " + std::to_string(at) +
             (s.why.empty() ? "" : " (" + s.why + ")");
    };
    const int64_t due =
        kCheckpointPasses * (static_cast<int64_t>(out.checkpoints.size()) + 1);
    if (s.token == Token::Over || s.token == Token::Cut) break;
    if (s.token == Token::Damaged) return damaged(start);
    if (s.token == Token::Passes) {
      // The writer never lets a run pass a checkpoint that is due.
      if (out.passes + s.passes > due) return damaged(start);
      out.passes += s.passes;
    } else if (s.token == Token::Checkpoint) {
      if (out.passes != due) return damaged(start);
      out.checkpoints.push_back(s.hash);
    } else {
      if (in.at != out.bytes.size()) return damaged(in.at);
      out.endLine = out.bytes.substr(s.lineAt, s.lineLength);
    }
  }
  demo = std::move(out);
  return "";
}

std::string ReadDemoFile(const std::string& path, Demo& demo) {
  // Never waiting on a FIFO's writer: the open does not block, and
  // anything but a regular file is refused before a byte is read.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Why(path, "cannot be read", errno);
  struct stat info;
  std::string bytes;
  std::string error;
  if (fstat(fd, &info) != 0) {
    error = Why(path, "cannot be read", errno);
  } else if (S_ISDIR(info.st_mode)) {
    error = path + ": is a folder, not a demo file";
  } else if (!S_ISREG(info.st_mode)) {
    error = path + ": is not a regular file";
  } else if (info.st_size > kDemoMaxBytes) {
    error = path + ": is " + std::to_string(info.st_size) +
            " bytes; a demo file has at most " + std::to_string(kDemoMaxBytes);
  } else {
    // As large as the file says, and one byte more to see it grow.
    bytes.resize(static_cast<size_t>(info.st_size) + 1);
    size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = Why(path, "cannot be read", errno);
        break;
      }
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
    if (error.empty() && got > static_cast<size_t>(info.st_size))
      error = path + ": grew while being read";
    bytes.resize(got);
  }
  close(fd);
  if (!error.empty()) return error;
  error = ReadDemo(std::move(bytes), demo);
  return error.empty() ? "" : path + ": " + error;
}

DemoCursor DemoPasses(const Demo& demo) {
  DemoCursor c;
  c.demo = &demo;
  c.at = demo.stream;
  return c;
}

bool DemoNextPass(DemoCursor& c, PassInput& input) {
  if (c.demo == nullptr) return false;
  Cursor in{c.demo->bytes, c.at};
  while (c.left == 0) {
    PassInput last = c.last;
    const Step s = NextToken(in, c.demo->header, last);
    if (s.token == Token::Checkpoint) continue;
    if (s.token != Token::Passes) {
      c.at = in.at;
      return false;
    }
    c.last = last;
    c.left = s.passes;
  }
  c.at = in.at;
  --c.left;
  input = c.last;
  return true;
}

std::string DemoCreate(const std::string& path, DemoWriter& writer,
                       const std::vector<std::string>& readFiles) {
  writer = DemoWriter{};
  writer.path = path;
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) {
    if (errno != ENOENT) return Why(path, "cannot be written", errno);
    writer.fd =
        open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
             0644);
    if (writer.fd < 0) return Why(path, "cannot be written", errno);
  } else {
    if (S_ISLNK(info.st_mode)) {
      return path +
             ": is a symbolic link; a demo is written to a file of its own "
             "name, never through a link";
    }
    if (!S_ISREG(info.st_mode)) return path + ": is not a regular file";
    for (const std::string& read : readFiles) {
      struct stat other;
      if (stat(read.c_str(), &other) == 0 && other.st_dev == info.st_dev &&
          other.st_ino == info.st_ino) {
        return path + ": is " + read + ", which this run reads";
      }
    }
    char head[sizeof kMagic] = {};
    const int fd =
        open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    const bool demo =
        fd >= 0 &&
        read(fd, head, sizeof head) == static_cast<ssize_t>(sizeof head) &&
        std::memcmp(head, kMagic, sizeof kMagic) == 0;
    if (fd >= 0) close(fd);
    if (!demo) {
      return path +
             ": exists and is not a demo; --record replaces only an older "
             "demo";
    }
    // The older demo stays whole until the new one has ended.
    std::string temp = path + ".XXXXXX";
    writer.fd = mkostemp(temp.data(), O_CLOEXEC);
    if (writer.fd < 0) return Why(path, "cannot be written", errno);
    writer.temp = temp;
    fchmod(writer.fd, info.st_mode & 0777);
  }
  struct stat made;
  if (fstat(writer.fd, &made) == 0) {
    writer.madeDev = made.st_dev;
    writer.madeIno = made.st_ino;
  }
  return "";
}

void DemoWriteHeader(DemoWriter& w, const DemoHeader& h) {
  std::string out(kMagic, sizeof kMagic);
  PutLe(out, h.format, 2);
  const std::string version = h.gameVersion.substr(0, 255);
  PutLe(out, version.size(), 1);
  out += version;
  PutLe(out, h.flags, 1);
  const size_t maps = std::min(h.mapHashes.size(), kDemoMaxMaps);
  PutLe(out, maps, 2);
  for (size_t i = 0; i < maps; ++i) PutLe(out, h.mapHashes[i], 8);
  PutLe(out, h.screenWidth, 4);
  PutLe(out, h.screenHeight, 4);
  PutLe(out, h.seed, 8);
  const size_t keys = std::min<size_t>(h.keys.size(), kDemoMaxKeys);
  PutLe(out, keys, 1);
  for (size_t i = 0; i < keys; ++i)
    PutLe(out, static_cast<uint32_t>(h.keys[i]), 4);
  const size_t timers = std::min<size_t>(h.timers.size(), kDemoMaxTimers);
  PutLe(out, timers, 1);
  for (size_t i = 0; i < timers; ++i)
    PutLe(out, static_cast<uint32_t>(h.timers[i]), 4);
  const size_t sheets = std::min(h.sheets.size(), kDemoMaxSheets);
  PutLe(out, sheets, 1);
  for (size_t i = 0; i < sheets; ++i) {
    PutLe(out, h.sheets[i].width, 4);
    PutLe(out, h.sheets[i].height, 4);
  }
  PutLe(out, Fnv1a64(out.data(), out.size()), 8);
  w.timerCount = timers;
  Append(w, out);
}

void DemoWritePass(DemoWriter& w, const PassInput& given) {
  // What the reader will make of it: close is a flag of its own, and only
  // the header's timers are counted.
  PassInput input = given;
  input.close = given.close != 0 ? 1 : 0;
  for (size_t i = w.timerCount; i < kDemoMaxTimers; ++i) input.timers[i] = 0;
  ++w.passes;
  if (input == w.last) {
    if (w.runAt >= 0) {
      char& count = w.bytes[static_cast<size_t>(w.runAt - w.base)];
      if (static_cast<uint8_t>(count) < kMaxRun) {
        ++count;
        if (w.dirty > w.runAt) w.dirty = w.runAt;
        return;
      }
    }
    w.runAt = FileEnd(w);
    Append(w, std::string(1, '\0'));
    return;
  }
  std::string token(1, '\0');
  uint8_t tag = kRecord;
  if (input.held != w.last.held) {
    tag |= kHasHeld;
    token += static_cast<char>(input.held);
  }
  if (input.released != 0) {
    tag |= kHasReleased;
    token += static_cast<char>(input.released);
  }
  bool timers = false;
  for (size_t i = 0; i < w.timerCount; ++i) timers |= input.timers[i] != 0;
  if (timers) {
    tag |= kHasTimers;
    for (size_t i = 0; i < w.timerCount; ++i) PutVarint(token, input.timers[i]);
  }
  if (input.close != 0) tag |= kHasClose;
  token[0] = static_cast<char>(tag);
  w.last = input;
  w.runAt = -1;
  Append(w, token);
}

void DemoWriteCheckpoint(DemoWriter& w, uint64_t hash) {
  std::string token(1, static_cast<char>(kCheckpoint));
  PutLe(token, hash, 8);
  w.runAt = -1;
  Append(w, token);
}

void DemoWriteEnd(DemoWriter& w, const std::string& endLine) {
  const std::string line = endLine.substr(0, kDemoMaxEndLine);
  std::string token(1, static_cast<char>(kEnd));
  PutVarint(token, line.size());
  token += line;
  w.runAt = -1;
  Append(w, token);
}

bool DemoFlush(DemoWriter& w) {
  if (w.fd < 0 || !w.error.empty()) return w.error.empty();
  const int64_t end = FileEnd(w);
  int64_t at = w.dirty;
  while (at < end) {
    const ssize_t n = pwrite(w.fd, w.bytes.data() + (at - w.base),
                             static_cast<size_t>(end - at), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      w.error = std::strerror(n < 0 ? errno : ENOSPC);
      return false;
    }
    at += n;
  }
  w.dirty = end;
  // Only the open run's token can change again; what lies before is done.
  const int64_t keep = w.runAt >= 0 ? w.runAt : end;
  w.bytes.erase(0, static_cast<size_t>(keep - w.base));
  w.base = keep;
  return true;
}

std::string DemoCommit(DemoWriter& w) {
  if (w.fd < 0) return "";
  DemoFlush(w);
  std::string error;
  if (!w.temp.empty() && w.error.empty()) {
    // On disk before it takes the older demo's name.
    if (fsync(w.fd) != 0 || rename(w.temp.c_str(), w.path.c_str()) != 0) {
      error = Why(w.path, "cannot be replaced", errno);
      error += "; the new demo is " + w.temp;
    }
  }
  close(w.fd);
  w.fd = -1;
  // A replacement that could not be written whole is dropped: the older
  // demo stays.
  if (!w.temp.empty() && !w.error.empty()) DemoDiscard(w);
  w.madeIno = 0;  // kept: no later discard removes it
  return error;
}

void DemoDiscard(DemoWriter& w) {
  if (w.fd >= 0) close(w.fd);
  w.fd = -1;
  const std::string& made = w.temp.empty() ? w.path : w.temp;
  if (made.empty() || w.madeIno == 0) return;
  // Only the file made here: a name taken over since is left alone.
  struct stat info;
  if (lstat(made.c_str(), &info) == 0 && info.st_dev == w.madeDev &&
      info.st_ino == w.madeIno) {
    unlink(made.c_str());
  }
  w.madeIno = 0;
}

void DemoClose(DemoWriter& w) {
  if (w.fd >= 0) {
    DemoFlush(w);
    close(w.fd);
  }
  w.fd = -1;
}
