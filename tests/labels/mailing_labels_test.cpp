// Mailing labels: the label stream at both sizes, trial pairs, the name lines and the address
// block, the header label, Esc during the entry labels, return labels, the dialogue's refusals
// and a printer that fails.
#include "labels/mailing_labels.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "labels/labels_fixture.h"
#include "support/pdf_pages.h"

namespace plova::testing {
namespace {

// Runs ADPRTLBL against a small address file with scripted keyboard answers and compares the
// captured printer bytes, laid out as sheet rows, with expected rows. Expected sheets are put
// together from blocks (trial pair, header label, entries, return labels), each moved down by
// whole label pitches. An answer batch serves one wait of the program, and the screen at that wait
// is kept under the same index in `seen`, so adding or dropping a question shifts the indexes used
// below. Tests that loop over cases build a new LabelsWorld each time, so that printout, tones and
// answers do not carry over.
const Person kCole{.last = "Cole",
                   .first = "Cy",
                   .addr2 = "Rural Rt 2",
                   .city = "Burns",
                   .state = "OR",
                   .zip = "97720"};

// The owner that LabelsWorld sets up. PER_ZIP2 is four blanks there, so the last line is the bare
// ZIP without a hyphen.
const SheetRows kReturnLabel = {
    {0, "John Q. Smith"}, {1, "1 Main St"}, {2, "Apt 2"}, {3, "Salem, OR"}, {4, "97301"}};

// Rows moved down to a label that starts at `start`.
SheetRows at(int start, const SheetRows& rows) {
  // Row numbers inside a block count from 0, so at(18, ...) puts a block's row 3 on sheet row 21.
  SheetRows moved;
  for (const auto& [row, text] : rows) moved.emplace_back(start + row, text);
  return moved;
}

SheetRows header_rows(int start, const std::string& run) {
  // `run` has to bring its own trailing blank, as in "FULL SET " or "SELECTED ", because the next
  // word follows directly. The run date is a literal, so these rows match only while the program
  // under test sees that day as today.
  return at(start, {{0, "              John Q."},
                    {1, "              Smith's"},
                    {2, "   " + run + "MAILING LABELS FROM"},
                    {3, "   THE KVRN ADDRESS BOOK SYSTEM"},
                    {4, "        RUN DATE: 01/01/26"}});
}

// The fixture is itself a LabelsWorld, so a test with a single scenario uses its address file,
// printer and screens directly through run().
class MailingLabelsTest : public ::testing::Test, public LabelsWorld {
 protected:
  // All records as mailing labels of `size`, the loading notice passed, then `rest`: the
  // answers at the alignment question and the return-label question.
  void run(const std::string& size, std::vector<std::string> rest) {
    // In order: the opening question, all records, no list on the screen, mailing labels, the
    // size, and a key for the loading notice. These are waits 0 to 5, so `rest` begins at wait 6,
    // the alignment question.
    std::vector<std::string> keys = {"Y", "A", "N", "M", size, " "};
    keys.insert(keys.end(), rest.begin(), rest.end());
    answer(keys);
    ADPRTLBL(h.app);
    // A batch left over means that the program ended early or skipped a question, in which case
    // the later answers went to the wrong waits.
    EXPECT_EQ(batches_left(), 0u);
    EXPECT_FALSE(h.rt.table.has_value()) << "tables closed";
  }
  // Both settings joined as one string, so a search for it finds just the places where the two are
  // sent back to back.
  std::string PRT() { return vars().PER_REGZ + vars().PER_SIXZ; }
};

// Three entries, return labels wanted: every label one pitch after the one before, whether it
// has four lines or five, and the one eject at the end.
TEST_F(MailingLabelsTest, StandardAndEnlargedStreamsKeepTheirPitch) {
  struct Case {
    std::string label;
    std::string size;
    int pitch;
  };
  // The pitch is the number of rows from one label's first line to the next one's. At 6 the header
  // starts on row 12 and the first entry on row 18; at 9 they start on rows 18 and 27.
  for (const Case& c : std::vector<Case>{{"standard", "S", 6}, {"enlarged", "E", 9}}) {
    SCOPED_TRACE(c.label);
    LabelsWorld world;
    // Stored as Cole, Adams, Brown but expected as Adams, Brown, Cole: the labels follow name
    // order, not the order of entry. Cole has only a second address line, which must move up to
    // row 1 of the label.
    world.store_people({kCole, kAdams, kBrown});
    world.answer({"Y", "A", "N", "M", c.size, " ", "Y", "Y"});
    ADPRTLBL(world.h.app);
    EXPECT_EQ(world.batches_left(), 0u);
    const int p = c.pitch;
    // Three entries bring three return labels. The comparison runs to the last row printed, so a
    // surplus label would fail here too. Brown's four lines leave the next label where it would be
    // after five.
    expect_sheet(
        world.sheets(), 0,
        joined({trial_rows(0), trial_rows(p), header_rows(2 * p, "FULL SET "),
                at(3 * p, {{0, "Dr. Ann B. Adams"},
                           {1, "12 Oak St"},
                           {2, "Suite 4"},
                           {3, "Salem, OR"},
                           {4, "97301-1234"}}),
                at(4 * p, {{0, "Bob Brown"}, {1, "PO Box 9"}, {2, "Bend, OR"}, {3, "97701"}}),
                at(5 * p, {{0, "Cy Cole"}, {1, "Rural Rt 2"}, {2, "Burns, OR"}, {3, "97720"}}),
                at(6 * p, kReturnLabel), at(7 * p, kReturnLabel), at(8 * p, kReturnLabel)}));
    const PrintedSheets printed = world.sheets();
    EXPECT_EQ(printed.fed_out(), 1u);
    EXPECT_EQ(printed.count(), 1u);
    // The control string goes out once, ahead of the first trial label, and is not repeated for
    // the second one or for the labels that follow.
    EXPECT_EQ(world.rows_sent(world.vars().PER_REGZ + world.vars().PER_SIXZ),
              (std::vector<int>{0}));
    // The return-label question and the end of the return labels.
    EXPECT_EQ(world.h.speaker.tones, (std::vector<Tone>{{400, 3}, {400, 3}, {400, 3}, {400, 3}}));
  }
}

// The screens of a label run as the user meets them: each text where it stands and in its
// scheme, each frame's corners, and the bottom-line menus with their first highlight.
TEST_F(MailingLabelsTest, TheLabelRunsScreensStandWhereAndAsTheyShould) {
  store_people({kBrown});
  rt::ScreenBuffer printing;
  keep_screen_when_polled(12, 27, " PRINTING MAILING LABELS. ", printing);
  run("S", {"Y", "Y"});
  const SharedState& v = vars();
  const std::string& BANNER = v.BANNER;
  ASSERT_EQ(seen.size(), 8u);

  const rt::ScreenBuffer& output = seen[3];
  expect_texts(
      output,
      {{10, 5, "\xC9", BANNER},
       {13, 75, "\xBC", BANNER},
       {11, 6, " THIS PROGRAM USES THE REGULAR PRINT & 6LPI CODES THAT YOU ENTERED,  ", BANNER},
       {12, 6, "   VIA THE PERSONALIZE ADDRESS BOOK PROGRAM (on the Utility Menu).   ", BANNER},
       {24, 1, "PRINT", v.BMENU},
       {24, 8, " MAILING LABELS ", v.BMENU},
       {24, 26, " ENVELOPES ", v.BMENU},
       {24, 39, " or ", v.BMENU}});
  EXPECT_EQ(text_of(output, 24, 45, 14), " QUIT PROGRAM ");
  EXPECT_EQ(output.at(24, 45).attr, AppHarness::enhanced(v.BMENU)) << "the highlight on QUIT";

  const rt::ScreenBuffer& size = seen[4];
  expect_texts(size, {{5, 15, "\xC9", BANNER},
                      {19, 64, "\xBC", BANNER},
                      {6, 16, " THIS PROGRAM WILL PRINT EITHER STANDARD ONE UP ", BANNER},
                      {7, 16, "  LABELS (3.5\" wide x 15/16\" high) OR ENLARGED  ", BANNER},
                      {13, 16, "            PRINTING OF THE LABELS.             ", BANNER},
                      {18, 16, "    AND DON'T HAVE TO BUY TWO SEPARATE SIZES.   ", BANNER},
                      {24, 1, "PICK LABEL SIZE", v.BMENU},
                      {24, 18, " STANDARD ", v.BMENU},
                      {24, 30, "or", v.BMENU},
                      {24, 34, " ENLARGED ", v.BMENU}});
  EXPECT_EQ(size.at(24, 46).attr, AppHarness::enhanced(v.BMENU)) << "the highlight on QUIT";

  const rt::ScreenBuffer& loading = seen[5];
  expect_texts(loading, {{10, 19, "\xC9", BANNER},
                         {15, 60, "\xBC", BANNER},
                         {11, 20, " MAKE SURE THE LABELS ARE LOADED IN THE ", BANNER},
                         {12, 20, "      PRINTER AND IT IS TURNED ON!      ", BANNER},
                         {14, 20, "       PRESS ANY KEY TO CONTINUE.       ", BANNER},
                         {24, 0, std::string(80, ' '), v.NORMAL}});

  const rt::ScreenBuffer& alignment = seen[6];
  expect_texts(
      alignment,
      {{4, 16, "\xC9", BANNER},
       {15, 63, "\xBC", BANNER},
       {5, 17, " SINCE LABEL ALIGNMENT IS SO CRITICAL, PLEASE ", BANNER},
       {9, 17, "    A  \"Y\"  TO PROCEED WITH THE PROGRAM       ", BANNER},
       {13, 17, "  ARE YOU SATISFIED THAT THE LABELS ARE  OK?  ", BANNER},
       {23, 0, std::string(80, ' '), v.BMENU},
       {24, 1, " MAILING LABEL OPTION SELECTED.  HIT THE ESCAPE KEY TO STOP PRINT ", v.SHOW}});

  expect_texts(
      printing,
      {{4, 0, std::string(80, ' '), v.NORMAL},
       {16, 0, std::string(80, ' '), v.NORMAL},
       {12, 27, " PRINTING MAILING LABELS. ", BANNER},
       {13, 33, " PLEASE WAIT! ", v.BLINKR},
       {23, 0, std::string(80, ' '), v.BMENU},
       {24, 1, " MAILING LABEL OPTION SELECTED.  HIT THE ESCAPE KEY TO STOP PRINT ", v.SHOW}});

  const rt::ScreenBuffer& returns = seen[7];
  expect_texts(returns, {{4, 16, "\xC9", BANNER},
                         {11, 63, "\xBC", BANNER},
                         {5, 17, " DO YOU WISH TO PRINT LABELS WITH YOUR RETURN ", BANNER},
                         {9, 17, " ANY MORE LABELS AND WILL EXIT THE PROGRAM.   ", BANNER},
                         {12, 0, std::string(80, ' '), v.NORMAL}});
}

TEST_F(MailingLabelsTest, NAtTheAlignmentQuestionPrintsAnotherPairWithPrtInFront) {
  store_people({kBrown});
  // "N" asks for another trial pair, "Y" accepts it and the last "N" declines return labels. Each
  // pair takes 12 rows, so the second starts on row 12, the header on row 24 and the entry on row
  // 30.
  run("S", {"N", "Y", "N"});
  expect_sheet(
      sheets(), 0,
      joined({trial_rows(0), trial_rows(6), trial_rows(12), trial_rows(18),
              header_rows(24, "FULL SET "),
              at(30, {{0, "Bob Brown"}, {1, "PO Box 9"}, {2, "Bend, OR"}, {3, "97701"}})}));
  EXPECT_EQ(rows_sent(PRT()), (std::vector<int>{0, 12}));
  EXPECT_EQ(sheets().fed_out(), 0u) << "no return labels, no eject";
}

// One entry's label, on row 18 after the trial pair and the header label; every entry lives in
// Eugene, OR 97401.
TEST_F(MailingLabelsTest, NameLinesAndAddressBlocks) {
  struct Case {
    std::string label;
    Person person;
    SheetRows rows;
  };
  // The name has 22 letters. With "Dr. ", "Jonathan " and "Q. " in front it comes to 4 + 9 + 3 +
  // 22 = 38 characters and the first name shrinks to "J."; cut to 19 letters it comes to 35 and
  // still prints whole.
  const std::string last22 = "Abcdefghijklmnopqrstuv";
  // A blank ADDR1 lets ADDR2 take its row, but when both are blank one empty row stays, so the
  // city remains on row 2. Without a first name the line keeps the blank that would have followed
  // it, hence " Acme Corp".
  const std::vector<Case> cases = {
      {"ADDR1 blank",
       {.last = "Doe", .first = "Jane", .addr2 = "Apt 5"},
       {{0, "Jane Doe"}, {1, "Apt 5"}, {2, "Eugene, OR"}, {3, "97401"}}},
      {"both address lines blank",
       {.last = "Doe", .first = "Jane"},
       {{0, "Jane Doe"}, {1, ""}, {2, "Eugene, OR"}, {3, "97401"}}},
      {"ZIP2 set",
       {.last = "Doe", .first = "Jane", .addr1 = "1 A St", .zip2 = "0042"},
       {{0, "Jane Doe"}, {1, "1 A St"}, {2, "Eugene, OR"}, {3, "97401-0042"}}},
      {"38-character long form",
       {.last = last22, .first = "Jonathan", .initial = "Q", .title = "Dr.", .addr1 = "1 A St"},
       {{0, "Dr. J. Q. " + last22}, {1, "1 A St"}, {2, "Eugene, OR"}, {3, "97401"}}},
      {"35-character long form",
       {.last = last22.substr(0, 19),
        .first = "Jonathan",
        .initial = "Q",
        .title = "Dr.",
        .addr1 = "1 A St"},
       {{0, "Dr. Jonathan Q. " + last22.substr(0, 19)},
        {1, "1 A St"},
        {2, "Eugene, OR"},
        {3, "97401"}}},
      {"no first name, title or initial",
       {.last = "Acme Corp", .addr1 = "1 A St"},
       {{0, " Acme Corp"}, {1, "1 A St"}, {2, "Eugene, OR"}, {3, "97401"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LabelsWorld world;
    // The cases are const and give only what varies, so the shared city, state and ZIP go into a
    // copy.
    Person person = c.person;
    person.city = "Eugene";
    person.state = "OR";
    person.zip = "97401";
    world.store_people({person});
    world.answer({"Y", "A", "N", "M", "S", " ", "Y", "N"});
    ADPRTLBL(world.h.app);
    EXPECT_EQ(world.batches_left(), 0u);
    expect_sheet(
        world.sheets(), 0,
        joined({trial_rows(0), trial_rows(6), header_rows(12, "FULL SET "), at(18, c.rows)}));
  }
}

TEST_F(MailingLabelsTest, HeaderLabelOfJohnQSmith) {
  store_people({kBrown});
  run("S", {"Y", "N"});
  const PrintedSheets printed = sheets();
  EXPECT_EQ(printed.text(0, 12, 14, 7), "John Q.");
  EXPECT_EQ(printed.text(0, 13, 14, 7), "Smith's");
  // A blank in column 13 on both rows pins the left edge: the texts start at column 14 exactly,
  // with nothing running in from the left.
  EXPECT_EQ(printed.text(0, 12, 13, 1), " ");
  EXPECT_EQ(printed.text(0, 13, 13, 1), " ");
}

// Esc after the second entry label stops the labels: no return-label question, no eject.
TEST_F(MailingLabelsTest, EscAfterTheSecondEntryLabelEndsTheRun) {
  store_people({kAdams, kBrown, kCole});
  // The hook watches the captured printout and types Esc once Brown's name is in it. This relies
  // on a label's bytes reaching the printer file before the program next polls the keyboard.
  h.terminal.on_poll([&](HeadlessTerminal& t) {
    if (h.printed().find("Bob Brown") != std::string::npos) t.type_ahead_key(27);
  });
  run("S", {"Y"});
  const PrintedSheets printed = sheets();
  EXPECT_EQ(printed.row(0, 18), "Dr. Ann B. Adams");
  EXPECT_EQ(printed.row(0, 24), "Bob Brown");
  // Brown's label starts on row 24 and has four lines, the last on row 27, so 28 rows means that
  // Cole's label was never begun.
  EXPECT_EQ(printed.rows(0), 28) << "nothing after the second label";
  EXPECT_EQ(printed.fed_out(), 0u);
  // The return-label question sounds a signal when it comes up, so silence also shows that it was
  // not reached.
  EXPECT_TRUE(h.speaker.tones.empty());
}

// The printing screen throws nothing typed ahead away: an Esc typed right behind the "Y" that
// accepts the alignment stops the labels at their first poll, after the header label.
TEST_F(MailingLabelsTest, AnEscTypedRightBehindTheYStopsTheLabels) {
  store_people({kAdams, kBrown});
  answer({"Y", "A", "N", "M", "S", " "});
  h.terminal.on_wait([this](HeadlessTerminal& t) {
    if (type_next_batch(t)) return;
    if (t.row(13, 17, 46) == "  ARE YOU SATISFIED THAT THE LABELS ARE  OK?  ") {
      t.type("Y");
      t.type_ahead_key(27);
    }
  });
  ADPRTLBL(h.app);
  expect_sheet(sheets(), 0, joined({trial_rows(0), trial_rows(6), header_rows(12, "FULL SET ")}));
  EXPECT_EQ(sheets().fed_out(), 0u) << "no return labels, no eject";
  EXPECT_TRUE(h.speaker.tones.empty());
  EXPECT_FALSE(h.rt.table.has_value());
}

TEST_F(MailingLabelsTest, FiveReturnLabelsAfterFiveEntries) {
  std::vector<Person> five;
  // The names are already in alphabetical order, so position i in `five` is also the place of that
  // entry's label in the stream.
  for (const char* name : {"Ames", "Bell", "Cobb", "Dunn", "Eddy"}) {
    Person p = kBrown;
    p.last = name;
    five.push_back(p);
  }
  store_people(five);
  run("S", {"Y", "Y"});
  const PrintedSheets printed = sheets();
  SheetRows expected = joined({trial_rows(0), trial_rows(6), header_rows(12, "FULL SET ")});
  for (int i = 0; i < 5; ++i) {
    expected = joined({expected, at(18 + 6 * i, {{0, "Bob " + std::string(five[i].last)},
                                                 {1, "PO Box 9"},
                                                 {2, "Bend, OR"},
                                                 {3, "97701"}})});
  }
  // The return labels go on at the same pitch straight after the entries: 18 + 5 x 6 = 48.
  for (int i = 0; i < 5; ++i) expected = joined({expected, at(48 + 6 * i, kReturnLabel)});
  expect_sheet(printed, 0, expected);
  EXPECT_EQ(printed.fed_out(), 1u);
}

// The owner's name line of a return label takes the first name's initial when the full line
// would not fit the label.
TEST_F(MailingLabelsTest, ALongOwnersNameIsShortenedOnReturnLabels) {
  // In full the line would be "Bartholomew " + "Q. " + 22 letters = 37 characters; shortened to
  // "B. Q. " it is 28. Row 24 is the return label, after the header on row 12 and the single entry
  // on row 18.
  vars().PER_FSTNAM = "Bartholomew";
  vars().PER_LSTNAM = "Abcdefghijklmnopqrstuv";
  store_people({kBrown});
  run("S", {"Y", "Y"});
  EXPECT_EQ(sheets().row(0, 24), "B. Q. Abcdefghijklmnopqrstuv");
}

TEST_F(MailingLabelsTest, GivingUpAtTheAlignmentQuestionEndsWithoutEject) {
  store_people({kBrown});
  run("S", {"Q"});
  // The trial pair is already on paper when the question is asked, so it stays; the header label
  // comes only after a "Y".
  expect_sheet(sheets(), 0, joined({trial_rows(0), trial_rows(6)}));
  EXPECT_EQ(sheets().fed_out(), 0u);
}

// Keys of the selection menu's pick lists: the first item (LAST NAME, AND, EQUAL TO, and NO in
// the abort box), and END SELECTIONS.
constexpr char kFirstItem[] = "\x01\r";
constexpr char kEndSelections[] = "\x06\x05\r";

// LAST NAME EQUAL TO `value`, then END SELECTIONS.
std::vector<std::string> last_name_selection(const std::string& value) {
  // Six batches, one for each wait. Callers that index `seen` after a selection have to count all
  // six.
  return {kFirstItem, kFirstItem, kFirstItem, value + "\r", kFirstItem, kEndSelections};
}

TEST_F(MailingLabelsTest, ASelectionPrintsItsEntriesOnly) {
  store_people({kAdams, kBrown, kCole});
  std::vector<std::string> keys = {"Y", "S"};
  // A lower-case "b" selects Brown: the comparison ignores case and is satisfied by the beginning
  // of the name.
  for (const std::string& k : last_name_selection("b")) keys.push_back(k);
  for (const char* k : {"N", "M", "S", " ", "Y", "N"}) keys.push_back(k);
  answer(keys);
  ADPRTLBL(h.app);
  EXPECT_EQ(batches_left(), 0u);
  expect_sheet(
      sheets(), 0,
      joined({trial_rows(0), trial_rows(6), header_rows(12, "SELECTED "),
              at(18, {{0, "Bob Brown"}, {1, "PO Box 9"}, {2, "Bend, OR"}, {3, "97701"}})}));
  // The screen-list question: the option named, the header frame mended under the menu's title
  // and the status line.
  const rt::ScreenBuffer& question = seen[8];
  // Index 8 because "Y", "S" and the six selection batches answer waits 0 to 7; this screen is the
  // one that the following "N" answers.
  EXPECT_EQ(text_of(question, 24, 1, 27), " SHOW SELECTIONS ON SCREEN ");
  EXPECT_EQ(text_of(question, 1, 32, 16), "Selected  Option");
  EXPECT_EQ(text_of(question, 3, 30, 20), std::string(20, '\xCD'));
  EXPECT_EQ(text_of(question, 0, 59, 5), std::string(5, '\xCD'));
  EXPECT_TRUE(in_scheme(question, 3, 30, 20, vars().BANNER));
}

TEST_F(MailingLabelsTest, ASelectionOfNothingSaysSoAndGivingUpReturnsQuietly) {
  struct Case {
    std::string label;
    std::vector<std::string> selection;
    bool message;
  };
  const std::vector<Case> cases = {
      {"nothing selected", last_name_selection("zz"), true},
      {"given up", {kEsc}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LabelsWorld world;
    world.store_people({kBrown});
    std::vector<std::string> keys = {"Y", "S"};
    keys.insert(keys.end(), c.selection.begin(), c.selection.end());
    keys.push_back(" ");
    world.answer(keys);
    ADPRTLBL(world.h.app);
    EXPECT_EQ(world.batches_left(), 0u);
    const rt::ScreenBuffer& end = world.seen.back();
    EXPECT_EQ(text_of(end, 6, 0, 80).find(" NO RECORDS SELECTED! ") == 29, c.message)
        << text_of(end, 6, 0, 80);
    EXPECT_EQ(text_of(end, 8, 0, 28), "Press any key to continue...");
    EXPECT_EQ(world.h.speaker.tones, kNotice);
    EXPECT_EQ(world.h.printed(), "");
    EXPECT_FALSE(world.h.rt.table.has_value());
  }
}

// Looking through the screen list to its end before printing still prints every chosen entry,
// from the first.
TEST_F(MailingLabelsTest, TheScreenListBeforePrintingLeavesTheRunWhole) {
  store_people({kAdams, kBrown, kCole});
  // The second "Y" asks for the screen list, and the answers up to "E" belong to it. "P" then goes
  // on to printing, and from "M" the dialogue is the usual one.
  answer({"Y", "A", "Y", "N", "B", "E", "P", "M", "S", " ", "Y", "N"});
  ADPRTLBL(h.app);
  EXPECT_EQ(batches_left(), 0u);
  const PrintedSheets printed = sheets();
  // Printing has to return to the first entry by itself. If it went on from where the list
  // stopped, Adams would be missing from row 18.
  EXPECT_EQ(printed.row(0, 18), "Dr. Ann B. Adams");
  EXPECT_EQ(printed.row(0, 24), "Bob Brown");
  EXPECT_EQ(printed.row(0, 30), "Cy Cole");
  EXPECT_EQ(vars().PNOTES, "N");
  const rt::ScreenBuffer& print_question = seen[6];
  EXPECT_EQ(text_of(print_question, 11, 11, 58),
            "              IF YOU CHOOSE TO PRINT (below)              ");
  EXPECT_EQ(text_of(print_question, 24, 1, 35), " QUIT PROGRAM    PRINT SCREEN LIST ");
  // Column 17 is the leading blank of " PRINT SCREEN LIST ", so the highlight starts on that item
  // and not on QUIT PROGRAM.
  EXPECT_EQ(print_question.at(24, 17).attr, AppHarness::enhanced(vars().BMENU));
}

TEST_F(MailingLabelsTest, NoActiveRecordsEndsAtTheRecordChoice) {
  // Nothing has been stored, so the notice already stands beside the menu at the second wait, and
  // "A" there ends the run instead of leading to the screen-list question.
  answer({"Y", "A"});
  ADPRTLBL(h.app);
  EXPECT_EQ(batches_left(), 0u);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(text_of(seen[1], 11, 10, 60),
            " THERE ARE NO ACTIVE RECORDS IN THE DATA BASE AT THIS TIME. ");
  EXPECT_EQ(text_of(seen[1], 24, 1, 59),
            "LIST   ALL RECORDS    SELECT RECORDS    or    QUIT PROGRAM ");
  EXPECT_FALSE(h.rt.table.has_value());
}

TEST_F(MailingLabelsTest, APrinterThatFailsEndsWithTheErrorReport) {
  store_people({kBrown});
  // The printer is replaced after the entries are stored and before the run. Writes to /dev/full
  // fail with "no space left on device", which is the reason the report must show.
  printer_fails();
  // After the loading notice the next wait is already the error report, which "x" answers; the
  // alignment question is never asked.
  answer({"Y", "A", "N", "M", "S", " ", "x"});
  ADPRTLBL(h.app);
  EXPECT_EQ(batches_left(), 0u);
  expect_printing_error_report();
  EXPECT_TRUE(h.speaker.tones.empty());
}

// Three standard mailing labels with their trial pair, header and return labels as a PDF
// printout: the one form of the stream on one page, every line where the sheet has it.
TEST_F(MailingLabelsTest, ThreeLabelsAsAPdfStandOnOnePageAsOnTheirSheet) {
  store_people({kCole, kAdams, kBrown});
  run("S", {"Y", "Y"});
  // The stream reaches row 52, the last line of the third return label at 48 + 4, and still has to
  // come out as a single page.
  EXPECT_EQ(expect_pdf_shows_sheets(h.printed(), 6), 1u);
}

}  // namespace
}  // namespace plova::testing
