// Shared links (level_link.h): the files of a chain packed into a link's
// fragment, and read back out of one with bounds on every step (the
// characters, the inflated bytes, the list of files) before the map loader
// applies its own.
#include "maps/level_link.h"

#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>

#include "demo/demo_file.h"
#include "maps/level_file_read.h"

namespace {

// These values are written into links, so a number once used has to keep its meaning or links
// already shared stop opening. Unpack reports any other value as an unknown kind.
enum : uint8_t {
  PACK_ZSTD = 1,
  PACK_ZLIB = 2
};  // the packed data's first byte

// Applied by GoodName both when a link is made and when one is read, so a name that could not be
// read back is refused at packing.
constexpr size_t kMaxNameBytes = 255;
// zstd's highest, 22, made the shipped maps' links 3 % shorter, and took
// half as much memory again on a large map (140 MB against 93 for 7.7 MB
// of XML).
constexpr int kZstdLevel = 19;
constexpr const char* kNotInLink = "not in the link";

// ---- base64url, without padding ---------------------------------------

constexpr char kAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Takes 8 bits in and gives 6 out, highest first. Only the low held bits of the accumulator still
// matter; older ones shift out of the top or are masked off. The single byte 0x4D gives 19 and
// then 16, the letters "TQ".
std::string Base64Url(const std::string& bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  uint32_t bits = 0;
  int held = 0;
  for (unsigned char c : bytes) {
    bits = (bits << 8) | c;
    held += 8;
    while (held >= 6) {
      held -= 6;
      out += kAlphabet[(bits >> held) & 63];
    }
  }
  // The 2 or 4 bits left over are moved to the top of a last letter and filled up with zeros.
  if (held > 0) out += kAlphabet[(bits << (6 - held)) & 63];
  return out;
}

// The inverse of kAlphabet: the two must keep the same order. Anything else gives -1, the "+", "/"
// and "=" of ordinary base64 included.
int LetterValue(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;
}

// A character as a message may show it: printable ASCII in quotes, any
// other byte by its value, so that no control or stray UTF-8 reaches the
// line.
std::string Shown(unsigned char c) {
  static const char kHex[] = "0123456789ABCDEF";
  if (c > 0x20 && c < 0x7F)
    return std::string("'") + static_cast<char>(c) + "'";
  return std::string("byte 0x") + kHex[c >> 4] + kHex[c & 15];
}

// The reverse of Base64Url: "TQ" gives 19 and 16, 12 bits, of which the upper 8 are 0x4D and the
// last 4 are fill and dropped. bytes is cleared first, so a caller may reuse its buffer. part
// names the piece of the link in the messages.
std::string FromBase64Url(const std::string& part, const std::string& text,
                          std::string& bytes) {
  bytes.clear();
  bytes.reserve(text.size() / 4 * 3 + 2);
  uint32_t bits = 0;
  int held = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const int v = LetterValue(static_cast<unsigned char>(text[i]));
    // The position is counted from 1 within this part's text, not within the whole link.
    if (v < 0)
      return part + " holds " + Shown(static_cast<unsigned char>(text[i])) +
             " at character " + std::to_string(i + 1) +
             ", which no link holds; copy the link again, whole";
    bits = (bits << 6) | static_cast<uint32_t>(v);
    held += 6;
    if (held >= 8) {
      held -= 8;
      bytes += static_cast<char>((bits >> held) & 0xFF);
    }
  }
  // One letter alone carries no whole byte: the text stops in the middle.
  if (held == 6) return part + " is cut short; copy the link again, whole";
  return "";
}

// ---- packing ------------------------------------------------------------

std::string PackZstd(const std::string& raw) {
  std::string out(ZSTD_compressBound(raw.size()), '\0');
  ZSTD_CCtx* cctx = ZSTD_createCCtx();
  if (cctx == nullptr) return "";
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, kZstdLevel);
  // The checksum makes a changed letter a refused link, not another map.
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, 1);
  // Compressing in a single call lets zstd write the content size into the frame, and UnpackZstd
  // refuses a frame without it.
  const size_t n =
      ZSTD_compress2(cctx, out.data(), out.size(), raw.data(), raw.size());
  ZSTD_freeCCtx(cctx);
  if (ZSTD_isError(n)) return "";
  out.resize(n);
  return out;
}

