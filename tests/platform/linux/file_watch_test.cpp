// The map watch sees both ways an editor saves (rename over, write in
// place), reports each watched file once per batch, and ignores the other
// files of the folder and a write still in progress.
#include "platform/linux/file_watch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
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

}  // namespace
