// Layer data as both formats store it: base64, zlib, gzip and zstd, CSV
// and little-endian 32-bit ids. The encodings are dispatched here once.
#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

#include "maps/level_file_read.h"

namespace level_read {

namespace {

// Gives the 6-bit value of a base64 character, 0 to 63. Everything else is -1, including '=' and
// white space, so DecodeBase64 has to deal with those before it asks.
int Base64Value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Standard base64 with optional '=' padding; white space is skipped.
bool DecodeBase64(const std::string& text, std::string& out) {
  out.clear();
  // Enough for the whole result: four characters make three bytes, and the extra 3 cover a last
  // group that is not full.
  out.reserve(text.size() / 4 * 3 + 3);
  uint32_t bits = 0;
  int held = 0;
  int padding = 0;
  for (unsigned char c : text) {
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
    if (c == '=') {
      ++padding;
      continue;
    }
    const int v = Base64Value(c);
    // A value after '=' is refused, so padding can only stand at the end of the text.
    if (v < 0 || padding > 0) return false;
    // Old bits run off the top of the unsigned word harmlessly: at most 12 of them are still
    // wanted at any time, the low ones counted by held.
    bits = (bits << 6) | static_cast<uint32_t>(v);
    held += 6;
    if (held >= 8) {
      held -= 8;
      out.push_back(static_cast<char>((bits >> held) & 0xFF));
    }
  }
  // Leftover bits must be a proper tail: 2 or 4 bits, matching the padding.
  if (held == 6 || padding > 2) return false;
  // "TQ==" leaves 4 bits and needs two '=', "TWE=" leaves 2 and needs one. After full groups
  // nothing is left, the -1 matches no count, and any '=' is refused. Without padding each of
  // these tails passes.
  if (padding > 0 && padding != (held == 4 ? 2 : held == 2 ? 1 : -1))
    return false;
  return true;
}

// Inflates into at most want + 1 bytes: one byte more than the layer needs
// shows the data is too long, and nothing the stream claims is allocated.
std::string Inflate(const std::string& packed, bool gzip, size_t want,
                    std::string& out) {
  z_stream zs{};
  // 15 is zlib's largest window; adding 16 makes it expect a gzip header and trailer instead of
  // zlib's own.
  if (inflateInit2(&zs, gzip ? 15 + 16 : 15) != Z_OK)
    return "cannot start inflating";
  out.assign(want + 1, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  zs.avail_in = static_cast<uInt>(packed.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  // One call does it all, as the whole input and all the output room are there from the start.
  const int status = inflate(&zs, Z_FINISH);
  const size_t produced = zs.total_out;
  const uInt leftIn = zs.avail_in;
  inflateEnd(&zs);
  out.resize(produced);
  const char* kind = gzip ? "gzip" : "zlib";
  // Comes before the status is looked at: a stream that is too long fills the buffer and can end
  // in Z_BUF_ERROR, which would be reported below as truncated.
  if (produced > want)
    return "layer data inflates past its " + std::to_string(want / 4) +
           " cells";
  if (status == Z_STREAM_END) {
    // inflate stops at the end of the first stream, so a second gzip member counts as extra bytes
    // too.
    if (leftIn != 0)
      return "bytes after the end of the " + std::string(kind) + " data";
    // Whole cells are counted: 398 bytes where 400 are wanted are reported as 99 cells of 100.
    if (produced < want) return CountError(produced / 4, want / 4);
    return "";
  }
  // The output still has room at this point, so Z_BUF_ERROR can only mean that the input ran out.
  if (status == Z_BUF_ERROR) return "truncated " + std::string(kind) + " data";
  return "broken " + std::string(kind) + " data";
}

// Zstandard in one call into want + 1 bytes: no window buffer is made, and
// a frame that claims more than that is refused by its size alone.
std::string Unzstd(const std::string& packed, size_t want, std::string& out) {
  out.assign(want + 1, '\0');
  const size_t produced =
      ZSTD_decompress(out.data(), out.size(), packed.data(), packed.size());
  if (ZSTD_isError(produced)) {
    out.clear();
    switch (ZSTD_getErrorCode(produced)) {
      // The frame holds more than want + 1 bytes. One of exactly want + 1 fits the buffer and is
      // caught after the switch.
      case ZSTD_error_dstSize_tooSmall:
        return "layer data inflates past its " + std::to_string(want / 4) +
               " cells";
      case ZSTD_error_srcSize_wrong:
        return "truncated zstd data";
      default:
        return "broken zstd data";
    }
  }
  out.resize(produced);
  if (produced > want)
    return "layer data inflates past its " + std::to_string(want / 4) +
           " cells";
  if (produced < want) return CountError(produced / 4, want / 4);
  return "";
}

// Little-endian 32-bit ids, as Tiled stores them in binary layer data.
std::string CellsFromBinary(const std::string& bytes, size_t want,
                            std::vector<uint32_t>& cells) {
  // Checked before the division, which would drop the odd bytes: 402 bytes would otherwise pass as
  // 100 cells.
  if (bytes.size() % 4 != 0)
    return "layer data is not a whole number of 4-byte tile ids";
  // Matters for plain base64, which comes here unmeasured; Inflate and Unzstd succeed only with
  // exactly want * 4 bytes.
  if (bytes.size() / 4 != want) return CountError(bytes.size() / 4, want);
  cells.resize(want);
  for (size_t i = 0; i < want; ++i) {
    // Unsigned, because a plain char of 0x80 or more may be negative and would spoil the higher
    // bytes. The shifts give the same id on any byte order: 2A 01 00 00 is 42 + 256 = 298.
    const auto* b =
        reinterpret_cast<const unsigned char*>(bytes.data() + 4 * i);
    cells[i] = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 |
               uint32_t{b[3]} << 24;
  }
  return "";
}

// base64, then none / zlib / gzip / zstd.
std::string CellsFromBase64(const std::string& text,
                            const std::string& compression, size_t want,
                            std::vector<uint32_t>& cells) {
  const bool zlib = compression == "zlib";
  const bool gzip = compression == "gzip";
  const bool zstd = compression == "zstd";
  // An empty compression means none and goes straight to CellsFromBinary; an unknown name is
  // refused before any decoding is done.
  if (!compression.empty() && !zlib && !gzip && !zstd)
    return "unknown compression \"" + compression +
           "\" (the game reads none, zlib, gzip and zstd); " + kHintFormat;
  std::string bytes;
  if (!DecodeBase64(text, bytes)) return "layer data is not valid base64";
  if (compression.empty()) return CellsFromBinary(bytes, want, cells);
  std::string raw;
  const std::string error =
      zstd ? Unzstd(bytes, want * 4, raw) : Inflate(bytes, gzip, want * 4, raw);
  if (!error.empty()) return error;
  return CellsFromBinary(raw, want, cells);
}

// Comma-separated decimal ids; line breaks and spaces around them allowed.
// errorAt: where in the text a bad id starts.
std::string CellsFromCsv(const std::string& text, size_t want,
                         std::vector<uint32_t>& cells, size_t& errorAt) {
  cells.clear();
  size_t i = 0;
  const size_t n = text.size();
  auto skipSpace = [&] {
    while (i < n && (text[i] == ' ' || text[i] == '\n' || text[i] == '\r' ||
                     text[i] == '\t'))
      ++i;
  };
  errorAt = std::string::npos;
  skipSpace();
  if (i == n) return CountError(0, want);
  for (;;) {
    skipSpace();
    uint64_t value = 0;
    const size_t start = i;
    // Set before the digits are read, so that an id too large, a missing one and one too many all
    // point at its first character.
    errorAt = start;
    while (i < n && text[i] >= '0' && text[i] <= '9') {
      value = value * 10 + static_cast<uint64_t>(text[i] - '0');
      // Tested after each digit, so value is at most 0xFFFFFFFF before the next multiplication and
      // the 64 bits cannot overflow, however long the number.
      if (value > 0xFFFFFFFFu) return "tile id in CSV data is too large";
      ++i;
    }
    // No digit at all: a letter, a minus sign, an empty field as in "1,,2", or the end of the text
    // after a last comma.
    if (i == start) return "CSV layer data holds something not a tile id";
    // Stops at the first id too many, so cells never outgrows the layer; the count reported is
    // want + 1, whatever still follows.
    if (cells.size() == want) return CountError(want + 1, want);
    cells.push_back(static_cast<uint32_t>(value));
    skipSpace();
    if (i == n) break;
    // From here the fault is the character where a comma belongs: in "12 13" it is the 1 of 13.
    errorAt = i;
    if (text[i] != ',') return "CSV layer data holds something not a tile id";
    ++i;
  }
  // Data that is too short has no one bad place, so no position is given for it.
  errorAt = std::string::npos;
  if (cells.size() != want) return CountError(cells.size(), want);
  return "";
}

}  // namespace

// Any count not below want is called longer, so this is for counts already known to differ.
std::string CountError(size_t have, size_t want) {
  return "layer data " + std::string(have < want ? "shorter" : "longer") +
         " than the layer (" + std::to_string(have) + " cells, the map has " +
         std::to_string(want) + ")";
}

// Used by the JSON reader as well. The compression is joined to the name, so csv with zlib reads
// "csv+zlib".
std::string UnknownEncoding(const std::string& encoding,
                            const std::string& compression) {
  return "unknown encoding \"" + encoding +
         (compression.empty() ? "" : "+" + compression) +
         "\" (the game reads csv and base64, plain or with zlib, gzip or "
         "zstd); " +
         kHintFormat;
}

// Picks the decoder and returns "" or the error. Only the CSV branch gives errorAt a position. On
// failure cells may hold part of a layer, so callers use it only after "". CSV with a compression
// is no known pair and ends in UnknownEncoding.
std::string CellsFromText(const std::string& encoding,
                          const std::string& compression,
                          const std::string& text, size_t want,
                          std::vector<uint32_t>& cells, size_t& errorAt) {
  errorAt = std::string::npos;
  if (encoding == "csv" && compression.empty())
    return CellsFromCsv(text, want, cells, errorAt);
  if (encoding == "base64")
    return CellsFromBase64(text, compression, want, cells);
  return UnknownEncoding(encoding, compression);
}

}  // namespace level_read
