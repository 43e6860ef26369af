#include "base/file_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/files.h"
#include "support/scratch_dir.h"

// When set, the next open_locked of this name finds another file given the name between its
// open and its lock: the file at g_replacement is renamed over it.
namespace {
std::string g_replaced;
std::string g_replacement;
}  // namespace

extern "C" void plova_test_between_open_and_lock(const char* path) {
  if (g_replaced.empty() || g_replaced != path) return;
  std::filesystem::rename(g_replacement, g_replaced);
  g_replaced.clear();
}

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

// Another copy gives the name to a new file between this open and its lock (an optimize or a
// reload putting the new address file in place): the new file is opened again and locked, not
// the old one that no longer has the name.
TEST(FileLock, AFileReplacedBetweenOpenAndLockIsOpenedAgain) {
  ScratchDir dir;
  const std::string path = dir.file("T.DBF");
  write_file(path, "old table");
  write_file(dir.file("T.NEW"), "new table");
  struct stat new_file {};
  ASSERT_EQ(::stat(dir.file("T.NEW").c_str(), &new_file), 0);
  g_replaced = path;
  g_replacement = dir.file("T.NEW");
  auto opened = open_locked(path, "open table");
  ASSERT_TRUE(opened) << opened.message();
  EXPECT_TRUE(g_replaced.empty()) << "the name was given to the new file";
  struct stat locked {};
  ASSERT_EQ(::fstat(opened->fd, &locked), 0);
  EXPECT_EQ(locked.st_ino, new_file.st_ino) << "the new file is the one open";
  auto second = open_locked(path, "open table");
  ASSERT_FALSE(second) << "the new file is the one locked";
  EXPECT_EQ(second.message(), "open table " + path + ": " + std::string(kInUseReason));
  ::close(opened->fd);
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
