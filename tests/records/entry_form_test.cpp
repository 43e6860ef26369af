// The entry form: adding and changing entries, the duplicate test of a name within its book,
// the one-write record, the counts, and where the file stands when a change leaves.
#include "records/entry_form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/record_screen.h"
#include "records/records_fixture.h"

namespace plova::testing {
namespace {

const char kDuplicateLine1[] = " NAME ALREADY ON FILE FOR THAT BOOK, RECORD NOT WRITTEN ";
const char kDuplicateLine2[] = " CHANGE NAME, BOOK or HIT ESCape TO EXIT! ";

// Keys for a new entry: book code, last, first and middle initial, then Page Down.
std::string name_keys(const std::string& book, const std::string& last, const std::string& first,
                      const std::string& initial) {
  std::string keys = book.empty() ? "\r" : book;
  keys += last + "\r" + first + "\r";
  keys += initial.empty() ? "\r" : initial;
  return keys + kPgDn;
}

class EntryFormTest : public RecordsTest {};

struct AddCase {
  const char* what;
  std::string book, last, first, initial;
  bool written;
};

TEST_F(EntryFormTest, AddRefusesTheSameNameInTheSameBookOnly) {
  const std::vector<AddCase> cases = {
      {"same book, other letter case", "F", "SMITH", "john", "a", false},
      {"same book, small letters", "F", "smith", "JOHN", "A", false},
      {"another book", "W", "Smith", "John", "A", true},
      {"no book", "", "Smith", "John", "A", true},
      {"another initial", "F", "Smith", "John", "B", true},
  };
  for (const AddCase& c : cases) {
    SCOPED_TRACE(c.what);
    RecordsWorld t;
    t.store({{.last = "Smith", .first = "John", .initial = "A", .book = "F"}});
    t.open();
    t.vars().NUM_RECS = 1;
    if (c.written)
      t.answer({name_keys(c.book, c.last, c.first, c.initial), "Y", "Q"});
    else
      t.answer({name_keys(c.book, c.last, c.first, c.initial), "Y", kEsc, "Q"});
    ADD_REC(t.h.app);
    EXPECT_EQ(t.batches_left(), 0u);
    EXPECT_EQ(t.table().reccount(), c.written ? 2u : 1u);
    EXPECT_EQ(t.vars().NUM_RECS, c.written ? 2 : 1);
    if (c.written) {
      EXPECT_TRUE(t.h.speaker.tones.empty());
      EXPECT_EQ(t.h.text(1, 58, 21), "     2 Active Records");
      EXPECT_EQ(t.h.text(2, 58, 21), "     2 Total  Records");
      continue;
    }
    EXPECT_EQ(t.h.speaker.tones, kRefusal);
    const rt::ScreenBuffer& refused = t.seen[2];
    EXPECT_EQ(text_of(refused, 23, 12, 56), kDuplicateLine1);
    EXPECT_TRUE(in_scheme(refused, 23, 12, 56, t.vars().BLINKR));
    EXPECT_EQ(text_of(refused, 24, 19, 42), kDuplicateLine2);
    EXPECT_TRUE(in_scheme(refused, 24, 19, 42, t.vars().BANNER));
    // The form is offered again with the name as typed.
    EXPECT_EQ(text_of(refused, 4, 34, 12), " ADD RECORD ");
    EXPECT_EQ(text_of(refused, 7, 11, 5), c.last);
  }
}

TEST_F(EntryFormTest, AddedEntryHoldsEveryFieldAsTypedAndCapitalised) {
  store({});
  open();
  // Book, last, first, initial (full: no Enter), title, two address lines, city, state (full),
  // ZIP and extension (full), home and work numbers typed straight through, note.
  answer({std::string("F") + "de la Cruz\r" + "maria\r" + "t" + "dr\r" + "1 Main St\r" +
              "Suite 4\r" + "springfield\r" + "il" + "62704" + "1234" + "2175551234" +
              "2175559876" + "call after six\r",
          "Y", "Q"});
  ADD_REC(h.app);
  EXPECT_EQ(batches_left(), 0u);
  ASSERT_TRUE(table().go_top());
  EXPECT_EQ(table().field("LASTNAME"), "de la Cruz            ");
  EXPECT_EQ(table().field("FIRSTNAME"), "Maria         ");
  EXPECT_EQ(table().field("MIDINIT"), "T");
  EXPECT_EQ(table().field("TITLE"), "Dr    ");
  EXPECT_EQ(trimmed(table().field("ADDR1")), "1 Main St");
  EXPECT_EQ(trimmed(table().field("ADDR2")), "Suite 4");
  EXPECT_EQ(trimmed(table().field("CITY")), "Springfield");
  EXPECT_EQ(table().field("STATE"), "IL");
  EXPECT_EQ(table().field("ZIP"), "62704");
  EXPECT_EQ(table().field("ZIP2"), "1234");
  EXPECT_EQ(table().field("ACDE"), "217");
  EXPECT_EQ(table().field("PHONE"), "5551234");
  EXPECT_EQ(table().field("WACDE"), "217");
  EXPECT_EQ(table().field("WPHONE"), "5559876");
  EXPECT_EQ(trimmed(table().field("NOTE")), "call after six");
  EXPECT_EQ(table().field("BOOK"), "F");
  EXPECT_EQ(vars().NUM_RECS, 1);
}

TEST_F(EntryFormTest, FullAreaCodeMovesOnToTheExchange) {
  store({});
  open();
  // After the area code the next three digits land in the exchange without an Enter.
  answer({std::string("\r") + "Doe\r" + "\r\r\r\r\r\r\r\r\r" + "555" + "867", kEsc, "Q"});
  ADD_REC(h.app);
  EXPECT_EQ(batches_left(), 0u);
  const rt::ScreenBuffer& typed = seen[1];
  EXPECT_EQ(text_of(typed, 17, 13, 3), "555");
  EXPECT_EQ(text_of(typed, 17, 18, 3), "867");
  EXPECT_EQ(typed.cursor_row, 17);
  EXPECT_EQ(typed.cursor_col, 22) << "the cursor waits in the line number";
  EXPECT_EQ(table().reccount(), 0u) << "Esc in the form appends nothing";
}

TEST_F(EntryFormTest, EscAndNoWriteNothing) {
  store({});
  open();
  // " NO " returns to the form with the values as typed; Esc in the menu then leaves.
  answer({name_keys("F", "Nobody", "", ""), "N", kPgDn, kEsc, "Q"});
  ADD_REC(h.app);
  EXPECT_EQ(batches_left(), 0u);
  EXPECT_EQ(text_of(seen[2], 7, 11, 6), "Nobody");
  EXPECT_EQ(table().reccount(), 0u);
  EXPECT_EQ(vars().NUM_RECS, 0);
}

TEST_F(EntryFormTest, BlankLastNameAndUnknownBookAreRefusedInTheForm) {
  store({});
  open();
  // "X" names no book, "!" is no book code here; then an empty last name is refused.
  answer({"X", "!", "F", "\r", "Ok\r\x03", "Y", "Q"});
  ADD_REC(h.app);
  EXPECT_EQ(batches_left(), 0u);
  EXPECT_EQ(trimmed(text_of(seen[1], 23, 1, 79)),
            "MUST BE ONE OF THE FOLLOWING \" ,F,W\"!  PLEASE CORRECT.");
  EXPECT_EQ(trimmed(text_of(seen[4], 23, 1, 79)), "CAN NOT BE BLANK!  PLEASE CORRECT.");
  EXPECT_EQ(table().reccount(), 1u);
  EXPECT_EQ(trimmed(table().field("LASTNAME")), "Ok");
}

TEST_F(EntryFormTest, PageDownBeforeTheLastNameDoesNotStoreABlankName) {
  store({});
  open();
  // Page Down in the book code ends the read without visiting the last name; the form comes
  // back with the refusal instead of asking for confirmation, the cursor in the last name.
  answer({kPgDn, "Doe" + std::string(kPgDn), "Y", "Q"});
  ADD_REC(h.app);
  EXPECT_EQ(batches_left(), 0u);
  const rt::ScreenBuffer& refused = seen[1];
  EXPECT_EQ(trimmed(text_of(refused, 23, 1, 79)), "CAN NOT BE BLANK!  PLEASE CORRECT.");
  EXPECT_EQ(text_of(refused, 4, 34, 12), " ADD RECORD ");
  EXPECT_TRUE(refused.cursor_visible);
  EXPECT_EQ(refused.cursor_row, 7);
  EXPECT_EQ(refused.cursor_col, 11);
  EXPECT_EQ(h.speaker.tones, kRefusal);
  ASSERT_EQ(table().reccount(), 1u);
  ASSERT_TRUE(table().go_top());
  EXPECT_EQ(trimmed(table().field("LASTNAME")), "Doe");
  EXPECT_EQ(vars().NUM_RECS, 1);
}

struct FormFieldCase {
  int row;
  int label_col;
  std::string label;
  int col;
  int width;
};

// Whether the span is shown as a form field (the scheme's enhanced colour) with ordinary text
// on both sides, so that the field starts and ends exactly there.
bool field_at(const rt::ScreenBuffer& screen, int row, int col, int width,
              const std::string& scheme) {
  const rt::Attr field = AppHarness::enhanced(scheme);
  for (int c = col; c < col + width; ++c) {
    if (screen.at(row, c).attr != field) return false;
  }
  return screen.at(row, col - 1).attr != field && screen.at(row, col + width).attr != field;
}

TEST_F(EntryFormTest, FormLayoutConfirmationAndAddAnotherMenus) {
  store({});
  open();
  // Enter on the confirmation takes its " NO ", Esc then leaves the form, and Enter on the
  // add-another menu takes " Quit Adds ".
  answer({std::string("\r") + "Doe" + kPgDn, "\r", kEsc, "\r"});
  h.rt.say(0, 59, std::string(5, '\xCD'));  // the header frame under the status line
  ADD_REC(h.app);
  EXPECT_EQ(batches_left(), 0u);
  ASSERT_EQ(seen.size(), 4u);

  const rt::ScreenBuffer& form = seen[0];
  EXPECT_EQ(text_of(form, 4, 34, 12), " ADD RECORD ");
  EXPECT_TRUE(in_scheme(form, 4, 34, 12, vars().BANNER));
  EXPECT_EQ(text_of(form, 0, 59, 5), "     ") << "the status line is on";
  const std::vector<FormFieldCase> fields = {
      {5, 0, "BOOK  CODE:", 12, 1},
      {7, 0, "LAST NAME:", 11, 22},
      {7, 37, "FIRST NAME:", 49, 14},
      {9, 0, "MIDDLE INITIAL:", 16, 1},
      {9, 19, "TITLE:", 26, 6},
      {11, 0, "ADDRESS OR COMPANY NAME:", 25, 30},
      {13, 0, "SECOND LINE (IF NEEDED):", 25, 30},
      {15, 0, "CITY:", 6, 23},
      {15, 32, "STATE:", 39, 2},
      {15, 43, "ZIP:", 48, 5},
      {15, 53, "-", 54, 4},
      {17, 0, "HOME PHONE: (", 13, 3},
      {17, 16, ")", 18, 3},
      {17, 21, "-", 22, 4},
      {19, 0, "WORK PHONE: (", 13, 3},
      {19, 16, ")", 18, 3},
      {19, 21, "-", 22, 4},
      {21, 0, "NOTE:", 6, 31},
  };
  for (const FormFieldCase& f : fields) {
    SCOPED_TRACE(f.label);
    const int length = static_cast<int>(f.label.size());
    EXPECT_EQ(text_of(form, f.row, f.label_col, length), f.label);
    EXPECT_TRUE(in_scheme(form, f.row, f.label_col, length, vars().NORMAL));
    EXPECT_TRUE(field_at(form, f.row, f.col, f.width, vars().NORMAL));
  }

  const rt::ScreenBuffer& asked = seen[1];
  EXPECT_EQ(text_of(asked, 24, 0, 42), " SATISFIED WITH THE ENTRIES?    YES    NO ");
  EXPECT_TRUE(in_scheme(asked, 24, 1, 27, vars().BMENU));
  EXPECT_TRUE(in_scheme(asked, 24, 31, 5, vars().BMENU));
  EXPECT_EQ(asked.at(24, 38).attr, AppHarness::enhanced(vars().BMENU)) << "highlight on NO";
  EXPECT_EQ(trimmed(text_of(seen[2], 7, 11, 22)), "Doe") << "NO keeps the values typed";

  const rt::ScreenBuffer& again = seen[3];
  EXPECT_EQ(text_of(again, 24, 0, 26), "  Add Another  Quit Adds  ");
  EXPECT_TRUE(in_scheme(again, 24, 1, 13, vars().BMENU));
  EXPECT_EQ(again.at(24, 14).attr, AppHarness::enhanced(vars().BMENU)) << "highlight on Quit Adds";
  EXPECT_EQ(text_of(again, 7, 0, 80), std::string(80, ' ')) << "the form is cleared";

  EXPECT_FALSE(h.rt.modes.status_line);
  EXPECT_EQ(h.text(0, 59, 5), std::string(5, '\xCD'));
  EXPECT_TRUE(h.in_scheme(0, 59, 5, vars().BANNER));
  EXPECT_EQ(table().reccount(), 0u);
}

struct ChangeCase {
  const char* what;
  std::vector<Entry> entries;
  std::string change;  // the last name of the record changed
  int nth;             // which of the records of that name, in name order (0 first)
  std::string keys;    // typed into the edit form
  bool written;
};

TEST_F(EntryFormTest, ChangeIsRefusedOnlyWhenAnotherRecordOfTheBookHasTheName) {
  const std::string to_address = std::string("\r\r\r\r\r") + kCtrlY + "9 New Road" + kPgDn;
  const std::string to_smith =
      std::string("\r") + kCtrlY + "SMITH\r" + kCtrlY + "John\r" + "A" + kPgDn;
  const std::string to_smyth = std::string("\r") + kCtrlY + "Smyth" + kPgDn;
  const Entry smith{.last = "Smith", .first = "John", .initial = "A", .book = "F", .addr1 = "old"};
  const Entry jones{.last = "Jones", .first = "John", .initial = "A", .book = "F"};
  const Entry jones_work{.last = "Jones", .first = "John", .initial = "A", .book = "W"};
  const std::vector<ChangeCase> cases = {
      {"only the address", {smith, jones}, "Smith", 0, to_address, true},
      {"name of another record of the book", {smith, jones}, "Jones", 0, to_smith, false},
      {"name of a record of another book", {smith, jones_work}, "Jones", 0, to_smith, true},
      {"imported pair, the later one", {smith, smith}, "Smith", 1, to_address, false},
      {"imported pair, the earlier one", {smith, smith}, "Smith", 0, to_address, true},
      {"imported pair, renamed apart", {smith, smith}, "Smith", 1, to_smyth, true},
  };
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(c.what);
    RecordsWorld t;
    t.store(c.entries);
    t.open();
    t.go_to_name(c.change);
    for (int i = 0; i < c.nth; ++i) ASSERT_TRUE(t.table().skip(1));
    const uint32_t changed = t.table().recno();
    if (c.written)
      t.answer({c.keys, "Y"});
    else
      t.answer({c.keys, "Y", kEsc});
    CHG_REC(t.h.app);
    EXPECT_EQ(t.batches_left(), 0u);
    EXPECT_EQ(t.table().recno(), changed) << "the file stays on the changed record";
    EXPECT_EQ(t.h.speaker.tones, c.written ? std::vector<Tone>{} : kRefusal);
    if (!c.written) {
      EXPECT_EQ(text_of(t.seen[2], 4, 33, 14), " EDIT  RECORD ");
    }
    ASSERT_TRUE(t.table().go_to(changed));
    const bool renamed = trimmed(t.table().field("LASTNAME")) != c.change ||
                         trimmed(t.table().field("ADDR1")) == "9 New Road";
    EXPECT_EQ(renamed, c.written);
    EXPECT_EQ(t.table().reccount(), c.entries.size()) << "a change appends nothing";
  }
}

TEST_F(EntryFormTest, ChangingTheBookDuringAFindOfThatBookMovesOnWithinTheBook) {
  store({{.last = "Adams", .book = "F"},
         {.last = "Baker", .book = "F"},
         {.last = "Clark", .book = "W"},
         {.last = "Drake", .book = "F"}});
  open();
  vars().BOOKER = "F";
  vars().RECOUNT = false;
  set_find_filter(h.app);
  go_to_name("Baker");
  answer({std::string("W") + kPgDn, "Y"});
  CHG_REC(h.app);
  EXPECT_EQ(trimmed(table().field("LASTNAME")), "Drake");
  EXPECT_TRUE(vars().RECOUNT);
  EXPECT_EQ(visible_last_names(), (std::vector<std::string>{"Adams", "Drake"}));

  // From the last record of the book the move wraps to its first.
  go_to_name("Drake");
  answer({std::string(" ") + kPgDn, "Y"});
  CHG_REC(h.app);
  EXPECT_EQ(trimmed(table().field("LASTNAME")), "Adams");
  EXPECT_EQ(visible_last_names(), (std::vector<std::string>{"Adams"}));
}

TEST_F(EntryFormTest, AChangeLeftWithEscStaysOnTheRecordEvenWithANewBookTyped) {
  store({{.last = "Adams", .book = "F"}, {.last = "Baker", .book = "F"}});
  open();
  vars().BOOKER = "F";
  set_find_filter(h.app);
  go_to_name("Adams");
  vars().RECOUNT = false;
  answer({std::string("W") + "\r" + kEsc});
  CHG_REC(h.app);
  EXPECT_EQ(trimmed(table().field("LASTNAME")), "Adams");
  EXPECT_EQ(table().field("BOOK"), "F");
  EXPECT_FALSE(vars().RECOUNT);
}

}  // namespace
}  // namespace plova::testing
