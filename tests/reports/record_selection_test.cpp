// The record selection menu on a real address file: the boxes and their pick lists, the value
// box's refusals, the result codes, and the condition it builds tested as the table's filter.
#include "reports/record_selection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "records/records_fixture.h"
#include "screen/colors.h"

namespace plova::testing {
namespace {

using Comparison = FinderClause::Comparison;
using Names = std::vector<std::string>;

constexpr char kHome[] = "\x01";
constexpr char kDown[] = "\x18";
constexpr char kEnter[] = "\r";

// Keys that choose `item` (from 1) in a pick list whose items `gone` cannot be chosen.
std::string pick_keys(int item, const std::vector<int>& gone = {}) {
  std::string keys = kHome;
  for (int i = 1; i < item; ++i) {
    if (std::find(gone.begin(), gone.end(), i) == gone.end()) keys += kDown;
  }
  return keys + kEnter;
}

// End reaches QUIT PROGRAM, the last item, whatever is still available; END SELECTIONS is next
// to it.
const std::string kEndSelections = "\x06\x05\r";
const std::string kQuitProgram = "\x06\r";
const std::string kAnd = pick_keys(1);
const std::string kOr = pick_keys(2);
const std::string kAbortNo = pick_keys(1);
const std::string kAbortYes = pick_keys(2);

class RecordSelectionTest : public RecordsTest {
 protected:
  void SetUp() override {
    store({{.last = "Adams", .note = "red green blue"},
           {.last = "Smith", .book = "F", .city = "Salem", .note = "red Green blue"},
           {.last = "SMITHERS", .book = "W", .note = "one two three four five"},
           {.last = "Smythe", .city = "Bend", .note = "five four three two one six"},
           {.last = "O\"Brien", .note = "red"}});
    open();
  }

  // Runs the menu on the given key batches, one per wait; all of them must be used.
  void run(const std::vector<std::string>& batches) {
    vars().FINDER.clear();
    answer(batches);
    ADSELMNU(h.app);
    EXPECT_EQ(batches_left(), 0u) << "the menu ended before all keys were typed";
  }

  // The names the table shows once the menu's result is installed as its filter.
  Names selected() {
    install_finder(h.app);
    return visible_last_names();
  }

