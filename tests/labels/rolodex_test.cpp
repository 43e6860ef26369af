// The Rolodex cards: the card stream at both sizes row by row, notes off, a one-book run, blank
// telephone numbers, the run's name on the header label and the printing screen, the end of the
// run on every way out, the book menu's refusals, and a printer that fails.
#include "labels/rolodex.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "labels/labels_fixture.h"
#include "support/pdf_pages.h"

namespace plova::testing {
namespace {

const std::string kBlankPhones = "Hm (   )    -      Wk (   )    -";

class RolodexTest : public ::testing::Test, public LabelsWorld {
 protected:
  // Through the dialogue to the printout: continue, a size, a book item, notes, no screen list,
  // the loading notice, then `alignment` at the alignment question.
  void run(const std::string& size, const std::string& item, const std::string& notes = "Y",
           std::vector<std::string> alignment = {"Y"}) {
    std::vector<std::string> keys = {"Y", size, item, notes, "N", " "};
    keys.insert(keys.end(), alignment.begin(), alignment.end());
    answer(keys);
    ADPRTROL(h.app);
    EXPECT_EQ(batches_left(), 0u);
    EXPECT_FALSE(h.rt.table.has_value()) << "tables closed";
  }

  // The card stream ends on a fresh sheet holding the reset string and a blank, fed out too.
  void expect_reset_and_two_ejects() {
    const PrintedSheets printed = sheets();
    EXPECT_EQ(printed.fed_out(), 2u);
    EXPECT_EQ(printed.count(), 2u);
    EXPECT_EQ(printed.rows(1), 1);
    const std::string reset = "\f\r" + vars().PER_REGZ + vars().PER_SIXZ + " \f\r";
    const std::string bytes = h.printed();
    ASSERT_GE(bytes.size(), reset.size());
    EXPECT_EQ(bytes.substr(bytes.size() - reset.size()), reset);
  }
};

TEST_F(RolodexTest, CompleteFileCardsAtBothSizesRowByRow) {
  struct Case {
    std::string label;
    std::string size;
    int second_trial, header, first_card, second_card;
    std::string spacing;  // the line spacing sent after regular print
  };
  const std::vector<Case> cases = {
      {"standard", "S", 8, 16, 24, 32, "\x1B\x30"},
      {"enlarged", "E", 9, 18, 27, 36, "\x1B\x32"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LabelsWorld world;
    world.store_people({kBrown, kAdams});
    world.answer({"Y", c.size, "7", "Y", "N", " ", "Y"});
    ADPRTROL(world.h.app);
    EXPECT_EQ(world.batches_left(), 0u);

    const int h = c.header, a = c.first_card, b = c.second_card;
    expect_sheet(world.sheets(), 0,
                 joined({trial_rows(0),
                         trial_rows(c.second_trial),
                         {{h, "              John Q."},
                          {h + 1, "              Smith's"},
                          {h + 2, "              COMPLETE"},
                          {h + 3, "        ROLODEX LABELS FROM"},
                          {h + 4, "   THE KVRN ADDRESS BOOK SYSTEM"},
                          {h + 5, "        RUN DATE: 01/01/26"},
                          {a, "Dr. Ann B. Adams"},
                          {a + 1, "12 Oak St"},
                          {a + 2, "Suite 4"},
                          {a + 3, "Salem, OR"},
                          {a + 4, "97301-1234"},
                          {a + 5, "Hm (503) 555-1234  Wk (971) 555-9876"},
                          {a + 6, "  likes tea"},
                          {a + 7, "FAMILY ENTRY"},
                          {b, "Bob Brown"},
                          {b + 1, "PO Box 9"},
                          {b + 2, "Bend, OR"},
                          {b + 3, "97701"},
                          {b + 4, kBlankPhones},
                          {b + 6, "NON CODED ENTRY"}}}));
    const std::string PRT = world.vars().PER_REGZ + c.spacing;
    EXPECT_EQ(world.rows_sent(PRT), (std::vector<int>{0}));
    EXPECT_EQ(world.h.speaker.tones, kNotice);
  }
}

// The screens of a card run as the user meets them: each text where it stands and in its
// scheme, and each frame's corners.
TEST_F(RolodexTest, TheCardRunsScreensStandWhereAndAsTheyShould) {
  store_people({kAdams});
  rt::ScreenBuffer printing;
  keep_screen_when_polled(12, 32, " ROLODEX LABELS ", printing);
  run("S", "1");
  const SharedState& v = vars();
  const std::string& BANNER = v.BANNER;
  ASSERT_EQ(seen.size(), 7u);

  const rt::ScreenBuffer& explanation = seen[1];
  expect_texts(explanation, {{5, 15, "\xC9", BANNER},
                             {18, 64, "\xBC", BANNER},
                             {6, 16, " THIS PROGRAM WILL PRINT EITHER STANDARD ONE UP ", BANNER},
                             {13, 16, " QUIRE A PRINTER ABLE TO PRINT 8LPI.  THE ENLAR-", BANNER},
                             {14, 16, " GED LABELS WILL USE THE REGULAR AND 6LPI CODES.", BANNER},
                             {16, 16, " MAKE SURE PRINTER IS TURNED ON AND POSITIONED  ", BANNER},
                             {17, 31, " AT HEAD OF FORM! ", BANNER},
                             {20, 10, std::string(60, ' '), v.NORMAL},
                             {24, 1, "PICK LABEL SIZE", v.BMENU}});
  EXPECT_EQ(explanation.at(24, 46).attr, AppHarness::enhanced(v.BMENU)) << "the highlight on QUIT";

  // The book menu clears rows 4 to 24 first: nothing of the explanation stays around it.
  const rt::ScreenBuffer& books = seen[2];
  expect_texts(books, {{4, 0, std::string(80, ' '), v.NORMAL},
                       {5, 0, std::string(80, ' '), v.NORMAL},
                       {10, 0, std::string(21, ' '), v.NORMAL},
                       {10, 57, std::string(2, ' '), v.NORMAL},
                       {18, 0, std::string(59, ' '), v.NORMAL},
                       {7, 22, "       SELECT DESIRED BOOK        ", v.NORMAL},
                       {15, 22, " 7) COMPLETE ROLODEX              ", BANNER}});

  const rt::ScreenBuffer& notes = seen[3];
  expect_texts(notes, {{1, 32, "Selected  Option", BANNER},
                       {4, 0, std::string(80, ' '), v.NORMAL},
                       {22, 0, std::string(80, ' '), v.NORMAL},
                       {24, 1, " SHOW NOTES ON OUTPUT ", v.BMENU},
                       {24, 38, " or ", v.BMENU}});
  EXPECT_EQ(notes.at(24, 25).attr, AppHarness::enhanced(v.BMENU)) << "the highlight on YES";

  const rt::ScreenBuffer& alignment = seen[6];
  expect_texts(alignment, {{4, 16, "\xC9", BANNER},
                           {15, 63, "\xBC", BANNER},
                           {11, 17, "    A  \"Q\"  TO EXIT PROGRAM.                  ", BANNER},
                           {23, 0, std::string(80, ' '), v.BMENU},
                           {24, 1, " HIT THE ESCAPE KEY TO STOP PRINT ", v.SHOW}});

  expect_texts(printing, {{10, 35, " PRINTING ", BANNER},
                          {11, 37, "FAMILY", BANNER},
                          {12, 32, " ROLODEX LABELS ", BANNER},
                          {13, 33, " PLEASE WAIT! ", v.BLINKR},
                          {16, 0, std::string(80, ' '), v.NORMAL},
                          {24, 1, " HIT THE ESCAPE KEY TO STOP PRINT ", v.SHOW}});
}

TEST_F(RolodexTest, BlankTelephoneNumbersKeepTheWholeLine) {
  store_people({kBrown});
  run("S", "7");
  const PrintedSheets printed = sheets();
  EXPECT_EQ(printed.row(0, 24 + 4), kBlankPhones);
  EXPECT_EQ(printed.text(0, 28, 12, 1), "-");
  EXPECT_EQ(printed.text(0, 28, 31, 1), "-");
  expect_reset_and_two_ejects();
}

TEST_F(RolodexTest, NotesOffLeaveTheNoteRowEmptyAndThePitch) {
  Person second = kAdams;
  second.last = "Baker";
  store_people({kAdams, second});
  run("S", "7", "N");
  const PrintedSheets printed = sheets();
  for (int card : {24, 32}) {
    SCOPED_TRACE("card at row " + std::to_string(card));
    EXPECT_EQ(printed.row(0, card), card == 24 ? "Dr. Ann B. Adams" : "Dr. Ann B. Baker");
    EXPECT_EQ(printed.row(0, card + 5), "Hm (503) 555-1234  Wk (971) 555-9876");
    EXPECT_EQ(printed.row(0, card + 6), "");
    EXPECT_EQ(printed.row(0, card + 7), "FAMILY ENTRY");
  }
}

// A run for one book prints no book line; the book's name heads the header label and the
// printing screen.
TEST_F(RolodexTest, OneBookRunWithoutBookLineAndTheBooksNameCentred) {
  store_people({kAdams, kBrown});
  std::vector<std::string> printing_screen;
  h.terminal.on_poll([&](HeadlessTerminal& t) {
    if (printing_screen.empty() && t.row(12, 32, 16) == " ROLODEX LABELS ")
      printing_screen = {t.row(10), t.row(11), t.row(12)};
  });
  run("S", "1");
  const PrintedSheets printed = sheets();
  expect_sheet(printed, 0,
               joined({trial_rows(0),
                       trial_rows(8),
                       {{16, "              John Q."},
                        {17, "              Smith's"},
                        {18, "               FAMILY"},
                        {19, "        ROLODEX LABELS FROM"},
                        {20, "   THE KVRN ADDRESS BOOK SYSTEM"},
                        {21, "        RUN DATE: 01/01/26"},
                        {24, "Dr. Ann B. Adams"},
                        {25, "12 Oak St"},
                        {26, "Suite 4"},
                        {27, "Salem, OR"},
                        {28, "97301-1234"},
                        {29, "Hm (503) 555-1234  Wk (971) 555-9876"},
                        {30, "  likes tea"}}}));
  ASSERT_EQ(printing_screen.size(), 3u);
  EXPECT_EQ(printing_screen[0].substr(35, 10), " PRINTING ");
  EXPECT_EQ(printing_screen[1].substr(36, 8), " FAMILY ");
  EXPECT_EQ(printing_screen[2].substr(32, 16), " ROLODEX LABELS ");
  EXPECT_EQ(h.text(1, 32, 16), "Selected  Option");
  expect_reset_and_two_ejects();
}

TEST_F(RolodexTest, CompleteRunNamedOnThePrintingScreenFromColumn36) {
  store_people({kBrown});
  std::string row11;
  h.terminal.on_poll([&](HeadlessTerminal& t) {
    if (row11.empty() && t.row(12, 32, 16) == " ROLODEX LABELS ") row11 = t.row(11);
  });
  run("S", "7");
  EXPECT_EQ(row11.substr(35, 10), " COMPLETE ");
  EXPECT_EQ(h.text(1, 32, 16), "Full File Option");
}

TEST_F(RolodexTest, AnEntryOfABookNoLongerNamedIsNamedByItsCode) {
  Person renamed = kBrown;
  renamed.book = "X";
  store_people({renamed});
  run("S", "7");
  EXPECT_EQ(sheets().row(0, 24 + 6), "X ENTRY");
}

// Giving up at the alignment question, with "Q" or Esc, still resets the printer on a fresh
// sheet, ejects it and signals the end; "N" first prints a second pair, PRT again in front.
TEST_F(RolodexTest, EveryWayOutAfterThePrinterCheckResetsAndEjects) {
  struct Case {
    std::string label;
    std::vector<std::string> alignment;
    int trial_labels;
    std::vector<int> prt_rows;
  };
  const std::vector<Case> cases = {
      {"Q", {"Q"}, 2, {0}},
      {"Esc", {kEsc}, 2, {0}},
      {"N then Q", {"N", "Q"}, 4, {0, 16}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LabelsWorld world;
    world.store_people({kAdams});
    std::vector<std::string> keys = {"Y", "S", "7", "Y", "N", " "};
    keys.insert(keys.end(), c.alignment.begin(), c.alignment.end());
    world.answer(keys);
    ADPRTROL(world.h.app);
    EXPECT_EQ(world.batches_left(), 0u);
    SheetRows trials;
    for (int i = 0; i < c.trial_labels; ++i) trials = joined({trials, trial_rows(8 * i)});
    expect_sheet(world.sheets(), 0, trials);
    EXPECT_EQ(world.rows_sent(world.vars().PER_REGZ + world.vars().PER_EIGHTZ), c.prt_rows);
    const std::string tail = "\f\r" + world.vars().PER_REGZ + world.vars().PER_SIXZ + " \f\r";
    const std::string bytes = world.h.printed();
    ASSERT_GE(bytes.size(), tail.size());
    EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);
    EXPECT_EQ(world.sheets().fed_out(), 2u);
    EXPECT_EQ(world.h.speaker.tones, kNotice);
  }
}

// Esc after a trial label's third line ends the pair there: the next pair starts on the row
// after that line. Esc between cards stops after the current card and still resets.
TEST_F(RolodexTest, EscDuringTrialLabelsAndBetweenCards) {
  Person second = kBrown;
  second.last = "Cole";
  store_people({kAdams, kBrown, second});
  bool trial_stopped = false, cards_stopped = false;
  h.terminal.on_poll([&](HeadlessTerminal& t) {
    const std::string printed = h.printed();
    if (!trial_stopped && printed.find("333---") != std::string::npos) {
      trial_stopped = true;
      t.type_ahead_key(27);
    }
    if (!cards_stopped && printed.find("Dr. Ann B. Adams") != std::string::npos) {
      cards_stopped = true;
      t.type_ahead_key(27);
    }
  });
  run("S", "7", "Y", {"N", "Y"});
  SheetRows trial_cut = trial_rows(0);
  trial_cut.resize(3);
  expect_sheet(sheets(), 0,
               joined({trial_cut,
                       trial_rows(3),
                       trial_rows(11),
                       {{19, "              John Q."},
                        {20, "              Smith's"},
                        {21, "              COMPLETE"},
                        {22, "        ROLODEX LABELS FROM"},
                        {23, "   THE KVRN ADDRESS BOOK SYSTEM"},
                        {24, "        RUN DATE: 01/01/26"},
                        {27, "Dr. Ann B. Adams"},
                        {28, "12 Oak St"},
                        {29, "Suite 4"},
                        {30, "Salem, OR"},
                        {31, "97301-1234"},
                        {32, "Hm (503) 555-1234  Wk (971) 555-9876"},
                        {33, "  likes tea"},
                        {34, "FAMILY ENTRY"}}}));
  EXPECT_EQ(rows_sent(vars().PER_REGZ + vars().PER_EIGHTZ), (std::vector<int>{0, 3}));
  expect_reset_and_two_ejects();
  EXPECT_EQ(h.speaker.tones, kNotice);
}

TEST_F(RolodexTest, NoRecordsMeansTheSizeChoiceEndsTheProcedure) {
  answer({"Y", "S"});
  ADPRTROL(h.app);
  EXPECT_EQ(batches_left(), 0u);
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(text_of(seen[1], 20, 10, 60),
            " THERE ARE NO ACTIVE RECORDS IN THE DATA BASE AT THIS TIME. ");
  EXPECT_EQ(text_of(seen[1], 24, 1, 59),
            "PICK LABEL SIZE   STANDARD   or   ENLARGED    QUIT PROGRAM ");
  EXPECT_EQ(h.printed(), "");
}

// An unnamed book item shows the menu again; a book without entries says so and shows it
// again; 8 leaves.
TEST_F(RolodexTest, BookMenuRefusesUnnamedAndEmptyBooks) {
  store_people({kBrown});
  answer({"Y", "S", "3", "2", " ", "8"});
  ADPRTROL(h.app);
  EXPECT_EQ(batches_left(), 0u);
  ASSERT_EQ(seen.size(), 6u);
  const rt::ScreenBuffer& menu = seen[2];
  EXPECT_EQ(text_of(menu, 7, 22, 34), "       SELECT DESIRED BOOK        ");
  EXPECT_EQ(text_of(menu, 9, 22, 34), " 1) FAMILY                        ");
  EXPECT_EQ(text_of(menu, 11, 22, 34), " 3) NO ENTRY FOR THIS SELECTION   ");
  EXPECT_EQ(text_of(menu, 16, 22, 34), " 8) QUIT PROGRAM                  ");
  EXPECT_EQ(text_of(menu, 24, 28, 25), " RETURN TO THE MAIN MENU ");
  EXPECT_EQ(text_of(seen[3], 11, 22, 34), " 3) NO ENTRY FOR THIS SELECTION   ") << "menu again";
  EXPECT_EQ(text_of(seen[4], 12, 23, 32), " NO RECORDS FOR THAT SELECTION! ");
  EXPECT_EQ(text_of(seen[4], 13, 23, 32), "   PRESS ANY KEY TO CONTINUE!   ");
  EXPECT_EQ(h.speaker.tones, kNotice);
  EXPECT_EQ(text_of(seen[5], 7, 22, 34), "       SELECT DESIRED BOOK        ");
  EXPECT_EQ(h.printed(), "");
}

TEST_F(RolodexTest, APrinterThatFailsEndsWithTheErrorReportNotTheEndSignal) {
  store_people({kAdams});
  printer_fails();
  answer({"Y", "S", "7", "Y", "N", " ", "x"});
  ADPRTROL(h.app);
  EXPECT_EQ(batches_left(), 0u);
  expect_printing_error_report();
  EXPECT_TRUE(h.speaker.tones.empty());
}

// Standard Rolodex cards at 8 lines per inch as a PDF printout: the card stream on one page, the
// reset sheet (blank) left out.
TEST_F(RolodexTest, StandardCardsAsAPdfStandOnOnePageAsOnTheirSheet) {
  store_people({kBrown, kAdams});
  run("S", "7");
  EXPECT_EQ(expect_pdf_shows_sheets(h.printed(), 8), 1u);
}

}  // namespace
}  // namespace plova::testing
