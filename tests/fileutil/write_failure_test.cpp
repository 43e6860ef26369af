// Writes that fail part way: an import or a new entry cut short by a file-size limit or a full
// disk leaves the address file ending after its last whole record, which dbfread counts as we
// do, and the error report says why; a stale index on a full data drive does not stop a backup
// or an export to another drive.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "fileutil/backup_reload.h"
#include "fileutil/export_import.h"
#include "fileutil/fileutil_fixture.h"
#include "fileutil/optimize.h"
#include "records/entry_form.h"
#include "support/case_names.h"
#include "support/dbf_peer.h"
#include "support/file_size_limit.h"
#include "support/small_drive.h"

namespace plova::testing {
namespace {

constexpr std::size_t kHeaderLength = 545;
constexpr std::size_t kRecordLength = 190;

std::vector<Entry> numbered_entries(int count) {
  std::vector<Entry> entries;
  for (int i = 0; i < count; ++i)
    entries.push_back({"Kept" + std::to_string(1000 + i), "Ann", "", ""});
  return entries;
}

std::string import_lines(int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) lines += "Imported" + std::to_string(1000 + i) + ",Bob\r\n";
  return lines;
}

class WriteFailure : public FileUtilTest {
 protected:
  // Answers the program's waits with `batches` in turn, noting the error report's reason row.
  void answer_noting_reasons(std::vector<std::string> batches) {
    std::vector<Step> steps;
    for (const std::string& keys : batches) {
      steps.push_back([this, keys] {
        reasons_ += h.text(13, 6, 60) + "\n";
        type(keys);
      });
    }
    answer(steps);
  }
  bool reported(const std::string& reason) const {
    return reasons_.find("REASON   : " + reason) != std::string::npos;
  }

  // The address file holds whole records only, ends with its end-of-file mark, and dbfread
  // reads as many records as the program. Returns that number.
  uint32_t expect_whole_records() {
    auto t = rt::Table::open(dbf());
    EXPECT_TRUE(t) << t.message();
    if (!t) return 0;
    const uint32_t count = t->reccount();
    (void)t->close();
    const std::string bytes = read_file(dbf());
    EXPECT_EQ(bytes.size(), kHeaderLength + count * kRecordLength + 1) << "a piece of a record";
    EXPECT_EQ(bytes.back(), '\x1A');
    std::string output;
    EXPECT_EQ(dbfread_record_count(dbf(), &output), count) << output;
    return count;
  }

  std::string reasons_;
};

// `ulimit -f` during an import: the record that crosses the limit is taken back.
TEST_F(WriteFailure, AnImportPastTheFileSizeLimitKeepsWholeRecordsOnly) {
  make_address_file(numbered_entries(200));
  h.dir.write("IMPORT.TXT", import_lines(20));
  const std::size_t size = read_file(dbf()).size();
  answer_noting_reasons({"Y", "C:\\IMPORT.TXT\r", "Y", " "});
  {
    FileSizeLimit limit(size + 3 * kRecordLength + 95);
    ADIMPTXT(h.app);
  }
  EXPECT_TRUE(reported("File too large")) << reasons_;
  EXPECT_EQ(expect_whole_records(), 203u);
  auto t = rt::Table::open(dbf(), ntx(), kAddressKey);
  ASSERT_TRUE(t) << t.message();
  uint32_t visited = 0;
  for (rt::Status s = t->go_top(); s && !t->eof(); s = t->skip(1)) ++visited;
  EXPECT_EQ(visited, 203u);
}

// `ulimit -f` while a new entry is saved: the entry is not written, not even in part.
TEST_F(WriteFailure, ANewEntryPastTheFileSizeLimitIsNotWrittenInPart) {
  make_address_file(numbered_entries(200));
  const std::size_t size = read_file(dbf()).size();
  ASSERT_EQ(open_address_file(h.app, true), "");
  // Book, last, first and middle initial, Page Down; "Y" to the question; the report; Quit.
  answer_noting_reasons({"\rLimit\rLee\r\r\x03", "Y", " ", "Q"});
  {
    FileSizeLimit limit(size + 100);
    ADD_REC(h.app);
  }
  h.rt.close_all();
  EXPECT_TRUE(reported("File too large")) << reasons_;
  EXPECT_EQ(expect_whole_records(), 200u);
}

// A full data drive during an import. The index lies on another drive, so that the address
// file is the one to run out of room.
TEST_F(WriteFailure, AnImportThatFillsTheDiskKeepsWholeRecordsOnly) {
  SmallDrive drive(h.path("DATA"), 256 * 1024);
  if (!drive.unavailable().empty()) GTEST_SKIP() << drive.unavailable();
  std::filesystem::create_directory(h.path("ELSEWHERE"));
  h.dir.write("ELSEWHERE/PLOVAFIL.NTX", "");
  std::filesystem::create_symlink(h.path("ELSEWHERE/PLOVAFIL.NTX"), ntx());
  make_address_file(numbered_entries(100));
  h.dir.write("IMPORT.TXT", import_lines(2000));
  drive.fill();
  answer_noting_reasons({"Y", "C:\\IMPORT.TXT\r", "Y", " "});
  ADIMPTXT(h.app);
  EXPECT_TRUE(reported("No space left on device")) << reasons_;
  EXPECT_GT(expect_whole_records(), 100u);
}

// The index is stale and the data drive too full to rebuild it: backup and export still write
// the live records in name order to another drive.
struct CopyCase {
  const char* name;
  bool backup;  // else the export
  friend void PrintTo(const CopyCase& c, std::ostream* out) { *out << c.name; }
};

class FullDataDrive : public FileUtilTest, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(FullDataDrive, BackupAndExportToAnotherDriveStillRunInNameOrder) {
  const bool backup = GetParam().backup;
  SmallDrive drive(h.path("DATA"), 256 * 1024);
  if (!drive.unavailable().empty()) GTEST_SKIP() << drive.unavailable();
  std::filesystem::create_directory(h.path("BACKUP"));
  make_address_file(ten_entries_three_deleted());
  {
    // Another program adds an entry: the index no longer matches the table.
    auto t = rt::Table::open(dbf());
    ASSERT_TRUE(t) << t.message();
    ASSERT_TRUE(t->append({{"LASTNAME", "Baxter"}, {"FIRSTNAME", "Ida"}}));
    ASSERT_TRUE(t->close());
  }
  drive.fill();
  answer({[&] { type("Y"); }, [&] { type_path("C:\\BACKUP\\"); }, [&] { type("Y"); },
          [&] {
            EXPECT_TRUE(shows(backup ? " COPYING COMPLETE " : " EXPORTING COMPLETE "))
                << h.terminal.dump();
            type(" ");
          }});
  if (backup) {
    ADBKUP(h.app);
  } else {
    ADEXPTXT(h.app);
  }
  EXPECT_TRUE(all_steps_taken()) << h.terminal.dump();

