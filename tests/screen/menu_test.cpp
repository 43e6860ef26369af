#include "screen/menu.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "screen/keys.h"
#include "support/case_names.h"
#include "support/headless_runtime.h"

namespace plova::rt {
namespace {

using testing::HeadlessRuntime;
using testing::HeadlessTerminal;

constexpr char kColors[] = "W/B,GR+/R";

class MenuTest : public ::testing::Test, protected HeadlessRuntime {
 protected:
  MenuTest() { screen.set_color(kColors); }

  Menus menus{screen, keyboard, modes};
  const ColorScheme scheme = parse_color_scheme(kColors);
  const std::vector<MenuPrompt> main_menu{
      {4, 25, " Name & Address Maintenance ", " ADD, CHANGE AND DELETE RECORDS "},
      {6, 25, " List Records ", " LIST SELECTED RECORDS TO SCREEN AND/OR PRINTER "},
      {12, 25, " Quick Name Query ", " BROWSE THROUGH THE FILE (NO CHANGES) "},
      {20, 25, " Exit System to DOS ", " LEAVE PLOVA FOR OPERATING SYSTEM "},
  };
};

TEST_F(MenuTest, FirstLetterChoosesAtOnceInEitherCase) {
  for (const char* typed : {"q", "Q"}) {
    terminal.type(typed);
    EXPECT_EQ(menus.menu_to(main_menu, 4), 3) << typed;
  }
}

TEST_F(MenuTest, LetterOfNoPromptIsIgnored) {
  terminal.type("x");
  terminal.type_key(key::kEnter);
  EXPECT_EQ(menus.menu_to(main_menu, 4), 4);
}

TEST_F(MenuTest, AltAndFunctionKeysAreIgnored) {
  // Alt-E is no "e", and neither key leaves the menu.
  terminal.type_keys({key::alt('e'), key::kF1, key::function_key(5, key::Modifier::kShift)});
  terminal.type_key(key::kEnter);
  EXPECT_EQ(menus.menu_to(main_menu, 2), 2);
}

TEST_F(MenuTest, FirstOfSeveralPromptsWithTheSameLetterIsChosen) {
  std::vector<MenuPrompt> prompts{{24, 1, " YES "}, {24, 7, " NO "}, {24, 12, " NEVER "}};
  terminal.type("n");
  EXPECT_EQ(menus.menu_to(prompts, 1), 2);
}

struct MoveCase {
  const char* name;
  bool wrap;
  int initial;
  std::vector<int> keys;
  int chosen;
  friend void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }
};

class MenuMoves : public MenuTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MenuMoves, EndOnTheExpectedPrompt) {
  const MoveCase& c = GetParam();
  modes.menu_wrap = c.wrap;
  for (int k : c.keys) terminal.type_key(k);
  terminal.type_key(key::kEnter);
  EXPECT_EQ(menus.menu_to(main_menu, c.initial), c.chosen);
}

INSTANTIATE_TEST_SUITE_P(
    Wrap, MenuMoves,
    ::testing::Values(MoveCase{"wrap, Down from the last", true, 4, {key::kDown}, 1},
                      MoveCase{"no wrap, Down from the last", false, 4, {key::kDown}, 4},
                      MoveCase{"wrap, Up from the first", true, 1, {key::kUp}, 4},
                      MoveCase{"no wrap, Left from the first", false, 1, {key::kLeft}, 1},
                      MoveCase{"wrap, Right twice", true, 2, {key::kRight, key::kRight}, 4},
                      MoveCase{"Home", false, 3, {key::kHome}, 1},
                      MoveCase{"End", false, 1, {key::kEnd}, 4},
                      MoveCase{"choice 0 starts on the first", true, 0, {}, 1},
                      MoveCase{"a choice past the last starts on the first", true, 9, {}, 1}),
    plova::testing::NameFromLabel());

