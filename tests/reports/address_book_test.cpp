// The printed address book: the imposition of books of 3, 10, 12 and 23 entries, the rows of a
// slot, the index of initials, short name texts, the cover, the control strings, the notes and
// book options, page numbers above 999, Esc while printing and a printer that fails.
#include "reports/address_book.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "reports/book_fixture.h"
#include "screen/keys.h"
#include "support/pdf_pages.h"

namespace plova::testing {
namespace {

const std::string kRegular = "\x12\x1B\x50";
const std::string kCondensed = "\x1B\x0F";
const std::string kBookSpacing = "\x1B\x30";
const std::string kSixLpi = "\x1B\x32";
// What ends every run: the sheet fed out, the reset string and a blank on a fresh sheet, which
// is fed out as well.
const std::string kReset = "\f\r" + kRegular + kSixLpi + " \f\r";

std::string ends(const std::string& bytes, std::size_t n) {
  return bytes.size() < n ? bytes : bytes.substr(bytes.size() - n);
}

// Where the pages of a book fall: the page-number row of each spread, and the half-sheet that
// takes the cover (sheet, first row).
struct Imposition {
  int entries;
  std::vector<std::string> page_rows;  // the page-number rows, spread by spread
  std::size_t cover_sheet;
  int cover_row;
};

void PrintTo(const Imposition& imposition, std::ostream* out) {
  *out << imposition.entries << " entries";
}

std::string page_row(const std::string& left, const std::string& right) {
  std::string row = "." + std::string(17, ' ') + left + std::string(16, ' ') + "..";
  if (right.empty()) return row + std::string(38, ' ') + ".";
  return row + std::string(17, ' ') + right + std::string(16, ' ') + ".";
}

class BookImposition : public BookTest, public ::testing::WithParamInterface<Imposition> {};

TEST_P(BookImposition, PrintsTheSpreadsAndTheCoverAsLaidOut) {
  const Imposition& want = GetParam();
  const std::vector<BookEntry> entries = sample_entries(want.entries);
  store_entries(entries);
  print_with("R", "Y", "7");
  expect_sheets(expected_book(complete_book(entries)));

  const PrintedSheets printed(h.printed());
  for (std::size_t j = 0; j < want.page_rows.size(); ++j) {
    EXPECT_EQ(printed.row(j / 2, j % 2 == 0 ? 39 : 79), want.page_rows[j]) << "spread " << j + 1;
  }
  EXPECT_EQ(printed.text(want.cover_sheet, want.cover_row + 17, 54, 12), "ADDRESS BOOK");
  EXPECT_EQ(printed.text(want.cover_sheet, want.cover_row + 16, 55, 10), "\"COMPLETE\"");
  EXPECT_EQ(h.speaker.tones, kNotice);
}

INSTANTIATE_TEST_SUITE_P(
    Books, BookImposition,
    ::testing::Values(
        // One spread: three entries and two blank slots beside the empty page; the cover on
        // the lower half of the same sheet.
        Imposition{3, {page_row("(  1)", "")}, 0, 40},
        // One spread of pages 1 and 2, no empty page.
        Imposition{10, {page_row("(  1)", "(  2)")}, 0, 40},
        // Page 1 beside the empty page, then page 2 beside page 3 (entries 11 and 12); the
        // cover on the upper half of sheet 2.
        Imposition{12, {page_row("(  1)", ""), page_row("(  2)", "(  3)")}, 1, 0},
        // Pages (1), (2) (5), (3) (4); the cover on the lower half of sheet 2.
        Imposition{23,
                   {page_row("(  1)", ""), page_row("(  2)", "(  5)"), page_row("(  3)", "(  4)")},
                   1,
                   40}),
    [](const ::testing::TestParamInfo<Imposition>& info) {
      return std::to_string(info.param.entries) + "Entries";
    });

// The cover of a book of three entries, on the lower half of the first sheet, row by row as its
// table places each text for this owner: the owner's name, the title, the two address lines and
// the city line centred in the right half, the two telephone lines from column 51, the date.
TEST_F(BookTest, TheCoverRowByRow) {
  store_entries(sample_entries(3));
  print_with("R", "Y", "7");
  const std::string frame =
      ".                                      ..                                      .";
  std::vector<std::string> cover(41, frame);
  cover[0] = cover[40] = std::string(80, '.');
  cover[14] = ".                                      ..            Ann B. Owner's            .";
  cover[15] = ".                 The                  ..                                      .";
  cover[16] = ".              Quillfen's              ..              \"COMPLETE\"              .";
  cover[17] = ".             Address Book             ..             ADDRESS BOOK             .";
  cover[18] = ".                System                ..                                      .";
  cover[19] = ".                PLOVA                 ..              1 Home Road             .";
  cover[20] = ".             Version  2.1             ..                Flat 2                .";
  cover[21] = ".                                      ..          Dover DE 19901-4321         .";
  cover[23] = ".                                      ..          Hm# (302) 555-1234          .";
  cover[25] = ".                                      ..          Wk# (410) 555-9876          .";
  cover[39] = ".                                      ..           January  1, 2026           .";
  const PrintedSheets printed(h.printed());
  for (int r = 0; r <= 40; ++r) {
    EXPECT_EQ(printed.row(0, 40 + r), cover[static_cast<std::size_t>(r)]) << "cover row " << r;
  }
}

TEST_F(BookTest, TwelveEntriesPairPagesOnTheRightSpreads) {
  const std::vector<BookEntry> entries = sample_entries(12);
  store_entries(entries);
  print_with("R", "Y", "7");
  const PrintedSheets printed(h.printed());
  // Spread 1: entries 1 to 5 on the left, nothing on the empty page.
  EXPECT_EQ(printed.text(0, 4, 2, 15), "AORD01 Pat01 Q.");
  EXPECT_EQ(printed.text(0, 32, 2, 15), "cORD05 Pat05 Q.");
  EXPECT_EQ(printed.text(0, 2, 40, 40), "." + std::string(38, ' ') + ".");
  // Spread 2: entries 6 to 10 on the left, 11 and 12 in the first two right slots.
  EXPECT_EQ(printed.text(0, 44, 2, 12), "CORD06 Pat06");
  EXPECT_EQ(printed.text(0, 44, 42, 15), "FORD11 Pat11 Q.");
  EXPECT_EQ(printed.text(0, 51, 42, 6), "FORD12");
  EXPECT_EQ(printed.text(0, 58, 42, 37), std::string(37, ' '));
  // The index of page 2 (CORD06, DORD07, DORD08, EORD09, EORD10) and of page 3.
  EXPECT_EQ(printed.text(0, 42, 0, 40),
            "." + std::string(17, ' ') + "C D E" + std::string(16, ' ') + ".");
  EXPECT_EQ(printed.text(0, 42, 40, 40),
            "." + std::string(19, ' ') + "F" + std::string(18, ' ') + ".");
  // The separator under a right slot without an entry leaves the right page blank.
  EXPECT_EQ(printed.row(0, 57), "." + std::string(37, '-') + " .. " + std::string(37, '-') + ".");
  EXPECT_EQ(printed.row(0, 64), "." + std::string(37, '-') + " .." + std::string(38, ' ') + ".");
}

TEST_F(BookTest, ThreeEntriesLeaveBlankSlotsWithTheirTelephoneTexts) {
  store_entries(sample_entries(3));
  print_with("R", "N", "7");
  const PrintedSheets printed(h.printed());
  // "Hm (" at 2, ")" at 9, the hyphen of a blank number at 14; "Wk (" at 21, ")" at 28, 33.
  const std::string blank_phones = ". Hm (   )    -      Wk (   )    -";
  for (int row : {4 + 21 + 4, 4 + 28 + 4}) {
    EXPECT_EQ(printed.row(0, row),
              blank_phones + std::string(5, ' ') + ".." + std::string(38, ' ') + ".")
        << "row " << row;
    EXPECT_EQ(printed.text(0, row - 4, 0, 39), "." + std::string(38, ' ')) << "row " << row - 4;
  }
  // A blank slot's letter in the index is a blank: "A B" then a blank, centred as five.
  EXPECT_EQ(printed.text(0, 2, 0, 24), "." + std::string(17, ' ') + "A B" + std::string(3, ' '));
}

TEST_F(BookTest, IndexOfInitialsStartsAtColumnNineteen) {
  std::vector<BookEntry> entries;
  for (const char* name : {"SMITH", "SNOW", "SPARKS", "TAYLOR", "TURNER"}) {
    BookEntry e;
    e.last = name;
    entries.push_back(e);
  }
  store_entries(entries);
  print_with("R", "Y", "7");
  expect_sheets(expected_book(complete_book(entries)));
  const PrintedSheets printed(h.printed());
  EXPECT_EQ(printed.row(0, 2), "." + std::string(18, ' ') + "S T" + std::string(17, ' ') + ".." +
                                   std::string(38, ' ') + ".");
}

TEST_F(BookTest, LongNamesPrintInTheirShortForms) {
  BookEntry e;
  e.last = "WASHINGTON-SMITHERSON";
  e.first = "BARTHOLOMEW";
  e.initial = "Q";
  e.title = "PROF";
  store_entries({e});
  // 39 characters: the short form of a name with an initial, centred from column 41.
  vars().PER_FSTNAM = "Bartholomew-Jo";
  vars().PER_INIT = "Q";
  vars().PER_LSTNAM = "Washington-Smithersons";
  print_with("C", "Y", "7");
  expect_sheets(expected_book(complete_book({e})));
  const PrintedSheets printed(h.printed());
  EXPECT_EQ(printed.text(0, 4, 0, 40), ". WASHINGTON-SMITHERSON B. Q. PROF     .");
  // The frame dot at column 79 stands over the name's last character.
  EXPECT_EQ(printed.text(0, 54, 39, 41), "..Bartholomew-Jo Washington-Smithersons'.");
}

TEST_F(BookTest, SizeChoosesTheControlStringSentBeforeTheFirstRule) {
  store_entries(sample_entries(2));
  print_with("C", "Y", "7");
  std::string printed = h.printed();
  EXPECT_EQ(printed.substr(0, 5), kCondensed + kBookSpacing + "\r");
  EXPECT_EQ(printed.substr(5, 80), std::string(80, '.'));
  EXPECT_EQ(ends(printed, kReset.size()), kReset);

  write_file(h.path("printer.out"), "");
  print_with("R", "Y", "7");
  printed = h.printed();
  EXPECT_EQ(printed.substr(0, 6), kRegular + kBookSpacing + "\r");
  EXPECT_EQ(printed.substr(6, 80), std::string(80, '.'));
  EXPECT_EQ(ends(printed, kReset.size()), kReset);
}

TEST_F(BookTest, ABookWithoutNotesOrBookColumnNamesItsBookOnTheCover) {
  std::vector<BookEntry> family;
  for (const BookEntry& e : sample_entries(23)) {
    if (e.book == "F") family.push_back(e);
  }
  store_entries(sample_entries(23));
  print_with("R", "N", "1");
  BookContents book = complete_book(family);
  book.notes = false;
  book.book_column = false;
  book.title = "FAMILY";
  expect_sheets(expected_book(book));
}

TEST_F(BookTest, TheCompleteBookPrintsTheBookCodeAtColumnThirtySix) {
  const std::vector<BookEntry> entries = sample_entries(6);
  store_entries(entries);
  print_with("R", "N", "7");
  BookContents book = complete_book(entries);
  book.notes = false;
  expect_sheets(expected_book(book));
  const PrintedSheets printed(h.printed());
  // Entry 3 (book F) in slot 3 on the left; entry 6 (F) alone on the right page.
  EXPECT_EQ(printed.text(0, 4 + 14 + 5, 2, 36), std::string(34, ' ') + "F ");
  EXPECT_EQ(printed.text(0, 4 + 5, 36, 1), "W");
  EXPECT_EQ(printed.text(0, 4 + 5, 76, 1), "F");
}

TEST_F(BookTest, OtherKeysWhilePrintingAreDropped) {
  const std::vector<BookEntry> entries = sample_entries(12);
  store_entries(entries);
  int polls = 0;
  h.terminal.on_poll([&](HeadlessTerminal& t) {
    if (printing() && ++polls == 30) t.type_ahead("xq ");
  });
  print_with("R", "Y", "7");
  expect_sheets(expected_book(complete_book(entries)));
  EXPECT_EQ(h.rt.keyboard.poll(), 0);
}

// Esc on a row of a spread: that row was the last; no page-number row, no cover; the reset
// string goes to the top of a fresh sheet.
TEST_F(BookTest, EscDuringASpreadStopsAndStillResetsOnAFreshSheet) {
  store_entries(sample_entries(12));
  for (int stop_after : {1, 12, 45}) {
    SCOPED_TRACE("Esc after row " + std::to_string(stop_after));
    write_file(h.path("printer.out"), "");
    h.speaker.tones.clear();
    int polls = 0;
    h.terminal.on_poll([&](HeadlessTerminal& t) {
      if (printing() && ++polls == stop_after) t.type_ahead_key(rt::key::kEsc);
    });
    print_with("R", "Y", "7");
    const std::string bytes = h.printed();
    EXPECT_EQ(ends(bytes, kReset.size()), kReset);
    const PrintedSheets printed(bytes);
    ASSERT_EQ(printed.count(), 2u);
    EXPECT_EQ(printed.fed_out(), 2u);
    EXPECT_EQ(printed.rows(0), stop_after) << "rows printed before Esc";
    EXPECT_EQ(printed.row(0, stop_after - 1).substr(0, 1), ".");
    EXPECT_EQ(printed.rows(1), 1);
    EXPECT_EQ(printed.row(1, 0), "");
    EXPECT_EQ(h.speaker.tones, kNotice);
  }
}

TEST_F(BookTest, PageNumbersAboveNineHundredNinetyNinePrintWhole) {
  // 4996 entries: 1000 pages; the first spread pairs page 1 with page 1000.
  ASSERT_EQ(open_address_file(h.app, true), "");
  for (int i = 1; i <= 4996; ++i) {
    const std::string name = "N" + std::to_string(100000 + i);
    ASSERT_TRUE(table().append({{"LASTNAME", name}}));
  }
  h.rt.close_all();
  ASSERT_EQ(count_active_records(h.app), "");
  // Esc after the first spread's last row.
  int polls = 0;
  h.terminal.on_poll([&](HeadlessTerminal& t) {
    if (printing() && ++polls == 40) t.type_ahead_key(rt::key::kEsc);
  });
  print_with("R", "Y", "7");
  const PrintedSheets printed(h.printed());
  EXPECT_EQ(printed.row(0, 39), "." + std::string(17, ' ') + "(  1)" + std::string(16, ' ') + ".." +
                                    std::string(17, ' ') + "(1000)" + std::string(15, ' ') + ".");
  EXPECT_EQ(printed.text(0, 4, 42, 7), "N104996");
}

TEST_F(BookTest, AFailedPrinterWriteEndsWithTheErrorReport) {
  store_entries(sample_entries(3));
  std::filesystem::remove(h.path("dosdevices/lpt1"));
  std::filesystem::create_symlink("/dev/full", h.path("dosdevices/lpt1"));
  std::string operation, reason;
  h.terminal.on_wait([&, batch = 0](HeadlessTerminal& t) mutable {
    const char* keys[] = {"Y", "R", "Y", "7", "N"};
    if (batch < 5) {
      t.type(keys[batch++]);
      return;
    }
    operation = t.row(9, 6, 16);
    reason = t.row(13, 6, 34);
    t.type("x");
  });
  ADPRBOOK(h.app);
  EXPECT_EQ(operation, "OPERATION: Print");
  EXPECT_EQ(reason, "REASON   : No space left on device");
  EXPECT_TRUE(h.speaker.tones.empty()) << "no end-of-run signal";
  EXPECT_FALSE(h.rt.table.has_value());
}

// The book of twelve entries as a PDF printout, in regular and in condensed print: a page for
// each of its two sheets (the reset sheet, blank, left out), every text where the sheets have it.
TEST_F(BookTest, TheBookAsAPdfHasAPagePerSheetWithTheSheetsRows) {
  store_entries(sample_entries(12));
  print_with("R", "Y", "7");
  EXPECT_EQ(expect_pdf_shows_sheets(h.printed(), 8), 2u);

  write_file(h.path("printer.out"), "");
  print_with("C", "Y", "7");
  EXPECT_EQ(expect_pdf_shows_sheets(h.printed(), 8, 120.0 / 7), 2u);
}

}  // namespace
}  // namespace plova::testing
