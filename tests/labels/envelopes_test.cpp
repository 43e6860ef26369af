// Envelopes: the return address and the recipient's block at the columns and rows each size
// gives, the title kept at its width, custom sizes and their bounds, and the question between
// envelopes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "labels/labels_fixture.h"
#include "labels/mailing_labels.h"
#include "support/pdf_pages.h"

namespace plova::testing {
namespace {

const Person kSmith{.last = "Smith",
                    .first = "John",
                    .initial = "Q",
                    .addr1 = "5 Elm St",
                    .city = "Bend",
                    .state = "OR",
                    .zip = "97701",
                    .zip2 = "1234"};

// An owner without initial, so that the return address differs from the recipient's name.
class EnvelopesWorld : public LabelsWorld {
 public:
  EnvelopesWorld() {
    vars().PER_FSTNAM = "Ann";
    vars().PER_INIT = " ";
    vars().PER_LSTNAM = "Owner";
  }
  // All records on envelopes: the loading notice passed, then `rest` from the size question on.
  void run(std::vector<std::string> rest) {
    std::vector<std::string> keys = {"Y", "A", "N", "E", " "};
    keys.insert(keys.end(), rest.begin(), rest.end());
    answer(keys);
    ADPRTLBL(h.app);
    EXPECT_EQ(batches_left(), 0u);
    EXPECT_FALSE(h.rt.table.has_value()) << "tables closed";
  }
};

class EnvelopesTest : public ::testing::Test, public EnvelopesWorld {};

SheetRows return_address(bool two_lines) {
  if (!two_lines) return {{1, "Ann Owner"}, {2, "1 Main St"}, {3, "Salem, OR 97301"}};
  return {{1, "Ann Owner"}, {2, "1 Main St"}, {3, "Apt 2"}, {4, "Salem, OR 97301"}};
}

// The recipient John Q. Smith, 5 Elm St, Bend, OR 97701-1234 from `col` on `row`.
SheetRows recipient(int row, int col) {
  const std::string in(static_cast<std::size_t>(col), ' ');
  return {{row, in + "John Q. Smith"},
          {row + 1, in + "5 Elm St"},
          {row + 2, in + "Bend, OR"},
          {row + 3, in + "     97701 -1234"}};
}

// The screens of an envelope run as the user meets them: each text where it stands and in its
// scheme, each frame's corners, and the plain panel of a size of one's own.
TEST_F(EnvelopesTest, TheEnvelopeRunsScreensStandWhereAndAsTheyShould) {
  store_people({kSmith, kSmith});
  run({"X", "6.503.60", "G"});
  const SharedState& v = vars();
  const std::string& BANNER = v.BANNER;
  ASSERT_EQ(seen.size(), 8u);

  expect_texts(seen[4], {{10, 19, "\xC9", BANNER},
                         {15, 60, "\xBC", BANNER},
                         {11, 20, " MAKE SURE THE FIRST ENVELOPE IS LOADED ", BANNER},
                         {12, 20, "   IN THE PRINTER AND IT IS TURNED ON   ", BANNER},
                         {14, 20, "       PRESS ANY KEY TO CONTINUE.       ", BANNER}});

  expect_texts(seen[5], {{4, 16, "\xC9", BANNER},
                         {17, 63, "\xBC", BANNER},
                         {5, 17, "  The MIMIMUM Size The Program CAN HANDLE is ", BANNER},
                         {8, 17, "     9.5 inches wide X 11.0 inches high.     ", BANNER},
                         {12, 17, " ENTER A  \"P\"  FOR STANDARD SIZE PERSONAL ENV", BANNER},
                         {15, 17, " ENTER A  \"Q\"  TO QUIT THE PROGRAM           ", BANNER},
                         {23, 0, std::string(80, ' '), v.BMENU},
                         {24, 1, " SELECT ENVELOPE SIZE ", v.SHOW}});

  const rt::ScreenBuffer& panel = seen[6];
  expect_texts(panel, {{4, 13, std::string(54, ' '), BANNER},
                       {14, 13, std::string(54, ' '), BANNER},
                       {4, 12, " ", v.NORMAL},
                       {15, 13, " ", v.NORMAL},
                       {5, 14, " ENTER ENVELOPE  WIDTH:", BANNER},
                       {7, 14, " ENTER ENVELOPE HEIGHT:", BANNER},
                       {9, 14, " ENTER NUMBERS COMPLETE WITH DECIMALS            ", BANNER},
                       {10, 14, "  (MIN: 5.00\"w x 2.50\"h  MAX: 9.50\"w x 11.00\"h)  ", BANNER},
                       {13, 30, "         HIT  ESC  key to  QUIT PROGRAM.         ", BANNER}});
  // Each field directly after its prompt, from column 37: the first being edited, the second
  // waiting in the field colour, the panel's blank after each.
  EXPECT_EQ(text_of(panel, 5, 37, 6), " 9.50 ");
  EXPECT_EQ(text_of(panel, 7, 37, 6), " 4.10 ");
  for (int col = 37; col <= 41; ++col) {
    EXPECT_EQ(panel.at(5, col).attr, AppHarness::enhanced(v.NORMAL)) << "column " << col;
    EXPECT_EQ(panel.at(7, col).attr, panel.at(7, 37).attr) << "column " << col;
  }
  EXPECT_NE(panel.at(7, 37).attr, AppHarness::standard(BANNER));
  expect_texts(panel, {{5, 36, ":", BANNER}, {5, 42, " ", BANNER}, {7, 42, " ", BANNER}});

  const rt::ScreenBuffer& next = seen[7];
  expect_texts(next, {{0, 58, std::string(8, '\xCD'), BANNER},
                      {6, 16, "\xC9", BANNER},
                      {10, 63, "\xBC", BANNER},
                      {7, 17, "       LOAD NEXT ENVELOPE INTO PRINTER.       ", BANNER},
                      {8, 17, " TYPE  \"G\"  TO PRINT or  \"Q\"  TO EXIT PROGRAM ", BANNER},
                      {12, 23, " PRINTING ENVELOPES ONE AT A TIME ", BANNER},
                      {13, 33, std::string(14, ' '), v.NORMAL},
                      {23, 0, std::string(80, ' '), v.BMENU},
                      {24, 1, " ENVELOPE OPTION SELECTED ", v.SHOW}});
}

TEST_F(EnvelopesTest, PresetAndCustomSizesPlaceTheRecipient) {
  struct Case {
    std::string label;
    std::vector<std::string> size_keys;
    bool owner_two_lines;
    int name_row, col;
  };
  const std::vector<Case> cases = {
      {"business", {"B"}, true, 12, 57},
      {"business, one owner address line", {"B"}, false, 11, 57},
      {"personal", {"P"}, true, 11, 36},
      {"6.5 x 3.6", {"X", "6.503.60"}, true, 9, 36},
      {"5 x 2.5", {"X", "5.002.50"}, true, 6, 26},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EnvelopesWorld world;
    if (!c.owner_two_lines) world.vars().PER_ADDR2 = "";
    world.store_people({kSmith});
    world.run(c.size_keys);
    const PrintedSheets printed = world.sheets();
    expect_sheet(printed, 0,
                 joined({return_address(c.owner_two_lines), recipient(c.name_row, c.col)}));
    EXPECT_EQ(printed.fed_out(), 1u);
    EXPECT_EQ(printed.count(), 1u);
    EXPECT_EQ(printed.text(0, c.name_row + 3, c.col + 5, 5), "97701");
    EXPECT_EQ(printed.text(0, c.name_row + 3, c.col + 11, 1), "-");
    EXPECT_EQ(world.sent_at(world.vars().PER_REGZ + world.vars().PER_SIXZ),
              (std::vector<std::pair<int, int>>{{0, 1}}));
    EXPECT_TRUE(world.h.speaker.tones.empty()) << "envelopes sound no end signal";
  }
}

// The title keeps its six characters: Dr. and four blanks before the first name, which moves
// the block left by (20 - 13) x 0.7 columns.
TEST_F(EnvelopesTest, TheTitleKeepsItsWidth) {
  Person doctor = kSmith;
  doctor.title = "Dr.";
  store_people({doctor});
  run({"B"});
  EXPECT_EQ(sheets().row(0, 12), std::string(53, ' ') + "Dr.    John Q. Smith");
}

// Two address lines both stand; a ZIP without extension has no hyphen.
TEST_F(EnvelopesTest, BothAddressLinesAndNoExtension) {
  Person two = kSmith;
  two.addr2 = "Unit 3";
  two.zip2 = "";
  store_people({two});
  run({"B"});
  const std::string in(57, ' ');
  expect_sheet(sheets(), 0,
               joined({return_address(true),
                       {{12, in + "John Q. Smith"},
                        {13, in + "5 Elm St"},
                        {14, in + "Unit 3"},
                        {15, in + "Bend, OR"},
                        {16, in + "     97701"}}}));
}

// A width below 5 or a height above 11 is refused with the signal and asked again; Esc there
// ends the run with nothing printed.
TEST_F(EnvelopesTest, CustomSizesOutOfBoundsAreAskedAgain) {
  store_people({kSmith});
  run({"X", "4.993.60", "6.5011.01", kEsc});
  EXPECT_EQ(h.speaker.tones, (std::vector<Tone>{{600, 3}, {600, 3}, {600, 3}, {600, 3}}));
  EXPECT_EQ(h.printed(), "");
  ASSERT_GE(seen.size(), 3u);
  const rt::ScreenBuffer& panel = seen[seen.size() - 2];
  EXPECT_EQ(text_of(panel, 5, 14, 28), " ENTER ENVELOPE  WIDTH: 4.99");
  EXPECT_EQ(text_of(panel, 7, 14, 28), " ENTER ENVELOPE HEIGHT: 3.60");
  EXPECT_EQ(text_of(panel, 13, 30, 49), "         HIT  ESC  key to  QUIT PROGRAM.         ");
}

TEST_F(EnvelopesTest, TheSizeQuestionRefusesOtherLettersAndQuitsOnQ) {
  store_people({kSmith});
  run({"Z", "Q"});
  EXPECT_EQ(h.speaker.tones, kRefusal);
  EXPECT_EQ(h.printed(), "");
  EXPECT_EQ(text_of(seen[5], 10, 17, 45), " ENTER A  \"B\"  FOR STANDARD SIZE BUSINESS ENV");
  EXPECT_EQ(text_of(seen[5], 24, 1, 22), " SELECT ENVELOPE SIZE ");
}

// Nothing typed ahead is thrown away when the envelopes start: a "Q" typed while the first one
// prints answers the question after it.
TEST_F(EnvelopesTest, AKeyTypedAheadWhileTheFirstEnvelopePrintsAnswersTheQuestionAfterIt) {
  Person second = kSmith;
  second.last = "Smithers";
  store_people({kSmith, second});
  answer({"Y", "A", "N", "E", " "});
  h.terminal.on_wait([this](HeadlessTerminal& t) {
    if (type_next_batch(t)) return;
    if (t.row(24, 1, 22) == " SELECT ENVELOPE SIZE ") {
      t.type("B");
      t.type_ahead("Q");
    }
  });
  ADPRTLBL(h.app);
  const PrintedSheets printed = sheets();
  EXPECT_EQ(printed.count(), 1u) << "one envelope, then Q";
  EXPECT_EQ(printed.row(0, 12), std::string(57, ' ') + "John Q. Smith");
  EXPECT_FALSE(h.rt.table.has_value());
}

// Between envelopes only G, Q or Esc answer, other letters without a signal; after the last
// envelope there is no question. PRT goes with the first envelope only.
TEST_F(EnvelopesTest, TheQuestionBetweenEnvelopes) {
  Person second = kSmith;
  second.last = "Smithers";
  Person third = kSmith;
  third.last = "Smithson";
  store_people({kSmith, second, third});
  run({"P", "x", "G", "G"});
  const PrintedSheets printed = sheets();
  EXPECT_EQ(printed.fed_out(), 3u);
  const std::vector<std::string> names = {"John Q. Smith", "John Q. Smithers", "John Q. Smithson"};
  for (std::size_t sheet = 0; sheet < names.size(); ++sheet) {
    SCOPED_TRACE("envelope " + std::to_string(sheet + 1));
    // (65 - length) x 0.7: 36.4 and 34.3.
    const std::string in(sheet == 0 ? 36 : 34, ' ');
    expect_sheet(printed, sheet,
                 joined({return_address(true),
                         {{11, in + names[sheet]},
                          {12, in + "5 Elm St"},
                          {13, in + "Bend, OR"},
                          {14, in + "     97701 -1234"}}}));
  }
  EXPECT_EQ(sent_at(vars().PER_REGZ + vars().PER_SIXZ), (std::vector<std::pair<int, int>>{{0, 1}}));
  EXPECT_TRUE(h.speaker.tones.empty());
  const rt::ScreenBuffer& question = seen[seen.size() - 2];
  EXPECT_EQ(text_of(question, 8, 17, 46), " TYPE  \"G\"  TO PRINT or  \"Q\"  TO EXIT PROGRAM ");
}

TEST_F(EnvelopesTest, QOrEscBetweenEnvelopesEnds) {
  for (const std::string& key : {std::string("Q"), std::string(kEsc)}) {
    SCOPED_TRACE(key == "Q" ? "Q" : "Esc");
    EnvelopesWorld world;
    world.store_people({kSmith, kSmith});
    world.run({"B", key});
    EXPECT_EQ(world.sheets().fed_out(), 1u);
  }
}

// A printer that fails stops the run at the first envelope: no question for the next one, the
// error report instead.
TEST_F(EnvelopesTest, APrinterThatFailsStopsAtTheFirstEnvelope) {
  store_people({kSmith, kSmith});
  printer_fails();
  run({"B", "x"});
  expect_printing_error_report();
}

// Two business envelopes as a PDF printout: a page for each envelope, the return address and
// the recipient where their sheets have them, a long address line from column 57 whole on its
// row though it runs past the 80th column.
TEST_F(EnvelopesTest, TwoEnvelopesAsAPdfHaveAPageEach) {
  Person first = kSmith;
  first.addr1 = "1234 Northwestern Avenue";
  Person second = kSmith;
  second.last = "Smithers";
  store_people({first, second});
  run({"B", "G"});
  EXPECT_EQ(sheets().fed_out(), 2u);
  EXPECT_EQ(sheets().row(0, 13), std::string(57, ' ') + "1234 Northwestern Avenue");
  EXPECT_EQ(expect_pdf_shows_sheets(h.printed(), 6), 2u);
}

}  // namespace
}  // namespace plova::testing