std::string PackZlib(const std::string& raw) {
  // n goes in as the room available and comes back as the bytes written, hence the resize at the
  // end.
  uLongf n = compressBound(static_cast<uLong>(raw.size()));
  std::string out(n, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &n,
                reinterpret_cast<const Bytef*>(raw.data()),
                static_cast<uLong>(raw.size()), 9) != Z_OK)
    return "";
  out.resize(n);
  return out;
}

// The smaller of the two, behind the byte that names it.
std::string Pack(const std::string& raw) {
  // Equal sizes go to zstd. If both packers failed, the result is the kind byte alone, which
  // OpenLink reports as cut short, so PackChain gives out no such link.
  const std::string zstd = PackZstd(raw), zlib = PackZlib(raw);
  if (!zstd.empty() && (zlib.empty() || zstd.size() <= zlib.size()))
    return static_cast<char>(PACK_ZSTD) + zstd;
  return static_cast<char>(PACK_ZLIB) + zlib;
}

// bytes: what the data says it inflates to; 0 when it does not say.
std::string TooLarge(const std::string& part, uint64_t bytes, size_t cap) {
  // The case of zlib, whose stream states no size: inflating stops at the limit and the full size
  // stays unknown.
  if (bytes == 0)
    return part + " inflates past the " + std::to_string(cap) +
           " bytes a link may hold";
  return part + " would inflate to " + std::to_string(bytes) +
         " bytes, past the " + std::to_string(cap) + " a link may hold";
}

std::string CutShort(const std::string& part) {
  return part + " is cut short; copy the link again, whole";
}

std::string Damaged(const std::string& part, const char* why) {
  return part + " is damaged (" + why + "); copy the link again";
}

// One zstd frame, its size stated in it and at most cap, taking up all of
// packed: decoded in one call into exactly that many bytes.
std::string UnpackZstd(const std::string& part, const char* packed, size_t n,
                       size_t cap, std::string& out) {
  // Finds where the first frame ends without decoding it. A frame that runs past n is a link that
  // lost its tail, and one that ends before n has something behind it; the two get different
  // advice.
  const size_t frame = ZSTD_findFrameCompressedSize(packed, n);
  if (ZSTD_isError(frame))
    return ZSTD_getErrorCode(frame) == ZSTD_error_srcSize_wrong
               ? CutShort(part)
               : Damaged(part, "not zstd data");
  if (frame != n) return Damaged(part, "bytes after the zstd data");
  const unsigned long long size = ZSTD_getFrameContentSize(packed, n);
  if (size == ZSTD_CONTENTSIZE_UNKNOWN || size == ZSTD_CONTENTSIZE_ERROR)
    return Damaged(part, "the zstd data does not say its size");
  // Compared before out is sized, so the memory taken depends on cap and not on what the link
  // claims.
  if (size > cap) return TooLarge(part, size, cap);
  out.assign(static_cast<size_t>(size), '\0');
  const size_t got = ZSTD_decompress(out.data(), out.size(), packed, n);
  // A letter changed inside the data shows up here, as zstd verifies the frame's checksum while
  // decoding. A frame giving fewer bytes than it stated is refused too.
  if (ZSTD_isError(got) || got != size) {
    out.clear();
    return ZSTD_isError(got) &&
                   ZSTD_getErrorCode(got) == ZSTD_error_srcSize_wrong
               ? CutShort(part)
               : Damaged(part, "the zstd data does not decode");
  }
  return "";
}

