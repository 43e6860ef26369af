#include "storage/mem_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "base/file_lock.h"
#include "support/scratch_dir.h"

namespace plova::rt {
namespace {

using namespace std::string_literals;
using plova::testing::read_file;
using plova::testing::ScratchDir;

// The 32-byte entry header written out by hand: name and NUL padding to 11 bytes, the type
// byte, four zeros, length, decimals, fourteen zeros.
std::string header(const std::string& name, unsigned char type, unsigned char length,
                   unsigned char decimals) {
  std::string h = name + std::string(11 - name.size(), '\0');
  h += static_cast<char>(type);
  h += "\0\0\0\0"s;
  h += static_cast<char>(length);
  h += static_cast<char>(decimals);
  h += std::string(14, '\0');
  return h;
}

// clang-format off
const std::vector<MemVar> kSettings = {
    {"PER_PATH", "C:\\DATA\\"s},
    {"PER_BAUD", 1200.0},
    {"PER_RATE", 2.5},
    {"PER_COLOR", true},
    {"PER_EMPTY", ""s},
    {"PER_OFF", false},
};

const std::string kSettingsBytes =
    header("PER_PATH", 0xC3, 9, 0) + "C:\\DATA\\\0"s +
    header("PER_BAUD", 0xCE, 10, 0) + "\x00\x00\x00\x00\x00\xC0\x92\x40"s +
    header("PER_RATE", 0xCE, 10, 1) + "\x00\x00\x00\x00\x00\x00\x04\x40"s +
    header("PER_COLOR", 0xCC, 1, 0) + "\x01"s +
    header("PER_EMPTY", 0xC3, 1, 0) + "\0"s +
    header("PER_OFF", 0xCC, 1, 0) + "\0"s + "\x1A";
// clang-format on

TEST(MemFile, EncodesTextNumberAndLogicalByteExact) {
  MemEncoding encoding = encode_mem(kSettings);
  ASSERT_TRUE(encoding.ok()) << encoding.error;
  EXPECT_EQ(encoding.bytes, kSettingsBytes);
}

TEST(MemFile, DecodesWhatItEncodes) {
  MemContents contents = decode_mem(kSettingsBytes);
  EXPECT_TRUE(contents.ok()) << contents.error;
  EXPECT_EQ(contents.vars, kSettings);
}

TEST(MemFile, TextKeepsControlBytesAndUpperCasesNames) {
  std::vector<MemVar> vars = {{"per_regz", "\x12\x1bP"s}};
  MemEncoding encoding = encode_mem(vars);
  ASSERT_TRUE(encoding.ok());
  EXPECT_EQ(encoding.bytes, header("PER_REGZ", 0xC3, 4, 0) + "\x12\x1bP\0\x1A"s);
  EXPECT_EQ(decode_mem(encoding.bytes).vars, (std::vector<MemVar>{{"PER_REGZ", "\x12\x1bP"s}}));
}

TEST(MemFile, RefusesWhatTheLayoutCannotHold) {
  const std::vector<std::vector<MemVar>> cases = {
      {{"", 1.0}},
      {{"PER_TOO_LONG", 1.0}},
      {{"PER NAME", 1.0}},
      {{"PER_TEXT", std::string(255, 'x')}},
  };
  for (const auto& vars : cases) {
    MemEncoding encoding = encode_mem(vars);
    EXPECT_FALSE(encoding.ok()) << vars[0].name;
    EXPECT_TRUE(encoding.bytes.empty()) << vars[0].name;
  }
  EXPECT_TRUE(encode_mem({{"PER_TEXT", std::string(254, 'x')}}).ok());
}

TEST(MemFile, TruncatedFileKeepsTheEntriesReadWhole) {
  // Entry sizes: PER_PATH 41, PER_BAUD 40, PER_RATE 40, PER_COLOR 33, PER_EMPTY 33, PER_OFF 33.
  struct Case {
    std::size_t cut;
    std::size_t vars_kept;
    bool error;
  };
  const Case cases[] = {
      {0, 0, false},    // nothing at all: an empty file at an entry boundary
      {10, 0, true},    // inside the first header
      {32, 0, true},    // header whole, its value missing
      {38, 0, true},    // inside the text value
      {41, 1, false},   // first entry whole, plain end of file
      {60, 1, true},    // inside the second header
      {77, 1, true},    // inside the double
      {81, 2, false},   // second entry whole
      {153, 3, true},   // the logical value missing
      {154, 4, false},  // after PER_COLOR
      {187, 5, false},  // after the empty text
      {220, 6, false},  // every entry whole, the end byte missing
  };
  ASSERT_EQ(kSettingsBytes.size(), 221u);
  for (const Case& c : cases) {
    MemContents contents = decode_mem(std::string_view(kSettingsBytes).substr(0, c.cut));
    EXPECT_EQ(contents.vars.size(), c.vars_kept) << "cut at " << c.cut;
    EXPECT_EQ(!contents.ok(), c.error) << "cut at " << c.cut << ": " << contents.error;
    EXPECT_EQ(std::vector<MemVar>(kSettings.begin(), kSettings.begin() + c.vars_kept),
              contents.vars)
        << "cut at " << c.cut;
  }
}

TEST(MemFile, ErrorNamesTheOffsetOfTheBrokenEntry) {
  MemContents contents = decode_mem(std::string_view(kSettingsBytes).substr(0, 60));
  EXPECT_NE(contents.error.find("offset 41"), std::string::npos) << contents.error;
}

// Damages one byte of a copy of the settings image.
std::string corrupt(std::size_t offset, char byte) {
  std::string bytes = kSettingsBytes;
  bytes[offset] = byte;
  return bytes;
}

TEST(MemFile, DamagedEntryStopsWithAnError) {
  struct Case {
    const char* what;
    std::string bytes;
    std::size_t vars_kept;
  };
  std::string no_name_end = kSettingsBytes;
  no_name_end.replace(41, 11, "PER_BAUDXYZ");
  const Case cases[] = {
      {"unknown type", corrupt(41 + 11, 'X'), 1},
      {"name without its NUL", no_name_end, 1},
      {"empty name", corrupt(41, '\0'), 1},
      {"control byte in name", corrupt(41, '\x07'), 1},
      {"text without end byte", corrupt(40, 'x'), 0},
      {"text length zero", corrupt(16, '\0'), 0},
  };
  for (const Case& c : cases) {
    MemContents contents = decode_mem(c.bytes);
    EXPECT_FALSE(contents.ok()) << c.what;
    EXPECT_EQ(contents.vars.size(), c.vars_kept) << c.what;
  }
}

TEST(MemFile, AcceptsLowerCaseTypesWithoutHighBitAndBytesAfterEnd) {
  std::string bytes = header("per_path", 'c', 2, 0) + "A\0"s + header("PER_BAUD", 'n', 10, 0) +
                      "\x00\x00\x00\x00\x00\xC0\x92\x40"s + header("PER_COLOR", 'l', 1, 0) +
                      "\x01\x1A garbage after the end"s;
  MemContents contents = decode_mem(bytes);
  EXPECT_TRUE(contents.ok()) << contents.error;
  EXPECT_EQ(contents.vars,
            (std::vector<MemVar>{{"PER_PATH", "A"s}, {"PER_BAUD", 1200.0}, {"PER_COLOR", true}}));
}

TEST(MemFile, SavesWithOwnerOnlyPermissionsAndLoadsBack) {
  ScratchDir dir;
  std::string path = (dir / "PLOVAFIL.MEM").string();
  ASSERT_TRUE(save_mem(path, kSettings).ok());
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(read_file(path), kSettingsBytes);
  MemContents loaded = load_mem(path);
  EXPECT_TRUE(loaded.ok()) << loaded.error;
  EXPECT_EQ(loaded.vars, kSettings);
}

TEST(MemFile, SaveThroughSymlinkReplacesItsTarget) {
  ScratchDir dir;
  std::filesystem::create_directory(dir / "real");
  dir.write("real/SETTINGS.MEM", "old");
  std::filesystem::create_symlink("real/SETTINGS.MEM", dir / "PLOVAFIL.MEM");
  ASSERT_TRUE(save_mem((dir / "PLOVAFIL.MEM").string(), kSettings).ok());
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "PLOVAFIL.MEM"));
  EXPECT_EQ(read_file(dir / "real/SETTINGS.MEM"), kSettingsBytes);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "real"), {}), 1);
}

