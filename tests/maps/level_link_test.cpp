// Shared links made and read: a shipped map and one the Tiled editor wrote
// come back from their links as the same chain (cells, exits, next), files
// dropped on the page give the link --share gives, and what cannot travel
// in a link is refused with one line.
#include "maps/level_link.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "support/map_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
namespace mf = map_fixture;

constexpr const char* kPage = "https://friend.example/play/";

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void Put(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// --share's steps: the chain from the disk, then its link.
std::string Share(const std::string& map, const std::string& page,
                  std::string& link) {
  std::vector<LevelMap> chain;
  const std::string error = LoadLevelChain(map, chain);
  return error.empty() ? ShareChain(chain, "", page, link) : error;
}

// What a player meets of each map: its cells, exits and next.
std::string Described(const std::vector<LevelMap>& chain) {
  std::string out;
  for (const LevelMap& map : chain) {
    out += BaseName(map.path) + " " + std::to_string(map.rows) + "x" +
           std::to_string(map.cols) + " next=" + BaseName(map.next) + " exits=";
    for (const LevelExit& e : map.exits) {
      out += std::to_string(e.x) + "," + std::to_string(e.y) + "," +
             std::to_string(e.width) + "," + std::to_string(e.height) + ";";
    }
    out += " cells=";
    for (int16_t code : map.codes) out += std::to_string(code) + ",";
    out += "\n";
  }
  return out;
}

// The shipped level 2 and 3 copied into folder, naming their tileset
// frost.tsx (no name the page knows), and level 2 converted to JSON by the
// editor: the map a designer saves.
std::string EditorMadeChain(const std::string& folder) {
  for (const char* name : {"level2.tmx", "level3.tmx"}) {
    std::string text = Slurp(std::string("../levels/") + name);
    const std::string from = "source=\"ice.tsx\"";
    text.replace(text.find(from), from.size(), "source=\"frost.tsx\"");
    Put(folder + "/maps/" + name, text);
  }
  Put(folder + "/maps/frost.tsx", mf::TsxFile());
  Put(folder + "/gfx/tileset-platformer-ice2.png", mf::Png(320, 512));
  const std::string command =
      "cd '" + folder +
      "/maps' && QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR='" + folder +
      "' HOME='" + folder +
      "' tiled --export-map json level2.tmx level2.tmj >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return "";
  return folder + "/maps/level2.tmj";
}

// The map's link read back gives the chain the files give.
void ExpectRoundTrip(const std::string& map) {
  std::vector<LevelMap> disk;
  ASSERT_EQ(LoadLevelChain(map, disk), "");
  ASSERT_EQ(disk.size(), 2u);  // level 2 leads on to level 3
  std::string link;
  ASSERT_EQ(Share(map, kPage, link), "");
  EXPECT_EQ(link.rfind(std::string(kPage) + kLinkMark, 0), 0u) << link;
  EXPECT_LE(link.size(), kLinkMaxChars);
  EXPECT_EQ(link.find_first_not_of(
                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                "0123456789-_",
                link.find(kLinkMark) + 5),
            std::string::npos)
      << "the fragment holds more than base64url";
  std::vector<LevelMap> shared;
  std::string demo = "left alone?";
  ASSERT_EQ(OpenLink(link, shared, demo), "");
  EXPECT_EQ(Described(shared), Described(disk));
  EXPECT_EQ(demo, "");
  // The maps' bytes travel whole, so a demo recorded on the files finds
  // them by hash.
  for (size_t i = 0; i < disk.size(); ++i)
    EXPECT_EQ(shared[i].fileHash, disk[i].fileHash);
}

TEST(LevelLink, AShippedChainComesBackFromItsLink) {
  ExpectRoundTrip("../levels/level2.tmx");
}

// Its tileset has a name the page does not know, so the link carries it.
TEST(LevelLink, AChainTheEditorSavedComesBackFromItsLink) {
  if (std::system("command -v tiled >/dev/null 2>&1") != 0)
    GTEST_SKIP()
        << "the tiled editor is not installed (scripts/install-deps.sh test)";
  TempFolder dir("level_link");
  ASSERT_FALSE(dir.path.empty());
  const std::string map = EditorMadeChain(dir.path.string());
  ASSERT_NE(map, "") << "the editor did not export the map";
  EXPECT_NE(Slurp(map).find("\"source\":\"frost.tsx\""), std::string::npos);
  ExpectRoundTrip(map);
}

// The README's example is level 2's link as --share prints it now.
TEST(LevelLink, TheReadmesExampleIsTheLinkShareGives) {
  const std::string readme = Slurp("../README.md");
  const size_t section = readme.find("\n## Share a level\n");
  ASSERT_NE(section, std::string::npos) << "no \"Share a level\" in README.md";
  const size_t start = readme.find("https://", section);
  ASSERT_NE(start, std::string::npos);
  const std::string example =
      readme.substr(start, readme.find('\n', start) - start);
  std::string link;
  ASSERT_EQ(Share("../levels/level2.tmx", QUIBBO_SHARE_PAGE, link),
            "");
  EXPECT_EQ(example, link) << "paste what scripts/play --share "
                              "levels/level2.tmx prints into README.md";
}

// The page's drop: the same files give the link --share gives, wherever
// they lay; the tileset is the game's by its name alone.
TEST(LevelLink, DroppedFilesGiveTheLinkShareGives) {
  std::string fromDisk;
  ASSERT_EQ(Share("../levels/level2.tmx", kPage, fromDisk), "");
  MapFiles dropped;
  dropped.missing = "not among the dropped files";
  dropped.files = {{"level2.tmx", Slurp("../levels/level2.tmx")},
                   {"level3.tmx", Slurp("../levels/level3.tmx")},
                   {"notes.txt", "not a map"}};
  std::string fromDrop;
  EXPECT_EQ(ShareFiles(dropped, kPage, fromDrop), "");
  EXPECT_EQ(fromDrop, fromDisk);

  struct Case {
    std::vector<std::string> names;
    const char* line;
  };
  const Case refused[] = {
      {{"notes.txt"}, "no map among the dropped files"},
      {{"level2.tmx"},
       "level3.tmx: not among the dropped files; it is the next of "
       "level2.tmx"},
  };
  for (const Case& c : refused) {
    MapFiles some;
    some.missing = dropped.missing;
    for (const std::string& name : c.names) {
      for (const auto& file : dropped.files)
        if (file.first == name) some.files.push_back(file);
    }
    std::string link = "kept";
    const std::string error = ShareFiles(some, kPage, link);
    EXPECT_EQ(error.rfind(c.line, 0), 0u) << error;
    EXPECT_EQ(link, "kept");
  }
}

// A 201 x 201 map of tiles at random: its link cannot be short.
std::string NoisyMap() {
  std::mt19937 random(7);
  std::vector<uint32_t> gids(201 * 201);
  for (uint32_t& g : gids) g = 1 + random() % 160;
  return mf::Tmx(201, 201, {gids}, "csv", true);
}

TEST(LevelLink, WhatCannotTravelInALinkIsRefusedWithOneLine) {
  TempFolder dir("level_link");
  ASSERT_FALSE(dir.path.empty());
  const std::string d = dir.path.string();
  Put(d + "/noise/ice.tsx", mf::TsxFile());
  Put(d + "/noise/noise.tmx", NoisyMap());
  // Two maps of one name, in two folders.
  Put(d + "/a/ice.tsx", mf::TsxFile());
  Put(d + "/b/ice.tsx", mf::TsxFile());
  Put(d + "/a/level.tmx",
      mf::TmxWith(mf::Tmx(3, 5, {std::vector<uint32_t>(15, 1)}, "csv", true),
                  {}, {{"next", "file", "../b/level.tmx"}}));
  Put(d + "/b/level.tmx",
      mf::Tmx(3, 5, {std::vector<uint32_t>(15, 2)}, "csv", true));
  struct Case {
    std::string map;
    std::string line;  // how the error starts
  };
  const Case cases[] = {
      {d + "/noise/noise.tmx", "the link came out "},
      {d + "/a/level.tmx",
       "two files of the chain are named level.tmx (" + d + "/a/level.tmx and " +
           d + "/b/level.tmx); a link keeps file names only: rename one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.map);
    std::string link = "kept";
    const std::string error = Share(c.map, kPage, link);
    EXPECT_EQ(error.rfind(c.line, 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_EQ(link, "kept");
  }
  // The line says how long the link came out, past the limit.
  std::string link;
  const std::string error = Share(d + "/noise/noise.tmx", kPage, link);
  const long length = std::strtol(error.c_str() + 18, nullptr, 10);
  EXPECT_GT(length, static_cast<long>(kLinkMaxChars)) << error;
  EXPECT_NE(error.find("at most 32768"), std::string::npos) << error;
}

}  // namespace
