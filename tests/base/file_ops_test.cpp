#include "base/file_ops.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "support/case_names.h"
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
  const std::string path = dir.file("PLOVAFIL.HLD");
  // A new file is owner-only whatever the umask lets through.
  const mode_t saved = ::umask(0);
  ASSERT_TRUE(replace_file_atomically(path, "first"));
  ::umask(saved);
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

// What stands at the name of a file written, and what becomes of it: a link is replaced by the
// new file and what it names stays as it was, unless it is the user's own link to a file the
// program keeps.
struct PlantedLink {
  const char* name;
  Links links;
  bool own_link;          // the link belongs to the user (else to somebody else)
  const char* points_to;  // "file", "dangling" or "directory"
  bool followed;
  friend void PrintTo(const PlantedLink& c, std::ostream* os) { *os << c.name; }
};

class FileOpsLinks : public ::testing::TestWithParam<PlantedLink> {};

TEST_P(FileOpsLinks, AreReplacedUnlessTheUsersOwnToAKeptFile) {
  const PlantedLink& c = GetParam();
  ScratchDir dir;
  std::filesystem::create_directory(dir.file("other"));
  const std::string other =
      dir.file(std::string("other/") + (std::string(c.points_to) == "directory" ? "DIR" : "FILE"));
  if (std::string(c.points_to) == "file") write_file(other, "another program's file");
  if (std::string(c.points_to) == "directory") std::filesystem::create_directory(other);
  const std::string name = dir.file("PLOVAFIL.HLD");
  std::filesystem::create_symlink(other, name);
  // The user's own links are those of the user running the test; a link of nobody's stands for
  // one planted by somebody else.
  if (!c.own_link) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a link to somebody else";
    ASSERT_EQ(::lchown(name.c_str(), 65534, 65534), 0) << std::strerror(errno);
  }

  ASSERT_TRUE(replace_file_atomically(name, "new", kOwnerOnly, c.links));
  if (c.followed) {
    EXPECT_TRUE(std::filesystem::is_symlink(name));
    EXPECT_EQ(read_file(other), "new");
    EXPECT_EQ(entries_in(dir.file("other")), 1u);
  } else {
    EXPECT_FALSE(std::filesystem::is_symlink(name));
    EXPECT_EQ(read_file(name), "new");
    const std::string target = c.points_to;
    if (target == "file") {
      EXPECT_EQ(read_file(other), "another program's file");
    } else if (target == "dangling") {
      EXPECT_FALSE(std::filesystem::exists(other));
    } else {
      EXPECT_EQ(entries_in(other), 0u);
    }
  }
  EXPECT_EQ(entries_in(dir.path()), 2u);  // the name and "other": no temporary file left
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileOpsLinks,
    ::testing::Values(
        PlantedLink{"OutputLinkToAFile", Links::kReplace, true, "file", false},
        PlantedLink{"OutputLinkDangling", Links::kReplace, true, "dangling", false},
        PlantedLink{"OutputLinkToADirectory", Links::kReplace, true, "directory", false},
        PlantedLink{"OutputLinkOfSomebodyElse", Links::kReplace, false, "file", false},
        PlantedLink{"KeptFileOwnLinkToAFile", Links::kFollow, true, "file", true},
        PlantedLink{"KeptFileOwnLinkDangling", Links::kFollow, true, "dangling", true},
        PlantedLink{"KeptFileLinkOfSomebodyElse", Links::kFollow, false, "file", false},
        PlantedLink{"KeptFileDanglingLinkOfSomebodyElse", Links::kFollow, false, "dangling",
                    false}),
    testing::NameFromLabel());

// A writer killed while it wrote left its temporary file; the next writer of that name in that
// directory clears it away, but not one another writer is still writing, nor another name's.
TEST(FileOps, TheNextWriterOfANameRemovesWhatAKilledOneLeft) {
  ScratchDir dir;
  write_file(dir.file(".PLOVAFIL.HLD.a1B2c3"), "half of a killed backup");
  write_file(dir.file(".PLOVAFIL.TXT.a1B2c3"), "another name's");
  write_file(dir.file(".PLOVAFIL.HLD.toolong1"), "not a temporary name");
  auto writing = AtomicFile::begin(dir.file("PLOVAFIL.HLD"));
  ASSERT_TRUE(writing);
  ASSERT_TRUE(replace_file_atomically(dir.file("PLOVAFIL.HLD"), "backup"));
  EXPECT_FALSE(std::filesystem::exists(dir.file(".PLOVAFIL.HLD.a1B2c3")));
  EXPECT_TRUE(std::filesystem::exists(dir.file(".PLOVAFIL.TXT.a1B2c3")));
  EXPECT_TRUE(std::filesystem::exists(dir.file(".PLOVAFIL.HLD.toolong1")));
  ASSERT_TRUE(writing->append("the other writer's"));
  ASSERT_TRUE(writing->commit());
  EXPECT_EQ(read_file(dir.file("PLOVAFIL.HLD")), "the other writer's");
  EXPECT_EQ(entries_in(dir.path()), 3u);
}

// An output named by a pipe or a device is written into, whether named itself or through the
// system's own links (as /dev/stdout is); anything else at the name is replaced.
TEST(FileOps, AnOutputIntoAStreamIsWrittenIntoNotReplaced) {
  ScratchDir dir;
  const std::string fifo = dir.file("cards.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_symlink(fifo, dir.file("own-link"));
  std::filesystem::create_symlink(fifo, dir.file("planted-link"));
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a link to somebody else";
  ASSERT_EQ(::lchown(dir.file("planted-link").c_str(), 65534, 65534), 0);
  EXPECT_TRUE(OutputFile::names_stream(fifo));
  EXPECT_TRUE(OutputFile::names_stream(dir.file("own-link")));
  EXPECT_TRUE(OutputFile::names_stream("/dev/stdout"));
  EXPECT_FALSE(OutputFile::names_stream(dir.file("planted-link")));
  EXPECT_FALSE(OutputFile::names_stream(dir.file("nothing")));

  auto null = OutputFile::begin("/dev/null");
  ASSERT_TRUE(null) << null.message();
  EXPECT_TRUE(null->is_stream());
  ASSERT_TRUE(null->append("cards"));
  ASSERT_TRUE(null->commit());
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));

  auto replaced = OutputFile::begin(dir.file("planted-link"));
  ASSERT_TRUE(replaced) << replaced.message();
  EXPECT_FALSE(replaced->is_stream());
  ASSERT_TRUE(replaced->append("cards"));
  ASSERT_TRUE(replaced->commit());
  EXPECT_EQ(read_file(dir.file("planted-link")), "cards");
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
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
  EXPECT_FALSE(replace_file_atomically(dir.file("A"), "x", kOwnerOnly, Links::kFollow));
}

}  // namespace
}  // namespace plova::rt
