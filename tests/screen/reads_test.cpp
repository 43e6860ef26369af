#include "screen/reads.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "screen/keys.h"
#include "support/case_names.h"
#include "support/headless_runtime.h"

namespace plova::rt {
namespace {

using testing::HeadlessRuntime;
using testing::HeadlessTerminal;

constexpr char kColors[] = "W/B,GR+/R,,,N/W";

class ReadsTest : public ::testing::Test, protected HeadlessRuntime {
 protected:
  ReadsTest() { screen.set_color(kColors); }

  Attr attr_at(int row, int col) const { return terminal.screen().at(row, col).attr; }

  Reads reads{screen, keyboard, modes};
  const ColorScheme scheme = parse_color_scheme(kColors);
};

TEST_F(ReadsTest, FieldTypedFullIsLeftByItselfAndTheLastOneEndsTheRead) {
  std::string area = "   ", exchange = "   ";
  reads.get(17, 13, area, "999");
  reads.get(17, 18, exchange, "999");
  terminal.type("212555");
  reads.read();
  EXPECT_EQ(area, "212");
  EXPECT_EQ(exchange, "555");
  EXPECT_EQ(keyboard.last_key(), '5');
  EXPECT_EQ(terminal.bells(), 0);
}

TEST_F(ReadsTest, BellRingsWhenAFieldIsTypedFull) {
  modes.bell = true;
  std::string a = "  ", b = "  ";
  reads.get(5, 0, a);
  reads.get(6, 0, b);
  terminal.type("abcd");
  reads.read();
  EXPECT_EQ(terminal.bells(), 2);
}

TEST_F(ReadsTest, WithConfirmOnAFullFieldWaitsForEnter) {
  modes.confirm = true;
  std::string a = "  ", b = "  ";
  reads.get(5, 0, a);
  reads.get(6, 0, b);
  terminal.type("abX");  // the X finds the field full and is dropped
  terminal.type_key(key::kEnter);
  terminal.type("c");
  terminal.type_key(key::kEnter);
  reads.read();
  EXPECT_EQ(a, "ab");
  EXPECT_EQ(b, "c ");
}

TEST_F(ReadsTest, FailedValidationKeepsTheCursorInTheField) {
  std::string answer = "N", next = " ";
  int checks = 0;
  reads.get(12, 61, answer, "!", [&] {
    ++checks;
    return answer == "Y" || answer == "N";
  });
  reads.get(13, 0, next);
  terminal.type("x");
  int cursor_col_after_refusal = -1;
  terminal.on_wait([&](HeadlessTerminal& t) {
    if (checks != 1 || cursor_col_after_refusal >= 0) return;
    cursor_col_after_refusal = t.screen().cursor_row == 12 ? t.screen().cursor_col : -2;
    t.type("yz");
  });
  reads.read();
  EXPECT_EQ(cursor_col_after_refusal, 61);
  EXPECT_EQ(checks, 2);
  EXPECT_EQ(answer, "Y");
  EXPECT_EQ(next, "z");
}

TEST_F(ReadsTest, ValidationSeesTheEditedValueAndIsRunAgainOnEveryWayOut) {
  std::string name = "    ";
  std::vector<std::string> seen;
  reads.get(7, 11, name, "", [&] {
    seen.push_back(name);
    return name != "    ";
  });
  terminal.type_keys({key::kEnter, key::kPgDn, key::kUp});
  terminal.type("ab");
  terminal.type_key(key::kPgDn);
  reads.read();
  EXPECT_EQ(seen, (std::vector<std::string>{"    ", "    ", "    ", "ab  "}));
  EXPECT_EQ(name, "ab  ");
}

TEST_F(ReadsTest, EscIsIgnoredWhileTheEscapeSwitchIsOff) {
  modes.escape = false;
  std::string a = "old";
  reads.get(5, 0, a);
  terminal.type("n");
  terminal.type_keys({key::kEsc, key::kEnter});
  EXPECT_TRUE(reads.read());
  EXPECT_EQ(a, "nld");
  EXPECT_EQ(keyboard.last_key(), key::kEnter);
}

TEST_F(ReadsTest, EscEndsTheReadRestoringTheCurrentFieldOnly) {
  modes.escape = true;
  std::string first = "A", second = "old", third = "zzz";
  reads.get(5, 0, first);
  reads.get(6, 0, second);
  reads.get(7, 0, third);
  terminal.type("Bne");  // leaves the first field full, then two letters into the second
  terminal.type_keys({key::kLeft, key::kEsc});
  EXPECT_TRUE(reads.read());
  EXPECT_EQ(first, "B");
  EXPECT_EQ(second, "old");
  EXPECT_EQ(third, "zzz");
  EXPECT_EQ(keyboard.last_key(), key::kEsc);
  EXPECT_EQ(screen.buffer().row_text(6, 0, 3), "old");
  EXPECT_EQ(reads.pending(), 0u);
}

TEST_F(ReadsTest, EscWithNothingElseChangedReportsNoUpdate) {
  std::string a = "abc";
  reads.get(5, 0, a);
  terminal.type("xy");
  terminal.type_key(key::kEsc);
  EXPECT_FALSE(reads.read());
  EXPECT_FALSE(reads.updated());
  EXPECT_EQ(a, "abc");
}

TEST_F(ReadsTest, PageDownEndsTheReadKeepingWhatWasTyped) {
  std::string a = "    ", b = "keep", c = "keep";
  reads.get(5, 0, a);
  reads.get(6, 0, b);
  reads.get(7, 0, c);
  terminal.type("ab");
  terminal.type_key(key::kPgDn);
  EXPECT_TRUE(reads.read());
  EXPECT_EQ(a, "ab  ");
  EXPECT_EQ(b, "keep");
  EXPECT_EQ(keyboard.last_key(), key::kPgDn);
}

TEST_F(ReadsTest, UpAndDownMoveBetweenFieldsAndUpOnTheFirstStaysThere) {
  std::string a = "  ", b = "  ";
  reads.get(5, 0, a);
  reads.get(6, 0, b);
  terminal.type_key(key::kUp);  // on the first field: stays
  terminal.type_key(key::kDown);
  terminal.type("x");
  terminal.type_key(key::kUp);
  terminal.type("y");
  terminal.type_keys({key::kEnter, key::kEnter});
  reads.read();
  EXPECT_EQ(a, "y ");
  EXPECT_EQ(b, "x ");
}

TEST_F(ReadsTest, EnterAloneKeepsEveryValueAndReportsNoChange) {
  std::string a = "Y";
  reads.get(5, 39, a, "!");
  terminal.type_key(key::kEnter);
  EXPECT_FALSE(reads.read());
  EXPECT_EQ(a, "Y");
}

TEST_F(ReadsTest, TypingTheSameValueAgainIsNoChange) {
  std::string a = "ab";
  reads.get(5, 0, a);
  terminal.type("ab");
  EXPECT_FALSE(reads.read());
}

struct EditCase {
  const char* name;
  std::string initial;
  std::string picture;
  std::vector<int> keys;  // typed in order; the read ends with a final Enter
  std::string expected;
  friend void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }
};

class FieldEditing : public ReadsTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(FieldEditing, GivesTheExpectedValue) {
  const EditCase& c = GetParam();
  std::string value = c.initial;
  reads.get(5, 10, value, c.picture);
  for (int k : c.keys) terminal.type_key(k);
  terminal.type_key(key::kEnter);
  reads.read();
  EXPECT_EQ(value, c.expected) << c.name;
}

using namespace key;
INSTANTIATE_TEST_SUITE_P(
    Keys, FieldEditing,
    ::testing::Values(
        EditCase{"overwrite", "HELLO", "", {'J'}, "JELLO"},
        EditCase{"@K clears on the first typed character", "HELLO", "@K", {'J'}, "J    "},
        EditCase{"@K: a cursor key first keeps the text", "HELLO", "@K", {kRight, 'J'}, "HJLLO"},
        EditCase{"@K: Del first keeps the text", "HELLO", "@K", {kDel, 'J'}, "JLLO "},
        EditCase{"picture capitalises", "    ", "!XXX", {'a', 'b'}, "Ab  "},
        EditCase{"variable shorter than its picture", "b", "!XX", {kRight, 'c'}, "bc "},
        EditCase{"@! capitalises all", "    ", "@!", {'c', ':', '\\'}, "C:\\ "},
        EditCase{"digit picture refuses letters", "   ", "999", {'1', 'a', '2'}, "12 "},
        EditCase{"Backspace deletes to the left", "ABC ", "", {kEnd, kBackspace}, "AB  "},
        EditCase{"Backspace at the start does nothing", "ABCD", "", {kBackspace}, "ABCD"},
        EditCase{"Del closes the gap", "ABCD", "", {kRight, kDel}, "ACD "},
        EditCase{"Ctrl-Y clears the field", "ABCD", "", {kRight, kCtrlY, 'x'}, "x   "},
        EditCase{"Home after moving", "ABCD", "", {kRight, kRight, kHome, 'z'}, "zBCD"},
        EditCase{"End goes past the last character", "AB    ", "", {kEnd, 'C'}, "ABC   "},
        EditCase{"Left stops at the start", "AB", "", {kLeft, 'z'}, "zB"},
        EditCase{"Ctrl-Right to the next word", "AB CD", "", {kCtrlRight, 'x'}, "AB xD"},
        EditCase{"Ctrl-Left to the word before", "AB CD", "", {kEnd, kCtrlLeft, 'x'}, "AB xD"},
        EditCase{"Alt and function keys type nothing", "AB", "", {alt('x'), kF1, 'z'}, "zB"}),
    plova::testing::NameFromLabel());

TEST_F(ReadsTest, ReadCanStartInALaterFieldAndGoBackFromThere) {
  std::string first = "aa";
  std::string second = "bb";
  reads.get(5, 0, first);
  reads.get(6, 0, second);
  terminal.type("x");
  terminal.type_key(key::kUp);
  terminal.type("y");
  terminal.type_key(key::kPgDn);
  reads.read(1);
  EXPECT_EQ(second, "xb");
  EXPECT_EQ(first, "ya");
}

TEST_F(ReadsTest, TextVariableLongerThanThePictureKeepsItsTail) {
  std::string book = "Home book";
  reads.get(5, 0, book, "!");
  terminal.type("w");
  reads.read();
  EXPECT_EQ(book, "Wome book");
}

TEST_F(ReadsTest, InsertModeShiftsTheRestAndShowsTheIndicator) {
  modes.status_line = true;
  std::string a = "ABCD";
  reads.get(5, 0, a);
  terminal.type_key(key::kIns);
  std::string indicator;
  terminal.on_wait([&](HeadlessTerminal& t) {
    indicator = t.row(0, 59, 5);
    t.type("X");
    t.type_key(key::kEnter);
  });
  reads.read();
  EXPECT_EQ(a, "XABC");
  EXPECT_TRUE(modes.insert);
  EXPECT_EQ(indicator, " Ins ");
  EXPECT_EQ(screen.buffer().row_text(0, 59, 5), "     ");  // gone with the read

  // Insert mode still on: the next read shows it from its start.
  std::string c = "AB";
  reads.get(5, 0, c);
  terminal.on_wait([&](HeadlessTerminal& t) {
    indicator = t.row(0, 59, 5);
    t.type_key(key::kEnter);
  });
  reads.read();
  EXPECT_EQ(indicator, " Ins ");
  EXPECT_TRUE(modes.insert);

  std::string b = "ABCD";
  reads.get(5, 0, b);
  terminal.on_wait({});
  terminal.type_key(key::kIns);
  terminal.type("X");
  terminal.type_key(key::kEnter);
  reads.read();
  EXPECT_EQ(b, "XBCD");
  EXPECT_FALSE(modes.insert);
  EXPECT_EQ(terminal.row(0, 59, 5), "     ");
}

TEST_F(ReadsTest, InsertIndicatorStaysOffWithoutTheStatusLine) {
  std::string a = "AB";
  screen.say(0, 59, "=====");
  reads.get(5, 0, a);
  terminal.type_keys({key::kIns, key::kIns, key::kEnter});
  reads.read();
  EXPECT_EQ(terminal.row(0, 59, 5), "=====");
}

TEST_F(ReadsTest, NumberFieldsEditAsTextAndStoreNumbers) {
  double baud = 300, port = 0, ratio = 1.5;
  reads.get(19, 6, baud, "9999");
  reads.get(17, 53, port, "9");
  reads.get(20, 0, ratio);
  terminal.type("24");  // the first digit replaces the old number
  terminal.type_key(key::kEnter);
  terminal.type("3");  // fills the field and moves on
  terminal.type("-12.5");
  terminal.type_key(key::kEnter);
  EXPECT_TRUE(reads.read());
  EXPECT_EQ(baud, 24);
  EXPECT_EQ(port, 3);
  EXPECT_EQ(ratio, -12.5);
  EXPECT_EQ(screen.buffer().row_text(19, 6, 4), "  24");
}

TEST_F(ReadsTest, PointTypedIntoANumberGoesToTheDecimals) {
  double amount = 0, sign = 0;
  reads.get(5, 0, amount, "999.99");
  reads.get(6, 0, sign, "#99");
  terminal.type("1.5");
  terminal.type_key(key::kEnter);
  terminal.type("+42");
  EXPECT_TRUE(reads.read());
  EXPECT_DOUBLE_EQ(amount, 1.5);
  EXPECT_EQ(sign, 42);
  EXPECT_EQ(screen.buffer().row_text(5, 0, 6), "  1.50");
}

TEST_F(ReadsTest, NumberFieldTypedFullLeavesAndValidates) {
  double baud = 300;
  std::vector<double> seen;
  reads.get(19, 6, baud, "9999", [&] {
    seen.push_back(baud);
    return baud == 300 || baud == 1200 || baud == 2400;
  });
  terminal.type("600");
  terminal.type_key(key::kEnter);
  terminal.type("1200");
  reads.read();
  EXPECT_EQ(seen, (std::vector<double>{600, 1200}));
  EXPECT_EQ(baud, 1200);
}

TEST_F(ReadsTest, NumberLeftAsShownKeepsItsOwnValue) {
  // Shown rounded, and too wide for its picture: Enter alone changes neither.
  double rate = 300.4, port = 12, baud = 1200;
  reads.get(19, 6, rate, "9999");
  reads.get(17, 53, port, "9");
  reads.get(18, 0, baud, "9999");
  terminal.type_keys({key::kEnter, key::kEnter});
  terminal.type_keys({key::kRight, key::kLeft, key::kEnter});  // moving about is no edit
  EXPECT_FALSE(reads.read());
  EXPECT_EQ(rate, 300.4);
  EXPECT_EQ(port, 12);
  EXPECT_EQ(baud, 1200);
  EXPECT_EQ(screen.buffer().row_text(17, 53, 1), "*");
}

TEST_F(ReadsTest, FieldBeingEditedIsEnhancedOthersUnselected) {
  std::string a = "aa", b = "bb";
  reads.get(5, 0, a);
  reads.get(6, 0, b);
  EXPECT_EQ(screen.buffer().at(5, 0).attr, scheme.unselected);
  std::vector<Attr> during;
  terminal.on_wait([&](HeadlessTerminal& t) {
    during = {attr_at(5, 0), attr_at(6, 0)};
    t.type_keys({key::kEnter, key::kEnter});
  });
  reads.read();
  EXPECT_EQ(during, (std::vector<Attr>{scheme.enhanced, scheme.unselected}));
  EXPECT_EQ(screen.buffer().at(5, 0).attr, scheme.unselected);
  EXPECT_EQ(screen.buffer().at(6, 1).attr, scheme.unselected);
}

TEST_F(ReadsTest, CursorIsShownAtTheEditPositionOnlyDuringTheRead) {
  std::string a = "abc";
  reads.get(9, 20, a);
  terminal.type_key(key::kRight);
  std::vector<int> seen;
  terminal.on_wait([&](HeadlessTerminal& t) {
    seen = {t.screen().cursor_visible, t.screen().cursor_row, t.screen().cursor_col};
    t.type_key(key::kEnter);
  });
  reads.read();
  EXPECT_EQ(seen, (std::vector<int>{1, 9, 21}));
  EXPECT_FALSE(screen.buffer().cursor_visible);
}

TEST_F(ReadsTest, FieldPlacedOneColumnAfterTheTextJustWritten) {
  // The exit question of the colour editor: 39 characters from column 1, its field at 41.
  std::string ans = " ";
  double count = 7;
  screen.say(21, 1, "ARE YOU SURE YOU WANT TO EXIT (Y or N)?");
  reads.get_here(ans, "!");
  screen.say(22, 0, "COUNT:");
  reads.get_here(count, "99");
  EXPECT_EQ(screen.buffer().row_text(22, 0, 9), "COUNT:  7");
  std::vector<int> cursor;
  terminal.on_wait([&](HeadlessTerminal& t) {
    cursor = {t.screen().cursor_row, t.screen().cursor_col};
    t.type("y");
    t.type_key(key::kEnter);
  });
  reads.read();
  EXPECT_EQ(cursor, (std::vector<int>{21, 41}));
  EXPECT_EQ(ans, "Y");
}

TEST_F(ReadsTest, SecretFieldShowsBlocksAndEmptiesOnTheFirstEdit) {
  std::string pass = "abc   ";
  Field& f = reads.get(7, 10, pass, "NNNNNN");
  f.secret = true;
  f.clear_on_edit = true;
  std::string shown;
  terminal.on_wait([&](HeadlessTerminal& t) {
    if (!shown.empty()) return;
    shown = t.row(7, 10, 6);
    t.type_keys({key::kEnd, key::kBackspace});
    t.type("z9");
    t.type_key(key::kEnter);
  });
  reads.read();
  EXPECT_EQ(shown, std::string(3, static_cast<char>(219)) + "   ");
  EXPECT_EQ(pass, "z9    ");
  EXPECT_EQ(screen.buffer().row_text(7, 10, 6), std::string(2, static_cast<char>(219)) + "    ");
}

TEST_F(ReadsTest, FieldOfAnEmptyVariableIsPassedOver) {
  std::string empty, a = " ";
  reads.get(5, 0, empty);
  reads.get(6, 0, a);
  terminal.type("q");
  EXPECT_TRUE(reads.read());
  EXPECT_EQ(a, "q");
  EXPECT_EQ(empty, "");
}

TEST_F(ReadsTest, ClearedFieldsAreNotRead) {
  std::string a = "x";
  reads.get(5, 0, a);
  reads.clear_gets();
  EXPECT_EQ(reads.pending(), 0u);
  EXPECT_FALSE(reads.read());  // returns at once: nothing is typed
}

}  // namespace
}  // namespace plova::rt
