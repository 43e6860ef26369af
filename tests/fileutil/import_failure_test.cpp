// Imports that stop part way: a file whose first read fails, a full data drive and a file size
// limit while 50,000 lines go in (a read that fails after 64 KiB: export_import_test). Each ends
// with the error report naming the file and the system's reason; the entries added stay, the header
// and the index agree with the file (dbfread and python3-dbf count as we do), the report says how
// many went in and from which line the rest did not, and a retry from that line completes the file
// without a duplicate.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

#include "fileutil/export_import.h"
#include "fileutil/fileutil_fixture.h"
#include "support/dbf_peer.h"
#include "support/file_size_limit.h"
#include "support/small_drive.h"

namespace plova::testing {
namespace {

constexpr int kLines = 50000;

std::string numbered_lines(int from, int to) {
  std::string lines;
  for (int i = from; i < to; ++i) {
    lines += "\"Name" + std::to_string(100000 + i) + "\",\"First\",\"Q\"\r\n";
  }
  return lines;
}

struct Reported {
  std::string operation, file, reason;
  long added = -1;
  long from_line = -1;
};

class ImportFailure : public FileUtilTest {
 protected:
  // Imports `name`, reading the error report when one comes.
  Reported import_reporting(const std::string& name) {
    Reported r;
    answer({[&] { type("Y"); }, [&] { type_path(name); }, [&] { type("Y"); },
            [&] {
              r.operation = h.text(9, 17, 40);
              r.file = h.text(11, 17, 40);
              for (int row = 13; row <= 15; ++row) r.reason += h.text(row, 17, 57) + " ";
              std::smatch m;
              const std::string digits = "([0-9,]+)";
              std::string flat = std::regex_replace(r.reason, std::regex(" +"), " ");
              if (std::regex_search(flat, m, std::regex(digits + " entr(y was|ies were) added"))) {
                r.added = std::stol(std::regex_replace(m[1].str(), std::regex(","), ""));
              } else if (flat.find("No entry was added") != std::string::npos) {
                r.added = 0;
              }
              if (std::regex_search(flat, m, std::regex("from line " + digits))) {
                r.from_line = std::stol(std::regex_replace(m[1].str(), std::regex(","), ""));
              }
              EXPECT_FALSE(shows("IMPORTING COMPLETE"));
              type(" ");
            }});
    ADIMPTXT(h.app);
    EXPECT_TRUE(all_steps_taken()) << h.terminal.dump();
    return r;
  }

  // The header's count, dbfread's and python3-dbf's agree with the file's whole records, and
  // the index opens without a rebuild and holds every record. Returns the count.
  long expect_header_and_index_agree() {
    const std::string bytes = read_file(dbf());
    const long header = static_cast<unsigned char>(bytes[4]) |
                        static_cast<unsigned char>(bytes[5]) << 8 |
                        static_cast<unsigned char>(bytes[6]) << 16;
    EXPECT_EQ(static_cast<long>(bytes.size()), 545 + header * 190 + 1);
    std::string output;
    EXPECT_EQ(dbfread_record_count(dbf(), &output), header) << output;
    const CommandResult strict = run_command(
        "/usr/bin/python3 -c " +
        shell_quote("import dbf, sys\nt = dbf.Table(sys.argv[1])\nt.open(dbf.READ_ONLY)\n"
                    "print(len(t))\n") +
        " " + shell_quote(dbf()) + " 2>&1");
    EXPECT_EQ(strict.output, std::to_string(header) + "\n");
    const auto ntx_before = std::filesystem::last_write_time(ntx());
    auto t = rt::Table::open(dbf(), ntx(), kAddressKey);
    EXPECT_TRUE(t) << t.message();
    if (!t) return header;
    long visited = 0;
    for (rt::Status s = t->go_top(); s && !t->eof(); s = t->skip(1)) ++visited;
    EXPECT_EQ(visited, header);
    EXPECT_EQ(std::filesystem::last_write_time(ntx()), ntx_before) << "the index was stale";
    return header;
  }

