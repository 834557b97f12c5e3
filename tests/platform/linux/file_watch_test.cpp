// The map watch sees both ways an editor saves (rename over, write in
// place), reports each watched file once per batch, and ignores the other
// files of the folder and a write still in progress; a change of the set
// loses no save, and a folder deleted or renamed is watched again once it
// is back.
#include "platform/linux/file_watch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace {

void Write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

using Names = std::vector<std::string>;

class FileWatchTest : public ::testing::Test {
 protected:
  TempFolder folder{"quibbo_watch"};
  std::string map = folder.File("map.tmx");
  std::string tileset = folder.File("ice.tsx");

  void SetUp() override {
    ASSERT_FALSE(folder.path.empty());
    Write(map, "one");
    Write(tileset, "set");
    std::string why;
    ASSERT_TRUE(file_watch_start({map, tileset}, why)) << why;
  }
  void TearDown() override { file_watch_stop(); }
};

TEST_F(FileWatchTest, SavesByRenameAndInPlaceAreSeenOthersAreNot) {
  EXPECT_EQ(file_watch_changes(), Names{});
  // As the editor saves: a temporary file, then a rename over the map.
  Write(folder.File("map.tmx.tmp1"), "two");
  ASSERT_EQ(std::rename(folder.File("map.tmx.tmp1").c_str(), map.c_str()), 0);
  EXPECT_EQ(file_watch_changes(), Names{map});
  EXPECT_EQ(file_watch_changes(), Names{});

  Write(tileset, "changed in place");
  Write(folder.File("notes.txt"), "not watched");
  EXPECT_EQ(file_watch_changes(), Names{tileset});
}

TEST_F(FileWatchTest, ManyWritesOfOneFileAreOneChange) {
  Write(map, "a");
  Write(map, "b");
  Write(tileset, "c");
  Write(map, "d");
  EXPECT_EQ(file_watch_changes(), (Names{map, tileset}));
}

TEST_F(FileWatchTest, AWriteInProgressIsSeenOnlyWhenClosed) {
  const int fd = ::open(map.c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "<ma", 3), 3);
  EXPECT_EQ(file_watch_changes(), Names{});
  ::close(fd);
  EXPECT_EQ(file_watch_changes(), Names{map});
}

TEST(FileWatch, AMissingFolderIsRefusedWithWhy) {
  std::string why;
  EXPECT_FALSE(file_watch_start({"/nonexistent-quibbo-folder/map.tmx"}, why));
  EXPECT_NE(why.find("/nonexistent-quibbo-folder"), std::string::npos) << why;
  EXPECT_EQ(file_watch_changes(), Names{});
}

// The set changes as the chain does; a save that came before or while it
// changes is still reported, one of a file no longer watched is not.
TEST_F(FileWatchTest, SavesThatComeWhileTheSetChangesAreKept) {
  const std::string next = folder.File("next.tmx");
  Write(next, "b");
  Write(map, "saved before the set grew");
  std::string why;
  ASSERT_TRUE(file_watch_start({map, tileset, next}, why)) << why;
  Write(next, "saved right after");
  EXPECT_EQ(file_watch_changes(), (Names{map, next}));

  Write(tileset, "saved before it left the set");
  Write(map, "and this one");
  ASSERT_TRUE(file_watch_start({map, next}, why)) << why;
  EXPECT_EQ(file_watch_changes(), Names{map});
  Write(tileset, "no longer watched");
  EXPECT_EQ(file_watch_changes(), Names{});
}

TEST_F(FileWatchTest, EveryFileOfTheFoldersWhenAsked) {
  Write(folder.File("later.tmx"), "a map not in the set yet");
  Write(map, "two");
  EXPECT_EQ(file_watch_changes(true), (Names{map, folder.File("later.tmx")}));
  Write(folder.File("notes.txt"), "not asked for");
  EXPECT_EQ(file_watch_changes(), Names{});
}

// The maps in a folder of their own, which goes and comes back.
class FolderWatchTest : public ::testing::Test {
 protected:
  TempFolder top{"quibbo_watch_folder"};
  std::string maps = top.File("maps");
  std::string map = maps + "/map.tmx";

  void SetUp() override {
    ASSERT_FALSE(top.path.empty());
    std::filesystem::create_directory(maps);
    Write(map, "one");
    std::string why;
    ASSERT_TRUE(file_watch_start({map}, why)) << why;
  }
  void TearDown() override { file_watch_stop(); }
  static bool Mentions(const Names& notes, const std::string& what,
                       const std::string& folder) {
    return std::any_of(notes.begin(), notes.end(), [&](const auto& note) {
      return note.find(what) != std::string::npos &&
             note.find(folder) != std::string::npos;
    });
  }
};

TEST_F(FolderWatchTest, AFolderDeletedAndMadeAgainIsWatchedAgain) {
  std::filesystem::remove_all(maps);
  EXPECT_EQ(file_watch_changes(), Names{});
  Names notes = file_watch_notes();
  EXPECT_TRUE(Mentions(notes, "lost the watch", maps))
      << testing::PrintToString(notes);
  std::filesystem::create_directory(maps);
  Write(map, "remade");
  EXPECT_EQ(file_watch_changes(), Names{map});
  notes = file_watch_notes();
  EXPECT_TRUE(Mentions(notes, "again", maps)) << testing::PrintToString(notes);
  Write(map, "saved once more");
  EXPECT_EQ(file_watch_changes(), Names{map});
}

TEST_F(FolderWatchTest, AFolderRenamedAwayIsWatchedAgainAtItsPlace) {
  const std::string away = top.File("maps-old");
  ASSERT_EQ(std::rename(maps.c_str(), away.c_str()), 0);
  EXPECT_EQ(file_watch_changes(), Names{});
  EXPECT_TRUE(Mentions(file_watch_notes(), "lost the watch", maps));
  Write(away + "/map.tmx", "in the renamed folder: not the map watched");
  EXPECT_EQ(file_watch_changes(), Names{});
  std::filesystem::create_directory(maps);
  EXPECT_EQ(file_watch_changes(), Names{map})
      << "a folder back may hold another map";
  Write(map, "saved in the new folder");
  EXPECT_EQ(file_watch_changes(), Names{map});
}

}  // namespace
