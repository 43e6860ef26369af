// Backup and reload on real files: the directory dialogue, what the backup file holds (read by
// dbfread too), the reload with its new index and counts, and the error screen.
#include "fileutil/backup_reload.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "fileutil/fileutil_fixture.h"

namespace plova::testing {
namespace {

using rt::key::kCtrlY;
using rt::key::kEsc;

class BackupReload : public FileUtilTest {
 protected:
  BackupReload() { std::filesystem::create_directory(h.path("BACKUP")); }

  // Backs up into `dir`, answering the header, the field, the confirmation and the last key.
  void back_up_to(const std::string& dir) {
    answer({[&] { type("Y"); }, [&] { type_path(dir); }, [&] { type("Y"); }, [&] { type(" "); }});
    ADBKUP(h.app);
    EXPECT_TRUE(all_steps_taken());
  }
  void reload_from(const std::string& dir) {
    answer({[&] { type("Y"); }, [&] { type_path(dir); }, [&] { type("Y"); }, [&] { type(" "); }});
    ADLOAD(h.app);
    EXPECT_TRUE(all_steps_taken());
  }
};

TEST_F(BackupReload, SevenOfTenEntriesAreBackedUpAndReloadedInNameOrder) {
  make_address_file(ten_entries_three_deleted());
  answer({[&] { type("Y"); },
          [&] {
            expect_at(5, 9, "ENTER PATH FOR BACKUP DATABASE:");
            EXPECT_TRUE(in(23, 1, 20, h.app.vars.SHOW));
            expect_at(24, 1, " OR ENTER  ESC  TO EXIT PROGRAM ");
            EXPECT_TRUE(h.rt.modes.status_line);
            type_path("c:\\backup\\");
          },
          [&] {
            expect_at(24, 1, "SATISFIED WITH THE ENTRY?");
            expect_at(24, 29, " YES ");
            expect_at(24, 36, " NO ");
            EXPECT_EQ(h.attr(24, 36), h.enhanced(h.app.vars.BMENU)) << "highlight on NO";
            type("Y");
          },
          [&] {
            expect_at(12, 31, " COPYING COMPLETE ");
            expect_at(14, 26, " Press ANY KEY to Continue. ");
            EXPECT_EQ(h.speaker.tones, kNoticeTones);
            type(" ");
          }});
  ADBKUP(h.app);
  ASSERT_TRUE(all_steps_taken());
  EXPECT_FALSE(h.rt.modes.status_line);
  EXPECT_FALSE(h.rt.table.has_value());

  const std::string backup = h.path("BACKUP/PLOVAFIL.HLD");
  std::vector<std::string> expected;
  for (const Entry& e : seven_live_in_name_order()) expected.push_back(dbfread_line(e));
  EXPECT_EQ(dbfread(backup), expected);
  auto layout = rt::Table::read_layout(backup);
  ASSERT_TRUE(layout);
  EXPECT_EQ(*layout, address_fields());

  std::filesystem::remove(dbf());
  std::filesystem::remove(ntx());
  h.app.vars.NUM_RECS = 0;
  h.speaker.tones.clear();
  answer({[&] { type("Y"); },
          [&] {
            expect_at(7, 14, " THIS PROGRAM WILL OVERWRITE YOUR EXISTING DATABASE ");
            EXPECT_TRUE(in(7, 14, 52, h.app.vars.BANNER));
            expect_at(24, 1, " ENTER THE SOURCE ");
            type_path("C:\\BACKUP\\");
          },
          [&] { type("Y"); },
          [&] {
            expect_at(1, 58, "     7 Active Records");
            expect_at(2, 58, "     7 Total  Records");
            expect_at(11, 31, " COPYING COMPLETE ");
            expect_at(12, 30, " INDEXING  DATABASE ");
            expect_at(14, 30, " INDEXING  COMPLETE ");
            expect_at(16, 26, " Press ANY KEY to Continue. ");
            type(" ");
          }});
  ADLOAD(h.app);
  ASSERT_TRUE(all_steps_taken());
  EXPECT_EQ(h.app.vars.NUM_RECS, 7);

  const std::vector<StoredRecord> reloaded = stored(dbf());
  std::vector<std::string> names;
  for (const StoredRecord& r : reloaded) {
    EXPECT_FALSE(r.deleted);
    names.push_back(r.last());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"adams", "Clark", "Doe", "Evans", "miller", "Miller",
                                             "Young"}));
  auto t = rt::Table::open(dbf(), ntx());
  ASSERT_TRUE(t) << "the new index opens: " << t.message();
  EXPECT_EQ(t->reccount(), 7u);
}

