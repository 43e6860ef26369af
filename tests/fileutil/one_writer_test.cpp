// Two copies of the program on one address file: while the first works on it, every procedure
// of the second that would open or replace it shows that the file is in use by another copy and
// returns to its menu with nothing written; once the first has closed it, the second works.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <ostream>
#include <string>

#include "fileutil/backup_reload.h"
#include "fileutil/export_import.h"
#include "fileutil/fileutil_fixture.h"
#include "fileutil/optimize.h"
#include "records/maintenance.h"
#include "support/case_names.h"
#include "support/dbf_peer.h"
#include "support/fake_clock.h"
#include "support/headless_terminal.h"
#include "support/recording_speaker.h"

namespace plova::testing {
namespace {

// A second copy of the program with its own terminal, in the same current directory (and so
// with the same drives and the same data directory) as the first.
struct SecondCopy {
  explicit SecondCopy(const AppHarness& first) : rt(terminal, clock, speaker, first.dir.str()) {
    app.vars.PER_PATH = first.app.vars.PER_PATH;
    app.vars.NUM_RECS = first.app.vars.NUM_RECS;
  }

  // Types each batch at the next wait for a key; the report's reason row is noted at each wait.
  void answer(std::vector<std::string> batches) {
    batches_.assign(batches.begin(), batches.end());
    terminal.on_wait([this](HeadlessTerminal& t) {
      reasons.push_back(t.row(13, 6, 60));
      if (batches_.empty()) return;
      t.type(batches_.front());
      batches_.pop_front();
    });
  }
  bool shown_in_use() const {
    for (const std::string& row : reasons) {
      if (row.starts_with("REASON   : in use by another program")) return true;
    }
    return false;
  }

  FakeClock clock;
  HeadlessTerminal terminal{&clock};
  RecordingSpeaker speaker;
  rt::Runtime rt;
  App app{rt};
  std::vector<std::string> reasons;

 private:
  std::deque<std::string> batches_;
};

struct SecondProcedure {
  const char* name;
  void (*procedure)(App&);
  std::vector<std::string> keys;  // up to the error report's key wait, which takes " "
  friend void PrintTo(const SecondProcedure& p, std::ostream* out) { *out << p.name; }
};

class OneWriter : public FileUtilTest, public ::testing::WithParamInterface<SecondProcedure> {
 protected:
  OneWriter() {
    std::filesystem::create_directory(h.path("BACKUP"));
    h.dir.write("IMPORT.TXT", "Imported,One\r\nImported,Two\r\n");
  }
};

TEST_P(OneWriter, ASecondCopyIsRefusedWhileTheFirstHasTheAddressFileOpen) {
  make_address_file(ten_entries_three_deleted());
  {
    // A backup of other entries for the reload to try.
    SecondCopy maker(h);
    maker.answer({"Y", "C:\\BACKUP\\\r", "Y", " "});
    ADBKUP(maker.app);
  }
  const std::string before = read_file(dbf());
  const std::string index_before = read_file(ntx());

  ASSERT_EQ(open_address_file(h.app, true), "");  // the first copy at work on the file
  SecondCopy second(h);
  std::vector<std::string> keys = GetParam().keys;
  keys.push_back(" ");
  second.answer(keys);
  GetParam().procedure(second.app);
  EXPECT_TRUE(second.shown_in_use()) << second.terminal.dump();
  EXPECT_FALSE(second.rt.table.has_value());
  EXPECT_EQ(read_file(dbf()), before) << "the second copy wrote to the address file";
  EXPECT_EQ(read_file(ntx()), index_before) << "the second copy wrote to the index";
  EXPECT_EQ(dbfread_record_count(dbf()), 10);

  // The first copy still works on its file, and once it has closed it the second one may.
  ASSERT_TRUE(h.rt.table->append({{"LASTNAME", "First copy's"}}));
  h.rt.close_all();
  EXPECT_EQ(open_address_file(second.app, true), "");
  EXPECT_EQ(second.rt.table->reccount(), 11u);
}

INSTANTIATE_TEST_SUITE_P(Procedures, OneWriter,
                         ::testing::Values(SecondProcedure{"Maintenance", ADUPDT, {"Y"}},
                                           SecondProcedure{"Import", ADIMPTXT, {"Y"}},
                                           SecondProcedure{
                                               "Reload", ADLOAD, {"Y", "C:\\BACKUP\\\r", "Y"}},
                                           SecondProcedure{"Optimize", ADOPTMZ, {"Y"}},
                                           SecondProcedure{"Reindex", ADREINX, {"Y"}},
                                           SecondProcedure{"Recall", ADRECALL, {"Y"}}),
                         NameFromLabel());

}  // namespace
}  // namespace plova::testing
