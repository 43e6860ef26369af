#include "screen/pick_list.h"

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
using namespace key;

constexpr char kColors[] = "W/B,GR+/R,,,N/W";
constexpr PickWindow kWindow{5, 10, 8, 19};  // four lines of ten columns

std::vector<std::string> numbered(int n) {
  std::vector<std::string> items;
  for (int i = 1; i <= n; ++i) items.push_back("item " + std::to_string(i));
  return items;
}

class PickListTest : public ::testing::Test, protected HeadlessRuntime {
 protected:
  PickListTest() { screen.set_color(kColors); }

  int pick(const std::vector<std::string>& items, std::vector<int> keys, int initial = 1,
           const std::vector<bool>& selectable = {}, PickWindow window = kWindow) {
    for (int k : keys) terminal.type_key(k);
    terminal.type_key(kEnter);
    return list.choose(window, items, initial, selectable);
  }
  std::string line(int n) const { return screen.buffer().row_text(kWindow.top + n - 1, 10, 10); }
  Attr line_attr(int n) const { return screen.buffer().at(kWindow.top + n - 1, 10).attr; }

  PickList list{screen, keyboard};
  const ColorScheme scheme = parse_color_scheme(kColors);
};

struct PageCase {
  const char* name;
  std::vector<int> keys;
  int chosen;
  int first_shown;
  friend void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }
};

class PickListPaging : public PickListTest, public ::testing::WithParamInterface<PageCase> {};

TEST_P(PickListPaging, LeavesTheBarAndWindowWhereExpected) {
  const PageCase& c = GetParam();
  EXPECT_EQ(pick(numbered(10), c.keys), c.chosen);
  EXPECT_EQ(list.first_shown(), c.first_shown);
  EXPECT_EQ(line(c.chosen - c.first_shown + 1),
            "item " + std::to_string(c.chosen) + std::string(c.chosen < 10 ? 4 : 3, ' '));
}

INSTANTIATE_TEST_SUITE_P(
    TenItemsFourLines, PickListPaging,
    ::testing::Values(
        PageCase{"Enter at once", {}, 1, 1}, PageCase{"Up on the first item stays", {kUp}, 1, 1},
        PageCase{"Down", {kDown}, 2, 1},
        PageCase{"Down and Right scroll past the bottom line", {kDown, kRight, kDown, kDown}, 5, 2},
        PageCase{"Page Down to the bottom line", {kPgDn}, 4, 1},
        PageCase{"Page Down again: the next page, the bar on top", {kPgDn, kPgDn}, 5, 5},
        PageCase{"Page Down three times", {kPgDn, kPgDn, kPgDn}, 8, 5},
        PageCase{
            "Page Down four times: two left on lines 1 and 2", {kPgDn, kPgDn, kPgDn, kPgDn}, 10, 9},
        PageCase{"Page Down five times", {kPgDn, kPgDn, kPgDn, kPgDn, kPgDn}, 10, 7},
        PageCase{"End", {kEnd}, 10, 7}, PageCase{"Down after End stays", {kEnd, kDown}, 10, 7},
        PageCase{"Page Up after End to the top line", {kEnd, kPgUp}, 7, 7},
        PageCase{"Page Up twice after End", {kEnd, kPgUp, kPgUp}, 6, 3},
        PageCase{"Page Up three times after End", {kEnd, kPgUp, kPgUp, kPgUp}, 3, 3},
        PageCase{"Page Up four times after End", {kEnd, kPgUp, kPgUp, kPgUp, kPgUp}, 1, 1},
        PageCase{"Home", {kEnd, kLeft, kHome}, 1, 1}),
    plova::testing::NameFromLabel());

TEST_F(PickListTest, ShortListPagesDownToItsLastItemAndLeavesTheRestBlank) {
  PickWindow tall{5, 10, 20, 19};
  EXPECT_EQ(pick(numbered(3), {kPgDn}, 1, {}, tall), 3);
  for (int r = 8; r <= 20; ++r)
    EXPECT_EQ(screen.buffer().row_text(r, 10, 10), std::string(10, ' '));
}

TEST_F(PickListTest, PageDownOnTheLastItemAtTheBottomLeavesItAloneOnTheTopLine) {
  EXPECT_EQ(pick(numbered(8), {kEnd, kPgDn}), 8);
  EXPECT_EQ(list.first_shown(), 8);
  EXPECT_EQ(line(1), "item 8    ");
  EXPECT_EQ(line(2), std::string(10, ' '));
}

TEST_F(PickListTest, UnselectableItemsArePassedOverAndShownUnselected) {
  const std::vector<bool> selectable{true, false, true, false, false, true};
  const auto items = numbered(6);
  EXPECT_EQ(pick(items, {kDown}, 1, selectable), 3);
  EXPECT_EQ(line_attr(2), scheme.unselected);
  EXPECT_EQ(line_attr(3), scheme.enhanced);
  EXPECT_EQ(line_attr(1), scheme.standard);
  EXPECT_EQ(pick(items, {kDown, kDown}, 1, selectable), 6);
  EXPECT_EQ(pick(items, {kEnd, kUp}, 1, selectable), 3);
  EXPECT_EQ(pick(items, {}, 2, selectable), 3);  // the bar starts on the next selectable item
  EXPECT_EQ(pick(items, {kUp, kUp}, 6, selectable), 1);
}

TEST_F(PickListTest, OtherKeysReturnTheItemAndTheNextCallGoesOnFromThere) {
  const auto items = numbered(10);
  terminal.type_keys({kPgDn, kDown, 'h'});
  int chosen = list.choose(kWindow, items, 1);
  EXPECT_EQ(chosen, 5);
  EXPECT_EQ(keyboard.last_key(), 'h');
  EXPECT_EQ(list.first_shown(), 2);
  terminal.type_keys({kUp, kEnter});
  EXPECT_EQ(list.choose(kWindow, items, chosen), 4);
  EXPECT_EQ(list.first_shown(), 2);
  EXPECT_EQ(keyboard.last_key(), kEnter);
}

TEST_F(PickListTest, AltAndFunctionKeysAreIgnored) {
  terminal.type_keys({kDown, key::alt('x'), key::kF1, kDown, key::kF12, kEnter});
  EXPECT_EQ(list.choose(kWindow, numbered(5), 1), 3);
  EXPECT_EQ(keyboard.last_key(), kEnter);
  terminal.type_keys({key::alt('q'), key::kF10, kEsc});
  EXPECT_EQ(list.choose(kWindow, numbered(5), 1, {false, false}), 0);
  EXPECT_EQ(keyboard.last_key(), kEsc);
}

TEST_F(PickListTest, EscReturnsZero) {
  terminal.type_keys({kDown, kEsc});
  EXPECT_EQ(list.choose(kWindow, numbered(5), 1), 0);
}

TEST_F(PickListTest, NothingSelectableReturnsZeroOnTheFirstKeyThatIsNoMove) {
  terminal.type_keys({kDown, kEnter});
  EXPECT_EQ(list.choose(kWindow, numbered(3), 1, {false, false, false}), 0);
  EXPECT_EQ(keyboard.last_key(), kEnter);
  terminal.type_key('z');
  EXPECT_EQ(list.choose(kWindow, {}, 1), 0);
}

TEST_F(PickListTest, LongTextsAreCutToTheWindow) {
  pick({"a text much wider than the window"}, {});
  EXPECT_EQ(line(1), "a text muc");
  EXPECT_EQ(screen.buffer().at(5, 20).ch, ' ');
}

}  // namespace
}  // namespace plova::rt