// A backup written elsewhere may hold deleted records: they are not reloaded, while the total
// shown is the backup's own record count, as it stands open when the counts are written.
TEST_F(BackupReload, ReloadLeavesOutDeletedRecordsOfTheBackupAndCountsOverIt) {
  make_address_file({{"Old", "", "", ""}});
  const std::string backup = h.path("BACKUP/PLOVAFIL.HLD");
  ASSERT_TRUE(rt::Table::create(backup, address_fields()));
  {
    auto t = rt::Table::open(backup);
    ASSERT_TRUE(t);
    for (const char* name : {"Zeta", "Gone", "Alpha"}) {
      ASSERT_TRUE(t->append({{"LASTNAME", name}}));
    }
    ASSERT_TRUE(t->go_to(2));
    ASSERT_TRUE(t->mark_deleted());
    ASSERT_TRUE(t->close());
  }
  answer({[&] { type("Y"); }, [&] { type_path("C:\\BACKUP\\"); }, [&] { type("Y"); },
          [&] {
            expect_at(1, 58, "     2 Active Records");
            expect_at(2, 58, "     3 Total  Records");
            EXPECT_TRUE(in(1, 58, 21, h.app.vars.BANNER));
            type(" ");
          }});
  ADLOAD(h.app);
  ASSERT_TRUE(all_steps_taken());
  EXPECT_EQ(h.app.vars.NUM_RECS, 2);
  const std::vector<StoredRecord> reloaded = stored(dbf());
  EXPECT_EQ(last_names(reloaded), (std::vector<std::string>{"Zeta", "Alpha"})) << "stored order";
  for (const StoredRecord& r : reloaded) EXPECT_FALSE(r.deleted);
}

TEST_F(BackupReload, BackupIntoTheDataDirectoryLeavesTheAddressFileAsItWas) {
  make_address_file(ten_entries_three_deleted());
  const std::string before = read_file(dbf());
  back_up_to("C:\\DATA\\");
  EXPECT_EQ(read_file(dbf()), before);
  EXPECT_EQ(stored(data("PLOVAFIL.HLD")).size(), 7u);
  EXPECT_EQ(stored(dbf()).size(), 10u);
}

TEST_F(BackupReload, ASecondBackupReplacesTheFirstWithoutAQuestion) {
  make_address_file({{"First", "", "", ""}});
  back_up_to("C:\\BACKUP\\");
  make_address_file({{"Second", "", "", ""}, {"Third", "", "", ""}});
  back_up_to("C:\\BACKUP\\");
  EXPECT_EQ(last_names(stored(h.path("BACKUP/PLOVAFIL.HLD"))),
            (std::vector<std::string>{"Second", "Third"}));
  // Only the backup itself is left in the directory: no temporary files.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(h.path("BACKUP")),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(BackupReload, ReloadCreatesAMissingAddressFileAndIndexSoThatFunctionsWorkAgain) {
  make_address_file({{"Zed", "", "", ""}, {"Abel", "", "", ""}});
  back_up_to("C:\\BACKUP\\");
  std::filesystem::remove(dbf());
  std::filesystem::remove(ntx());
  reload_from("C:\\BACKUP\\");
  ASSERT_TRUE(address_file_exists(h.app));
  ASSERT_TRUE(index_file_exists(h.app));
  EXPECT_EQ(h.app.vars.NUM_RECS, 2);
  // A function that needs both files passes the header: it writes a backup again.
  std::filesystem::remove(h.path("BACKUP/PLOVAFIL.HLD"));
  back_up_to("C:\\BACKUP\\");
  EXPECT_EQ(last_names(stored(h.path("BACKUP/PLOVAFIL.HLD"))),
            (std::vector<std::string>{"Abel", "Zed"}));
}

TEST_F(BackupReload, ReloadFromADirectoryWithoutBackupShowsTheErrorScreen) {
  make_address_file(ten_entries_three_deleted());
  const std::string before = read_file(dbf());
  const std::string index_before = read_file(ntx());
  answer({[&] { type("Y"); }, [&] { type_path("C:\\BACKUP\\"); }, [&] { type("Y"); },
          [&] {
            expect_at(11, 29, " *****  ERROR!  ***** ");
            expect_at(12, 30, " CHECK PATH & RERUN ");
            expect_at(14, 26, " Press ANY KEY to Continue. ");
            EXPECT_TRUE(in(11, 29, 22, h.app.vars.BANNER));
            EXPECT_EQ(h.speaker.tones, kRefusalTones);
            type(" ");
          }});
  ADLOAD(h.app);
  EXPECT_TRUE(all_steps_taken());
  EXPECT_EQ(read_file(dbf()), before);
  EXPECT_EQ(read_file(ntx()), index_before);
}

