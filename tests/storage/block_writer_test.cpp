// The block writer: the bytes reach the file whole and in the order they were filled, the work
// beside each write sees every block once and in order, and a write that fails on the writer's
// thread (cut short by a full disk, then refused) is reported to the caller, never lost, with
// nothing put in place of the target.
#include "storage/block_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "support/file_size_limit.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace plova::rt {
namespace {

using plova::testing::FileSizeLimit;
using plova::testing::read_file;
using plova::testing::ScratchDir;
using plova::testing::write_file;

constexpr size_t kBlock = 4096;

// Lines of 100 bytes, each telling its number, kLines of them: many blocks.
constexpr int kLines = 500;
std::string line(int n) {
  std::string text = "line " + std::to_string(n);
  text.resize(98, '.');
  return text + "\r\n";
}

// Fills the writer with the lines; the first failure that filled() or finish() reports.
Status write_lines(BlockWriter& writer) {
  for (int n = 0; n < kLines; ++n) {
    writer.block() += line(n);
    if (Status s = writer.filled(); !s) return s;
  }
  return writer.finish();
}

TEST(BlockWriter, WritesTheBytesInOrderAndHandsEveryBlockToTheWorkBesideIt) {
  ScratchDir dir;
  const std::string path = dir.file("OUT.TXT");
  for (bool with_work : {false, true}) {
    SCOPED_TRACE(with_work ? "with work beside the writes" : "writes alone");
    auto file = AtomicFile::begin(path);
    ASSERT_TRUE(file) << file.message();
    std::string seen;
    size_t blocks = 0;
    BlockWriter writer(*file, kBlock, 100,
                       with_work ? BlockWriter::BlockWork([&](std::string_view block) {
                         EXPECT_LE(block.size(), kBlock + 100);
                         seen.append(block);
                         ++blocks;
                       })
                                 : nullptr);
    ASSERT_TRUE(write_lines(writer));
    ASSERT_TRUE(file->commit());
    std::string expected;
    for (int n = 0; n < kLines; ++n) expected += line(n);
    EXPECT_TRUE(read_file(path) == expected);
    if (with_work) {
      EXPECT_TRUE(seen == expected);
      EXPECT_EQ(blocks, (expected.size() + kBlock - 1) / kBlock);
    }
  }
}

// The limit falls within the third block: its write is cut short, the rest refused.
TEST(BlockWriter, AWriteThatFailsOnTheWritersThreadIsReportedAndNothingIsPutInPlace) {
  ScratchDir dir;
  const std::string path = dir.file("OUT.TXT");
  write_file(path, "the file before");
  Status written;
  {
    auto file = AtomicFile::begin(path);
    ASSERT_TRUE(file) << file.message();
    const FileSizeLimit full_disk(2 * kBlock + 1000);
    BlockWriter writer(*file, kBlock, 100, [](std::string_view) {});
    written = write_lines(writer);
  }  // the unfinished file is dropped
  EXPECT_FALSE(written);
  EXPECT_EQ(written.kind(), ErrorKind::kWrite) << written.message();
  EXPECT_EQ(read_file(path), "the file before");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

}  // namespace
}  // namespace plova::rt
