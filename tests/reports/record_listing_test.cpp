// The record listing: its dialogue on the screen, and the printout read back from the printer's
// bytes as sheets and compared with rows written out here from the listing's layout.
#include "reports/record_listing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "records/records_fixture.h"
#include "support/files.h"
#include "support/pdf_pages.h"
#include "support/printed_sheets.h"

namespace plova::testing {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// A printed row from texts at their columns, without its trailing blanks (as PrintedSheets::row
// gives it).
std::string printed_row(const std::vector<std::pair<int, std::string>>& pieces) {
  std::string row;
  for (const auto& [col, text] : pieces) {
    if (row.size() < static_cast<std::size_t>(col)) row.resize(static_cast<std::size_t>(col), ' ');
    row.replace(static_cast<std::size_t>(col), text.size(), text);
  }
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

const std::string kBlankPhones = "Hm (   )    -";
const std::string kBlankWorkPhones = "Wk (   )    -";
// The regular print and 6 lines per inch control strings at their start-up values.
const std::string kControlString = "\x12\x1B\x50\x1B\x32";

// The continue question, ALL RECORDS, notes, no screen list, PROCEED.
std::vector<std::string> all_records(const std::string& notes) {
  return {"\r", "A", notes, "N", "P"};
}

class RecordListingTest : public RecordsTest {
 protected:
  void SetUp() override {
    h.capture_printer();
    vars().PER_FSTNAM = "Ann";
    vars().PER_LSTNAM = "Quill";
    h.clock.set(2026, 3, 7, 9, 30);
  }

  // Appends records holding the given fields, the rest blank.
  void store_records(const std::vector<Fields>& records) {
    open();
    for (const Fields& fields : records) ASSERT_TRUE(table().append(fields));
    h.rt.close_all();
    ASSERT_EQ(count_active_records(h.app), "");
  }
  void store_names(int count) {
    std::vector<Fields> records;
    for (int i = 1; i <= count; ++i) records.push_back({{"LASTNAME", name(i)}});
    store_records(records);
  }
  static std::string name(int i) {
    return std::string("Ent") + (i < 10 ? "0" : "") + std::to_string(i);
  }

  void run(const std::vector<std::string>& batches) {
    answer(batches);
    ADPRLIST(h.app);
    EXPECT_EQ(batches_left(), 0u) << "the listing ended before all keys were typed";
    EXPECT_FALSE(h.rt.table.has_value()) << "every way out closes the tables";
  }

  PrintedSheets sheets() const { return PrintedSheets(h.printed()); }

  // The selection boxes as one LAST NAME clause joined by AND leaves them, down to row
  // `last_row`: the field box asking for the second selection, the joiner and comparison boxes,
  // the value box and the abort box, all in BANNER.
  void expect_selection_boxes(const rt::ScreenBuffer& s, int last_row) {
    struct BoxText {
      int row, col;
      std::string text;
    };
    const BoxText texts[] = {
        {6, 2, "    MAKE SECOND OF FIVE SELECTIONS "},
        {7, 2, "     AVAILABLE SELECTIONS ARE:     "},
        {6, 41, "       SELECT COMPARISION        "},
        {13, 46, "         ENTER VALUE 1:         "},
        {17, 41, "  ABORT  "},
    };
    for (const BoxText& t : texts) {
      if (t.row > last_row) continue;
      const int len = static_cast<int>(t.text.size());
      EXPECT_EQ(text_of(s, t.row, t.col, len), t.text) << "row " << t.row;
      EXPECT_TRUE(in_scheme(s, t.row, t.col, len, vars().BANNER)) << "row " << t.row;
    }
    EXPECT_EQ(s.at(5, 1).ch, 0xC9) << "the field box's frame";
  }

  // The page heading of a sheet, for a list of `type_run`.
  static void expect_heading(const PrintedSheets& s, std::size_t sheet, int page,
                             const std::string& type_run) {
    SCOPED_TRACE("heading of sheet " + std::to_string(sheet));
    EXPECT_EQ(s.row(sheet, 3), printed_row({{0, "RUN DATE: 03/07/26"},
                                            {34, "Ann Quill's"},
                                            {70, "PAGE     " + std::to_string(page)}}));
    EXPECT_EQ(
        s.row(sheet, 4),
        printed_row({{8, type_run + " Name & Address List  From THE KVRN ADDRESS BOOK SYSTEM"}}));
    EXPECT_EQ(s.row(sheet, 6), printed_row({{0, "- NAME, TITLE & BOOK -"},
                                            {24, "***  ADDRESS, (CO. NAME) & NOTES  ***"},
                                            {63, "- PHONE NUMBERS -"}}));
    for (int row : {0, 1, 2, 5, 7}) EXPECT_EQ(s.row(sheet, row), "") << "row " << row;
  }

  // The three rows of a record that has only a last name, from row L.
  static void expect_name_only(const PrintedSheets& s, std::size_t sheet, int L,
                               const std::string& last) {
    SCOPED_TRACE(last + " at row " + std::to_string(L));
    EXPECT_EQ(s.row(sheet, L), printed_row({{0, last}, {24, "LINE1:"}, {63, kBlankPhones}}));
    EXPECT_EQ(s.row(sheet, L + 1), printed_row({{24, "LINE2:"}, {63, kBlankWorkPhones}}));
    EXPECT_EQ(s.row(sheet, L + 2), printed_row({{0, "TITLE:   BOOK:"}}));
  }
};

TEST_F(RecordListingTest, ElevenRecordsFillAPageAndTheTwelfthStartsTheNext) {
  store_names(12);
  run(all_records("Y"));
  const PrintedSheets s = sheets();
  ASSERT_EQ(s.count(), 3u) << "two pages and the empty sheet after them";
  EXPECT_EQ(s.fed_out(), 3u);
  EXPECT_EQ(s.rows(2), 0);
  expect_heading(s, 0, 1, "FULL SET ");
  for (int i = 1; i <= 11; ++i) expect_name_only(s, 0, 8 + 5 * (i - 1), name(i));
  EXPECT_EQ(s.rows(0), 62) << "the eleventh record ends on row 61";
  expect_heading(s, 1, 2, "FULL SET ");
  expect_name_only(s, 1, 8, name(12));
  EXPECT_EQ(s.rows(1), 12);

  // The control string goes before the first page only, on its row 2; the end is two ejects.
  const std::string bytes = h.printed();
  EXPECT_EQ(bytes.substr(0, 4 + kControlString.size()), "\r\n\r\n" + kControlString);
  EXPECT_EQ(bytes.find(kControlString, 4 + kControlString.size()), std::string::npos);
  EXPECT_EQ(bytes.substr(bytes.size() - 4), "\f\r\f\r");
  EXPECT_EQ(h.speaker.tones, kNotice) << "the end of the run";
}

TEST_F(RecordListingTest, TheRowsOfARecordWithAndWithoutNotes) {
  store_records({{{"LASTNAME", "Brown"},
                  {"FIRSTNAME", "Ann"},
                  {"MIDINIT", "Q"},
                  {"TITLE", "Dr"},
                  {"ADDR1", "1 Elm St"},
                  {"ADDR2", "Apt 2"},
                  {"CITY", "Salem"},
                  {"STATE", "OR"},
                  {"ZIP", "97301"},
                  {"ZIP2", "1234"},
                  {"ACDE", "503"},
                  {"PHONE", "5551234"},
                  {"WACDE", "971"},
                  {"WPHONE", "5550000"},
                  {"NOTE", "call after six"},
                  {"BOOK", "F"}},
                 {{"LASTNAME", "Cole"},
                  {"FIRSTNAME", "Bo"},
                  {"CITY", "Bend"},
                  {"STATE", "OR"},
                  {"ZIP", "97701"},
                  {"NOTE", "second note"}}});
  struct Case {
    const char* notes;
    std::string brown_note;
    std::string cole_note;
  };
  for (const Case& c :
       {Case{"Y", printed_row({{24, "call after six"}}), printed_row({{24, "second note"}})},
        Case{"N", "", ""}}) {
    SCOPED_TRACE(std::string("notes ") + c.notes);
    write_file(h.path("printer.out"), "");
    run(all_records(c.notes));
    const PrintedSheets s = sheets();
    ASSERT_EQ(s.count(), 2u);
    EXPECT_EQ(s.row(0, 8),
              printed_row({{0, "Brown"}, {24, "LINE1: 1 Elm St"}, {63, "Hm (503) 555-1234"}}));
    EXPECT_EQ(s.row(0, 9),
              printed_row({{3, "Ann Q."}, {24, "LINE2: Apt 2"}, {63, "Wk (971) 555-0000"}}));
    EXPECT_EQ(s.row(0, 10), printed_row({{0, "TITLE: Dr  BOOK: F"}, {24, "Salem OR 97301-1234"}}));
    EXPECT_EQ(s.row(0, 11), c.brown_note);
    EXPECT_EQ(s.row(0, 12), "");
    // No initial: the first name and a blank; a blank extension: no hyphen.
    EXPECT_EQ(s.row(0, 13), printed_row({{0, "Cole"}, {24, "LINE1:"}, {63, kBlankPhones}}));
    EXPECT_EQ(s.text(0, 14, 0, 24), "   Bo" + std::string(19, ' '));
    EXPECT_EQ(s.row(0, 15), printed_row({{0, "TITLE:   BOOK:"}, {24, "Bend OR 97701"}}));
    EXPECT_EQ(s.row(0, 16), c.cole_note);
  }
}

TEST_F(RecordListingTest, EscAfterAFewRowsStopsAndStillEjects) {
  store_names(5);
  h.terminal.on_poll([this](HeadlessTerminal& t) {
    if (h.printed().find(name(3)) != std::string::npos) t.type_ahead_key(27);
  });
  run(all_records("Y"));
  const PrintedSheets s = sheets();
  ASSERT_EQ(s.count(), 2u);
  EXPECT_EQ(s.fed_out(), 2u);
  expect_name_only(s, 0, 8, name(1));
  expect_name_only(s, 0, 13, name(2));
  EXPECT_EQ(s.row(0, 18), printed_row({{0, name(3)}, {24, "LINE1:"}, {63, kBlankPhones}}));
  EXPECT_EQ(s.rows(0), 19) << "the third record stops after its first row";
  EXPECT_EQ(h.printed().substr(h.printed().size() - 4), "\f\r\f\r");
  EXPECT_EQ(h.speaker.tones, kNotice);
}

TEST_F(RecordListingTest, ASelectionListsItsRecordsUnderTheSelectedOption) {
  store_names(3);
  store_records({{{"LASTNAME", "Smith"}}, {{"LASTNAME", "SMITHERS"}}, {{"LASTNAME", "Adams"}}});
  run({"\r", "S", "\r", "\r", "\r", "smi\r", "\r", "\x06\x05\r", "Y", "N", "P"});
  const rt::ScreenBuffer& notes = seen[8];
  EXPECT_EQ(text_of(notes, 1, 32, 16), "Selected  Option");
  EXPECT_TRUE(in_scheme(notes, 1, 32, 16, vars().BANNER));
  EXPECT_EQ(text_of(notes, 3, 30, 20), std::string(20, '\xCD'));
  EXPECT_EQ(text_of(notes, 0, 59, 5), std::string(5, '\xCD')) << "the status line's place";
  // Row 4 alone is cleared: the selection boxes stay behind the notes question.
  EXPECT_EQ(text_of(notes, 4, 0, 80), std::string(80, ' '));
  EXPECT_TRUE(in_scheme(notes, 4, 0, 80, vars().NORMAL));
  expect_selection_boxes(notes, 21);
  EXPECT_EQ(text_of(notes, 24, 0, 58),
            "  SHOW NOTES ON OUTPUT    YES    NO    or    QUIT PROGRAM ");
  EXPECT_FALSE(h.rt.modes.status_line);
  const PrintedSheets s = sheets();
  expect_heading(s, 0, 1, "SELECTED ");
  expect_name_only(s, 0, 8, "Smith");
  expect_name_only(s, 0, 13, "SMITHERS");
  EXPECT_EQ(s.rows(0), 17);
}

TEST_F(RecordListingTest, ASelectionWithoutAnyClauseListsTheFullFile) {
  store_names(2);
  run({"\r", "S", "\x06\x05\r", "Y", "N", "P"});
  EXPECT_EQ(text_of(seen[3], 1, 32, 16), "Full File Option");
  expect_heading(sheets(), 0, 1, "FULL SET ");
  expect_name_only(sheets(), 0, 13, name(2));
}

TEST_F(RecordListingTest, GivingUpTheSelectionReturnsWithoutAMessage) {
  store_names(2);
  run({"\r", "S", kEsc});
  EXPECT_EQ(h.printed(), "");
  EXPECT_TRUE(h.speaker.tones.empty());
}

TEST_F(RecordListingTest, ASelectionThatMatchesNothingSaysSo) {
  store_names(2);
  run({"\r", "S", "\r", "\r", "\r", "zz\r", "\r", "\x06\x05\r", "x"});
  const rt::ScreenBuffer& shown = seen.back();
  // Over the selection boxes, which stay above row 13.
  EXPECT_EQ(text_of(shown, 4, 0, 80), std::string(80, ' '));
  expect_selection_boxes(shown, 12);
  EXPECT_EQ(text_of(shown, 12, 29, 22), " NO RECORDS SELECTED! ");
  EXPECT_TRUE(in_scheme(shown, 12, 29, 22, vars().BANNER));
  EXPECT_EQ(text_of(shown, 14, 0, 28), "Press any key to continue...");
  EXPECT_TRUE(in_scheme(shown, 14, 0, 80, vars().NORMAL));
  EXPECT_EQ(text_of(shown, 13, 0, 80), std::string(80, ' '));
  EXPECT_EQ(h.speaker.tones, kNotice);
  EXPECT_EQ(h.printed(), "");
}

TEST_F(RecordListingTest, WithoutActiveRecordsEveryChoiceReturns) {
  for (const char* choice : {"A", "S", "Q"}) {
    SCOPED_TRACE(choice);
    run({"\r", choice});
    const rt::ScreenBuffer& asked = seen.back();
    EXPECT_EQ(text_of(asked, 11, 10, 60),
              " THERE ARE NO ACTIVE RECORDS IN THE DATA BASE AT THIS TIME. ");
    EXPECT_EQ(text_of(asked, 12, 10, 60),
              " PROGRAM WILL  NOT  PRINT UNTIL ACTIVE RECORDS ARE PRESENT. ");
    EXPECT_TRUE(in_scheme(asked, 11, 10, 60, vars().BANNER));
    EXPECT_EQ(text_of(asked, 24, 0, 60),
              " LIST   ALL RECORDS    SELECT RECORDS    or    QUIT PROGRAM ");
    EXPECT_EQ(asked.at(24, 46).attr, AppHarness::enhanced(vars().BMENU)) << "on QUIT PROGRAM";
    EXPECT_EQ(text_of(asked, 2, 34, 12), "List Records");
  }
  EXPECT_EQ(h.printed(), "");
}

TEST_F(RecordListingTest, TheScreenListThenPrintScreenList) {
  store_names(2);
  run({"\r", "A", "N", "Y", "E", "P", "P"});
  EXPECT_EQ(text_of(seen[3], 24, 0, 63),
            "  SHOW SELECTIONS ON SCREEN    YES    NO    or    QUIT PROGRAM ");
  EXPECT_EQ(trimmed(text_of(seen[4], 6, 0, 22)), name(1)) << "the screen list from the first";
  const rt::ScreenBuffer& ask = seen[5];
  EXPECT_EQ(text_of(ask, 10, 10, 60), "\xC9" + std::string(58, '\xCD') + "\xBB");
  EXPECT_EQ(text_of(ask, 11, 11, 58), "              IF YOU CHOOSE TO PRINT (below)              ");
  EXPECT_EQ(text_of(ask, 12, 11, 58), " MAKE SURE YOUR PRINTER IS AT HEAD OF FORM AND TURNED ON. ");
  EXPECT_TRUE(in_scheme(ask, 11, 11, 58, vars().BANNER));
  // Row 4 alone was cleared after the list: its headings are gone, its entries stay.
  EXPECT_EQ(text_of(ask, 4, 0, 80), std::string(80, ' '));
  EXPECT_TRUE(in_scheme(ask, 4, 0, 80, vars().NORMAL));
  EXPECT_EQ(trimmed(text_of(ask, 6, 0, 22)), name(1));
  EXPECT_EQ(text_of(ask, 6, 63, 4), "Hm (");
  EXPECT_EQ(text_of(ask, 24, 0, 36), "  QUIT PROGRAM    PRINT SCREEN LIST ");
  EXPECT_EQ(ask.at(24, 17).attr, AppHarness::enhanced(vars().BMENU));
  const rt::ScreenBuffer& notice = seen[6];
  EXPECT_EQ(text_of(notice, 10, 5, 71), "\xC9" + std::string(69, '\xCD') + "\xBB");
  EXPECT_EQ(text_of(notice, 11, 6, 69),
            " THIS LISTING IS INTENDED FOR: CONTINUOUS FORM, 8.5 x 11 INCH PAPER. ");
  EXPECT_EQ(text_of(notice, 12, 6, 69),
            " THIS PROGRAM USES THE REGULAR PRINT & 6LPI CODES THAT YOU ENTERED,  ");
  EXPECT_EQ(text_of(notice, 13, 6, 69),
            "   VIA THE PERSONALIZE ADDRESS BOOK PROGRAM (on the Utility Menu).   ");
  EXPECT_EQ(trimmed(text_of(notice, 6, 0, 22)), name(1)) << "the list still stands above";
  EXPECT_EQ(text_of(notice, 24, 0, 26), "  PROCEED    QUIT PROGRAM ");
  EXPECT_EQ(notice.at(24, 1).attr, AppHarness::enhanced(vars().BMENU));
  // The list printed from its first record, notes off.
  expect_name_only(sheets(), 0, 8, name(1));
  EXPECT_EQ(sheets().row(0, 11), "");
}

TEST_F(RecordListingTest, QuitAfterTheScreenListOrAtProceedPrintsNothing) {
  store_names(2);
  for (const std::vector<std::string>& keys :
       std::vector<std::vector<std::string>>{{"\r", "A", "Y", "Y", "E", "Q"},
                                             {"\r", "A", "Y", "N", "Q"},
                                             {"\r", "A", "Y", "N", kEsc},
                                             {"\r", "A", "Q"},
                                             {"\r", "A", "Y", "Q"}}) {
    run(keys);
  }
  EXPECT_EQ(h.printed(), "");
}

TEST_F(RecordListingTest, ThePrintingScreen) {
  store_names(1);
  rt::ScreenBuffer printing;
  h.terminal.on_poll([&printing](HeadlessTerminal& t) { printing = t.screen(); });
  run(all_records("Y"));
  EXPECT_EQ(text_of(printing, 12, 31, 18), " PRINTING RECORDS ");
  EXPECT_TRUE(in_scheme(printing, 12, 31, 18, vars().BANNER));
  EXPECT_EQ(text_of(printing, 13, 33, 14), " PLEASE WAIT! ");
  EXPECT_TRUE(in_scheme(printing, 13, 33, 14, vars().BLINKR));
  EXPECT_EQ(text_of(printing, 24, 1, 56),
            " LIST TO PRINT   HIT THE ESCAPE KEY (ESC) TO STOP PRINT ");
  EXPECT_TRUE(in_scheme(printing, 24, 1, 56, vars().SHOW));
  EXPECT_TRUE(in_scheme(printing, 23, 0, 80, vars().BMENU));
  // Row 4 alone was cleared: the notice on the paper stays around the printing texts.
  EXPECT_EQ(text_of(printing, 4, 0, 80), std::string(80, ' '));
  EXPECT_EQ(text_of(printing, 11, 6, 69),
            " THIS LISTING IS INTENDED FOR: CONTINUOUS FORM, 8.5 x 11 INCH PAPER. ");
  EXPECT_TRUE(in_scheme(printing, 11, 6, 69, vars().BANNER));
  EXPECT_EQ(text_of(printing, 12, 6, 25), " THIS PROGRAM USES THE RE");
  EXPECT_EQ(text_of(printing, 13, 6, 27), "   VIA THE PERSONALIZE ADDR");
  EXPECT_EQ(printing.at(10, 5).ch, 0xC9);
  EXPECT_EQ(printing.at(14, 75).ch, 0xBC);
}

// The printer's message stays where the printer check wrote it, under the notice on the paper
// and the printing screen, which clear row 4 alone.
TEST_F(RecordListingTest, ThePrinterMessageStaysUntilDrawnOver) {
  store_names(1);
  std::filesystem::remove(h.path("dosdevices/lpt1"));
  std::filesystem::create_symlink(h.path("no-such-dir/printer"), h.path("dosdevices/lpt1"));
  const std::string message = "PRINTER ERROR OR NOT ON-LINE. CORRECT OR <ESC> TO ABORT";
  rt::ScreenBuffer printing;
  h.terminal.on_poll([&printing](HeadlessTerminal& t) { printing = t.screen(); });
  answer({"\r", "A", "Y", "N"});
  h.terminal.on_wait([this](HeadlessTerminal& t) {
    if (type_next_batch(t)) return;
    seen.push_back(t.screen());
    if (t.row(24, 1, 9) == " PROCEED ") {
      t.type("P");
    } else if (!std::filesystem::exists(h.path("no-such-dir"))) {
      // The printer comes on line while the check waits: the file its link leads to is there.
      std::filesystem::create_directory(h.path("no-such-dir"));
      write_file(h.path("no-such-dir/printer"), "");
    }
  });
  ADPRLIST(h.app);
  ASSERT_EQ(seen.size(), 6u);
  for (const rt::ScreenBuffer* shown : {&seen[4], &seen[5], &printing}) {
    EXPECT_EQ(text_of(*shown, 19, 13, 55), message);
    EXPECT_TRUE(in_scheme(*shown, 19, 13, 55, vars().BANNER));
  }
  EXPECT_EQ(text_of(seen[5], 11, 6, 30), " THIS LISTING IS INTENDED FOR:");
  EXPECT_EQ(text_of(printing, 12, 31, 18), " PRINTING RECORDS ");
  EXPECT_EQ(h.speaker.tones.front(), (Tone{600, 3}));
  expect_name_only(PrintedSheets(read_file(h.path("no-such-dir/printer"))), 0, 8, name(1));
}

TEST_F(RecordListingTest, APrinterThatFailsIsReportedNotTakenForAPrintout) {
  store_names(2);
  std::filesystem::remove(h.path("dosdevices/lpt1"));
  std::filesystem::create_symlink("/dev/full", h.path("dosdevices/lpt1"));
  run({"\r", "A", "Y", "N", "P", "x"});
  const rt::ScreenBuffer& report = seen.back();
  EXPECT_EQ(text_of(report, 9, 6, 16), "OPERATION: Print");
  EXPECT_EQ(text_of(report, 13, 6, 34), "REASON   : No space left on device");
  EXPECT_TRUE(h.speaker.tones.empty()) << "no end-of-run signal";
}

TEST_F(RecordListingTest, APrinterNotReadyCanBeGivenUp) {
  store_names(2);
  std::filesystem::remove(h.path("dosdevices/lpt1"));
  std::filesystem::create_symlink(h.path("no-such-dir/printer"), h.path("dosdevices/lpt1"));
  run({"\r", "A", "Y", "N", kEsc});
  const rt::ScreenBuffer& waiting = seen.back();
  EXPECT_EQ(text_of(waiting, 19, 13, 55),
            "PRINTER ERROR OR NOT ON-LINE. CORRECT OR <ESC> TO ABORT");
  EXPECT_EQ(h.speaker.tones, kRefusal);
  EXPECT_FALSE(std::filesystem::exists(h.path("no-such-dir")));
}

// The listing of twelve records as a PDF printout: one page for each of its two forms, the
// empty sheet after them left out, every text where the sheets have it.
TEST_F(RecordListingTest, TheListingAsAPdfHasAPagePerFormWithTheSheetsRows) {
  store_names(12);
  run(all_records("Y"));
  EXPECT_EQ(expect_pdf_shows_sheets(h.printed(), 6), 2u);
}

}  // namespace
}  // namespace plova::testing
