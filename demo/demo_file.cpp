// The demo file's bytes, little-endian throughout.
//
// Header: "QUIBDEMO", u16 format, u8 length + game version, u8 flags,
// u16 map count + u64 per map, u32 screen width, u32 screen height,
// u64 seed, u64 FNV-1a of all the header's bytes before it.
//
// Tokens, one after another:
//   0x00-0x7F  the record before (at first: nothing held) for n + 1 passes;
//              the writer counts an open run up in place
//   0x80-0x8F  one pass, a new record; what follows by bit:
//              1 held byte (else held as before), 2 released byte (else
//              none), 4 two LEB128 counts of timers 456 and 789 (else
//              none), 8 a close request (no byte)
//   0xC0       u64 checkpoint: the state hash after every 41st pass
//   0xC1       LEB128 length + the end line; nothing may follow
#include "demo/demo_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

constexpr char kMagic[8] = {'Q', 'U', 'I', 'B', 'D', 'E', 'M', 'O'};
constexpr uint8_t kRecord = 0x80;
constexpr uint8_t kHasHeld = 1, kHasReleased = 2, kHasTimers = 4, kHasClose = 8;
constexpr uint8_t kCheckpoint = 0xC0;
constexpr uint8_t kEnd = 0xC1;
constexpr uint8_t kMaxRun = 0x7F;  // a run token holds 128 passes at most
constexpr uint8_t kAllKeys = (1u << kDemoKeyCount) - 1;
constexpr int64_t kMaxPasses = INT32_MAX;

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

// ---- reading ------------------------------------------------------------

struct Cursor {
  const std::string& bytes;
  size_t at = 0;
  bool ok = true;  // false once a read went past the end

  bool Has(size_t n) const {
    return at <= bytes.size() && bytes.size() - at >= n;
  }
  uint64_t Le(int n) {
    if (!Has(static_cast<size_t>(n))) {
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
  const size_t summed = in.at;
  const uint64_t sum = in.Le(8);
  if (!in.ok) return "truncated header";
  if (sum != Fnv1a64(in.bytes.data(), summed)) return "damaged header";
  return "";
}

void AddPasses(Demo& demo, const PassInput& input, uint32_t passes) {
  if (!demo.runs.empty() && demo.runs.back().input == input) {
    demo.runs.back().passes += passes;
  } else {
    demo.runs.push_back(PassRun{input, passes});
  }
  demo.passes += passes;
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

std::string ReadDemo(const std::string& bytes, Demo& demo) {
  Demo out;
  Cursor in{bytes};
  if (bytes.size() > static_cast<size_t>(kDemoMaxBytes)) {
    return "larger than a demo can be (" + std::to_string(kDemoMaxBytes) +
           " bytes)";
  }
  std::string error = ReadHeader(in, out.header);
  if (!error.empty()) return error;

  PassInput last{};
  const auto damaged = [&](size_t at) {
    return "damaged at byte " + std::to_string(at);
  };
  while (in.at < bytes.size()) {
    const size_t start = in.at;
    const uint8_t tag = static_cast<uint8_t>(bytes[in.at++]);
    bool cut = false;
    if (tag <= kMaxRun) {
      if (out.passes + tag + 1 > kMaxPasses) return damaged(start);
      AddPasses(out, last, tag + 1u);
    } else if ((tag & 0xF0) == kRecord) {
      PassInput input{};
      input.held = last.held;
      if ((tag & kHasHeld) != 0) input.held = static_cast<uint8_t>(in.Le(1));
      if ((tag & kHasReleased) != 0)
        input.released = static_cast<uint8_t>(in.Le(1));
      cut = !in.ok;
      if (!cut && (tag & kHasTimers) != 0) {
        if (!in.Varint(input.ammoTimers, cut) && !cut) return damaged(start);
        if (!cut && !in.Varint(input.explosionTimers, cut) && !cut)
          return damaged(start);
      }
      if (cut) break;
      input.close = (tag & kHasClose) != 0 ? 1 : 0;
      if ((input.held & ~kAllKeys) != 0 || (input.released & ~kAllKeys) != 0)
        return damaged(start);
      if (out.passes + 1 > kMaxPasses) return damaged(start);
      AddPasses(out, input, 1);
      last = input;
    } else if (tag == kCheckpoint) {
      const uint64_t hash = in.Le(8);
      if (!in.ok) break;
      const int64_t due = kCheckpointPasses *
                          (static_cast<int64_t>(out.checkpoints.size()) + 1);
      if (out.passes != due) return damaged(start);
      out.checkpoints.push_back(hash);
    } else if (tag == kEnd) {
      uint32_t length = 0;
      if (!in.Varint(length, cut)) {
        if (cut) break;
        return damaged(start);
      }
      if (length == 0 || length > kDemoMaxEndLine) return damaged(start);
      if (!in.Has(length)) break;
      const std::string line = bytes.substr(in.at, length);
      in.at += length;
      for (char c : line) {
        if (c < ' ' || c > '~') return damaged(start);
      }
      if (in.at != bytes.size()) return damaged(in.at);
      out.endLine = line;
    } else {
      return damaged(start);
    }
  }
  demo = std::move(out);
  return "";
}

std::string ReadDemoFile(const std::string& path, Demo& demo) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return path + ": cannot be read: " + std::strerror(errno);
  std::string bytes;
  char buffer[65536];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    bytes.append(buffer, static_cast<size_t>(in.gcount()));
    if (bytes.size() > static_cast<size_t>(kDemoMaxBytes)) break;
  }
  if (in.bad()) return path + ": cannot be read";
  const std::string error = ReadDemo(bytes, demo);
  return error.empty() ? "" : path + ": " + error;
}

std::string DemoCreate(const std::string& path, DemoWriter& writer) {
  writer = DemoWriter{};
  writer.fd =
      open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (writer.fd < 0)
    return path + ": cannot be written: " + std::strerror(errno);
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
  PutLe(out, Fnv1a64(out.data(), out.size()), 8);
  Append(w, out);
}

void DemoWritePass(DemoWriter& w, const PassInput& input) {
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
  if (input.ammoTimers != 0 || input.explosionTimers != 0) {
    tag |= kHasTimers;
    PutVarint(token, input.ammoTimers);
    PutVarint(token, input.explosionTimers);
  }
  if (input.close != 0) tag |= kHasClose;
  token[0] = static_cast<char>(tag);
  // What the reader will make of it: close is a flag of its own.
  w.last = input;
  w.last.close = input.close != 0 ? 1 : 0;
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

void DemoClose(DemoWriter& w) {
  if (w.fd >= 0) {
    DemoFlush(w);
    close(w.fd);
  }
  w.fd = -1;
}