// A zlib stream inflated in growing steps, never past cap + 1 bytes.
std::string UnpackZlib(const std::string& part, const char* packed, size_t n,
                       size_t cap, std::string& out) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return Damaged(part, "cannot start inflating");
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed));
  zs.avail_in = static_cast<uInt>(n);
  // Starts at 64 KiB, or cap + 1 if that is less, and doubles as needed. The one byte beyond cap
  // tells a stream of exactly cap bytes, which is accepted, from a longer one.
  out.assign(std::min<size_t>(cap + 1, 64 << 10), '\0');
  int status = Z_OK;
  for (;;) {
    // Set again on every round, because the resize below may move the buffer; total_out is the
    // offset reached so far.
    zs.next_out = reinterpret_cast<Bytef*>(out.data() + zs.total_out);
    zs.avail_out = static_cast<uInt>(out.size() - zs.total_out);
    status = inflate(&zs, Z_NO_FLUSH);
    if (status != Z_OK || zs.total_out > cap) break;
    // Tested before the input is found empty, since zlib may still hold output when all input is
    // taken. The resize always grows the buffer here: one already full at cap + 1 bytes has left
    // the loop above.
    if (zs.avail_out == 0)
      out.resize(std::min<size_t>(cap + 1, out.size() * 2));
    else if (zs.avail_in == 0)
      break;  // all taken in, and no end: cut short
  }
  const size_t produced = zs.total_out;
  const uInt leftIn = zs.avail_in;
  inflateEnd(&zs);
  out.resize(std::min(produced, out.size()));
  std::string error;
  // The limit comes first, because a stream of cap + 1 bytes can also reach its proper end and
  // would otherwise pass.
  if (produced > cap)
    error = TooLarge(part, 0, cap);
  else if (status == Z_STREAM_END && leftIn != 0)
    error = Damaged(part, "bytes after the zlib data");
  else if (status == Z_STREAM_END)
    return "";
  else if (status == Z_OK || status == Z_BUF_ERROR)
    error = CutShort(part);
  else
    error = Damaged(part, "the zlib data does not decode");
  // Part of a stream is not handed on: out is empty after any error.
  out.clear();
  return error;
}

std::string Unpack(const std::string& part, const std::string& packed,
                   size_t cap, std::string& out) {
  if (packed.empty()) return CutShort(part);
  // Past the kind byte; the unpackers see only the compressed data.
  const char* data = packed.data() + 1;
  const size_t n = packed.size() - 1;
  // Read as unsigned, so that a kind of 128 or more is not shown as a negative number.
  switch (static_cast<uint8_t>(packed[0])) {
    case PACK_ZSTD:
      return UnpackZstd(part, data, n, cap, out);
    case PACK_ZLIB:
      return UnpackZlib(part, data, n, cap, out);
    default:
      return part + " is packed in a way this game does not read (kind " +
             std::to_string(static_cast<uint8_t>(packed[0])) +
             "): a link from a newer game, or a damaged one";
  }
}

// ---- the list of files ----------------------------------------------------

void PutNumber(std::string& out, uint64_t n) {
  while (n >= 0x80) {
    out += static_cast<char>(0x80 | (n & 0x7F));
    n >>= 7;
  }
  out += static_cast<char>(n);
}

// Moves at past the number: 0xAC 0x02 gives 44 + 2 * 128 = 300. At most five bytes are taken, 35
// bits in all, so the shifts stay well within 64. False when the text ends inside a number or a
// fifth byte still asks for more; at has moved by then, and ReadFileList gives up on the list.
bool TakeNumber(const std::string& in, size_t& at, uint64_t& n) {
  n = 0;
  for (int shift = 0; shift < 35 && at < in.size(); shift += 7) {
    const auto b = static_cast<unsigned char>(in[at++]);
    n |= uint64_t{b & 0x7Fu} << shift;
    if ((b & 0x80) == 0) return true;
  }
  return false;
}

// Each file as its name's length, the name, its length and its bytes.
std::string FileList(const MapFiles& files) {
  std::string out;
  for (const auto& [name, bytes] : files.files) {
    PutNumber(out, name.size());
    out += name;
    PutNumber(out, bytes.size());
    out += bytes;
  }
  return out;
}

