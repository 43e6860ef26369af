// Reindex, optimize and recall on real files: the index rebuilt after it was deleted, the
// optimized file read by dbfread in name order without deleted records, and recall one record
// at a time and as a group with the counts kept right.
#include "fileutil/optimize.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "fileutil/file_dialogue.h"
#include "fileutil/fileutil_fixture.h"

namespace plova::testing {
namespace {

using rt::key::kEsc;

// The result is 0 when stat fails, so a caller comparing two results must first rule out 0, or two
// failures would count as a match. A file that is replaced by a newly made one gets another
// number, while a file that is merely opened keeps its own.
ino_t inode_of(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class Maintenance : public FileUtilTest {
 protected:
  // The three answers go to the opening question, to the menu with Proceed and Quit Program, and
  // to the key wait after completion. It ends in an EXPECT, so a caller goes on to its own checks
  // even when a step was not reached.
  void optimize() {
    answer({[&] { type("Y"); }, [&] { type("P"); }, [&] { type(" "); }});
    ADOPTMZ(h.app);
    EXPECT_TRUE(all_steps_taken());
  }
  // The marks come in the order the records stand in the file, not in name order, so expected
  // values must follow the order of the entries given to make_address_file.
  std::vector<bool> deletion_marks() const {
    std::vector<bool> marks;
    for (const StoredRecord& r : stored(dbf())) marks.push_back(r.deleted);
    return marks;
  }
};

// Eight entries; the five marked deleted are, in name order, Baker, Doe, Fox, Gray, Hill.
std::vector<Entry> eight_entries_five_deleted() {
  // The fifth value marks an entry deleted; leaving it out makes the entry live. Adams, Carr and
  // Eton are live, which gives the starting count of 3. The entries are out of name order on
  // purpose of the checks: stored order and index order give different results.
  return {{"Hill", "", "", "", true}, {"Adams", "", "", ""},      {"Doe", "", "", "", true},
          {"Carr", "", "", ""},       {"Gray", "", "", "", true}, {"Baker", "", "", "", true},
          {"Eton", "", "", ""},       {"Fox", "", "", "", true}};
}

TEST_F(Maintenance, ReindexRebuildsADeletedIndexAndLeavesTheCounts) {
  make_address_file(ten_entries_three_deleted());
  // With the index gone, ADREINX has to build it from the address file alone, and the later check
  // that it exists cannot be met by the old one.
  std::filesystem::remove(ntx());
  // Ten entries less three deleted leave seven; reindexing moves no records and must leave this
  // number as it is.
  h.app.vars.NUM_RECS = 7;
  answer({[&] { type("Y"); },
          [&] {
            expect_at(12, 28, "  REINDEXING COMPLETE!  ");
            EXPECT_TRUE(in(12, 28, 24, h.app.vars.BANNER));
            expect_at(14, 26, kPressAnyKey);
            EXPECT_EQ(h.speaker.tones, kNoticeTones);
            type(" ");
          }});
  ADREINX(h.app);
  ASSERT_TRUE(all_steps_taken());
  // The procedure has to close the table before it returns; the optimize below opens the same file
  // again.
  EXPECT_FALSE(h.rt.table.has_value());
  EXPECT_EQ(h.app.vars.NUM_RECS, 7);
  ASSERT_TRUE(index_file_exists(h.app));

  // Functions that need the index run again: optimize passes the header and works.
  optimize();
  // Name order ignores letter case: adams comes before Clark and miller stands beside Miller.
  // Ordering by byte values would put both lower-case names after Young.
  EXPECT_EQ(last_names(stored(dbf())), (std::vector<std::string>{"adams", "Clark", "Doe", "Evans",
                                                                 "miller", "Miller", "Young"}));
}

TEST_F(Maintenance, OptimizeLeavesTheActiveEntriesInNameOrderReadByDbfread) {
  make_address_file(ten_entries_three_deleted());
  // A copy left behind under the working name must neither stop the run nor survive it; the check
  // further down expects the name to be gone.
  h.dir.write("DATA/PLOVAFIL.TMP", "left over from an earlier run");
  // The mode is set explicitly because the optimized file comes from a copy: a new file made with
  // the usual default mode would also be readable by others, and the check below would notice.
  std::filesystem::permissions(
      dbf(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  answer({[&] { type("Y"); },
          [&] {
            expect_at(11, 14, " THIS PROGRAM WILL OVERWRITE YOUR EXISTING DATABASE ");
            expect_at(13, 14, "             EXIT THE PROGRAM DO SO NOW             ");
            // These are the double-line corners of code page 437, upper left and lower right. The
            // warning text is 52 columns wide from column 14, so it ends at 65 and the frame
            // closes at 66.
            EXPECT_EQ(h.text(10, 13, 1), "\xC9");
            EXPECT_EQ(h.text(14, 66, 1), "\xBC");
            expect_at(24, 1, " Proceed ");
            expect_at(24, 12, " Quit Program ");
            EXPECT_EQ(h.attr(24, 12), h.enhanced(h.app.vars.BMENU)) << "highlight on Quit";
            // The letter alone chooses Proceed, although the highlight stands on Quit Program.
            type("P");
          },
          [&] {
            // Active and total agree because the three deleted records are no longer in the file,
            // not just hidden.
            expect_at(1, 58, "     7 Active Records");
            expect_at(2, 58, "     7 Total  Records");
            expect_at(12, 29, " OPTIMIZING COMPLETE! ");
            expect_at(13, 26, kPressAnyKey);
            EXPECT_EQ(h.speaker.tones, kNoticeTones);
            type(" ");
          }});
  ADOPTMZ(h.app);
  ASSERT_TRUE(all_steps_taken());
  EXPECT_EQ(h.app.vars.NUM_RECS, 7);
  EXPECT_FALSE(h.rt.table.has_value());

  // The expected lines are compared as a sequence, so this checks the physical order of the
  // records as well as their contents. Reading with dbfread also shows that a reader other than
  // the program's own accepts the file.
  std::vector<std::string> expected;
  for (const Entry& e : seven_live_in_name_order()) expected.push_back(dbfread_line(e));
  EXPECT_EQ(dbfread(dbf()), expected);
  EXPECT_FALSE(std::filesystem::exists(data("PLOVAFIL.TMP")));
  EXPECT_EQ(std::filesystem::status(dbf()).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
      << "the permissions of the old file are kept";
  // The index written with the copy opens as current: it is not built again.
  const ino_t index_inode = inode_of(ntx());
  // Without this, a missing index would give 0 both here and after the open, and the comparison at
  // the end would pass.
  ASSERT_NE(index_inode, 0u);
  auto t = rt::Table::open(dbf(), ntx());
  ASSERT_TRUE(t) << t.message();
  EXPECT_EQ(t->reccount(), 7u);
  EXPECT_EQ(inode_of(ntx()), index_inode);
}

TEST_F(Maintenance, OptimizeOfAFileWhoseRecordsAreAllDeletedLeavesAnEmptyFile) {
  make_address_file({{"One", "", "", "", true}, {"Two", "", "", "", true}});
  answer({[&] { type("Y"); }, [&] { type("P"); },
          [&] {
            // With no records left, both counts are blank rather than zero. A count line is 21
            // columns wide: six for the number, a space, six for the word Active or Total, a
            // space, and seven for Records.
            expect_at(1, 58, std::string(21, ' '));
            expect_at(2, 58, std::string(21, ' '));
            type(" ");
          }});
  ADOPTMZ(h.app);
  ASSERT_TRUE(all_steps_taken());
  EXPECT_EQ(h.app.vars.NUM_RECS, 0);
  // Empty means a readable file with no records: both readers must still be able to open it, so
  // the header has to be in order.
  EXPECT_EQ(dbfread(dbf()), std::vector<std::string>{});
  EXPECT_TRUE(stored(dbf()).empty());
}

TEST_F(Maintenance, QuitProgramOrEscLeavesTheFileAlone) {
  make_address_file(ten_entries_three_deleted());
  const std::string before = read_file(dbf());
  // Both turns use the same file, since neither way out may change it. The second turn also
  // depends on the first having closed the table.
  for (int quit : {static_cast<int>('Q'), static_cast<int>(kEsc)}) {
    answer({[&] { type("Y"); }, [&] { type_key(quit); }});
    ADOPTMZ(h.app);
    EXPECT_TRUE(all_steps_taken());
    EXPECT_EQ(read_file(dbf()), before);
    EXPECT_FALSE(h.rt.table.has_value());
  }
}

TEST_F(Maintenance, RecallWithoutDeletedRecordsSaysSoAndOffersNoMenu) {
  make_address_file({{"Only", "", "", ""}});
  answer({[&] { type("Y"); },
          [&] {
            expect_at(6, 26, " NO DELETED RECORDS ON FILE ");
            expect_at(9, 0, "Press any key to continue...");
            // The notice takes the place of the recall menu, so the only key still needed is the
            // one that dismisses it.
            EXPECT_FALSE(shows("Do You Wish"));
            type(" ");
          }});
  ADRECALL(h.app);
  EXPECT_TRUE(all_steps_taken());
  EXPECT_FALSE(h.rt.table.has_value());
}

TEST_F(Maintenance, AGroupRecallOfFiveRecallsThemAll) {
  make_address_file(eight_entries_five_deleted());
  ASSERT_EQ(h.app.vars.NUM_RECS, 3);
  answer({[&] { type("Y"); },
          [&] {
            expect_at(24, 1, "Do You Wish To Recall Records");
            expect_at(24, 33, " Individually ");
            expect_at(24, 49, " As A Group ");
            expect_at(24, 63, " QUIT PROGRAM ");
            EXPECT_TRUE(in(24, 1, 29, h.app.vars.BMENU));
            EXPECT_EQ(h.attr(24, 33), h.enhanced(h.app.vars.BMENU));
            type("A");
          },
          [&] {
            expect_at(1, 58, "     8 Active Records");
            expect_at(11, 26, " NUMBER RECALLED: ");
            // The number is set right-aligned in ten columns, so five appears as nine spaces and a
            // digit. The active count above has already risen from 3 to 8 at this point.
            expect_at(11, 44, "         5");
            expect_at(13, 31, " PROGRAM COMPLETE ");
            expect_at(14, 26, kPressAnyKey);
            EXPECT_EQ(h.speaker.tones, kNoticeTones);
            type(" ");
          }});
  ADRECALL(h.app);
  ASSERT_TRUE(all_steps_taken());
  EXPECT_EQ(h.app.vars.NUM_RECS, 8);
  EXPECT_EQ(deletion_marks(), std::vector<bool>(8, false));
  // Recall has to reach deleted records, but hiding them must be in force when it returns, or
  // later work in the same session would see them.
  EXPECT_TRUE(h.rt.modes.deleted_hidden);
}

TEST_F(Maintenance, IndividualRecallShowsTheDeletedInNameOrderAndStopsAtQuit) {
  make_address_file(eight_entries_five_deleted());
  std::vector<std::string> shown;
  // Builds the step for one record's question. The key is captured by value because the parameter
  // is gone by the time the step runs; the list of names is a local of the test and outlives the
  // steps, so a reference will do.
  auto ask = [&](const char* key) {
    return [&, key] {
      shown.push_back(StoredRecord::trimmed(h.text(7, 11, 22)));
      expect_at(7, 0, "LAST NAME:");
      EXPECT_NE(h.text(21, 0, 5), "NOTE:") << "notes hidden after NO";
      expect_at(24, 1, " ARE YOU SURE YOU WANT TO ");
      expect_at(24, 27, " RECALL ");
      EXPECT_TRUE(in(24, 27, 8, h.app.vars.BLINKR));
      expect_at(24, 35, " THIS RECORD?");
      EXPECT_TRUE(in(24, 1, 26, h.app.vars.BMENU));
      EXPECT_TRUE(in(24, 35, 13, h.app.vars.BMENU));
      expect_at(24, 50, " Yes ");
      expect_at(24, 57, " No ");
      expect_at(24, 63, " QUIT PROGRAM ");
      EXPECT_EQ(h.attr(24, 57), h.enhanced(h.app.vars.BMENU)) << "highlight on No";
      type(key);
    };
  };
  // Baker is recalled, Doe is passed over, and Fox is on the screen when the program is quit; Gray
  // and Hill are never offered.
  answer({[&] { type("Y"); }, [&] { type("I"); },
          [&] {
            expect_at(24, 1, " SHOW NOTES IN PROGRAM ");
            expect_at(24, 26, " YES ");
            expect_at(24, 33, "or");
            expect_at(24, 37, " NO ");
            EXPECT_TRUE(in(24, 33, 2, h.app.vars.BMENU));
            EXPECT_EQ(h.attr(24, 26), h.enhanced(h.app.vars.BMENU)) << "highlight on YES";
            type("N");
          },
          ask("Y"), ask("N"), ask("Q"),
          [&] {
            expect_at(11, 44, "         1");
            EXPECT_TRUE(h.speaker.tones.empty()) << "no signal after an individual recall";
            type(" ");
          }});
  ADRECALL(h.app);
  ASSERT_TRUE(all_steps_taken());
  // Fox is listed although it was not recalled, because its name is noted before the answer is
  // typed.
  EXPECT_EQ(shown, (std::vector<std::string>{"Baker", "Doe", "Fox"}));
  EXPECT_EQ(h.app.vars.PNOTES, "N");
  // Three live entries and Baker make four; answering No or quitting adds nothing.
  EXPECT_EQ(h.app.vars.NUM_RECS, 4);
  // Stored order: Hill, Adams, Doe, Carr, Gray, Baker, Eton, Fox; only Baker was recalled.
  EXPECT_EQ(deletion_marks(),
            (std::vector<bool>{true, false, true, false, true, false, false, true}));
  EXPECT_TRUE(h.rt.modes.deleted_hidden);
}

TEST_F(Maintenance, RecallOfNothingEndsWithZero) {
  make_address_file(eight_entries_five_deleted());
  // The second Y answers the question about notes, not a recall, which is why PNOTES ends as Y
  // while the count stays at 3.
  answer({[&] { type("Y"); }, [&] { type("I"); }, [&] { type("Y"); }, [&] { type("Q"); },
          [&] {
            expect_at(11, 44, "         0");
            type(" ");
          }});
  ADRECALL(h.app);
  EXPECT_TRUE(all_steps_taken());
  EXPECT_EQ(h.app.vars.NUM_RECS, 3);
  EXPECT_EQ(h.app.vars.PNOTES, "Y");
}

// A symbolic link planted as the optimize copy's name (PLOVAFIL.TMP) in the data directory does
// not lead the copy to the file it names: that file stays as it was, or is not made.
TEST_F(Maintenance, ALinkPlantedAsTheOptimizeCopyLeavesItsTargetAlone) {
  // The two cases fail in different ways: writing through a link to an existing file would
  // overwrite it, and writing through a link to a missing one would create it. Each turn makes the
  // address file anew, so there are deleted records to remove again.
  for (const bool target_exists : {true, false}) {
    SCOPED_TRACE(target_exists ? "a file that exists" : "a file not there yet");
    make_address_file(ten_entries_three_deleted());
    const std::string victim = h.path(target_exists ? "precious.txt" : "planted.txt");
    if (target_exists) write_file(victim, "keep me");
    std::filesystem::create_symlink(victim, data("PLOVAFIL.TMP"));
    optimize();
    // One comparison serves both turns: the existing file must still be there, and the missing one
    // must not have appeared.
    EXPECT_EQ(std::filesystem::exists(victim), target_exists);
    if (target_exists) {
      EXPECT_EQ(read_file(victim), "keep me");
    }
    EXPECT_EQ(last_names(stored(dbf())), (std::vector<std::string>{"adams", "Clark", "Doe", "Evans",
                                                                   "miller", "Miller", "Young"}));
    // symlink_status looks at the link itself. A plain exists follows it, and would report false
    // for a leftover link whose target is missing.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(data("PLOVAFIL.TMP"))));
  }
}

}  // namespace
}  // namespace plova::testing