  // Whether item `item` of the field list stands in the list's unselected colour.
  bool shown_unavailable(const rt::ScreenBuffer& screen, int item) const {
    const rt::Attr unselected = rt::parse_color_scheme(h.app.vars.AMENU).unselected;
    return screen.at(8 + item, 4).attr == unselected;
  }
};

TEST_F(RecordSelectionTest, EndSelectionsFirstCoversAllRecords) {
  run({kEndSelections});
  EXPECT_EQ(vars().ANS, 14);
  EXPECT_TRUE(vars().FINDER.empty());
  const rt::ScreenBuffer& s = seen[0];
  EXPECT_EQ(text_of(s, 3, 30, 20), " RECORD SELECT MENU ");
  EXPECT_TRUE(in_scheme(s, 3, 30, 20, vars().BANNER));
  EXPECT_EQ(text_of(s, 6, 2, 35), "    MAKE FIRST OF FIVE SELECTIONS  ");
  EXPECT_EQ(text_of(s, 7, 2, 35), "     AVAILABLE SELECTIONS ARE:     ");
  EXPECT_EQ(text_of(s, 8, 1, 37), "\xC7" + std::string(35, '\xC4') + "\xB6");
  EXPECT_EQ(text_of(s, 5, 1, 37), "\xC9" + std::string(35, '\xCD') + "\xBB");
  EXPECT_EQ(text_of(s, 9, 3, 33), "LAST NAME              (LASTNAME)");
  EXPECT_EQ(text_of(s, 18, 3, 33), "ONLY SEARCH NOTE  (UP TO 5 TIMES)");
  EXPECT_EQ(text_of(s, 20, 3, 33), "QUIT PROGRAM                     ");
  EXPECT_EQ(s.at(9, 3).attr, AppHarness::enhanced(vars().AMENU)) << "the bar starts on item 1";
  EXPECT_TRUE(in_scheme(s, 10, 3, 33, vars().AMENU));
  EXPECT_EQ(selected(), (Names{"Adams", "O\"Brien", "Smith", "SMITHERS", "Smythe"}));
}

TEST_F(RecordSelectionTest, LastNameEqualToASmallLetterPrefixSelectsAnyCase) {
  run({pick_keys(1), kAnd, pick_keys(1), "smi\r", kAbortNo, kEndSelections});
  EXPECT_EQ(vars().ANS, 11);
  ASSERT_EQ(vars().FINDER.clauses.size(), 1u);
  EXPECT_EQ(vars().FINDER.clauses[0], (FinderClause{"LASTNAME", Comparison::kEqual, "SMI", true}));
  EXPECT_EQ(selected(), (Names{"Smith", "SMITHERS"}));

  // The boxes, each as its first wait shows it.
  const rt::ScreenBuffer& joiner = seen[1];
  EXPECT_EQ(text_of(joiner, 6, 41, 23), "  HOW ARE YOUR CHOICES ");
  EXPECT_EQ(text_of(joiner, 7, 41, 23), "      TO BE JOINED     ");
  EXPECT_EQ(text_of(joiner, 9, 51, 3), "AND");
  EXPECT_EQ(text_of(joiner, 10, 51, 3), "OR ");
  EXPECT_TRUE(in_scheme(joiner, 6, 41, 23, vars().BANNER));
  EXPECT_TRUE(in_scheme(joiner, 10, 51, 3, vars().NORMAL));
  const rt::ScreenBuffer& comparison = seen[2];
  EXPECT_EQ(text_of(comparison, 6, 41, 33), "       SELECT COMPARISION        ");
  EXPECT_EQ(text_of(comparison, 8, 40, 35), "\xC7" + std::string(33, '\xC4') + "\xB6");
  EXPECT_EQ(text_of(comparison, 9, 42, 30), "EQUAL TO                    = ");
  EXPECT_EQ(text_of(comparison, 14, 42, 30), "GREATER THAN  OR  EQUAL TO  >=");
  const rt::ScreenBuffer& value = seen[3];
  EXPECT_EQ(text_of(value, 13, 46, 32), "         ENTER VALUE 1:         ");
  EXPECT_TRUE(in_scheme(value, 13, 46, 32, vars().BANNER));
  EXPECT_EQ(text_of(value, 12, 45, 34), "\xC9" + std::string(32, '\xCD') + "\xBB");
  EXPECT_EQ(text_of(value, 14, 45, 34), "\xC7" + std::string(32, '\xC4') + "\xB6");
  const rt::ScreenBuffer& abort = seen[4];
  EXPECT_EQ(text_of(abort, 16, 40, 11), "\xC9" + std::string(9, '\xCD') + "\xBB");
  EXPECT_EQ(text_of(abort, 17, 41, 9), "  ABORT  ");
  EXPECT_EQ(text_of(abort, 19, 45, 3), "NO ");
  EXPECT_EQ(text_of(abort, 20, 45, 3), "YES");
}

// The joiner is asked at the first selection only, the abort box after each; a field used and
// the note-only search are no longer offered after a first field selection.
TEST_F(RecordSelectionTest, SecondSelectionSkipsTheJoinerAndUsedItems) {
  run({pick_keys(2), kOr, pick_keys(1), "salem\r", kAbortNo, pick_keys(1, {2}), pick_keys(1),
       "smy\r", kAbortNo, kEndSelections});
  EXPECT_EQ(vars().ANS, 11);
  EXPECT_EQ(vars().FINDER.joiner, Finder::Joiner::kOr);
  EXPECT_EQ(selected(), (Names{"Smith", "Smythe"}));

  const rt::ScreenBuffer& second = seen[5];
  EXPECT_EQ(text_of(second, 6, 2, 35), "    MAKE SECOND OF FIVE SELECTIONS ");
  EXPECT_TRUE(shown_unavailable(second, 2)) << "CITY was used";
  EXPECT_TRUE(shown_unavailable(second, 10)) << "ONLY SEARCH NOTE only comes first";
  for (int item : {3, 4, 5, 6, 7, 8, 9, 11, 12}) {
    EXPECT_FALSE(shown_unavailable(second, item)) << "item " << item;
  }
  EXPECT_EQ(second.at(9, 3).attr, AppHarness::enhanced(vars().AMENU));
  // The field chosen, the comparison box follows at once.
  EXPECT_EQ(text_of(seen[6], 6, 41, 33), "       SELECT COMPARISION        ");
  EXPECT_EQ(text_of(seen[7], 13, 46, 32), "         ENTER VALUE 2:         ");
  EXPECT_EQ(text_of(seen[8], 17, 41, 9), "  ABORT  ");
}

TEST_F(RecordSelectionTest, NoteOnlySearchWithAnEmptyFirstWordLeavesOnlyTheEndItems) {
  run({pick_keys(10), kAnd, kEnter, kAbortNo, kHome + std::string(kEnter)});
  EXPECT_EQ(vars().ANS, 14);
  EXPECT_TRUE(vars().FINDER.empty());
  const rt::ScreenBuffer& word = seen[2];
  EXPECT_EQ(text_of(word, 10, 41, 33), "    SYSTEM SUPPLIED FOR THIS     ");
  EXPECT_EQ(text_of(word, 11, 41, 33), "           CHOICE                ");
  EXPECT_EQ(text_of(word, 18, 3, 33), "ONLY SEARCH NOTE  (UP TO 5 TIMES)");
  EXPECT_TRUE(in_scheme(word, 18, 3, 33, vars().NORMAL)) << "PER_COLOR is not Y";
  EXPECT_TRUE(in_scheme(word, 6, 2, 35, vars().NORMAL));
  const rt::ScreenBuffer& last = seen[4];
  EXPECT_EQ(text_of(last, 6, 2, 35), "    MAKE EXIT CHOICE SELECTIONS    ");
  for (int item = 1; item <= 10; ++item) {
    EXPECT_TRUE(shown_unavailable(last, item)) << "item " << item;
  }
  EXPECT_EQ(last.at(19, 3).attr, AppHarness::enhanced(vars().AMENU))
      << "Home lands on END SELECTIONS";
}

TEST_F(RecordSelectionTest, FiveNoteWordsJoinedByAndMustAllBeInTheNote) {
  vars().PER_COLOR = "Y";
  run({pick_keys(10), kAnd, "one\r", "two\r", "three\r", "four\r", "five\r", kAbortNo,
       kEndSelections});
  EXPECT_EQ(vars().ANS, 11);
  ASSERT_EQ(vars().FINDER.clauses.size(), 5u);
  EXPECT_EQ(vars().FINDER.clauses[4], (FinderClause{"NOTE", Comparison::kContains, "five", false}));
  EXPECT_EQ(selected(), (Names{"SMITHERS", "Smythe"}));
  EXPECT_TRUE(in_scheme(seen[2], 18, 3, 33, vars().SHOW));
  EXPECT_EQ(text_of(seen[3], 6, 2, 35), "    MAKE SECOND OF FIVE SELECTIONS ");
  EXPECT_EQ(text_of(seen[3], 13, 46, 32), "         ENTER VALUE 2:         ");
  EXPECT_EQ(text_of(seen[6], 13, 46, 32), "         ENTER VALUE 5:         ");
  EXPECT_EQ(text_of(seen[8], 6, 2, 35), "    MAKE EXIT CHOICE SELECTIONS    ");
}

TEST_F(RecordSelectionTest, NoteWordsKeepTheirLetterCase) {
  run({pick_keys(10), kAnd, "Green\r", kEnter, kAbortNo, kEndSelections});
  EXPECT_EQ(selected(), (Names{"Smith"}));
}

TEST_F(RecordSelectionTest, AnEmptyBookCodeSelectsTheRecordsWithoutABook) {
  run({pick_keys(9), kAnd, pick_keys(1), kEnter, kAbortNo, kEndSelections});
  EXPECT_EQ(vars().FINDER.clauses.at(0), (FinderClause{"BOOK", Comparison::kEqual, " ", false}));
  EXPECT_EQ(selected(), (Names{"Adams", "O\"Brien", "Smythe"}));
}

TEST_F(RecordSelectionTest, ABookCodeThatStartsNoBookIsRefusedWithTheAllowedCodes) {
  vars().PER_BOOK2.clear();
  vars().PER_BOOK3 = "WORK";
  run({pick_keys(9), kAnd, pick_keys(2), "x", "w", kAbortNo, kEndSelections});
  const rt::ScreenBuffer& refused = seen[4];
  EXPECT_EQ(text_of(refused, 17, 54, 18), "ONLY \" ,F,W\"      ");
  EXPECT_TRUE(in_scheme(refused, 17, 54, 12, vars().NORMAL));
  EXPECT_EQ(h.speaker.tones, kRefusal);
  EXPECT_EQ(text_of(seen[5], 17, 54, 18), std::string(18, ' ')) << "cleared when accepted";
  EXPECT_EQ(vars().FINDER.clauses.at(0), (FinderClause{"BOOK", Comparison::kNotEqual, "W", false}));
  EXPECT_EQ(selected(), (Names{"Adams", "O\"Brien", "Smith", "Smythe"}));
}

TEST_F(RecordSelectionTest, ABlankValueIsRefusedAndTheTypedTextKept) {
  run({pick_keys(1), kAnd, pick_keys(1), kEnter, "ad\r", kAbortNo, kEndSelections});
  EXPECT_EQ(text_of(seen[4], 17, 54, 18), "(NO BLANK ENTRIES)");
  EXPECT_EQ(h.speaker.tones, kRefusal);
  EXPECT_EQ(selected(), (Names{"Adams"}));
}

// A double quote in a value is a character like any other: it neither ends the value nor
// lets the rest of it become part of the condition.
TEST_F(RecordSelectionTest, AValueWithADoubleQuoteIsComparedAsTyped) {
  struct Case {
    std::string typed;
    Names selected;
  };
  for (const Case& c :
       std::vector<Case>{{"o\"b\r", {"O\"Brien"}}, {"x\" .OR. \"a\r", {}}, {"\"\r", {}}}) {
    SCOPED_TRACE(c.typed);
    run({pick_keys(1), kAnd, pick_keys(1), c.typed, kAbortNo, kEndSelections});
    EXPECT_EQ(selected(), c.selected);
  }
}

TEST_F(RecordSelectionTest, QuitProgramAnsweredNoKeepsTheSelections) {
  run({pick_keys(1), kAnd, pick_keys(1), "smi\r", kAbortNo, kQuitProgram, "x", "n",
       kEndSelections});
  EXPECT_EQ(vars().ANS, 11);
  EXPECT_EQ(selected(), (Names{"Smith", "SMITHERS"}));
  const rt::ScreenBuffer& asked = seen[6];
  EXPECT_EQ(text_of(asked, 22, 10, 25), "ARE YOU SURE  Y  OR  N?  ");
  EXPECT_TRUE(in_scheme(asked, 22, 10, 23, vars().BLINKR));
  EXPECT_EQ(h.speaker.tones, (std::vector<Tone>{{400, 3}, {400, 3}, {600, 3}, {600, 3}}))
      << "the question's signal, then the refusal of x";
  EXPECT_EQ(text_of(seen[8], 22, 10, 25), std::string(25, ' '));
}

// Page Down on the abort box's last item scrolls that box alone: the next pass draws the field
// list and the abort box again from their first items, each on its own row.
TEST_F(RecordSelectionTest, AListScrolledInOneBoxLeavesTheOtherBoxesInPlace) {
  const std::string yes_after_page_down = std::string(kHome) + kDown + "\x03" + kEnter;
  run({pick_keys(1), kAnd, pick_keys(1), "smi\r", yes_after_page_down, "n", pick_keys(2, {1}),
       pick_keys(1), "salem\r", kAbortNo, kEndSelections});
  EXPECT_EQ(vars().ANS, 11);
  EXPECT_EQ(text_of(seen[5], 19, 45, 3), "YES") << "the abort box scrolled by Page Down";
  const rt::ScreenBuffer& again = seen[6];
  EXPECT_EQ(text_of(again, 9, 3, 33), "LAST NAME              (LASTNAME)");
  EXPECT_EQ(text_of(again, 10, 3, 33), "CITY                       (CITY)");
  EXPECT_EQ(text_of(again, 20, 3, 33), "QUIT PROGRAM                     ");
  EXPECT_EQ(again.at(10, 3).attr, AppHarness::enhanced(vars().AMENU)) << "the bar on CITY";
  const rt::ScreenBuffer& abort = seen[9];
  EXPECT_EQ(text_of(abort, 19, 45, 3), "NO ");
  EXPECT_EQ(text_of(abort, 20, 45, 3), "YES");
  EXPECT_EQ(selected(), (Names{"Smith"}));
}

TEST_F(RecordSelectionTest, GivingUpConfirmedEndsWith13) {
  struct Case {
    const char* label;
    std::vector<std::string> keys;
  };
  const std::vector<Case> cases = {
      {"quit program", {kQuitProgram, "y"}},
      {"abort", {pick_keys(1), kAnd, pick_keys(1), "smi\r", kAbortYes, "Y"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    run(c.keys);
    EXPECT_EQ(vars().ANS, 13);
  }
  // Abort answered N goes on with the next selection.
  run({pick_keys(1), kAnd, pick_keys(1), "smi\r", kAbortYes, "N", kEndSelections});
  EXPECT_EQ(vars().ANS, 11);
}

TEST_F(RecordSelectionTest, EscInAnyBoxGivesUp) {
  struct Case {
    const char* box;
    std::vector<std::string> keys;
  };
  const std::vector<Case> cases = {
      {"field list", {kEsc}},
      {"joiner", {pick_keys(1), kEsc}},
      {"comparison", {pick_keys(1), kAnd, kEsc}},
      {"value", {pick_keys(1), kAnd, pick_keys(1), std::string("sm") + kEsc}},
      {"abort", {pick_keys(1), kAnd, pick_keys(1), "smi\r", kEsc}},
      {"second field list", {pick_keys(1), kAnd, pick_keys(1), "smi\r", kAbortNo, kEsc}},
      {"note word", {pick_keys(10), kAnd, "red\r", kEsc}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    run(c.keys);
    EXPECT_EQ(vars().ANS, 13);
    EXPECT_EQ(h.rt.keyboard.last_key(), 27);
    EXPECT_FALSE(h.rt.modes.escape) << "the escape switch is off again";
  }
}

TEST_F(RecordSelectionTest, GivingUpOrCoveringAllRecordsTakesAnEarlierFilterAway) {
  for (int result : {13, 14}) {
    vars().ANS = 11;
    vars().FINDER.clauses = {{"LASTNAME", Comparison::kEqual, "SMI", true}};
    install_finder(h.app);
    ASSERT_EQ(visible_last_names(), (Names{"Smith", "SMITHERS"}));
    vars().ANS = result;
    EXPECT_EQ(selected(), (Names{"Adams", "O\"Brien", "Smith", "SMITHERS", "Smythe"}));
  }
}

// The condition tested on a real table, apart from the menu.
class FinderTest : public RecordsTest {
 protected:
  Names selected_by(const Finder& finder) {
    vars().FINDER = finder;
    vars().ANS = 11;
    install_finder(h.app);
    return visible_last_names();
  }
  static Finder one(FinderClause clause) { return {Finder::Joiner::kAnd, {std::move(clause)}}; }
};

TEST_F(FinderTest, TheSixComparisonsTakeOnlyTheValuesLengthOfTheField) {
  store({{.last = "Adams"},
         {.last = "mason"},
         {.last = "Miller"},
         {.last = "MIX"},
         {.last = "Moore"},
         {.last = "Smith"}});
  open();
  struct Case {
    const char* label;
    Comparison comparison;
    Names selected;
  };
  const std::vector<Case> cases = {
      {"equal", Comparison::kEqual, {"Miller", "MIX"}},
      {"not equal", Comparison::kNotEqual, {"Adams", "mason", "Moore", "Smith"}},
      {"smaller", Comparison::kLess, {"Adams", "mason"}},
      {"bigger", Comparison::kGreater, {"Moore", "Smith"}},
      {"less or equal", Comparison::kLessOrEqual, {"Adams", "mason", "Miller", "MIX"}},
      {"greater or equal", Comparison::kGreaterOrEqual, {"Miller", "MIX", "Moore", "Smith"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(selected_by(one({"LASTNAME", c.comparison, "MI", true})), c.selected);
  }
  // A field taken as stored: small letters are above every capital.
  EXPECT_EQ(selected_by(one({"LASTNAME", Comparison::kGreater, "S", false})), (Names{"mason"}));
}

TEST_F(FinderTest, AValueAtFullFieldWidth) {
  const std::string full = "ABCDEFGHIJKLMNOPQRSTUV";
  store({{.last = full}, {.last = full.substr(0, 21)}, {.last = full.substr(0, 21) + "W"}});
  open();
  EXPECT_EQ(selected_by(one({"LASTNAME", Comparison::kEqual, full, true})), (Names{full}));
  EXPECT_EQ(selected_by(one({"LASTNAME", Comparison::kLess, full, true})),
            (Names{full.substr(0, 21)}));
  EXPECT_EQ(selected_by(one({"LASTNAME", Comparison::kGreaterOrEqual, full, true})),
            (Names{full, full.substr(0, 21) + "W"}));
}

TEST_F(FinderTest, AndAndOrOverSeveralClauses) {
  store({{.last = "Adams", .book = "F", .city = "Salem"},
         {.last = "Baker", .book = "F", .city = "Bend"},
         {.last = "Clark", .city = "Salem", .note = "call Sunday"},
         {.last = "Davis", .book = "W", .city = "Eugene"}});
  open();
  const std::vector<FinderClause> clauses = {{"BOOK", Comparison::kEqual, "F", false},
                                             {"CITY", Comparison::kEqual, "SALEM", true},
                                             {"NOTE", Comparison::kContains, "Sun", false}};
  EXPECT_EQ(selected_by({Finder::Joiner::kAnd, {clauses[0], clauses[1]}}), (Names{"Adams"}));
  EXPECT_EQ(selected_by({Finder::Joiner::kOr, {clauses[0], clauses[1]}}),
            (Names{"Adams", "Baker", "Clark"}));
  EXPECT_EQ(selected_by({Finder::Joiner::kOr, clauses}), (Names{"Adams", "Baker", "Clark"}));
  EXPECT_EQ(selected_by({Finder::Joiner::kAnd, {clauses[1], clauses[2]}}), (Names{"Clark"}));
  EXPECT_EQ(selected_by({Finder::Joiner::kOr, {{"NOTE", Comparison::kContains, "sun", false}}}),
            Names{})
      << "contains keeps the letter case";
}

}  // namespace
}  // namespace plova::testing