TEST_F(BackupReload, ReloadReadsOnlyARegularFile) {
  make_address_file({{"Kept", "", "", ""}});
  const std::string before = read_file(dbf());
  const std::string backup = h.path("BACKUP/PLOVAFIL.HLD");
  const std::vector<std::function<void()>> not_regular = {
      [&] { std::filesystem::create_directory(backup); },
      [&] { ASSERT_EQ(::mkfifo(backup.c_str(), 0600), 0); },
      [&] { std::filesystem::create_symlink("/dev/zero", backup); }};
  for (const auto& make : not_regular) {
    std::filesystem::remove(backup);
    make();
    answer({[&] { type("Y"); }, [&] { type_path("C:\\BACKUP\\"); }, [&] { type("Y"); },
            [&] {
              expect_at(11, 29, " *****  ERROR!  ***** ");
              type(" ");
            }});
    ADLOAD(h.app);
    EXPECT_TRUE(all_steps_taken());
    EXPECT_EQ(read_file(dbf()), before);
  }
}

TEST_F(BackupReload, ReloadOfATableThatIsNoBackupReportsItAndKeepsTheAddressFile) {
  make_address_file({{"Kept", "", "", ""}});
  ASSERT_TRUE(rt::Table::create(h.path("BACKUP/PLOVAFIL.HLD"), {{"NAME", 'C', 10, 0}}));
  const std::string before = read_file(dbf());
  answer({[&] { type("Y"); }, [&] { type_path("C:\\BACKUP\\"); }, [&] { type("Y"); },
          [&] {
            EXPECT_TRUE(shows("ERROR", 7, 7));
            EXPECT_TRUE(shows("C:\\BACKUP\\PLOVAFIL.HLD", 11, 12));
            type(" ");
          }});
  ADLOAD(h.app);
  EXPECT_TRUE(all_steps_taken());
  EXPECT_EQ(read_file(dbf()), before);
}

TEST_F(BackupReload, ReloadOfABackupCutShortReportsItAndKeepsTheAddressFile) {
  make_address_file(ten_entries_three_deleted());
  back_up_to("C:\\BACKUP\\");
  const std::string backup = h.path("BACKUP/PLOVAFIL.HLD");
  // A copy that stopped part way (a diskette pulled, a full stick): the header still counts all
  // seven records, the file ends inside the sixth.
  std::filesystem::resize_file(backup, 545 + 5 * 190 + 100);
  const std::string before = read_file(dbf());
  const std::string index_before = read_file(ntx());
  answer({[&] { type("Y"); }, [&] { type_path("C:\\BACKUP\\"); }, [&] { type("Y"); },
          [&] {
            EXPECT_TRUE(shows("ERROR", 7, 7));
            EXPECT_TRUE(shows("C:\\BACKUP\\PLOVAFIL.HLD", 11, 12));
            EXPECT_TRUE(shows("5 of its 7 records", 13, 14));
            type(" ");
          }});
  ADLOAD(h.app);
  EXPECT_TRUE(all_steps_taken());
  EXPECT_EQ(read_file(dbf()), before);
  EXPECT_EQ(read_file(ntx()), index_before);
  EXPECT_EQ(h.app.vars.NUM_RECS, 7);
}

