#include "runtime/mem_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "runtime/table_test_util.h"

namespace plova::rt {
namespace {

using testing::read_bytes;
using testing::ScratchDir;
using testing::write_bytes;

const std::vector<MemVariable> kSettings = {
    {"PER_PATH", std::string("C:\\ADDR\\"), 10, 0},
    {"PER_PORT", 2.0, 1, 0},
    {"PER_RATE", 12.5, 10, 2},
    {"PER_COLOR", true, 10, 0},
    {"PER_BELL", false, 10, 0},
    {"PER_EMPTY", std::string(), 10, 0},
    {"PER_CODES",
     std::string("\x1B"
                 "E\xC9\xCD",
                 4),
     10, 0},
};

TEST(MemFile, RoundTripOfTextNumbersAndLogicals) {
  ScratchDir dir;
  const std::string path = dir.file("PLOVAFIL.MEM");
  ASSERT_TRUE(save_mem_file(path, kSettings));
  MemRestore back = restore_mem_file(path);
  ASSERT_TRUE(back.status) << back.status.message();
  EXPECT_EQ(back.variables, kSettings);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(MemFile, BytesFollowTheMemoryVariableLayout) {
  ScratchDir dir;
  const std::string path = dir.file("X.MEM");
  ASSERT_TRUE(save_mem_file(
      path, {{"per_a", std::string("ab"), 10, 0}, {"N", 1.5, 10, 2}, {"L", true, 10, 0}}));
  std::string expected;
  std::string h(32, '\0');
  h.replace(0, 5, "PER_A");
  h[11] = static_cast<char>(0xC3);
  h[16] = 3;
  expected += h + std::string("ab\0", 3);
  h.assign(32, '\0');
  h[0] = 'N';
  h[11] = static_cast<char>(0xCE);
  h[16] = 10;
  h[17] = 2;
  const double one_and_half = 1.5;
  std::string number(8, '\0');
  std::memcpy(number.data(), &one_and_half, 8);
  expected += h + number;
  h.assign(32, '\0');
  h[0] = 'L';
  h[11] = static_cast<char>(0xCC);
  h[16] = 1;
  expected += h + "\x01" + "\x1A";
  EXPECT_EQ(read_bytes(path), expected);
}

TEST(MemFile, CutShortFileKeepsTheWholeVariablesAndSaysWhatIsWrong) {
  ScratchDir dir;
  const std::string path = dir.file("PLOVAFIL.MEM");
  ASSERT_TRUE(save_mem_file(path, kSettings));
  const std::string whole = read_bytes(path);
  // Entry boundaries: PER_PATH 32+9, PER_PORT 32+8, PER_RATE 32+8.
  struct Cut {
    size_t length;
    size_t whole_variables;
    bool ok;
  };
  for (const Cut& c :
       {Cut{0, 0, true}, Cut{10, 0, false}, Cut{40, 0, false}, Cut{41, 1, true}, Cut{60, 1, false},
        Cut{81, 2, true}, Cut{85, 2, false}, Cut{whole.size() - 1, kSettings.size(), true}}) {
    write_bytes(path, whole.substr(0, c.length));
    MemRestore back = restore_mem_file(path);
    EXPECT_EQ(static_cast<bool>(back.status), c.ok) << "cut at " << c.length;
    ASSERT_EQ(back.variables.size(), c.whole_variables) << "cut at " << c.length;
    for (size_t i = 0; i < c.whole_variables; ++i) EXPECT_EQ(back.variables[i], kSettings[i]);
    if (!c.ok) {
      EXPECT_NE(back.status.message().find(path), std::string::npos);
      EXPECT_NE(back.status.message().find("cut short"), std::string::npos)
          << back.status.message();
    }
  }
}

TEST(MemFile, ReaderAcceptsOtherWritersAndStopsAtDamage) {
  ScratchDir dir;
  const std::string path = dir.file("X.MEM");
  ASSERT_TRUE(save_mem_file(path, {{"A", std::string("x"), 10, 0}, {"B", true, 10, 0}}));
  std::string bytes = read_bytes(path);
  bytes[11] = 'c';  // lower case, no high bit
  bytes[34 + 11] = 'L';
  bytes[34 + 32] = 'T';
  write_bytes(path, bytes + "trailing bytes after the end mark");
  MemRestore back = restore_mem_file(path);
  ASSERT_TRUE(back.status) << back.status.message();
  ASSERT_EQ(back.variables.size(), 2u);
  EXPECT_EQ(back.variables[1].value, MemValue(true));

  bytes[34 + 11] = 'Q';
  write_bytes(path, bytes);
  back = restore_mem_file(path);
  EXPECT_FALSE(back.status);
  EXPECT_EQ(back.variables.size(), 1u);

  write_bytes(path, std::string(40, '\xFF'));
  back = restore_mem_file(path);
  EXPECT_FALSE(back.status);
  EXPECT_TRUE(back.variables.empty());

  back = restore_mem_file(dir.file("NONE.MEM"));
  EXPECT_EQ(back.status.kind(), ErrorKind::kMissing);
}

TEST(MemFile, VariablesThatCannotBeSavedLeaveTheOldFile) {
  ScratchDir dir;
  const std::string path = dir.file("X.MEM");
  ASSERT_TRUE(save_mem_file(path, {{"A", true, 10, 0}}));
  const std::string before = read_bytes(path);
  EXPECT_FALSE(save_mem_file(path, {{"A", std::string(255, 'x'), 10, 0}}));
  EXPECT_FALSE(save_mem_file(path, {{"ELEVENCHARS", true, 10, 0}}));
  EXPECT_FALSE(save_mem_file(path, {{"", true, 10, 0}}));
  EXPECT_TRUE(save_mem_file(path, {{"A", std::string(254, 'x'), 10, 0}}));
  EXPECT_TRUE(restore_mem_file(path).status);
  EXPECT_NE(read_bytes(path), before);
}

TEST(MemFile, MaskSelectsNames) {
  struct Case {
    const char* name;
    const char* mask;
    bool match;
  };
  for (const Case& c : {Case{"PER_PATH", "PER_*", true}, Case{"per_path", "PER_*", true},
                        Case{"PER_", "PER_*", true}, Case{"PERPATH", "PER_*", false},
                        Case{"M_PATH", "PER_*", false}, Case{"ANS", "*", true},
                        Case{"AB", "A?", true}, Case{"ABC", "A?", false}, Case{"X", "", false}}) {
    EXPECT_EQ(name_matches_mask(c.name, c.mask), c.match) << c.name << " " << c.mask;
  }
}

}  // namespace
}  // namespace plova::rt
