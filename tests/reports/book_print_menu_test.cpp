// The address book print menu: the explanation with its print-size menu, the notes question,
// the book menu with its unnamed books and books without entries, the screen list offer, the
// printer check and the printing screen.
#include "reports/book_print_menu.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "reports/book_fixture.h"
#include "screen/keys.h"

namespace plova::testing {
namespace {

namespace fs = std::filesystem;

constexpr char kHome[] = "\x01";
constexpr char kDown[] = "\x18";

class BookMenuTest : public BookTest {
 protected:
  bool printed_nothing() const { return h.printed().empty(); }
  bool blank_rows(const rt::ScreenBuffer& screen, int top, int bottom) const {
    for (int r = top; r <= bottom; ++r) {
      if (screen.row_text(r, 0, 80) != std::string(80, ' ')) return false;
    }
    return true;
  }
  unsigned char ch(const rt::ScreenBuffer& screen, int row, int col) const {
    return screen.at(row, col).ch;
  }
};

TEST_F(BookMenuTest, TheExplanationStandsOverThePrintSizeMenu) {
  store_entries(sample_entries(2));
  answer({"Y", "Q"});
  ADPRBOOK(h.app);
  ASSERT_EQ(seen.size(), 2u);
  const rt::ScreenBuffer& s = seen[1];
  EXPECT_EQ(text_of(s, 2, 29, 21), "Print Address Book(s)");
  const std::vector<std::string> lines = {
      " TO PRINT THE ADDRESS BOOK YOUR PRINTER MUST BE ",
      " ABLE TO PRINT 8 OR MORE LINES PER INCH AND YOU ",
      " MUST HAVE ENTERED THE BOOK LPI CODES PROPERLY  ",
      " IN THE PERSONALIZE ADDRESS BOOK PROGRAM.  FAIL-",
      " ING THOSE CAVEATS THE PROGRAM WILL PRINT OVER  ",
      " THE PERFORATIONS.  GIVEN THE ENTRY CONSTRAINT  ",
      " YOU MAY CHOOSE REGULAR OR CONDENSED PRINT SIZE.",
      " PLEASE SEE THE DOCUMENTATION FOR INSTRUCTIONS  ",
      " ON HOW TO ASSEMBLE THE BOOK AFTER PRINTING.    ",
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int row = 6 + static_cast<int>(i);
    EXPECT_EQ(text_of(s, row, 16, 48), lines[i]) << "row " << row;
    EXPECT_TRUE(in_scheme(s, row, 16, 48, vars().BANNER)) << "row " << row;
  }
  EXPECT_EQ(text_of(s, 16, 16, 48), " MAKE SURE PRINTER IS TURNED ON AND POSITIONED  ");
  EXPECT_EQ(text_of(s, 17, 31, 18), " AT HEAD OF FORM! ");
  EXPECT_EQ(ch(s, 5, 15), 0xC9);
  EXPECT_EQ(ch(s, 18, 64), 0xBC);
  EXPECT_TRUE(blank_rows(s, 20, 21));
  EXPECT_EQ(text_of(s, 24, 0, 64),
            "  PRINT    CONDENSED    or    REGULAR SIZE TYPE    QUIT PROGRAM ");
  EXPECT_TRUE(in_scheme(s, 24, 23, 4, vars().BMENU));
  EXPECT_EQ(s.at(24, 50).attr, AppHarness::enhanced(vars().BMENU)) << "on QUIT PROGRAM";
  EXPECT_TRUE(printed_nothing());
  EXPECT_FALSE(h.rt.table.has_value());
}

TEST_F(BookMenuTest, WithoutActiveRecordsEvenCondensedReturnsToTheMainMenu) {
  answer({"Y", "C"});
  ADPRBOOK(h.app);
  EXPECT_EQ(batches_left(), 0u);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(text_of(seen[1], 20, 10, 60),
            " THERE ARE NO ACTIVE RECORDS IN THE DATA BASE AT THIS TIME. ");
  EXPECT_EQ(text_of(seen[1], 21, 10, 60),
            " PROGRAM WILL  NOT  PRINT UNTIL ACTIVE RECORDS ARE PRESENT. ");
  EXPECT_TRUE(in_scheme(seen[1], 21, 10, 60, vars().BANNER));
  EXPECT_TRUE(printed_nothing());
  EXPECT_FALSE(h.rt.table.has_value());
}

// Every step of the dialogue clears row 4 alone: the explanation stays behind the notes
// question and around the book menu, and the book menu behind the screen-list question.
TEST_F(BookMenuTest, EachStepClearsRowFourAloneAndDrawsOverWhatStands) {
  store_entries(sample_entries(2));
  answer({"Y", "R", "Y", "7", "Q"});
  ADPRBOOK(h.app);
  EXPECT_EQ(batches_left(), 0u);
  ASSERT_EQ(seen.size(), 5u);
  for (std::size_t i = 2; i < 5; ++i) {
    EXPECT_TRUE(blank_rows(seen[i], 4, 4)) << "screen " << i;
    EXPECT_TRUE(in_scheme(seen[i], 4, 0, 80, vars().NORMAL)) << "screen " << i;
  }
  const rt::ScreenBuffer& notes = seen[2];
  EXPECT_EQ(text_of(notes, 6, 16, 48), " TO PRINT THE ADDRESS BOOK YOUR PRINTER MUST BE ");
  EXPECT_EQ(text_of(notes, 14, 16, 48), " ON HOW TO ASSEMBLE THE BOOK AFTER PRINTING.    ");
  EXPECT_TRUE(in_scheme(notes, 14, 16, 48, vars().BANNER));
  EXPECT_EQ(text_of(notes, 17, 31, 18), " AT HEAD OF FORM! ");
  EXPECT_EQ(ch(notes, 5, 15), 0xC9);
  EXPECT_EQ(text_of(notes, 24, 0, 57), "  SHOW NOTES ON OUTPUT    YES    NO    or    QUIT PROGRAM");
  EXPECT_EQ(notes.at(24, 25).attr, AppHarness::enhanced(vars().BMENU)) << "on YES";

  // The book menu over the explanation: the explanation's frame and the ends of its lines show
  // around the menu's frame.
  const rt::ScreenBuffer& menu = seen[3];
  EXPECT_EQ(ch(menu, 5, 15), 0xC9);
  EXPECT_EQ(ch(menu, 18, 15), 0xC8);
  EXPECT_EQ(text_of(menu, 10, 16, 5), " ING ");
  EXPECT_TRUE(in_scheme(menu, 10, 16, 5, vars().BANNER));
  EXPECT_EQ(text_of(menu, 7, 22, 34), "       SELECT DESIRED BOOK        ");
  EXPECT_EQ(ch(menu, 12, 59), 0xC9);

  const rt::ScreenBuffer& list = seen[4];
  EXPECT_EQ(text_of(list, 7, 22, 34), "       SELECT DESIRED BOOK        ");
  EXPECT_EQ(text_of(list, 15, 22, 34), " 7) COMPLETE BOOK                 ");
  EXPECT_EQ(text_of(list, 17, 60, 17), "SELECT OPTION OR ");
  EXPECT_EQ(text_of(list, 23, 0, 80), std::string(80, ' ')) << "the menu rows cleared";
  EXPECT_EQ(text_of(list, 24, 0, 63),
            "  SHOW SELECTIONS ON SCREEN    YES    NO    or    QUIT PROGRAM ");
  EXPECT_TRUE(printed_nothing());
}

// Books FAMILY and WORK in slots 1 and 3: slot 2 is offered as no entry and cannot print.
TEST_F(BookMenuTest, AnUnnamedBookKeepsTheMenuUp) {
  store_entries(sample_entries(4));
  vars().PER_BOOK2 = "";
  vars().PER_BOOK3 = "WORK";
  vars().PER_BOOK5 = std::string(30, ' ');
  answer({"Y", "R", "Y", kHome, kDown, "\r", "8"});
  ADPRBOOK(h.app);
  EXPECT_EQ(batches_left(), 0u);
  ASSERT_EQ(seen.size(), 7u);
  const rt::ScreenBuffer& menu = seen[3];
  const std::vector<std::string> prompts = {
      " 1) FAMILY                        ", " 2) NO ENTRY FOR THIS SELECTION   ",
      " 3) WORK                          ", " 4) NO ENTRY FOR THIS SELECTION   ",
      " 5) NO ENTRY FOR THIS SELECTION   ", " 6) NON CODED ENTRIES             ",
      " 7) COMPLETE BOOK                 ", " 8) QUIT PROGRAM                  ",
  };
  for (std::size_t i = 0; i < prompts.size(); ++i) {
    const int row = 9 + static_cast<int>(i);
    EXPECT_EQ(text_of(menu, row, 22, 34), prompts[i]) << "row " << row;
  }
  EXPECT_TRUE(in_scheme(menu, 9, 22, 34, vars().BANNER));
  EXPECT_EQ(menu.at(16, 22).attr, AppHarness::enhanced(vars().BANNER)) << "on item 8";
  EXPECT_EQ(text_of(menu, 7, 22, 34), "       SELECT DESIRED BOOK        ");
  EXPECT_EQ(text_of(menu, 8, 21, 36), "\xC7" + std::string(34, '\xC4') + "\xB6");
  EXPECT_EQ(ch(menu, 6, 21), 0xC9);
  EXPECT_EQ(ch(menu, 17, 56), 0xBC);
  EXPECT_EQ(ch(menu, 12, 59), 0xC9);
  EXPECT_EQ(ch(menu, 21, 77), 0xBC);
  const std::vector<std::string> help = {
      "POSITION BAR WITH", "THE UP OR DOWN   ", "ARROW KEYS AND   ", "PRESS ENTER TO   ",
      "SELECT OPTION OR ", "TYPE THE FIRST   ", "CHARACTER OF THE ", "DESIRED OPTION   "};
  for (std::size_t i = 0; i < help.size(); ++i) {
    EXPECT_EQ(text_of(menu, 13 + static_cast<int>(i), 60, 17), help[i]);
  }
  EXPECT_EQ(text_of(menu, 23, 0, 80), std::string(80, '\xCD'));
  EXPECT_TRUE(in_scheme(menu, 23, 0, 80, vars().NORMAL));
  EXPECT_EQ(text_of(menu, 24, 28, 25), " RETURN TO THE MAIN MENU ");

  EXPECT_EQ(text_of(seen[4], 24, 16, 49), " PRINT AN ADDRESS BOOK OF ONLY FAMILY SELECTIONS ");
  EXPECT_EQ(text_of(seen[5], 24, 21, 39), " WILL NOT PRINT (no book name entered) ");
  // Enter on item 2 shows the menu again, the highlight back on item 8.
  EXPECT_EQ(seen[6].at(16, 22).attr, AppHarness::enhanced(vars().BANNER));
  EXPECT_EQ(seen[6].at(10, 22).attr, AppHarness::standard(vars().BANNER));
  EXPECT_TRUE(printed_nothing());
  EXPECT_FALSE(h.rt.table.has_value());
}

// A book without entries says so; the complete book chosen next prints every entry, the
// earlier filter replaced. Typing 7 chooses it at once.
TEST_F(BookMenuTest, ABookWithoutEntriesThenTheCompleteBookPrintsTheWholeFile) {
  std::vector<BookEntry> entries = sample_entries(7);
  for (BookEntry& e : entries) {
    if (e.book == "W") e.book = "";
  }
  store_entries(entries);
  answer({"Y", "R", "Y", "2", " ", "7", "N"});
  ADPRBOOK(h.app);
  EXPECT_EQ(batches_left(), 0u);
  ASSERT_EQ(seen.size(), 7u);
  const rt::ScreenBuffer& none = seen[4];
  EXPECT_EQ(text_of(none, 12, 23, 32), " NO RECORDS FOR THAT SELECTION! ");
  EXPECT_EQ(text_of(none, 13, 23, 32), "   PRESS ANY KEY TO CONTINUE!   ");
  EXPECT_TRUE(in_scheme(none, 12, 23, 32, vars().NORMAL));
  EXPECT_EQ(ch(none, 11, 22), 0xC9);
  EXPECT_EQ(ch(none, 14, 55), 0xBC);
  EXPECT_EQ(none.at(11, 22).attr, AppHarness::standard(vars().BANNER));
  EXPECT_EQ(text_of(seen[5], 16, 22, 34), " 8) QUIT PROGRAM                  ") << "the menu again";
  EXPECT_EQ(text_of(seen[6], 24, 1, 27), " SHOW SELECTIONS ON SCREEN ");
  std::vector<Tone> tones = kNotice;  // no records, then the end of the run
  tones.insert(tones.end(), kNotice.begin(), kNotice.end());
  EXPECT_EQ(h.speaker.tones, tones);
  expect_sheets(expected_book(complete_book(entries)));
}

TEST_F(BookMenuTest, NoToTheScreenListGoesStraightToThePrinterCheck) {
  store_entries(sample_entries(2));
  fs::remove(h.path("dosdevices/lpt1"));
  fs::create_symlink(h.path("no-such-dir/printer"), h.path("dosdevices/lpt1"));
  answer({"Y", "R", "Y", "7", "N", kEsc});
  ADPRBOOK(h.app);
  EXPECT_EQ(batches_left(), 0u);
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(text_of(seen[5], 19, 13, 55),
            "PRINTER ERROR OR NOT ON-LINE. CORRECT OR <ESC> TO ABORT");
  EXPECT_EQ(text_of(seen[5], 24, 1, 27), " SHOW SELECTIONS ON SCREEN ");
  EXPECT_EQ(text_of(seen[5], 7, 22, 34), "       SELECT DESIRED BOOK        ")
      << "the book menu stays behind the printer's message";
  EXPECT_EQ(h.speaker.tones, kRefusal);
  EXPECT_FALSE(fs::exists(h.path("no-such-dir")));
  EXPECT_FALSE(h.rt.table.has_value());
}

// A printer that comes on line while the check waits: its message stays under the printing
// screen, which clears row 4 alone.
TEST_F(BookMenuTest, ThePrinterMessageStaysUnderThePrintingScreen) {
  const std::vector<BookEntry> entries = sample_entries(2);
  store_entries(entries);
  fs::remove(h.path("dosdevices/lpt1"));
  fs::create_symlink(h.path("no-such-dir/printer"), h.path("dosdevices/lpt1"));
  std::optional<rt::ScreenBuffer> shown;
  h.terminal.on_poll([&](HeadlessTerminal& t) {
    if (printing() && !shown) shown = t.screen();
  });
  answer({"Y", "R", "Y", "7", "N"});
  h.terminal.on_wait([this](HeadlessTerminal& t) {
    // The printer comes on line: the file its link leads to is there now.
    if (!type_next_batch(t) && fs::create_directory(h.path("no-such-dir"))) {
      write_file(h.path("no-such-dir/printer"), "");
    }
  });
  ADPRBOOK(h.app);
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ(text_of(*shown, 19, 13, 55), "PRINTER ERROR OR NOT ON-LINE. CORRECT OR <ESC> TO ABORT");
  EXPECT_TRUE(in_scheme(*shown, 19, 13, 55, vars().BANNER));
  EXPECT_EQ(text_of(*shown, 12, 28, 24), " PRINTING ADDRESS BOOK. ");
  EXPECT_EQ(h.speaker.tones.front(), (Tone{600, 3}));
  EXPECT_TRUE(fs::exists(h.path("no-such-dir/printer")));
}

TEST_F(BookMenuTest, TheScreenListThenPrintScreenListPrintsFromTheFirstEntry) {
  const std::vector<BookEntry> entries = sample_entries(7);
  store_entries(entries);
  answer({"Y", "R", "Y", "7", "Y", "N", "E", "P"});
  ADPRBOOK(h.app);
  EXPECT_EQ(batches_left(), 0u);
  ASSERT_EQ(seen.size(), 8u);
  EXPECT_EQ(text_of(seen[4], 24, 0, 63),
            "  SHOW SELECTIONS ON SCREEN    YES    NO    or    QUIT PROGRAM ");
  EXPECT_EQ(text_of(seen[5], 4, 0, 22), "- NAME, TITLE & BOOK -");
  EXPECT_EQ(text_of(seen[5], 6, 0, 6), "AORD01");
  EXPECT_EQ(text_of(seen[6], 6, 0, 6), "BORD04");
  const rt::ScreenBuffer& box = seen[7];
  // Row 4 alone was cleared after the list: its headings are gone, the last page shown stays.
  EXPECT_TRUE(blank_rows(box, 4, 4));
  EXPECT_EQ(text_of(box, 6, 0, 6), "BORD04");
  EXPECT_EQ(text_of(box, 16, 0, 6), "CORD06");
  EXPECT_EQ(text_of(box, 11, 11, 58), "              IF YOU CHOOSE TO PRINT (below)              ");
  EXPECT_EQ(text_of(box, 12, 11, 58), " MAKE SURE YOUR PRINTER IS AT HEAD OF FORM AND TURNED ON. ");
  EXPECT_TRUE(in_scheme(box, 12, 11, 58, vars().BANNER));
  EXPECT_EQ(ch(box, 10, 10), 0xC9);
  EXPECT_EQ(ch(box, 13, 69), 0xBC);
  EXPECT_EQ(text_of(box, 24, 0, 36), "  QUIT PROGRAM    PRINT SCREEN LIST ");
  EXPECT_EQ(box.at(24, 17).attr, AppHarness::enhanced(vars().BMENU)) << "on PRINT SCREEN LIST";
  expect_sheets(expected_book(complete_book(entries)));
}

TEST_F(BookMenuTest, QuitAfterTheScreenListPrintsNothing) {
  store_entries(sample_entries(4));
  answer({"Y", "R", "Y", "7", "Y", "E", "Q"});
  ADPRBOOK(h.app);
  EXPECT_EQ(batches_left(), 0u);
  EXPECT_TRUE(printed_nothing());
  EXPECT_FALSE(h.rt.table.has_value());
}

TEST_F(BookMenuTest, ThePrintingScreenStandsWhileTheBookPrints) {
  store_entries(sample_entries(4));
  std::optional<rt::ScreenBuffer> shown;
  h.terminal.on_poll([&](HeadlessTerminal& t) {
    if (printing() && !shown) shown = t.screen();
  });
  print_with("R", "Y", "7");
  ASSERT_TRUE(shown.has_value());
  const rt::ScreenBuffer& s = *shown;
  // Row 4 alone is cleared: the book menu stays around the printing texts.
  EXPECT_TRUE(blank_rows(s, 4, 4));
  EXPECT_TRUE(in_scheme(s, 4, 0, 80, vars().NORMAL));
  EXPECT_EQ(text_of(s, 7, 22, 34), "       SELECT DESIRED BOOK        ");
  EXPECT_EQ(text_of(s, 12, 22, 6), " 4) NO");
  EXPECT_EQ(text_of(s, 14, 22, 11), " 6) NON COD");
  EXPECT_EQ(text_of(s, 12, 28, 24), " PRINTING ADDRESS BOOK. ");
  EXPECT_TRUE(in_scheme(s, 12, 28, 24, vars().BANNER));
  EXPECT_EQ(text_of(s, 13, 33, 14), " PLEASE WAIT! ");
  EXPECT_TRUE(in_scheme(s, 13, 33, 14, vars().BLINKR));
  EXPECT_TRUE(in_scheme(s, 23, 0, 80, vars().BMENU));
  EXPECT_EQ(text_of(s, 24, 1, 34), " HIT THE ESCAPE KEY TO STOP PRINT ");
  EXPECT_TRUE(in_scheme(s, 24, 1, 34, vars().SHOW));
  EXPECT_EQ(h.rt.screen.scheme().standard, AppHarness::standard(vars().NORMAL));
}

}  // namespace
}  // namespace plova::testing