TEST_F(MenuTest, EscYieldsZero) {
  terminal.type_key(key::kDown);
  terminal.type_key(key::kEsc);
  EXPECT_EQ(menus.menu_to(main_menu, 1), 0);
  EXPECT_EQ(keyboard.last_key(), key::kEsc);
}

TEST_F(MenuTest, HighlightInEnhancedColourOthersInStandard) {
  std::vector<Attr> seen;
  terminal.on_wait([&](HeadlessTerminal& t) {
    seen = {t.screen().at(4, 25).attr, t.screen().at(6, 25).attr, t.screen().at(20, 40).attr};
    t.type_key(key::kEsc);
  });
  menus.menu_to(main_menu, 4);
  EXPECT_EQ(seen, (std::vector<Attr>{scheme.standard, scheme.standard, scheme.enhanced}));
}

TEST_F(MenuTest, MessageIsCentredOverTheRowAsDrawnAndTheOneBeforeIsTakenAway) {
  // The main menu's frame runs down to row 24; its corners stay under the messages.
  const std::string frame_row = "\xBA" + std::string(78, ' ') + "\xBA";
  screen.say(24, 0, frame_row);
  const std::vector<MenuPrompt> prompts{
      {12, 25, " Quick Name Query ", " BROWSE THROUGH THE FILE (NO CHANGES) "},
      {18, 25, " Utility Menu ", " GO TO THE UTILITY MENU"},
      {20, 25, " Exit System to DOS ", " LEAVE PLOVA FOR OPERATING SYSTEM "},
  };
  std::vector<std::string> rows;
  terminal.on_wait([&](HeadlessTerminal& t) {
    rows.push_back(t.row(24));
    t.type_key(rows.size() < 3 ? key::kDown : key::kEnter);
  });
  menus.menu_to(prompts, 1);
  auto over_frame = [&](int col, const std::string& message) {
    std::string row = frame_row;
    return row.replace(static_cast<std::size_t>(col), message.size(), message);
  };
  ASSERT_EQ(rows.size(), 3u);
  // 38 characters from (80 - 38) / 2; 23 from 28.5 raised; 34 from 23.
  EXPECT_EQ(rows[0], over_frame(21, prompts[0].message));
  EXPECT_EQ(rows[1], over_frame(29, prompts[1].message));
  EXPECT_EQ(rows[2], over_frame(23, prompts[2].message));
}

TEST(MessageColumn, HalfOfTheFreeRowWithAHalfRaised) {
  const std::pair<int, int> cases[] = {{38, 21}, {23, 29}, {34, 23}, {1, 40}, {79, 1}, {80, 0}};
  for (auto [length, column] : cases) EXPECT_EQ(message_column(length), column) << length;
}

TEST(CentredColumn, HalvesRoundUp) {
  EXPECT_EQ(centred_column(12), 34);
  EXPECT_EQ(centred_column(14), 33);
  EXPECT_EQ(centred_column(13), 33);
  EXPECT_EQ(centred_column(0), 40);
}

TEST_F(MenuTest, MessagesStandAtColumnZeroWhenNotCentred) {
  modes.message_centre = false;
  modes.message_row = 22;
  terminal.type_key(key::kEnter);
  menus.menu_to(main_menu, 2);
  EXPECT_EQ(screen.buffer().row_text(22, 0, 48), main_menu[1].message);
}

TEST_F(MenuTest, MenuWithoutMessagesLeavesTheMessageRowAlone) {
  std::vector<MenuPrompt> prompts{{24, 1, " Add Another "}, {24, 14, " Quit Adds "}};
  screen.say(24, 30, "KEEP");
  terminal.type_key(key::kLeft);
  terminal.type_key(key::kEnter);
  EXPECT_EQ(menus.menu_to(prompts, 2), 1);
  EXPECT_EQ(screen.buffer().row_text(24, 0, 34), "  Add Another  Quit Adds      KEEP");
}

}  // namespace
}  // namespace plova::rt