TEST(MemFile, SaveLeavesTheOldFileWhenAVariableCannotBeStored) {
  ScratchDir dir;
  std::filesystem::path path = dir.write("PLOVAFIL.MEM", kSettingsBytes);
  EXPECT_FALSE(save_mem(path.string(), {{"PER_TOO_LONG", 1.0}}).ok());
  EXPECT_EQ(read_file(path), kSettingsBytes);
}

TEST(MemFile, LoadReportsMissingAndUnreadableFilesByName) {
  ScratchDir dir;
  MemContents missing = load_mem((dir / "PLOVAFIL.MEM").string());
  EXPECT_TRUE(missing.missing);
  EXPECT_NE(missing.error.find("PLOVAFIL.MEM"), std::string::npos);

  std::filesystem::create_directory(dir / "DIR.MEM");
  MemContents directory = load_mem((dir / "DIR.MEM").string());
  EXPECT_FALSE(directory.ok());
  EXPECT_FALSE(directory.missing);

  std::filesystem::path cut = dir.write("CUT.MEM", kSettingsBytes.substr(0, 60));
  MemContents truncated = load_mem(cut.string());
  EXPECT_EQ(truncated.vars.size(), 1u);
  EXPECT_EQ(truncated.error.rfind(cut.string() + ": ", 0), 0u) << truncated.error;
}