  std::vector<Entry> expected = seven_live_in_name_order();
  expected.insert(expected.begin() + 1, {"Baxter", "Ida", "", ""});
  if (backup) {
    std::vector<std::string> lines;
    for (const Entry& e : expected) lines.push_back(dbfread_line(e));
    EXPECT_EQ(dbfread(h.path("BACKUP/PLOVAFIL.HLD")), lines);
  } else {
    const std::string text = read_file(h.path("BACKUP/PLOVAFIL.TXT"));
    ASSERT_EQ(text.size(), expected.size() * 191 + 1);
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(StoredRecord::trimmed(text.substr(i * 191, 22)), expected[i].last) << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Copies, FullDataDrive,
                         ::testing::Values(CopyCase{"Backup", true}, CopyCase{"Export", false}),
                         NameFromLabel());

// A backup, an export or an optimize that fills its drive part way through the copy: the error
// report says why, and the drive holds what it held before (the older backup or export, the
// address file and its index), with nothing of the unfinished copy left behind.
struct FullDriveCase {
  const char* name;
  const char* drive;                 // where the copy is written
  std::vector<std::string> answers;  // up to the copy
  const char* older;                 // a file already on the drive, which must stay as it was
  void (*procedure)(App&);
  const char* reason;
  friend void PrintTo(const FullDriveCase& c, std::ostream* out) { *out << c.name; }
};

class FullDrive : public WriteFailure, public ::testing::WithParamInterface<FullDriveCase> {};

TEST_P(FullDrive, ACopyThatFillsItsDriveSaysSoAndLeavesWhatWasThere) {
  const FullDriveCase& c = GetParam();
  SmallDrive drive(h.path(c.drive), 1024 * 1024);
  if (!drive.unavailable().empty()) GTEST_SKIP() << drive.unavailable();
  make_address_file(numbered_entries(2000));
  if (*c.older) h.dir.write(c.older, "an older copy");
  std::map<std::string, std::string> before;
  for (const auto& entry : std::filesystem::directory_iterator(h.path(c.drive))) {
    before[entry.path().filename()] = read_file(entry.path());
  }
  // Room for about half the copy: it fails part way, not at its first write.
  drive.fill();
  const std::string filler = h.path(c.drive) + "/FILLER";
  std::filesystem::resize_file(filler, std::filesystem::file_size(filler) - 200 * 1024);
  std::vector<std::string> answers = c.answers;
  answers.insert(answers.end(), {" ", " "});
  answer_noting_reasons(answers);
  c.procedure(h.app);
  EXPECT_TRUE(reported(c.reason)) << reasons_;
  std::filesystem::remove(filler);
  std::map<std::string, std::string> after;
  for (const auto& entry : std::filesystem::directory_iterator(h.path(c.drive))) {
    after[entry.path().filename()] = read_file(entry.path());
  }
  EXPECT_TRUE(after == before) << after.size() << " files on the drive";
}

INSTANTIATE_TEST_SUITE_P(
    Copies, FullDrive,
    ::testing::Values(FullDriveCase{"Backup",
                                    "BACKUP",
                                    {"Y", "C:\\BACKUP\\\r", "Y"},
                                    "BACKUP/PLOVAFIL.HLD",
                                    ADBKUP,
                                    "No space left on device"},
                      FullDriveCase{"Export",
                                    "BACKUP",
                                    {"Y", "C:\\BACKUP\\\r", "Y"},
                                    "BACKUP/PLOVAFIL.TXT",
                                    ADEXPTXT,
                                    "the file cannot be written (is the disk full?)"},
                      FullDriveCase{
                          "Optimize", "DATA", {"Y", "P"}, "", ADOPTMZ, "No space left on device"}),
    NameFromLabel());

}  // namespace
}  // namespace plova::testing