// The UID store beside a backup (PLOVAFIL.HLU) comes and goes with it: a backup of an address
// file without a store takes away the one an earlier backup left there, and a damaged one does
// not hold a reload up: the report names it, and the entries are reloaded all the same.
TEST_F(BackupReload, TheUidStoreBesideTheBackupNeverHoldsTheReloadUp) {
  make_address_file(ten_entries_three_deleted());
  const std::string uids = h.path("BACKUP/PLOVAFIL.HLU");
  h.dir.write("BACKUP/PLOVAFIL.HLU", "left by an earlier backup");
  back_up_to("C:\\BACKUP\\");
  EXPECT_FALSE(std::filesystem::exists(uids));

  h.dir.write("BACKUP/PLOVAFIL.HLU", "no table at all");
  std::filesystem::remove(dbf());
  answer({[&] { type("Y"); }, [&] { type_path("C:\\BACKUP\\"); }, [&] { type("Y"); },
          [&] {
            EXPECT_TRUE(shows("ERROR", 7, 7));
            EXPECT_TRUE(shows("C:\\BACKUP\\PLOVAFIL.HLU", 11, 12));
            type(" ");
          },
          [&] {
            expect_at(14, 30, " INDEXING  COMPLETE ");
            type(" ");
          }});
  ADLOAD(h.app);
  EXPECT_TRUE(all_steps_taken());
  std::vector<std::string> expected;
  for (const Entry& e : seven_live_in_name_order()) expected.push_back(dbfread_line(e));
  EXPECT_EQ(dbfread(dbf()), expected);
}

TEST_F(BackupReload, BackupToAMissingDirectoryShowsTheErrorScreenAndWritesNothing) {
  make_address_file({{"Kept", "", "", ""}});
  answer({[&] { type("Y"); }, [&] { type_path("C:\\NOWHERE\\"); }, [&] { type("Y"); },
          [&] {
            expect_at(11, 29, " *****  ERROR!  ***** ");
            type(" ");
          }});
  ADBKUP(h.app);
  EXPECT_TRUE(all_steps_taken());
  EXPECT_FALSE(std::filesystem::exists(h.path("NOWHERE")));
}

TEST_F(BackupReload, DirectoryWithoutClosingBackslashIsRefusedAndWithItAccepted) {
  make_address_file({{"Kept", "", "", ""}});
  answer({[&] { type("Y"); }, [&] { type_path("C:\\BACKUP"); },
          [&] {
            expect_at(24, 18, " PATH REQUIRES A DRIVE AND A CLOSING  \"\\\" ");
            EXPECT_EQ(h.speaker.tones, kRefusalTones);
            type_key(kCtrlY);
            type_path("C:\\BACKUP\\");
          },
          [&] {
            expect_at(24, 1, "SATISFIED WITH THE ENTRY?");
            type("Y");
          },
          [&] { type(" "); }});
  ADBKUP(h.app);
  EXPECT_TRUE(all_steps_taken());
  EXPECT_EQ(stored(h.path("BACKUP/PLOVAFIL.HLD")).size(), 1u);
}

TEST_F(BackupReload, NoReturnsToTheFieldWithTheTypedDirectory) {
  make_address_file({{"Kept", "", "", ""}});
  answer({[&] { type("Y"); }, [&] { type_path("C:\\BACKUP\\"); }, [&] { type("N"); },
          [&] {
            expect_at(5, 42, "C:\\BACKUP\\  ");
            expect_at(23, 1, " ENTER THE TARGET ");
            type_key(rt::key::kEnter);
          },
          [&] { type("Y"); }, [&] { type(" "); }});
  ADBKUP(h.app);
  EXPECT_TRUE(all_steps_taken());
  EXPECT_TRUE(std::filesystem::exists(h.path("BACKUP/PLOVAFIL.HLD")));
}

TEST_F(BackupReload, EscInTheFieldOrTheConfirmationDoesNothing) {
  make_address_file(ten_entries_three_deleted());
  const std::string before = read_file(dbf());
  answer({[&] { type("Y"); }, [&] { type_key(kEsc); }});
  ADLOAD(h.app);
  EXPECT_TRUE(all_steps_taken());
  answer({[&] { type("Y"); }, [&] { type_path("C:\\BACKUP\\"); }, [&] { type_key(kEsc); }});
  ADBKUP(h.app);
  EXPECT_TRUE(all_steps_taken());
  EXPECT_FALSE(std::filesystem::exists(h.path("BACKUP/PLOVAFIL.HLD")));
  EXPECT_EQ(read_file(dbf()), before);
  EXPECT_FALSE(h.rt.modes.status_line);
  EXPECT_FALSE(h.rt.table.has_value());
}

TEST_F(BackupReload, AnswerNAtTheHeaderOpensNothing) {
  make_address_file({{"Kept", "", "", ""}});
  answer({[&] { type("N"); }});
  ADBKUP(h.app);
  EXPECT_TRUE(all_steps_taken());
  EXPECT_FALSE(h.rt.table.has_value());
  EXPECT_FALSE(h.rt.modes.status_line);
}

}  // namespace
}  // namespace plova::testing