// A bare file name, with no folder in it and no "." or "..". The explicit length 3 brings the zero
// byte into the set of refused characters; without it the literal would end before that byte.
bool GoodName(const std::string& name) {
  return !name.empty() && name.size() <= kMaxNameBytes && name != "." &&
         name != ".." &&
         name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

std::string ReadFileList(const std::string& list, MapFiles& files) {
  const std::string part = "the map";
  size_t at = 0;
  while (at < list.size()) {
    uint64_t nameSize = 0, size = 0;
    // Looked at only when another entry follows, so exactly kLinkMaxFiles files are still
    // accepted.
    if (files.files.size() == kLinkMaxFiles)
      return part + " holds more than " + std::to_string(kLinkMaxFiles) +
             " files";
    // The length is held against what is left rather than added to at, so a huge number cannot
    // wrap around. TakeNumber never moves at past the end, which keeps the subtraction from going
    // below zero.
    if (!TakeNumber(list, at, nameSize) || nameSize > list.size() - at)
      return Damaged(part, "its list of files is broken");
    const std::string name = list.substr(at, nameSize);
    at += nameSize;
    if (!TakeNumber(list, at, size) || size > list.size() - at)
      return Damaged(part, "its list of files is broken");
    // A name may appear once, since files are looked up by name and a second one could not be told
    // from the first.
    if (!GoodName(name) || FindMapFile(files, name) != nullptr)
      return Damaged(part, "a file name in it is not one");
    if (size > static_cast<uint64_t>(kLevelFileMaxBytes))
      return part + " holds a file of " + std::to_string(size) +
             " bytes; a map file may have at most " +
             std::to_string(kLevelFileMaxBytes);
    files.files.emplace_back(name, list.substr(at, size));
    at += size;
  }
  // OpenLink relies on this when it takes the first file.
  if (files.files.empty()) return part + " holds no file";
  return "";
}

// Adds a file under its name; two different files of one name cannot
// travel in a link, which keeps names only.
std::string AddFile(MapFiles& files, const std::string& path,
                    const std::string& bytes, std::vector<std::string>& paths) {
  // paths runs parallel to files.files: both grow together below, so paths[i] is where file i came
  // from.
  const std::string name = BaseName(path);
  for (size_t i = 0; i < files.files.size(); ++i) {
    if (files.files[i].first != name) continue;
    // The same content under the same name is stored once, as when several maps of a chain share a
    // tileset.
    if (files.files[i].second == bytes) return "";
    return "two files of the chain are named " + name + " (" + paths[i] +
           " and " + path + "); a link keeps file names only: rename one";
  }
  if (!GoodName(name)) return path + ": a link cannot hold a file of that name";
  files.files.emplace_back(name, bytes);
  paths.push_back(path);
  return "";
}

// A bare "ice.tmx" has no parent and gives ".", while "levels/ice.tmx" gives "levels".
std::string FolderOf(const std::string& path) {
  const std::string folder = std::filesystem::path(path).parent_path().string();
  return folder.empty() ? "." : folder;
}

// Whether two chains play the same. Paths are not compared, and next only by its file name,
// because folders do not survive the trip through a link.
bool SameMaps(const std::vector<LevelMap>& a, const std::vector<LevelMap>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].rows != b[i].rows || a[i].cols != b[i].cols ||
        a[i].codes != b[i].codes || a[i].fileHash != b[i].fileHash ||
        a[i].exits.size() != b[i].exits.size() ||
        BaseName(a[i].next) != BaseName(b[i].next))
      return false;
    for (size_t k = 0; k < a[i].exits.size(); ++k) {
      const LevelExit &x = a[i].exits[k], &y = b[i].exits[k];
      if (x.x != y.x || x.y != y.y || x.width != y.width ||
          x.height != y.height)
        return false;
    }
  }
  return true;
}

