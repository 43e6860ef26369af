// The screen list over a report's selection: three entries a page, the moves between pages, the
// layout of one entry, and the single blank entry of an empty selection.
#include "records/screen_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/records_fixture.h"

namespace plova::testing {
namespace {

// Each test follows one order: store the entries, open the file, set the record pointer, queue the
// keys with answer(), then run ADSCRDSP. The keys must be queued first, because they are typed at
// the waits inside that call.
class ScreenListTest : public RecordsTest {
 protected:
  // Seven entries of book F among two of book W, selected by a filter as a report sets it.
  void select_seven() {
    // In name order Ent45 falls between Ent4 and Ent5, and Ent8 comes last. A move that ignored
    // the filter would therefore show a book W entry in the middle of a page or after Ent7.
    store({{.last = "Ent1", .book = "F"},
           {.last = "Ent2", .book = "F"},
           {.last = "Ent3", .book = "F"},
           {.last = "Ent4", .book = "F"},
           {.last = "Ent45", .book = "W"},
           {.last = "Ent5", .book = "F"},
           {.last = "Ent6", .book = "F"},
           {.last = "Ent7", .book = "F"},
           {.last = "Ent8", .book = "W"}});
    open();
    select_book("F");
  }
  void select_book(const std::string& code) {
    // The code is captured by value because the filter is still consulted after this function has
    // returned. The field is compared untrimmed.
    table().set_filter([this, code] { return table().field("BOOK") == code; });
    // Setting the pointer after the filter puts it on the first match, or at the end of the file
    // when nothing matches.
    ASSERT_TRUE(table().go_top());
  }