  // Imports the lines of the import file from `line` on, then checks that every name is there
  // once.
  void retry_from(long line) {
    h.dir.write("RETRY.TXT", numbered_lines(static_cast<int>(line) - 1, kLines));
    answer({[&] { type("Y"); }, [&] { type_path("C:\\RETRY.TXT"); }, [&] { type("Y"); },
            [&] {
              expect_at(11, 30, " IMPORTING COMPLETE ");
              type(" ");
            }});
    ADIMPTXT(h.app);
    ASSERT_TRUE(all_steps_taken()) << h.terminal.dump();
    const std::vector<StoredRecord> all = stored(dbf());
    ASSERT_EQ(all.size(), static_cast<std::size_t>(kLines));
    std::set<std::string> names;
    for (const StoredRecord& r : all) names.insert(r.last());
    EXPECT_EQ(names.size(), static_cast<std::size_t>(kLines)) << "a duplicate";
    EXPECT_EQ(*names.begin(), "Name100000");
    EXPECT_EQ(*names.rbegin(), "Name149999");
  }
};

TEST_F(ImportFailure, AFileWhoseFirstReadFailsIsReportedAndNothingHangs) {
  make_address_file({{"Kept", "", "", ""}});
  std::filesystem::create_symlink("/proc/self/mem", h.path("MEM.TXT"));
  const Reported r = import_reporting("C:\\MEM.TXT");
  EXPECT_EQ(StoredRecord::trimmed(r.operation), "Import from");
  EXPECT_EQ(StoredRecord::trimmed(r.file), "C:\\MEM.TXT");
  EXPECT_NE(r.reason.find("Input/output error"), std::string::npos) << r.reason;
  EXPECT_EQ(r.added, 0);
  EXPECT_EQ(last_names(stored(dbf())), std::vector<std::string>{"Kept"});
}

TEST_F(ImportFailure, AFullDriveKeepsWhatWentInWithItsIndexAndTellsWhereTheRestBegins) {
  SmallDrive drive(h.path("DATA"), 2 * 1024 * 1024);
  if (!drive.unavailable().empty()) GTEST_SKIP() << drive.unavailable();
  make_address_file({});
  h.dir.write("IMPORT.TXT", numbered_lines(0, kLines));
  const Reported r = import_reporting("C:\\IMPORT.TXT");
  EXPECT_EQ(StoredRecord::trimmed(r.operation), "Import into");
  EXPECT_EQ(StoredRecord::trimmed(r.file), "C:\\DATA\\PLOVAFIL.DBF");
  EXPECT_NE(r.reason.find("No space left on device"), std::string::npos) << r.reason;
  ASSERT_GT(r.added, 1000);
  ASSERT_LT(r.added, kLines);
  EXPECT_EQ(r.from_line, r.added + 1);
  EXPECT_EQ(expect_header_and_index_agree(), r.added);
  EXPECT_EQ(h.app.vars.NUM_RECS, r.added);
  ASSERT_TRUE(drive.grow(64 * 1024 * 1024));
  retry_from(r.from_line);
}

TEST_F(ImportFailure, AFileSizeLimitKeepsWhatWentInWithItsIndexAndTellsWhereTheRestBegins) {
  make_address_file({});
  h.dir.write("IMPORT.TXT", numbered_lines(0, kLines));
  Reported r;
  {
    FileSizeLimit limit(545 + 12345 * 190 + 100);
    r = import_reporting("C:\\IMPORT.TXT");
  }
  EXPECT_EQ(StoredRecord::trimmed(r.operation), "Import into");
  EXPECT_NE(r.reason.find("File too large"), std::string::npos) << r.reason;
  EXPECT_EQ(r.added, 12345) << r.reason;
  EXPECT_EQ(r.from_line, 12346);
  EXPECT_EQ(expect_header_and_index_agree(), 12345);
  retry_from(r.from_line);
}

}  // namespace
}  // namespace plova::testing
