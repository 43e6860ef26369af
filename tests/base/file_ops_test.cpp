#include "base/file_ops.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "support/files.h"
#include "support/scratch_dir.h"

namespace plova::rt {
namespace {

using testing::read_file;
using testing::ScratchDir;
using testing::write_file;

size_t entries_in(const std::string& dir) {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir),
                                           std::filesystem::directory_iterator()));
}

TEST(FileOps, HandlesAreMinusOneWhenTheFileCannotBeHad) {
  ScratchDir dir;
  EXPECT_EQ(create_for_writing(dir.file("nodir/X.HLD")), -1);
  EXPECT_EQ(open_existing(dir.file("NONE")), -1);
  const int h = create_for_writing(dir.file("X.HLD"));
  ASSERT_GE(h, 0);
  ASSERT_EQ(::write(h, "abc", 3), 3);
  EXPECT_TRUE(close_handle(h));
  EXPECT_FALSE(close_handle(-1));
  EXPECT_TRUE(file_exists(dir.file("X.HLD")));
  const int again = create_for_writing(dir.file("X.HLD"));  // empties it
  ASSERT_GE(again, 0);
  EXPECT_TRUE(close_handle(again));
  EXPECT_EQ(read_file(dir.file("X.HLD")), "");
  const int r = open_existing(dir.file("X.HLD"));
  ASSERT_GE(r, 0);
  EXPECT_TRUE(close_handle(r));
}

TEST(FileOps, EraseAndRenameReportTheFileAndTheReason) {
  ScratchDir dir;
  write_file(dir.file("A"), "a");
  EXPECT_TRUE(rename_file(dir.file("A"), dir.file("B")));
  EXPECT_FALSE(file_exists(dir.file("A")));
  EXPECT_TRUE(erase_file(dir.file("B")));
  Status gone = erase_file(dir.file("B"));
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.kind(), ErrorKind::kMissing);
  EXPECT_NE(gone.message().find(dir.file("B")), std::string::npos);
  EXPECT_NE(gone.message().find("No such file"), std::string::npos);
  EXPECT_FALSE(rename_file(dir.file("B"), dir.file("C")));
}

TEST(FileOps, InterruptedCallsAreMadeAgainAndOtherFailuresReturned) {
  int calls = 0;
  const auto interrupted_twice = [&]() -> ssize_t {
    if (++calls <= 2) {
      errno = EINTR;
      return -1;
    }
    return 7;
  };
  EXPECT_EQ(retry_interrupted(interrupted_twice), 7);
  EXPECT_EQ(calls, 3);

  calls = 0;
  const auto refused = [&]() -> int {
    ++calls;
    errno = EBADF;
    return -1;
  };
  EXPECT_EQ(retry_interrupted(refused), -1);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(errno, EBADF);
}

TEST(FileOps, WholeBufferTransfersAtAnOffset) {
  ScratchDir dir;
  const std::string path = dir.file("PLOVAFIL.DBF");
  write_file(path, "0123456789");
  const int fd = open_existing(path, true);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(write_whole_at(fd, "ab", 2, 3));
  char buffer[8] = {};
  EXPECT_EQ(read_whole_at(fd, buffer, 4, 2), 4);
  EXPECT_EQ(std::string(buffer, 4), "2ab5");
  // Where the file ends first, the bytes there are what comes back.
  EXPECT_EQ(read_whole_at(fd, buffer, 8, 6), 4);
  EXPECT_EQ(std::string(buffer, 4), "6789");
  const Status short_read = read_exact_at(fd, buffer, 8, 6, path);
  ASSERT_FALSE(short_read);
  EXPECT_EQ(short_read.kind(), ErrorKind::kDamaged);
  EXPECT_TRUE(close_handle(fd));

  const int read_only = open_existing(path);
  ASSERT_GE(read_only, 0);
  EXPECT_FALSE(write_whole_at(read_only, "x", 1, 0));
  EXPECT_EQ(errno, EBADF);
  const Status refused = write_all_at(read_only, "x", 1, 0, path);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.kind(), ErrorKind::kWrite);
  EXPECT_NE(refused.message().find(path), std::string::npos);
  EXPECT_TRUE(close_handle(read_only));
  EXPECT_EQ(read_file(path), "012ab56789");
}

TEST(FileOps, AtomicReplaceKeepsPermissionsAndLeavesNoTemporaryFile) {
  ScratchDir dir;
  const std::string path = dir.file("PLOVAFIL.MEM");
  ASSERT_TRUE(replace_file_atomically(path, "first", 0600));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(replace_file_atomically(path, "second"));
  EXPECT_EQ(read_file(path), "second");
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(entries_in(dir.path()), 1u);
}

TEST(FileOps, AtomicReplaceThroughASymlinkReplacesItsTarget) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.file("real"));
  write_file(dir.file("real/DATA.DBF"), "old");
  std::filesystem::create_symlink("real/DATA.DBF", dir.file("LINK.DBF"));
  ASSERT_TRUE(replace_file_atomically(dir.file("LINK.DBF"), "new"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("LINK.DBF")));
  EXPECT_EQ(read_file(dir.file("real/DATA.DBF")), "new");
  EXPECT_EQ(entries_in(dir.file("real")), 1u);
  // A dangling link names where the new file goes.
  std::filesystem::create_symlink("real/NEW.DBF", dir.file("NEWLINK.DBF"));
  ASSERT_TRUE(replace_file_atomically(dir.file("NEWLINK.DBF"), "made"));
  EXPECT_EQ(read_file(dir.file("real/NEW.DBF")), "made");
}

TEST(FileOps, UncommittedReplaceLeavesTheOldFile) {
  ScratchDir dir;
  const std::string path = dir.file("KEEP");
  write_file(path, "old");
  {
    auto file = AtomicFile::begin(path);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->append("half of the new"));
  }
  EXPECT_EQ(read_file(path), "old");
  EXPECT_EQ(entries_in(dir.path()), 1u);
  Status no_dir = replace_file_atomically(dir.file("nodir/X"), "x");
  EXPECT_FALSE(no_dir);
  EXPECT_NE(no_dir.message().find("nodir"), std::string::npos);
}

TEST(FileOps, SymlinkLoopsAreAnErrorNotAHang) {
  ScratchDir dir;
  std::filesystem::create_symlink("B", dir.file("A"));
  std::filesystem::create_symlink("A", dir.file("B"));
  EXPECT_FALSE(replace_file_atomically(dir.file("A"), "x"));
}

}  // namespace
}  // namespace plova::rt
