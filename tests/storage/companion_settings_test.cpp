#include "storage/companion_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>

#include "base/file_lock.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace plova::rt {
namespace {

using plova::testing::read_file;
using plova::testing::ScratchDir;
using plova::testing::write_file;

constexpr const char* kHandWritten =
    "# label stock for the PDF runs\r\n"
    "[Labels]\r\n"
    "stock = Avery 5160   \r\n"
    "; an old choice\r\n"
    "stock=Avery L7160\r\n"
    "\r\n"
    "[sync]\r\n"
    "url = https://dav.example/  # not a comment: values run to the line's end\r\n"
    "odd line without equals\r\n";

TEST(CompanionSettings, ReadsWhatAPersonWrites) {
  const CompanionSettings s = CompanionSettings::parse(kHandWritten);
  EXPECT_EQ(s.find("labels", "STOCK"), "Avery L7160");  // case-blind, the last one wins
  EXPECT_EQ(s.get("sync", "url"),
            "https://dav.example/  # not a comment: values run to the line's end");
  EXPECT_EQ(s.find("sync", "user"), std::nullopt);
  EXPECT_EQ(s.get("sync", "user", "ann"), "ann");
  EXPECT_EQ(s.keys("labels"), std::vector<std::string>{"stock"});
  EXPECT_TRUE(s.keys("printing").empty());
}

TEST(CompanionSettings, AChangeKeepsEveryOtherLine) {
  CompanionSettings s = CompanionSettings::parse(kHandWritten);
  s.set("labels", "stock", "Avery 5388");
  s.set("labels", "offset", "2\nlines");
  s.set("envelopes", "size", "9.5 x 4.125");
  s.erase("sync", "url");
  EXPECT_EQ(s.text(),
            "# label stock for the PDF runs\n"
            "[Labels]\n"
            "stock = Avery 5160   \n"
            "; an old choice\n"
            "stock = Avery 5388\n"
            "offset = 2 lines\n"
            "\n"
            "[sync]\n"
            "odd line without equals\n"
            "\n"
            "[envelopes]\n"
            "size = 9.5 x 4.125\n");
  EXPECT_EQ(CompanionSettings::parse(s.text()).text(), s.text());
}

TEST(CompanionSettings, UpdatesKeepAnotherProgramsChangeAndStayOwnerOnly) {
  ScratchDir dir;
  const std::string path = dir.file("PLOVAFIL.INI");
  ASSERT_TRUE(update_companion_settings(
      path, [](CompanionSettings& s) { s.set("labels", "stock", "Avery 5160"); }));
  // Another program's change made between this program's load and its save is not lost: each
  // update reads the file anew.
  auto stale = CompanionSettings::load(path);
  ASSERT_TRUE(stale);
  ASSERT_TRUE(update_companion_settings(
      path, [](CompanionSettings& s) { s.set("sync", "url", "http://127.0.0.1:5232/"); }));
  ASSERT_TRUE(update_companion_settings(
      path, [](CompanionSettings& s) { s.set("labels", "stock", "Avery L7160"); }));
  auto now = CompanionSettings::load(path);
  ASSERT_TRUE(now);
  EXPECT_EQ(now->get("labels", "stock"), "Avery L7160");
  EXPECT_EQ(now->get("sync", "url"), "http://127.0.0.1:5232/");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(CompanionSettings, AnUpdateWaitsBrieflyForAnotherHolderThenGivesUp) {
  ScratchDir dir;
  const std::string path = dir.file("PLOVAFIL.INI");
  write_file(path, "[labels]\nstock = Avery 5160\n");
  {
    auto other = FileLock::acquire(path, "write");
    ASSERT_TRUE(other && other->holds());
    std::thread release([lock = std::move(*other)]() mutable {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      lock = FileLock();
    });
    EXPECT_TRUE(update_companion_settings(
        path, [](CompanionSettings& s) { s.set("labels", "stock", "Avery 5388"); }));
    release.join();
  }
  auto held = FileLock::acquire(path, "write");
  ASSERT_TRUE(held && held->holds());
  const Status refused = update_companion_settings(
      path, [](CompanionSettings& s) { s.set("labels", "stock", "Avery 5160"); });
  EXPECT_EQ(refused.message(), path + ": " + std::string(kInUseReason));
  EXPECT_EQ(read_file(path), "[labels]\nstock = Avery 5388\n");
}

TEST(CompanionSettings, AFileLargerThanSettingsCanBeIsRefusedUnread) {
  ScratchDir dir;
  const std::string path = dir.file("PLOVAFIL.INI");
  write_file(path, std::string(kCompanionSettingsLimit + 1, 'x'));
  const auto loaded = CompanionSettings::load(path);
  ASSERT_FALSE(loaded);
  EXPECT_NE(loaded.message().find("larger than a settings file can be"), std::string::npos);
  EXPECT_TRUE(CompanionSettings::load(dir.file("NONE.INI")));
}

}  // namespace
}  // namespace plova::rt