  // The last names heading the three entry blocks of a screen ("" for an empty block).
  static std::vector<std::string> page(const rt::ScreenBuffer& screen) {
    // Entry blocks start at rows 6, 11 and 16, five rows apart, with the last name in the first 22
    // columns.
    return {trimmed(text_of(screen, 6, 0, 22)), trimmed(text_of(screen, 11, 0, 22)),
            trimmed(text_of(screen, 16, 0, 22))};
  }
};

using Page = std::vector<std::string>;

TEST_F(ScreenListTest, MovesBetweenThePagesOfASevenEntrySelection) {
  select_seven();
  struct Step {
    std::string key;  // typed on the page before
    Page then;        // the page shown after it
  };
  // P from the page Ent4 to Ent6 shows Ent2 to Ent4, so Ent4 is on both pages. The pointer then
  // stands on Ent7, and Ent2 is five records before it. N from the short page with Ent7 alone
  // shows the last full page instead.
  const std::vector<Step> steps = {
      {"N", {"Ent4", "Ent5", "Ent6"}}, {"N", {"Ent7", "", ""}},
      {"N", {"Ent5", "Ent6", "Ent7"}}, {"P", {"Ent2", "Ent3", "Ent4"}},
      {"N", {"Ent5", "Ent6", "Ent7"}}, {"T", {"Ent1", "Ent2", "Ent3"}},
      {"P", {"Ent1", "Ent2", "Ent3"}}, {"N", {"Ent4", "Ent5", "Ent6"}},
      {"P", {"Ent2", "Ent3", "Ent4"}}, {"B", {"Ent5", "Ent6", "Ent7"}},
      // The last page ends at the end of the file: back from the last record, not from beyond.
      {"P", {"Ent2", "Ent3", "Ent4"}},
  };
  std::vector<std::string> keys;
  for (const Step& s : steps) keys.push_back(s.key);
  keys.push_back("E");
  answer(keys);
  ADSCRDSP(h.app);
  EXPECT_EQ(batches_left(), 0u);
  // One screen is kept before each key, E included, so there is one more screen than steps. The
  // assertion stops the test before seen[i + 1] could run past the end.
  ASSERT_EQ(seen.size(), steps.size() + 1);
  EXPECT_EQ(page(seen[0]), (Page{"Ent1", "Ent2", "Ent3"}));
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("after step " + std::to_string(i + 1) + " (" + steps[i].key + ")");
    EXPECT_EQ(page(seen[i + 1]), steps[i].then);
  }
  EXPECT_EQ(text_of(seen[0], 24, 0, 67),
            "  NEXT    PREVIOUS    TOP    or    BOTTOM OF LIST    END SCREENING ");
  // Columns 28 to 31 hold the "or" between TOP and BOTTOM, which is not a choice and keeps the
  // plain menu colours.
  EXPECT_TRUE(in_scheme(seen[0], 24, 28, 4, vars().BMENU));
  EXPECT_EQ(seen[0].at(24, 1).attr, AppHarness::enhanced(vars().BMENU)) << "on NEXT";
}

TEST_F(ScreenListTest, EnterTakesNext) {
  select_seven();
  answer({"\r", "E"});
  ADSCRDSP(h.app);
  EXPECT_EQ(batches_left(), 0u);
  EXPECT_EQ(page(seen[1]), (Page{"Ent4", "Ent5", "Ent6"}));
}

// After N the page shows Ent4 to Ent6 and the pointer has moved on to Ent7. Esc must leave it
// there, and must remain readable as the last key.
TEST_F(ScreenListTest, EscEndsTheListWhereItStands) {
  select_seven();
  answer({"N", kEsc});
  ADSCRDSP(h.app);
  EXPECT_EQ(trimmed(table().field("LASTNAME")), "Ent7");
  EXPECT_EQ(h.rt.keyboard.last_key(), 27);
}

TEST_F(ScreenListTest, EntryLayoutWithHeadingsInitialsZipExtensionAndNotes) {
  store({{.last = "Brown",
          .first = "Ann",
          .initial = "Q",
          .book = "F",
          .addr1 = "1 Elm",
          .city = "Salem",
          .note = "a note",
          .zip2 = "1234"},
         {.last = "Cole", .first = "Bo", .book = "F", .city = "Bend"}});
  open();
  ASSERT_TRUE(table().go_top());
  // Entry has no members for these fields, so they are written straight into the first record,
  // Brown.
  ASSERT_TRUE(table().replace({{"TITLE", "Dr"},
                               {"ADDR2", "Apt 2"},
                               {"STATE", "OR"},
                               {"ZIP", "97301"},
                               {"ACDE", "503"},
                               {"PHONE", "5551234"},
                               {"WACDE", "971"},
                               {"WPHONE", "5550000"}}));
  ASSERT_TRUE(table().go_top());
  vars().PNOTES = "Y";
  answer({"E"});
  ADSCRDSP(h.app);
  const rt::ScreenBuffer& s = seen[0];
  EXPECT_EQ(text_of(s, 4, 0, 80),
            "- NAME, TITLE & BOOK -  ***  ADDRESS, (CO. NAME) & NOTES  ***"
            "  - PHONE NUMBERS -");
  EXPECT_TRUE(in_scheme(s, 4, 0, 22, vars().SHOW));
  EXPECT_EQ(text_of(s, 6, 0, 80),
            "Brown" + std::string(19, ' ') + "1 Elm" + std::string(34, ' ') + "Hm (503) 555-1234");
  EXPECT_EQ(text_of(s, 7, 0, 80), "   Ann Q." + std::string(15, ' ') + "Apt 2" +
                                      std::string(34, ' ') + "Wk (971) 555-0000");
  EXPECT_EQ(text_of(s, 8, 0, 45), "TITLE: Dr  BOOK: F      Salem OR 97301-1234  ");
  EXPECT_EQ(text_of(s, 9, 24, 6), "a note");
  EXPECT_EQ(text_of(s, 12, 0, 6), "   Bo ");
  // Cole has no state, ZIP or extension. The 15 columns checked reach past the place of a hyphen
  // even if the blank state and ZIP keep their widths.
  EXPECT_EQ(text_of(s, 13, 24, 15), "Bend           ") << "no extension after a blank ZIP";

  vars().PNOTES = "N";
  // The first run moved the pointer, so it goes back to the first record.
  ASSERT_TRUE(table().go_top());
  answer({"E"});
  ADSCRDSP(h.app);
  // answer() does not clear the kept screens, so the second run's page is at index 1.
  EXPECT_EQ(text_of(seen[1], 9, 0, 80), std::string(80, ' '));
}

TEST_F(ScreenListTest, AnEmptySelectionShowsOneEntryOfBlankFields) {
  store({{.last = "Brown", .book = "F"}});
  open();
  select_book("Z");
  ASSERT_TRUE(table().eof());
  answer({"N", "P", "E"});
  ADSCRDSP(h.app);
  EXPECT_EQ(batches_left(), 0u);
  for (const rt::ScreenBuffer& s : seen) {
    EXPECT_EQ(text_of(s, 6, 0, 80), std::string(63, ' ') + "Hm (   )    -    ");
    EXPECT_EQ(text_of(s, 7, 0, 80), std::string(63, ' ') + "Wk (   )    -    ");
    // BOOK starts at column 9 here but at column 11 after the title "Dr": the title is printed
    // without its padding.
    EXPECT_EQ(text_of(s, 8, 0, 34), "TITLE:   BOOK:" + std::string(20, ' '));
    EXPECT_EQ(text_of(s, 11, 0, 80), std::string(80, ' '));
  }
}

}  // namespace
}  // namespace plova::testing
