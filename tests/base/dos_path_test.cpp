#include "base/dos_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/scratch_dir.h"

namespace plova::rt {
namespace {

namespace fs = std::filesystem;
using plova::testing::ScratchDir;

// A scratch tree: work/ is the current directory, with dosdevices/ mapping D: (entry "d:"),
// E: (entry "E:", upper case) and a dangling F:.
class DosPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::canonical(scratch_.path()).string();
    fs::create_directories(at("work/dosdevices"));
    fs::create_directories(at("ddrive/Data"));
    fs::create_directories(at("ddrive/home/ann"));
    fs::create_directories(at("edrive"));
    scratch_.write("ddrive/Data/PlovaFil.dbf", "");
    scratch_.write("work/plovafil.mem", "");
    fs::create_directory_symlink(at("ddrive"), at("work/dosdevices/d:"));
    fs::create_directory_symlink("../../edrive", at("work/dosdevices/E:"));
    fs::create_directory_symlink(at("missing"), at("work/dosdevices/f:"));
  }

  std::string at(const std::string& relative) const { return root_ + "/" + relative; }

  static std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
  }

  ScratchDir scratch_;
  std::string root_;
};

struct Case {
  std::string typed;
  const char* expected;  // below the scratch root; nullptr: the drive is not ready
};

void expect_cases(const DosPaths& paths, const std::string& root, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    HostPath host = paths.resolve(c.typed);
    if (c.expected == nullptr) {
      EXPECT_FALSE(host.ok()) << c.typed << " gave " << host.path;
      EXPECT_NE(host.error.find("not ready"), std::string::npos) << c.typed << ": " << host.error;
    } else {
      EXPECT_TRUE(host.ok()) << c.typed << ": " << host.error;
      std::string expected = std::string(c.expected).empty() ? root : root + "/" + c.expected;
      EXPECT_EQ(host.path, expected) << c.typed;
    }
  }
}

TEST_F(DosPathTest, MappedDrivesMatchComponentsWithoutRegardToCase) {
  expect_cases(DosPaths(at("work")), root_,
               {
                   {"D:\\DATA\\PLOVAFIL.DBF", "ddrive/Data/PlovaFil.dbf"},
                   {"d:\\data\\plovafil.dbf", "ddrive/Data/PlovaFil.dbf"},
                   {"D:\\DATA\\", "ddrive/Data"},
                   {"D:\\", "ddrive"},
                   {"D:\\HOME\\ANN\\", "ddrive/home/ann"},
                   {"D:/HOME/ANN", "ddrive/home/ann"},
                   {"E:\\PLOVAFIL.TXT", "edrive/PLOVAFIL.TXT"},
               });
}

TEST_F(DosPathTest, MissingComponentsKeepTheirTypedNames) {
  expect_cases(DosPaths(at("work")), root_,
               {
                   {"D:\\DATA\\PLOVAFIL.NTX", "ddrive/Data/PLOVAFIL.NTX"},
                   {"D:\\NEWDIR\\SUB\\X.TXT", "ddrive/NEWDIR/SUB/X.TXT"},
                   {"D:\\data\\NewFile.Txt", "ddrive/Data/NewFile.Txt"},
               });
}

TEST_F(DosPathTest, DotDotStopsAtTheDriveRoot) {
  expect_cases(DosPaths(at("work")), root_,
               {
                   {"D:\\..\\..\\ETC\\PASSWD", "ddrive/ETC/PASSWD"},
                   {"D:\\DATA\\..\\HOME\\.\\ANN", "ddrive/home/ann"},
                   {"D:\\HOME\\ANN\\..\\..\\..\\DATA", "ddrive/Data"},
               });
}

TEST_F(DosPathTest, DrivesWithoutADirectoryAreNotReady) {
  expect_cases(DosPaths(at("work")), root_,
               {
                   {"A:\\", nullptr},
                   {"B:\\PLOVAFIL.TXT", nullptr},
                   {"F:\\X", nullptr},
                   {"z:", nullptr},
               });
  EXPECT_EQ(DosPaths(at("work")).resolve("A:\\").error,
            "Drive A: is not ready: dosdevices/ has no entry A:");
}

TEST_F(DosPathTest, RelativeNamesStartInTheCurrentDirectory) {
  expect_cases(DosPaths(at("work")), root_,
               {
                   {"", "work"},
                   {"PLOVAFIL.MEM", "work/plovafil.mem"},
                   {"PLOVAFIL.DBF", "work/PLOVAFIL.DBF"},
                   {".\\LPT1.PRN", "work/LPT1.PRN"},
                   {"..\\DDRIVE\\DATA", "ddrive/Data"},
               });
}

TEST_F(DosPathTest, UnmappedCIsTheHostRoot) {
  DosPaths paths(at("work"));
  expect_cases(paths, root_,
               {
                   {"C:\\" + upper(root_.substr(1)) + "\\DDRIVE\\DATA\\PLOVAFIL.DBF",
                    "ddrive/Data/PlovaFil.dbf"},
               });
  EXPECT_EQ(paths.resolve("C:\\").path, "/");
  EXPECT_EQ(paths.resolve("C:\\..\\..").path, "/");
  // The current directory lies on C:, so a drive-less rooted path starts at the host root.
  EXPECT_EQ(paths.resolve("\\").path, "/");
  // C: without a backslash is C:'s current directory, which is ours.
  EXPECT_EQ(paths.resolve("C:PLOVAFIL.MEM").path, at("work/plovafil.mem"));
}

TEST_F(DosPathTest, CurrentDirectoryOnAMappedDriveIsThatDrive) {
  // G: is the scratch root, so the current directory work/ lies on G: rather than on C:.
  fs::create_directory_symlink(root_, at("work/dosdevices/g:"));
  DosPaths paths(at("work"));
  expect_cases(paths, root_,
               {
                   {"PLOVAFIL.MEM", "work/plovafil.mem"},
                   {"..\\..\\..\\DDRIVE", "ddrive"},
                   {"\\DDRIVE\\HOME", "ddrive/home"},
                   {"G:PLOVAFIL.MEM", "work/plovafil.mem"},
                   {"G:\\WORK\\PLOVAFIL.MEM", "work/plovafil.mem"},
               });
  EXPECT_EQ(paths.resolve("C:ETC").path, "/etc");
}

TEST_F(DosPathTest, MappedCReplacesTheHostRoot) {
  fs::create_directories(at("cdrive/DOS"));
  fs::create_directory_symlink(at("cdrive"), at("work/dosdevices/c:"));
  DosPaths paths(at("work"));
  expect_cases(paths, root_,
               {
                   {"C:\\", "cdrive"},
                   {"C:\\dos\\..\\..\\X", "cdrive/X"},
                   {"\\DOS", "cdrive/DOS"},
                   {"C:X", "cdrive/X"},
                   {"X.TXT", "work/X.TXT"},
               });
}

TEST_F(DosPathTest, FindsDeviceEntriesWithoutRegardToCase) {
  fs::create_symlink("/dev/null", at("work/dosdevices/LPT1"));
  EXPECT_EQ(find_dosdevice(at("work"), "lpt1"), at("work/dosdevices/LPT1"));
  EXPECT_EQ(find_dosdevice(at("work"), "com1"), std::nullopt);
  EXPECT_EQ(find_dosdevice(at("ddrive"), "lpt1"), std::nullopt);
}

}  // namespace
}  // namespace plova::rt
