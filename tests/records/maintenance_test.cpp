// Name and address maintenance: the find screen's seek, the record display with its book name
// and status line, and the browse with its wrapping moves, edits and deletes.
#include "records/maintenance.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/record_screen.h"
#include "records/records_fixture.h"

namespace plova::testing {
namespace {

// Five 0xCD bytes, the double rule of the header at row 0, column 59. They must be readable there
// again once the status line is off.
const std::string kFrameLine(5, '\xCD');

class MaintenanceTest : public RecordsTest {};

// Keys for the find form: book code, last name, first name and initial.
std::string find_keys(const std::string& book, const std::string& last,
                      const std::string& first = "", const std::string& initial = "") {
  // An empty book is passed over with Enter. A one-letter code fills its field and the cursor
  // moves on by itself, so no Enter follows it.
  std::string keys = book.empty() ? "\r" : book;
  keys += last;
  // Page Down ends the form right after the last name. An initial given without a first name is
  // dropped here.
  if (first.empty()) return keys + kPgDn;
  keys += "\r" + first;
  // The initial is the last field and one column wide, so typing it completes the form. Without an
  // initial, Page Down has to end it.
  return initial.empty() ? keys + kPgDn : keys + "\r" + initial;
}

// Letter case does not count in the name order, so the two John Smiths are told apart by spelling:
// "smith" has a blank initial and sorts before "Smith" with Q. The deleted Smart stands ahead of
// both. Books F, W and blank are mixed, so a seek within one book has to step over names of the
// others.
const std::vector<Entry> kFindEntries = {
    {.last = "Abbot", .book = "F"},
    {.last = "Adams"},
    {.last = "smith", .first = "John", .book = "F"},
    {.last = "Smith", .first = "John", .initial = "Q", .book = "F"},
    {.last = "Smart", .book = "F", .deleted = true},
    {.last = "Smithers", .book = "W"},
    {.last = "Snow", .book = "F"},
    {.last = "Young"},
};

struct FindCase {
  const char* what;
  // An empty string leaves its field as the form offers it; "!" as book asks for the entries that
  // carry no code.
  std::string book, last, first, initial;
  std::string found;  // empty: " RECORD NOT ON FILE "
};

// The seek takes the first live entry at or after the key in name order, inside the chosen book.
// "smo" sorts after Smithers and before Snow, so Snow is found although it does not begin with
// "smo". "t" in book F has Young after it, but Young has no book, so that find fails.
TEST_F(MaintenanceTest, FindSeeksTheKeyAsTypedWithinTheSelectedBook) {
  // A first name narrows the key further: "smith" with "k" passes both Johns and reaches Smithers.
  // The key " smith" keeps its leading blank, which sorts before the letters, and so gives Abbot.
  const std::vector<FindCase> cases = {
      {"small prefix", "", "sm", "", "", "smith"},
      {"prefix between names", "", "smo", "", "", "Snow"},
      {"after the last name", "", "zz", "", "", ""},
      {"blank name, no book", "", "", "", "", "Abbot"},
      {"blank name, no book code", "!", "", "", "", "Adams"},
      {"prefix within a book", "W", "sm", "", "", "Smithers"},
      {"after the name within a book", "F", "smithers", "", "", "Snow"},
      {"after the last name of a book", "F", "t", "", "", ""},
      {"leading blank counts", "", " smith", "", "", "Abbot"},
      {"first name prefix", "", "smith", "j", "", "smith"},
      {"first name after", "", "smith", "k", "", "Smithers"},
      {"full name with initial", "", "smith", "john", "q", "Smith"},
      {"initial after the last on file", "", "smith", "john", "r", "Smithers"},
      {"deleted entries are not found", "", "smart", "", "", "smith"},
  };
  for (const FindCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh world for each case keeps the file position, the book selection and the recorded
    // tones of one find out of the next; the tone checks below depend on that.
    RecordsWorld w;
    w.store(kFindEntries);
    w.open();
    w.vars().BOOKER = " ";
    // A miss brings the form back and needs a second batch to leave it; a hit returns to the
    // caller after the first.
    if (c.found.empty())
      w.answer({find_keys(c.book, c.last, c.first, c.initial), kEsc});
    else
      w.answer({find_keys(c.book, c.last, c.first, c.initial)});
    ADCHKYSC(w.h.app);
    EXPECT_EQ(w.batches_left(), 0u);
    EXPECT_FALSE(w.h.rt.modes.status_line);
    EXPECT_EQ(w.h.text(0, 59, 5), kFrameLine);
    if (c.found.empty()) {
      // Key 27 is Escape. The last key tells a find that was left from one that succeeded, which
      // is why the hits below check that it is something else.
      EXPECT_EQ(w.h.rt.keyboard.last_key(), 27);
      EXPECT_EQ(w.h.speaker.tones, kNotice);
      // seen[i] is the screen as it stood when batch i was read, so index 1 is the form offered
      // again after the failed find.
      const rt::ScreenBuffer& again = w.seen[1];
      EXPECT_EQ(text_of(again, 12, 30, 20), " RECORD NOT ON FILE ");
      EXPECT_TRUE(in_scheme(again, 12, 30, 20, w.vars().BLINKR));
      EXPECT_EQ(trimmed(text_of(again, 7, 11, 22)), c.last) << "the form keeps the values typed";
      continue;
    }
    EXPECT_NE(w.h.rt.keyboard.last_key(), 27);
    EXPECT_TRUE(w.h.speaker.tones.empty());
    EXPECT_EQ(trimmed(w.table().field("LASTNAME")), c.found);
  }
}

TEST_F(MaintenanceTest, FindScreenLayoutAndHelpLine) {
  store(kFindEntries);
  open();
  vars().BOOKER = " ";
  answer({kEsc});
  // The second argument picks the end of the help line: true gives "Quit Program", the default
  // used further down gives "Finds".
  ADCHKYSC(h.app, true);
  const rt::ScreenBuffer& form = seen[0];
  EXPECT_EQ(text_of(form, 5, 0, 11), "BOOK  CODE:");
  EXPECT_EQ(text_of(form, 7, 0, 10), "LAST NAME:");
  EXPECT_EQ(text_of(form, 7, 37, 11), "FIRST NAME:");
  EXPECT_EQ(text_of(form, 9, 0, 15), "MIDDLE INITIAL:");
  EXPECT_EQ(text_of(form, 24, 1, 70),
            " ENTER FIND NAME(S) and/or BOOK CODE  or  ESCape Key to Quit Program  ");
  EXPECT_TRUE(in_scheme(form, 24, 1, 69, vars().SHOW));
  EXPECT_EQ(h.rt.keyboard.last_key(), 27);

  // The screens of both calls collect in seen, so this form is seen[1]. "Finds" and two blanks
  // fill the same seven cells from column 62 as "Program", so letters left over from the longer
  // word would fail the check.
  answer({kEsc});
  ADCHKYSC(h.app);
  EXPECT_EQ(text_of(seen[1], 24, 62, 7), "Finds  ");
}

// The columns follow from centring in 80: 30 characters start at (80 - 30) / 2 = 25, 44 at 18, 28
// at 26 and 46 at 17.
TEST_F(MaintenanceTest, StatusLineNamesTheSelectionCentredWithTheBookCount) {
  std::vector<Entry> entries;
  // The suffixes 10 to 21 keep number order and name order the same, and twelve entries give a
  // count of two digits.
  for (int i = 0; i < 12; ++i)
    entries.push_back({.last = "Fam" + std::to_string(10 + i), .book = "F"});
  // This entry and the next two must stay out of the family count: one is deleted, one is in book
  // W, one has no code. A count of 13 would mean the deleted one was taken in.
  entries.push_back({.last = "Famgone", .book = "F", .deleted = true});
  entries.push_back({.last = "Worker", .book = "W"});
  entries.push_back({.last = "Nobook"});
  store(entries);
  open();

  vars().BOOKER = " ";
  ADSHWSCR(h.app);
  EXPECT_EQ(h.text(22, 25, 30), " CURRENTLY IN  COMPLETE  BOOK ");
  EXPECT_TRUE(h.in_scheme(22, 25, 30, vars().BANNER));
  EXPECT_EQ(h.text(22, 24, 1), " ");
  EXPECT_EQ(h.text(22, 55, 1), " ");

  vars().BOOKER = "F";
  vars().RECOUNT = true;
  set_find_filter(h.app);
  // A record in the middle of the book: a count that left the file on the first or last entry, or
  // past the end, would show in the name check below.
  go_to_name("Fam14");
  ADSHWSCR(h.app);
  const std::string family = " CURRENTLY IN  FAMILY  BOOK WITH 12 RECORDS ";
  EXPECT_EQ(h.text(22, 18, 44), family);
  EXPECT_TRUE(h.in_scheme(22, 18, 44, vars().BANNER));
  EXPECT_EQ(vars().XRECS, 12);
  // Counting clears the flag, and later displays print the stored XRECS until RECOUNT is set
  // again.
  EXPECT_FALSE(vars().RECOUNT);
  EXPECT_EQ(trimmed(table().field("LASTNAME")), "Fam14") << "the count comes back to the record";
  EXPECT_EQ(h.text(12, 25, 30), std::string(30, ' ')) << "the counting notice is gone";

  // Without RECOUNT the count is not taken again; without count_book it is not shown.
  vars().XRECS = 99;
  // 99 is no true count of this file, so seeing it proves that the stored value was printed.
  ADSHWSCR(h.app);
  EXPECT_EQ(h.text(22, 18, 44), " CURRENTLY IN  FAMILY  BOOK WITH 99 RECORDS ");
  ADSHWSCR(h.app, false);
  EXPECT_EQ(h.text(22, 26, 28), " CURRENTLY IN  FAMILY  BOOK ");

  // "!" selects the entries without a code. set_find_filter is not called again, yet the display
  // must end on Nobook with a count of 1. The wording keeps RECORDS for a single entry.
  vars().BOOKER = "!";
  vars().RECOUNT = true;
  ASSERT_TRUE(table().go_top());
  ADSHWSCR(h.app);
  EXPECT_EQ(trimmed(table().field("LASTNAME")), "Nobook");
  EXPECT_EQ(h.text(22, 17, 46), " CURRENTLY IN  NON CODED  BOOK WITH 1 RECORDS ");
}

struct FindScreenRowsCase {
  const char* what;
  // One batch for each time the form is offered, so a find that fails needs a second one.
  std::vector<std::string> keys;
  bool status_line_kept;  // row 22 of the last display still shown after the find screen
};

TEST_F(MaintenanceTest, FindScreenClearsTheNotFoundMessageAndTheOldStatusLine) {
  const std::string old_status = " CURRENTLY IN  COMPLETE  BOOK ";
  // A blank name in book W finds Baker and changes the selection. In the third case Enter passes
  // the book, Ctrl-Y empties the last name, which still holds "zz", and "adams" takes its place.
  const std::vector<FindScreenRowsCase> cases = {
      {"same book selection", {find_keys("", "adams")}, true},
      {"book selection changed", {find_keys("W", "")}, false},
      {"not found, then found", {find_keys("", "zz"), std::string("\r") + kCtrlY + "adams" + kPgDn},
       true},
      {"not found, then Esc", {find_keys("", "zz"), kEsc}, true},
  };
  for (const FindScreenRowsCase& c : cases) {
    SCOPED_TRACE(c.what);
    RecordsWorld w;
    w.store({{.last = "Adams"}, {.last = "Baker", .book = "W"}});
    w.open();
    w.vars().BOOKER = " ";
    // The display runs first to fill row 22. The assertion makes sure the line is there, or the
    // later check for a blank row would prove nothing.
    ADSHWSCR(w.h.app);
    ASSERT_EQ(w.h.text(22, 25, 30), old_status);
    w.answer(c.keys);
    ADCHKYSC(w.h.app);
    EXPECT_EQ(w.batches_left(), 0u);
    EXPECT_EQ(w.h.text(12, 30, 20), std::string(20, ' '));
    // The old line names the complete book. Once W is chosen that is no longer true, so the line
    // goes; with the selection unchanged it stays, even after a failed find or Esc.
    EXPECT_EQ(w.h.text(22, 25, 30), c.status_line_kept ? old_status : std::string(30, ' '));
    EXPECT_EQ(w.h.text(5, 0, 11), "BOOK  CODE:") << "rows 4 to 21 hold the find form";
  }
}

struct BookNameCase {
  std::string code;
  std::string shown;
};

TEST_F(MaintenanceTest, DisplayNamesTheBookOfTheRecordWhenNoBookIsSelected) {
  const std::vector<BookNameCase> cases = {
      {" ", " NON CODED ENTRY "},
      {"F", " FAMILY ENTRY "},
      {"W", " WORK ENTRY "},
      // A code that no current book name begins with is named by the code itself.
      {"Q", " Q ENTRY "},
  };
  for (const BookNameCase& c : cases) {
    SCOPED_TRACE(c.code);
    RecordsWorld w;
    w.store({{.last = "Anyone", .book = c.code}});
    w.open();
    w.vars().BOOKER = " ";
    ADSHWSCR(w.h.app);
    // One cell more than the name is compared, so a longer text would be noticed: " WORK ENTRY "
    // has 12 characters and 13 cells are read.
    EXPECT_EQ(w.h.text(5, 15, static_cast<int>(c.shown.size()) + 1), c.shown + " ");
    EXPECT_TRUE(w.h.in_scheme(5, 15, static_cast<int>(c.shown.size()), w.vars().BANNER));
    EXPECT_EQ(w.h.text(5, 12, 1), c.code);
    EXPECT_EQ(w.h.text(7, 11, 22), "Anyone" + std::string(16, ' '));
    EXPECT_EQ(w.h.text(22, 25, 30), " CURRENTLY IN  COMPLETE  BOOK ");
  }
  // With a book selected the record's book is not named.
  RecordsWorld w;
  w.store({{.last = "Anyone", .book = "F"}});
  w.open();
  w.vars().BOOKER = "F";
  set_find_filter(w.h.app);
  ADSHWSCR(w.h.app);
  // Twenty blanks from column 13 cover column 15, where " FAMILY ENTRY " starts when no book is
  // selected.
  EXPECT_EQ(w.h.text(5, 13, 20), std::string(20, ' '));
}

TEST_F(MaintenanceTest, DisplayShowsValuesAtTheFormsPositionsAndTheNoteOnlyWhenAsked) {
  store({{.last = "Brown",
          .first = "Ann",
          .initial = "Q",
          .book = "W",
          .addr1 = "1 Elm",
          .city = "Salem",
          .note = "the note",
          .zip2 = "1234"},
         {.last = "Cole", .note = "cole note"}});
  open();
  // The file stands on Brown, the first in name order, so these values go to that record. None of
  // them belongs to the name, and Brown keeps the place before Cole.
  ASSERT_TRUE(table().replace({{"TITLE", "Dr"},
                               {"ADDR2", "Apt 2"},
                               {"STATE", "OR"},
                               {"ZIP", "97301"},
                               {"ACDE", "503"},
                               {"PHONE", "5551234"},
                               {"WACDE", "971"},
                               {"WPHONE", "5550000"}}));
  vars().BOOKER = " ";
  vars().PNOTES = "Y";
  ADSHWSCR(h.app);
  EXPECT_EQ(h.text(7, 49, 14), "Ann           ");
  EXPECT_EQ(h.text(9, 16, 1), "Q");
  EXPECT_EQ(h.text(9, 19, 13), "TITLE: Dr    ");
  EXPECT_EQ(h.text(11, 0, 30), "ADDRESS OR COMPANY NAME: 1 Elm");
  EXPECT_EQ(h.text(13, 25, 5), "Apt 2");
  // The city field is 23 wide from column 6. "Salem" leaves 18 blanks in it, and three more lead
  // to STATE at column 32, which makes 21.
  EXPECT_EQ(h.text(15, 0, 60),
            "CITY: Salem" + std::string(21, ' ') + "STATE: OR  ZIP: 97301-1234  ");
  EXPECT_EQ(h.text(17, 0, 26), "HOME PHONE: (503) 555-1234");
  EXPECT_EQ(h.text(19, 0, 26), "WORK PHONE: (971) 555-0000");
  EXPECT_EQ(h.text(21, 0, 14), "NOTE: the note");
  EXPECT_TRUE(h.in_scheme(7, 11, 22, vars().SHOW));
  EXPECT_TRUE(h.in_scheme(7, 0, 10, vars().NORMAL));

  // Cole has a note too, so the blank row 21 comes from PNOTES and not from an empty field. Cole
  // is drawn over Brown, so the blanks also prove that the earlier note and ZIP were wiped.
  ASSERT_TRUE(table().skip(1));
  vars().PNOTES = "N";
  ADSHWSCR(h.app);
  EXPECT_EQ(h.text(21, 0, 40), std::string(40, ' '));
  EXPECT_EQ(h.text(15, 48, 10), "          ") << "no ZIP extension: nothing after the ZIP";
}

TEST_F(MaintenanceTest, NextAndPreviousWrapWithinTheSelectedBook) {
  store({{.last = "Adams"},
         {.last = "Baker", .book = "F"},
         {.last = "Clark", .book = "W"},
         {.last = "Drake", .book = "F"},
         {.last = "Evans", .book = "W"},
         {.last = "Frank", .book = "F"}});
  // Batches 0 to 2 answer the header, the top menu and the find form. seen[3] is therefore Baker
  // before any move, seen[6] is Baker again after the third N wrapped from Frank, and seen[7] is
  // Frank after P wrapped back.
  answer({"\r", "F", find_keys("F", ""), "N", "N", "N", "P", "P", "Q", "Q"});
  ADUPDT(h.app);
  EXPECT_EQ(batches_left(), 0u);
  std::vector<std::string> shown;
  for (std::size_t i = 3; i <= 8; ++i) shown.push_back(trimmed(text_of(seen[i], 7, 11, 22)));
  EXPECT_EQ(shown,
            (std::vector<std::string>{"Baker", "Drake", "Frank", "Baker", "Frank", "Drake"}));
  // 43 characters leave 37 cells; the half of 18.5 is rounded up to column 19.
  EXPECT_EQ(text_of(seen[3], 22, 19, 43), " CURRENTLY IN  FAMILY  BOOK WITH 3 RECORDS ");
  EXPECT_EQ(text_of(seen[3], 24, 1, 66),
            " NEXT    PREVIOUS    FIND ANOTHER    EDIT    DELETE    QUIT FINDS ");
  EXPECT_EQ(text_of(seen[9], 24, 1, 36), " ADD    FIND RECORD    QUIT PROGRAM ");
  EXPECT_FALSE(h.rt.table.has_value()) << "maintenance closes its tables";
}

TEST_F(MaintenanceTest, DeleteAsksAndLowersTheActiveCountAtOnce) {
  store({{.last = "Adams"}, {.last = "Baker"}, {.last = "Clark"}});
  // Batches 3 and 4 ask and decline, 5 and 6 ask and confirm. The question is seen[4], the browse
  // after NO seen[5], the browse after YES seen[7].
  answer({"\r", "F", find_keys("", "baker"), "D", "N", "D", "Y", "Q", "Q"});
  ADUPDT(h.app);
  EXPECT_EQ(batches_left(), 0u);
  const rt::ScreenBuffer& asked = seen[4];
  EXPECT_EQ(text_of(asked, 24, 1, 26), " ARE YOU SURE YOU WANT TO ");
  EXPECT_EQ(text_of(asked, 24, 27, 8), " DELETE ");
  EXPECT_TRUE(in_scheme(asked, 24, 27, 8, vars().BLINKR));
  EXPECT_EQ(text_of(asked, 24, 35, 13), " THIS RECORD?");
  EXPECT_EQ(text_of(asked, 24, 50, 12), " YES    NO  ");
  EXPECT_EQ(trimmed(text_of(seen[5], 7, 11, 22)), "Baker") << "NO leaves the record";
  EXPECT_EQ(text_of(seen[5], 1, 58, 21), "     3 Active Records");

  const rt::ScreenBuffer& after = seen[7];
  EXPECT_EQ(trimmed(text_of(after, 7, 11, 22)), "Clark") << "the file moves on";
  EXPECT_EQ(text_of(after, 1, 58, 21), "     2 Active Records");
  EXPECT_TRUE(in_scheme(after, 1, 58, 21, vars().BANNER));
  // A delete marks the record and leaves it in the file: the active count falls to 2 while the
  // total, like reccount below, stays at 3.
  EXPECT_EQ(text_of(after, 2, 58, 21), "     3 Total  Records");
  EXPECT_EQ(vars().NUM_RECS, 2);

  // Maintenance has closed its tables, so the file is opened again to read what was stored.
  open();
  EXPECT_EQ(visible_last_names(), (std::vector<std::string>{"Adams", "Clark"}));
  EXPECT_EQ(table().reccount(), 3u);
}

TEST_F(MaintenanceTest, DeletingTheOnlyEntryOfABookLeavesBlankFields) {
  store({{.last = "Adams"}, {.last = "Baker", .book = "W"}});
  // Baker is the sole entry of book W. After YES, the keys N, D and E are tried with no entry to
  // stand on, before the two quits.
  answer({"\r", "F", find_keys("W", ""), "D", "Y", "N", "D", "E", "Q", "Q"});
  ADUPDT(h.app);
  EXPECT_EQ(batches_left(), 0u);
  EXPECT_EQ(text_of(seen[5], 7, 11, 22), std::string(22, ' '));
  EXPECT_EQ(text_of(seen[5], 22, 20, 41), " CURRENTLY IN  WORK  BOOK WITH 0 RECORDS ");
  EXPECT_EQ(vars().NUM_RECS, 1) << "nothing more is deleted at the end of the file";
}

TEST_F(MaintenanceTest, EditChangingTheBookMovesOnAndCountsTheBookAgain) {
  store({{.last = "Baker", .book = "F"},
         {.last = "Clark", .book = "W"},
         {.last = "Drake", .book = "F"}});
  // Batch 3 opens the edit form, 4 types W over the book code, 5 confirms. seen[6] is the first
  // browse screen after the change.
  answer({"\r", "F", find_keys("F", ""), "E", std::string("W") + kPgDn, "Y", "Q", "Q"});
  ADUPDT(h.app);
  EXPECT_EQ(batches_left(), 0u);
  EXPECT_EQ(text_of(seen[3], 22, 19, 43), " CURRENTLY IN  FAMILY  BOOK WITH 2 RECORDS ");
  EXPECT_EQ(text_of(seen[4], 4, 33, 14), " EDIT  RECORD ");
  EXPECT_EQ(trimmed(text_of(seen[6], 7, 11, 22)), "Drake");
  // The stored count of 2 would be shown again if the change did not ask for a recount. NUM_RECS
  // stays at 3, since the entry has only moved to another book.
  EXPECT_EQ(text_of(seen[6], 22, 19, 43), " CURRENTLY IN  FAMILY  BOOK WITH 1 RECORDS ");
  EXPECT_EQ(vars().NUM_RECS, 3);
}

TEST_F(MaintenanceTest, MenusStartOnTheirHarmlessPrompts) {
  store({{.last = "Adams", .book = "W"}, {.last = "Baker"}});
  // Enter on each menu: the top menu finds, the browse goes to the next entry, the delete
  // question keeps the entry. A find in book W is then left; the next find starts with no book.
  answer({"\r", "\r", find_keys("", "adams"), "\r", "D", "\r", "F", find_keys("W", ""), "Q", "\r",
          kEsc, "Q"});
  ADUPDT(h.app);
  EXPECT_EQ(batches_left(), 0u);
  // Twelve batches give twelve screens. The fatal check stops the test before the indexes below
  // could run past the end.
  ASSERT_EQ(seen.size(), 12u);
  const rt::Attr high = AppHarness::enhanced(vars().BMENU);

  EXPECT_EQ(text_of(seen[1], 24, 1, 36), " ADD    FIND RECORD    QUIT PROGRAM ");
  // The highlight begins with the blank before the word: " ADD " takes columns 1 to 5, two cells
  // separate the prompts, and " FIND RECORD " starts at 8. NO in the delete question starts at 57
  // in the same way.
  EXPECT_EQ(seen[1].at(24, 8).attr, high) << "top menu on FIND RECORD";
  EXPECT_TRUE(in_scheme(seen[1], 24, 1, 5, vars().BMENU));
  EXPECT_EQ(text_of(seen[2], 24, 62, 6), "Finds ");

  EXPECT_EQ(trimmed(text_of(seen[3], 7, 11, 22)), "Adams");
  EXPECT_EQ(seen[3].at(24, 1).attr, high) << "browse menu on NEXT";
  EXPECT_EQ(trimmed(text_of(seen[4], 7, 11, 22)), "Baker");

  const rt::ScreenBuffer& asked = seen[5];
  EXPECT_TRUE(in_scheme(asked, 24, 1, 26, vars().BMENU));
  EXPECT_TRUE(in_scheme(asked, 24, 35, 13, vars().BMENU));
  EXPECT_TRUE(in_scheme(asked, 24, 50, 5, vars().BMENU));
  EXPECT_EQ(asked.at(24, 57).attr, high) << "delete question on NO";
  EXPECT_EQ(trimmed(text_of(seen[6], 7, 11, 22)), "Baker") << "NO keeps the entry";
  EXPECT_EQ(vars().NUM_RECS, 2);

  EXPECT_EQ(text_of(seen[8], 22, 20, 41), " CURRENTLY IN  WORK  BOOK WITH 1 RECORDS ");
  EXPECT_EQ(text_of(seen[10], 5, 12, 1), " ") << "the top menu drops the book";
  // seen[10] is the find opened from the top menu after book W was left. Dropping the book changes
  // the selection, so the status line of book W goes as well.
  EXPECT_EQ(text_of(seen[10], 22, 0, 80), std::string(80, ' '));
}

TEST_F(MaintenanceTest, AnswerNoOrEscInTheHeaderOpensNothing) {
  store({{.last = "Adams"}});
  // Both keys run in the same world, so the second pass starts from whatever the first one left.
  for (const std::string keys : {"N", kEsc}) {
    answer({keys});
    ADUPDT(h.app);
    EXPECT_FALSE(h.rt.table.has_value());
    // The active count would stand in these columns; they stay blank when the header is declined.
    EXPECT_EQ(h.text(1, 58, 6), "      ");
  }
}

}  // namespace
}  // namespace plova::testing
