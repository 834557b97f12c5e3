// Shared links: a map, the maps its `next` leads to and perhaps a demo,
// packed into the fragment of the web page's address, the part after '#'
// that browsers never send to a server:
//
//   PAGE#map=FILES[&demo=DEMO]
//
// FILES is the list of files (each a name and its bytes: the maps, and
// the facts of any tileset but the game's own), DEMO the demo file's
// bytes; each packed with zstd or zlib, whichever came out smaller, behind
// one byte naming which, and written in base64url. --share writes links,
// the desktop game and the web page read them, and a link's maps go
// through the map loader with all of its bounds. Owns no game state;
// SDL-free, for the fuzzer.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "maps/level_file.h"
#include "state/state.h"

// The longest link --share prints, and the longest fragment read as one:
// about what address bars and chat programs keep whole.
constexpr size_t kLinkMaxChars = 32768;
// What starts a link's fragment, and tells a link from a map's path.
constexpr const char* kLinkMark = "#map=";
// Files in one link at most: each map of the longest chain and a tileset
// of its own.
constexpr size_t kLinkMaxFiles = 2 * kLevelChainMax;

// Whether word is a link rather than a map file: it holds kLinkMark.
bool IsLink(const std::string& word);

// --share: the link of chain, as LoadLevelChain read it from the disk
// (its maps are read again, whole, to travel as they were saved), with
// demo's bytes ("" none; the caller checks them against the chain) and page
// first. "" or the error line; a link longer than kLinkMaxChars is refused,
// with its length.
std::string ShareChain(const std::vector<LevelMap>& chain,
                       const std::string& demo, const std::string& page,
                       std::string& link);
// The same for files dropped on the web page: the map whose chain takes in
// the most of them is shared.
std::string ShareFiles(const MapFiles& files, const std::string& page,
                       std::string& link);

// Reads a link: everything before the '#' is the page and not looked at.
// Fills chain with its maps, each path its file name, and demo with the
// demo's bytes ("" when it has none), checked only for size: the demo
// reader checks the rest. "" or the error line, which starts with "link: ";
// chain and demo are left as they were then.
std::string OpenLink(const std::string& link, std::vector<LevelMap>& chain,
                     std::string& demo);
