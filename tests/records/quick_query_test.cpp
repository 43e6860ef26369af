// The quick name query: the notes question, finds, the browse and its way back to the find
// screen, and that it leaves the file unchanged and closed.
#include "records/quick_query.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/records_fixture.h"

namespace plova::testing {
namespace {

class QuickQueryTest : public RecordsTest {
 protected:
  void SetUp() override {
    // Adams is the first name and has a note, so a blank find can prove a note shown or hidden.
    // Baker alone is in book F, which gives a book of one entry for the wrap.
    store({{.last = "Adams", .note = "adams note"},
           {.last = "Baker", .book = "F"},
           {.last = "Clark"}});
  }
};

TEST_F(QuickQueryTest, NotesOffHidesTheNoteAndItsLabel) {
  // Enter passes the header, N declines the notes, and a find with a blank name gives Adams. The
  // question is therefore seen[1] and the first entry seen[3].
  answer({"\r", "N", std::string("\r") + kPgDn, "Q"});
  ADNAMQRY(h.app);
  EXPECT_EQ(batches_left(), 0u);
  const rt::ScreenBuffer& asked = seen[1];
  EXPECT_EQ(text_of(asked, 24, 0, 57), "  SHOW NOTES ON OUTPUT    YES    NO    or    QUIT PROGRAM");
  EXPECT_EQ(vars().PNOTES, "N");
  const rt::ScreenBuffer& shown = seen[3];
  EXPECT_EQ(trimmed(text_of(shown, 7, 11, 22)), "Adams");
  // Adams does have a note, so the blank row is the effect of the answer N.
  EXPECT_EQ(text_of(shown, 21, 0, 40), std::string(40, ' '));
  EXPECT_EQ(text_of(shown, 24, 1, 50), " NEXT    PREVIOUS    FIND ANOTHER    QUIT PROGRAM ");
  EXPECT_FALSE(h.rt.table.has_value());
  EXPECT_FALSE(h.rt.modes.status_line);
}

TEST_F(QuickQueryTest, EscInTheBrowseGoesBackToTheFindScreen) {
  // The two F keys differ: in batch 5 F is a book code typed into the find form, in batch 7 it
  // picks FIND ANOTHER. Esc in batch 4 leaves just the browse, while in batch 8 it ends the query.
  answer(
      {"\r", "Y", std::string("\r") + kPgDn, "N", kEsc, std::string("F") + kPgDn, "P", "F", kEsc});
  ADNAMQRY(h.app);
  EXPECT_EQ(batches_left(), 0u);
  EXPECT_EQ(text_of(seen[3], 21, 0, 16), "NOTE: adams note");
  EXPECT_EQ(trimmed(text_of(seen[4], 7, 11, 22)), "Baker");
  const rt::ScreenBuffer& find = seen[5];
  EXPECT_EQ(text_of(find, 24, 62, 8), "Program ") << "Esc leads back to the find screen";
  EXPECT_EQ(text_of(find, 5, 0, 11), "BOOK  CODE:");
  // Book F holds Baker alone: PREVIOUS wraps onto it; the status line counts the book.
  EXPECT_EQ(trimmed(text_of(seen[7], 7, 11, 22)), "Baker");
  EXPECT_EQ(text_of(seen[7], 22, 19, 43), " CURRENTLY IN  FAMILY  BOOK WITH 1 RECORDS ");
  EXPECT_EQ(text_of(seen[8], 24, 62, 8), "Program ") << "FIND ANOTHER leads there too";
  EXPECT_FALSE(h.rt.table.has_value());
}

TEST_F(QuickQueryTest, EnterTakesTheNotesAndTheNextEntry) {
  answer({"\r", "\r", std::string("\r") + kPgDn, "\r", "Q"});
  ADNAMQRY(h.app);
  EXPECT_EQ(batches_left(), 0u);
  const rt::Attr high = AppHarness::enhanced(vars().BMENU);
  // Column 25 is the blank that belongs to the prompt " YES ".
  EXPECT_EQ(seen[1].at(24, 25).attr, high) << "the notes question starts on YES";
  EXPECT_TRUE(in_scheme(seen[1], 24, 1, 22, vars().BMENU));
  // Columns 38 to 41 hold " or ", plain text between the prompts.
  EXPECT_TRUE(in_scheme(seen[1], 24, 38, 4, vars().BMENU));
  EXPECT_EQ(vars().PNOTES, "Y");
  EXPECT_EQ(text_of(seen[3], 21, 0, 16), "NOTE: adams note");
  EXPECT_EQ(seen[3].at(24, 1).attr, high) << "the browse starts on NEXT";
  EXPECT_EQ(trimmed(text_of(seen[4], 7, 11, 22)), "Baker");
}

TEST_F(QuickQueryTest, QuitInTheNotesQuestionLeavesAtOnce) {
  for (const std::string key : {"Q", kEsc}) {
    // Two batches serve the header and the question; a find screen coming up after them would have
    // no keys to read.
    answer({"\r", key});
    ADNAMQRY(h.app);
    EXPECT_EQ(batches_left(), 0u);
    EXPECT_FALSE(h.rt.table.has_value());
  }
}

}  // namespace
}  // namespace plova::testing