// The link of a loaded chain: mapBytes[i] are chain[i]'s bytes; from is
// where its tilesets are read (nullptr: the disk, beside each map).
std::string PackChain(const std::vector<LevelMap>& chain,
                      const std::vector<std::string>& mapBytes,
                      const MapFiles* from, const std::string& demo,
                      const std::string& page, std::string& link) {
  // Collects each map and the tileset it needs, packs them, and opens the result again as a test.
  // Both callers pass a chain with at least one map, on which chain[0] below depends. link is
  // written only on success.
  MapFiles files;
  std::vector<std::string> paths;  // of files, for the message of a clash
  for (size_t i = 0; i < chain.size(); ++i) {
    const std::string& path = chain[i].path;
    std::string error = AddFile(files, path, mapBytes[i], paths);
    if (!error.empty()) return error;
    // Read again for its tileset: the loader's level keeps no facts.
    TileGrid grid;
    error = ReadMapBytes(path, mapBytes[i],
                         from != nullptr ? "" : FolderOf(path), grid, from);
    if (!error.empty()) return error;
    // The map's one tileset, external when it was read from a file.
    if (grid.sources.empty() || grid.tilesets.size() != 1) continue;
    const std::string& source = grid.sources[0];
    // Left out to keep the link short: the reader puts the game's own tileset in the place of this
    // name.
    if (BaseName(source) == kKnownTileset) continue;
    // Not the file's bytes but a fresh document of the facts alone, under the name the map uses.
    // Files of one name with equal facts therefore come out identical and merge in AddFile.
    error =
        AddFile(files, source, level_read::TilesetTsx(grid.tilesets[0]), paths);
    if (!error.empty()) return error;
  }
  std::string out = page + kLinkMark + Base64Url(Pack(FileList(files)));
  if (!demo.empty()) out += "&demo=" + Base64Url(Pack(demo));
  // Counts the page's address too, while OpenLink counts only what follows the #, so a link that
  // passes here is within the reader's limit.
  if (out.size() > kLinkMaxChars)
    return "the link came out " + std::to_string(out.size()) +
           " characters long; a link may have at most " +
           std::to_string(kLinkMaxChars) +
           ", which address bars and chat programs keep whole: share " +
           (chain.size() > 1 ? "a shorter chain of next maps"
                             : "a smaller map") +
           (demo.empty() ? "" : ", or a shorter demo");
  // Read back as the page and the desktop will: what does not come out as
  // it went in is no link to give anyone.
  std::vector<LevelMap> back;
  std::string backDemo;
  // For ShareChain this also compares the maps as loaded with the bytes read again from the disk,
  // so a file edited in between to another map is refused.
  const std::string error = OpenLink(out, back, backDemo);
  if (!error.empty() || !SameMaps(chain, back) || backDemo != demo)
    return chain[0].path + ": the link does not read back as the map" +
           (error.empty() ? "" : " (" + error + ")");
  link = std::move(out);
  return "";
}

// Ignores case, so "ICE.TMX" counts, and wants something before the ending, so ".tmx" alone does
// not. The cast to unsigned char is needed because std::tolower is undefined for negative values.
bool IsMapName(const std::string& name) {
  std::string lower = name;
  std::transform(
      lower.begin(), lower.end(), lower.begin(),
      [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const char* end : {".tmx", ".tmj", ".json"}) {
    const size_t n = std::char_traits<char>::length(end);
    if (lower.size() > n && lower.compare(lower.size() - n, n, end) == 0)
      return true;
  }
  return false;
}

}  // namespace

// Looks for the mark alone, to tell a link from other words; whether it can be opened is left to
// OpenLink.
bool IsLink(const std::string& word) {
  return word.find(kLinkMark) != std::string::npos;
}

// Reads the map files from the disk again, as a LevelMap holds the decoded level and not the
// file's bytes. The nullptr makes PackChain look for tilesets beside each map.
std::string ShareChain(const std::vector<LevelMap>& chain,
                       const std::string& demo, const std::string& page,
                       std::string& link) {
  if (chain.empty()) return "no map to share";
  std::vector<std::string> mapBytes(chain.size());
  for (size_t i = 0; i < chain.size(); ++i) {
    const std::string error =
        ReadWholeFile(chain[i].path, chain[i].path, mapBytes[i]);
    if (!error.empty()) return error;
  }
  return PackChain(chain, mapBytes, nullptr, demo, page, link);
}