TEST(MemMask, WildcardsMatchWithoutRegardToCase) {
  struct Case {
    const char* name;
    const char* mask;
    bool match;
  };
  const Case cases[] = {
      {"PER_PATH", "PER_*", true},
      {"per_path", "PER_*", true},
      {"PER_", "PER_*", true},
      {"M_PATH", "PER_*", false},
      {"XPER_PATH", "PER_*", false},
      {"PER_BOOK1", "PER_BOOK?", true},
      {"PER_BOOK", "PER_BOOK?", false},
      {"PER_BOOK12", "PER_BOOK?", false},
      {"PER_REGZ", "*Z", true},
      {"PER_REG", "*Z", false},
      {"ABCABD", "*AB?", true},
      {"ANYTHING", "*", true},
      {"", "*", true},
      {"", "?", false},
      {"NAME", "NAME", true},
      {"NAME", "NAMES", false},
      {"A*B", "A*B", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(matches_mask(c.name, c.mask), c.match) << c.name << " ~ " << c.mask;
  }
}

// The settings file is written by one copy at a time: while another holds it, a save is refused
// and the file stays as it was.
TEST(FileLock, SettingsAreNotWrittenWhileAnotherCopyHoldsTheFile) {
  ScratchDir dir;
  const std::string path = dir.file("PLOVAFIL.MEM");
  ASSERT_TRUE(save_mem(path, {{"PER_PATH", std::string("C:\\OLD\\")}}).ok());
  const std::string before = plova::testing::read_file(path);
  {
    auto other = FileLock::acquire(path, "write");
    ASSERT_TRUE(other && other->holds());
    const MemWrite refused = save_mem(path, {{"PER_PATH", std::string("C:\\NEW\\")}});
    EXPECT_EQ(refused.error, path + ": " + std::string(kInUseReason));
    EXPECT_EQ(plova::testing::read_file(path), before);
  }
  EXPECT_TRUE(save_mem(path, {{"PER_PATH", std::string("C:\\NEW\\")}}).ok());
  EXPECT_EQ(remove_unused_temporaries(dir.str(), ".PLOVAFIL.MEM."), std::vector<std::string>{});
}

// A change is made on the file as it is when the lock is held: what another program wrote since
// this one read it is there to be kept.
TEST(MemFile, AnUpdateSeesTheFileAsItIsUnderTheLock) {
  ScratchDir dir;
  const std::string path = dir.file("PLOVAFIL.MEM");
  MemWrite first = update_mem(path, [](const MemContents& on_disk) {
    EXPECT_TRUE(on_disk.vars.empty());
    return std::vector<MemVar>{{"PER_BOOK1", std::string("Friends")}};
  });
  ASSERT_TRUE(first.ok()) << first.error;
  MemWrite second = update_mem(path, [](const MemContents& on_disk) {
    std::vector<MemVar> vars = on_disk.vars;
    vars.push_back({"PER_LSTNAM", std::string("Smith")});
    return vars;
  });
  ASSERT_TRUE(second.ok()) << second.error;
  EXPECT_EQ(load_mem(path).vars, (std::vector<MemVar>{{"PER_BOOK1", std::string("Friends")},
                                                      {"PER_LSTNAM", std::string("Smith")}}));
}

// No settings file comes near the limit: a huge one (here 3 GiB, sparse) is refused with a
// message before anything of it is read.
TEST(MemFile, AFileLargerThanAnySettingsFileIsRefusedUnread) {
  ScratchDir dir;
  const std::string path = dir.file("PLOVAFIL.MEM");
  dir.write("PLOVAFIL.MEM", kSettingsBytes);
  ASSERT_EQ(::truncate(path.c_str(), off_t{3} << 30), 0);
  const MemContents huge = load_mem(path);
  EXPECT_TRUE(huge.vars.empty());
  EXPECT_EQ(huge.error, path + ": is larger than a settings file can be (128 KiB); it is not read");
  // At the limit the file is read (and its settings found, before the zeros that follow).
  ASSERT_EQ(::truncate(path.c_str(), kMemFileLimit), 0);
  EXPECT_EQ(load_mem(path).vars, kSettings);
}

}  // namespace
}  // namespace plova::rt
