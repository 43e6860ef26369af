#include "app/address_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "runtime/runtime.h"
#include "support/app_harness.h"
#include "support/command.h"
#include "support/files.h"

namespace plova {
namespace {

using testing::AppHarness;
using testing::CommandResult;
using testing::run_command;

TEST(AddressFile, NamesFollowTheDataDirectory) {
  AppHarness h;
  EXPECT_EQ(address_file_name(h.app), "PLOVAFIL.DBF");
  EXPECT_EQ(index_file_name(h.app), "PLOVAFIL.NTX");
  EXPECT_EQ(address_file_host_path(h.app), h.path("PLOVAFIL.DBF"));
  h.app.vars.PER_PATH = "C:\\ADDR\\";
  EXPECT_EQ(address_file_name(h.app), "C:\\ADDR\\PLOVAFIL.DBF");
  EXPECT_EQ(index_file_name(h.app), "C:\\ADDR\\PLOVAFIL.NTX");
  std::filesystem::create_directory(h.path("addr"));
  EXPECT_EQ(address_file_host_path(h.app), h.path("addr/PLOVAFIL.DBF"));
  h.app.vars.PER_PATH = "Q:\\";
  EXPECT_EQ(address_file_host_path(h.app), "");
  EXPECT_FALSE(address_file_exists(h.app));
}

TEST(AddressFile, CreatedEmptyWithIndexAndNoBuilderLeft) {
  AppHarness h;
  h.app.vars.NUM_RECS = 5;
  ASSERT_EQ(create_address_file(h.app), "");

  EXPECT_TRUE(address_file_exists(h.app));
  EXPECT_TRUE(index_file_exists(h.app));
  EXPECT_FALSE(std::filesystem::exists(h.path("BUILDER.DBF")));
  EXPECT_FALSE(h.rt.table.has_value());
  EXPECT_EQ(h.app.vars.NUM_RECS, 0);

  auto layout = rt::Table::read_layout(h.path("PLOVAFIL.DBF"));
  ASSERT_TRUE(layout) << layout.message();
  EXPECT_EQ(layout.value(), address_fields());

  ASSERT_EQ(open_address_file(h.app, true), "");
  EXPECT_EQ(h.rt.table->reccount(), 0u);
  EXPECT_EQ(h.rt.table->index_expression(), kAddressKey);
  EXPECT_TRUE(h.rt.table->eof());
}

TEST(AddressFile, CreatedFileIsReadByDbfreadAsTheSixteenFields) {
  AppHarness h;
  h.app.vars.PER_PATH = "C:\\DATA\\";
  std::filesystem::create_directory(h.path("DATA"));
  ASSERT_EQ(create_address_file(h.app), "");

  const std::string script =
      "from dbfread import DBF; t=DBF('" + h.path("DATA/PLOVAFIL.DBF") +
      "', encoding='cp437'); print(len(list(t)), ' '.join('%s:%s:%d:%d' % (f.name, f.type, "
      "f.length, f.decimal_count) for f in t.fields))";
  const CommandResult dbfread = run_command("/usr/bin/python3 -c \"" + script + "\" 2>&1");
  ASSERT_EQ(dbfread.exit_code, 0) << dbfread.output;
  EXPECT_EQ(dbfread.output,
            "0 LASTNAME:C:22:0 FIRSTNAME:C:14:0 MIDINIT:C:1:0 TITLE:C:6:0 ADDR1:C:30:0 "
            "ADDR2:C:30:0 CITY:C:23:0 STATE:C:2:0 ZIP:C:5:0 ZIP2:C:4:0 ACDE:C:3:0 PHONE:C:7:0 "
            "WACDE:C:3:0 WPHONE:C:7:0 NOTE:C:31:0 BOOK:C:1:0\n");
  EXPECT_TRUE(std::filesystem::exists(h.path("DATA/PLOVAFIL.NTX")));
  EXPECT_FALSE(std::filesystem::exists(h.path("BUILDER.DBF")));
  EXPECT_FALSE(std::filesystem::exists(h.path("DATA/BUILDER.DBF")));
}

TEST(AddressFile, CreationInAMissingDirectoryFailsWithAReport) {
  AppHarness h;
  h.app.vars.PER_PATH = "C:\\NOWHERE\\";
  h.app.vars.NUM_RECS = 4;
  const std::string error = create_address_file(h.app);
  EXPECT_FALSE(error.empty());
  EXPECT_NE(error.find("C:\\NOWHERE\\PLOVAFIL.DBF"), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(h.path("BUILDER.DBF")));
  EXPECT_FALSE(std::filesystem::exists(h.path("NOWHERE")));
  EXPECT_FALSE(h.rt.table.has_value());
  EXPECT_EQ(h.app.vars.NUM_RECS, 4);
}

TEST(AddressFile, CreationOnADriveThatIsNotReadyFailsWithAReport) {
  AppHarness h;
  h.app.vars.PER_PATH = "Q:\\";
  EXPECT_NE(create_address_file(h.app), "");
  EXPECT_FALSE(std::filesystem::exists(h.path("BUILDER.DBF")));
}

TEST(AddressFile, CountsOnlyRecordsNotMarkedDeleted) {
  AppHarness h;
  ASSERT_EQ(create_address_file(h.app), "");
  ASSERT_EQ(open_address_file(h.app, true), "");
  for (const char* name : {"Baker", "Adams", "Clark"}) {
    ASSERT_TRUE(h.rt.table->append_blank());
    ASSERT_TRUE(h.rt.table->replace("LASTNAME", name));
  }
  ASSERT_TRUE(h.rt.table->go_top());
  ASSERT_TRUE(h.rt.table->mark_deleted());
  ASSERT_TRUE(h.rt.table->go_bottom());
  const uint32_t at = h.rt.table->recno();

  ASSERT_EQ(count_active_records(h.app), "");
  EXPECT_EQ(h.app.vars.NUM_RECS, 2);
  ASSERT_TRUE(h.rt.table.has_value());  // a table the caller opened stays open, where it was
  EXPECT_EQ(h.rt.table->recno(), at);

  h.rt.close_all();
  h.app.vars.NUM_RECS = 0;
  ASSERT_EQ(count_active_records(h.app), "");
  EXPECT_EQ(h.app.vars.NUM_RECS, 2);
  EXPECT_FALSE(h.rt.table.has_value());
}

TEST(AddressFile, OpeningAMissingFileGivesItsTypedName) {
  AppHarness h;
  const std::string error = open_address_file(h.app, false);
  EXPECT_NE(error.find("PLOVAFIL.DBF"), std::string::npos) << error;
  EXPECT_EQ(error.find(h.dir.str()), std::string::npos) << error;
  EXPECT_FALSE(h.rt.table.has_value());
  EXPECT_NE(count_active_records(h.app), "");
}

// The index holds every name: it is made with the address file's permissions, never wider,
// whatever the umask says.
TEST(AddressFile, TheIndexTakesTheAddressFilesPermissions) {
  AppHarness h;
  const mode_t old_mask = ::umask(077);
  const std::string made = create_address_file(h.app);
  ::umask(old_mask);
  ASSERT_EQ(made, "");
  struct stat table {};
  struct stat index {};
  ASSERT_EQ(::stat(h.path("PLOVAFIL.DBF").c_str(), &table), 0);
  ASSERT_EQ(::stat(h.path("PLOVAFIL.NTX").c_str(), &index), 0);
  EXPECT_EQ(table.st_mode & 0777, 0600u);
  EXPECT_EQ(index.st_mode & 0777, 0600u);

  // An owner who lets the group read the address file lets it read the rebuilt index too.
  ASSERT_EQ(::chmod(h.path("PLOVAFIL.DBF").c_str(), 0640), 0);
  ASSERT_EQ(::chmod(h.path("PLOVAFIL.NTX").c_str(), 0640), 0);
  ASSERT_EQ(open_address_file(h.app, false), "");
  ASSERT_EQ(index_address_file(h.app), "");
  h.rt.close_all();
  ASSERT_EQ(::stat(h.path("PLOVAFIL.NTX").c_str(), &index), 0);
  EXPECT_EQ(index.st_mode & 0777, 0640u);
}

// A symbolic link planted as BUILDER.DBF in the current directory does not lead the creation
// to write through it: the file it names stays as it was, and the link is gone afterwards.
TEST(AddressFile, ALinkPlantedAsTheStructureTableLeavesItsTargetAlone) {
  AppHarness h;
  std::filesystem::create_directory(h.path("elsewhere"));
  const std::string victim = h.path("elsewhere/precious.txt");
  testing::write_file(victim, "keep me");
  std::filesystem::create_symlink(victim, h.path("BUILDER.DBF"));
  ASSERT_EQ(create_address_file(h.app), "");
  EXPECT_EQ(testing::read_file(victim), "keep me");
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(h.path("BUILDER.DBF"))));
  auto layout = rt::Table::read_layout(h.path("PLOVAFIL.DBF"));
  ASSERT_TRUE(layout) << layout.message();
  EXPECT_EQ(layout.value(), address_fields());
}

}  // namespace
}  // namespace plova
