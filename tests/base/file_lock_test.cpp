#include "base/file_lock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/files.h"
#include "support/scratch_dir.h"

namespace plova::rt {
namespace {

using plova::testing::ScratchDir;
using plova::testing::write_file;
namespace fs = std::filesystem;

TEST(FileLock, ASecondOpenOfALockedFileIsToldItIsInUse) {
  ScratchDir dir;
  const std::string path = dir.file("T.DBF");
  write_file(path, "table");
  auto first = open_locked(path, "open table");
  ASSERT_TRUE(first) << first.message();
  auto second = open_locked(path, "open table");
  ASSERT_FALSE(second);
  EXPECT_EQ(second.message(), "open table " + path + ": " + std::string(kInUseReason));
  auto held = FileLock::acquire(path, "lock");
  EXPECT_FALSE(held);
  ::close(first->fd);
  auto third = open_locked(path, "open table");
  ASSERT_TRUE(third) << third.message();
  ::close(third->fd);
  // A file that is not there holds nothing and is no error.
  auto none = FileLock::acquire(dir.file("NONE.DBF"), "lock");
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->holds());
}

// Only what a killed run left goes: a regular file nobody holds locked.
TEST(FileLock, OnlyUnusedRegularFilesAreRemoved) {
  ScratchDir dir;
  write_file(dir.file("left"), "by a killed run");
  write_file(dir.file("target"), "not ours");
  fs::create_symlink(dir.file("target"), dir.file("link"));
  fs::create_directory(dir.file("folder"));
  std::string writing = dir.file("busy.XXXXXX");
  const int fd = create_locked_temporary(writing);
  ASSERT_GE(fd, 0);
  const auto removed = remove_unused_files(dir.str(), [](std::string_view name) {
    return name != "." && name != ".." && name != "target";
  });
  EXPECT_EQ(removed, std::vector<std::string>{"left"});
  EXPECT_TRUE(fs::exists(writing));
  EXPECT_TRUE(fs::is_symlink(dir.file("link")));
  EXPECT_TRUE(fs::is_directory(dir.file("folder")));
  ::close(fd);
  EXPECT_TRUE(remove_if_unused(writing));
}

}  // namespace
}  // namespace plova::rt