std::string ShareFiles(const MapFiles& files, const std::string& page,
                       std::string& link) {
  std::vector<LevelMap> best;
  std::string firstError;
  // Nothing says which dropped map comes first, so each is tried as the start. If a leads to b,
  // starting at a gives two maps and at b one, and a is taken. Of equally long chains the earlier
  // stays.
  for (const auto& [name, bytes] : files.files) {
    if (!IsMapName(name)) continue;
    std::vector<LevelMap> chain;
    const std::string error = LoadLevelChain(name, chain, &files);
    if (!error.empty() && firstError.empty()) firstError = error;
    if (error.empty() && chain.size() > best.size()) best = std::move(chain);
  }
  // An error matters only when no map loaded at all; one unreadable file beside a good map does
  // not stop the sharing.
  if (best.empty())
    return firstError.empty()
               ? "no map among the dropped files: drop a .tmx or .tmj file "
                 "saved by Tiled, with its .tsx"
               : firstError;
  std::vector<std::string> mapBytes;
  for (const LevelMap& map : best)
    mapBytes.push_back(*FindMapFile(files, map.path));
  return PackChain(best, mapBytes, &files, "", page, link);
}

std::string OpenLink(const std::string& link, std::vector<LevelMap>& chain,
                     std::string& demo) {
  const size_t hash = link.find(kLinkMark);
  if (hash == std::string::npos)
    return "link: no " + std::string(kLinkMark) + " after the page's address";
  // Drops the # and keeps "map=", so the first part below always has the four characters that are
  // cut off it.
  const std::string fragment = link.substr(hash + 1);
  if (fragment.size() > kLinkMaxChars)
    return "link: " + std::to_string(fragment.size()) +
           " characters after the #; a link has at most " +
           std::to_string(kLinkMaxChars);
  std::string mapText, demoText;
  bool haveDemo = false;
  size_t at = 0;
  // Runs while at is not past the end, so a closing "&" yields one more, empty part, which is
  // refused below. After the last part at is size + 1 and the loop ends.
  for (bool first = true; at <= fragment.size(); first = false) {
    size_t end = fragment.find('&', at);
    if (end == std::string::npos) end = fragment.size();
    const std::string part = fragment.substr(at, end - at);
    at = end + 1;
    if (first) {
      // The map has to come first, as only the first part is read as one. A second demo= falls
      // through to the error.
      mapText = part.substr(4);  // after "map="
    } else if (part.rfind("demo=", 0) == 0 && !haveDemo) {
      demoText = part.substr(5);
      haveDemo = true;
    } else {
      std::string shown;
      // Cut to 40 characters, with a question mark for anything not printable, so that a strange
      // link still gives one short line.
      for (unsigned char c : part.substr(0, part.find('='))) {
        if (shown.size() >= 40) break;
        shown += c > 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
      }
      return "link: after the map comes \"" + shown +
             "\", where only &demo= may follow";
    }
  }
  std::string packed, list;
  // From here each step runs only if those before it left no error, and the first error is the one
  // returned.
  std::string error = FromBase64Url("the map", mapText, packed);
  if (error.empty())
    error = Unpack("the map", packed, kLevelFileMaxBytes, list);
  MapFiles files;
  files.missing = kNotInLink;
  if (error.empty()) error = ReadFileList(list, files);
  std::string demoBytes;
  if (error.empty() && haveDemo) {
    error = FromBase64Url("the demo", demoText, packed);
    if (error.empty())
      error = Unpack("the demo", packed, static_cast<size_t>(kDemoMaxBytes),
                     demoBytes);
    // Refused so that an empty demo can mean just one thing to the caller: the link carries none.
    if (error.empty() && demoBytes.empty()) error = "the demo is empty";
  }
  if (!error.empty()) return "link: " + error;
  // Loaded into a local, so that chain and demo keep their old contents unless the whole link is
  // good.
  std::vector<LevelMap> maps;
  error = LoadLevelChain(files.files[0].first, maps, &files);
  if (!error.empty()) return "link: " + error;
  chain = std::move(maps);
  demo = std::move(demoBytes);
  return "";
}
