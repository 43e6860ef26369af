#include "settings/color_selection.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "screen/keys.h"
#include "screen/screen_buffer.h"
#include "settings/settings_file.h"
#include "support/app_harness.h"
#include "support/case_names.h"

namespace plova {
namespace {

namespace key = rt::key;
using testing::AppHarness;
using testing::HeadlessTerminal;
using testing::NameFromLabel;

// The six colour settings, for comparing all of them at once.
struct ColorSettings {
  std::string normal, banner, blinkr, bmenu, show, amenu;
  friend bool operator==(const ColorSettings&, const ColorSettings&) = default;
  friend std::ostream& operator<<(std::ostream& out, const ColorSettings& s) {
    return out << '{' << s.normal << " | " << s.banner << " | " << s.blinkr << " | " << s.bmenu
               << " | " << s.show << " | " << s.amenu << '}';
  }
};

ColorSettings settings_of(const SharedState& v) {
  return {v.PER_NORMAL, v.PER_BANNER, v.PER_BLINKR, v.PER_BMENU, v.PER_SHOW, v.PER_AMENU};
}
ColorSettings schemes_of(const SharedState& v) {
  return {v.NORMAL, v.BANNER, v.BLINKR, v.BMENU, v.SHOW, v.AMENU};
}
ColorSettings defaults_of(const SharedState& v) {
  return {v.DEF_NORMAL, v.DEF_BANNER, v.DEF_BLINKR, v.DEF_BMENU, v.DEF_SHOW, v.DEF_AMENU};
}

const ColorSettings kChosenBefore = {"W/B,B/W,,,R/W", "W/R,R/W,,,G/W", "W/R*",
                                     "B/W,W+/B",      "R/G,",          "W/B,B/W,,,R/G"};

class ColorSelectionTest : public ::testing::Test {
 protected:
  ColorSelectionTest() { v.PER_COLOR = "Y"; }

  void keys(std::initializer_list<int> codes) { h.terminal.type_keys(codes); }
  void type(std::string_view text) { h.terminal.type(text); }
  // Answers the continue question (Enter keeps its "Y") and chooses from the choice menu.
  void choose(char first_letter) {
    type("\r");
    type(std::string(1, first_letter));
  }
  void open_editor() { choose('C'); }
  // Esc in area selection, then "Y" to the exit question.
  void leave_editor() {
    keys({key::kEsc});
    type("Y");
  }
  // Runs `look` on the screen the first time the program waits with no keys left, then types
  // `then`. Later empty waits fail the test as usual.
  void look_when_idle(std::function<void()> look, std::string then) {
    h.terminal.on_wait([this, look = std::move(look), then = std::move(then),
                        done = false](HeadlessTerminal& t) mutable {
      if (done) return;
      done = true;
      look();
      t.type(then);
    });
  }
  void set_settings(const ColorSettings& s) {
    v.PER_NORMAL = s.normal;
    v.PER_BANNER = s.banner;
    v.PER_BLINKR = s.blinkr;
    v.PER_BMENU = s.bmenu;
    v.PER_SHOW = s.show;
    v.PER_AMENU = s.amenu;
  }
  // The screen holds `text` at row, col.
  void expect_text(int row, int col, const std::string& text) const {
    EXPECT_EQ(h.text(row, col, static_cast<int>(text.size())), text) << "at " << row << ", " << col;
  }
  bool settings_file_written() const { return std::filesystem::exists(h.path("PLOVAFIL.MEM")); }
  void run() {
    ADSELCOL(h.app);
    EXPECT_TRUE(h.terminal.queue_empty()) << h.terminal.keys_left() << " keys left over";
  }

  AppHarness h;
  SharedState& v = h.app.vars;
};

TEST_F(ColorSelectionTest, SystemDefaultGivesExactlyTheDefaults) {
  set_settings(kChosenBefore);
  choose('S');
  run();
  EXPECT_EQ(settings_of(v), defaults_of(v));
  EXPECT_EQ(v.PER_SHOW, "N/G,");
  EXPECT_EQ(schemes_of(v), defaults_of(v));
  EXPECT_TRUE(settings_file_written());
}

TEST_F(ColorSelectionTest, SystemDefaultIsTheFirstHighlight) {
  set_settings(kChosenBefore);
  choose('\r');
  run();
  EXPECT_EQ(settings_of(v), defaults_of(v));
}

TEST_F(ColorSelectionTest, KeepWithoutColoursEverChosenStoresTheDefaults) {
  choose('K');
  run();
  EXPECT_EQ(settings_of(v), defaults_of(v));
  EXPECT_EQ(schemes_of(v), defaults_of(v));
  EXPECT_TRUE(settings_file_written());
}

TEST_F(ColorSelectionTest, KeepStoresTheColoursChosenBefore) {
  set_settings(kChosenBefore);
  choose('K');
  run();
  EXPECT_EQ(settings_of(v), kChosenBefore);
  EXPECT_EQ(schemes_of(v), kChosenBefore);
}

TEST_F(ColorSelectionTest, EscInTheChoiceMenuStoresNothing) {
  set_settings(kChosenBefore);
  type("\r");
  keys({key::kEsc});
  run();
  EXPECT_EQ(settings_of(v), kChosenBefore);
  EXPECT_FALSE(settings_file_written());
}

TEST_F(ColorSelectionTest, NoToTheContinueQuestionStoresNothing) {
  type("N");
  run();
  EXPECT_EQ(settings_of(v), ColorSettings{});
  EXPECT_FALSE(settings_file_written());
}

TEST_F(ColorSelectionTest, ChoiceMenuLayout) {
  type("\r");
  look_when_idle(
      [&] {
        expect_text(9, 28, " SELECT DESIRED OPTION  ");
        EXPECT_TRUE(h.in_scheme(9, 28, 24, v.DEF_BANNER));
        EXPECT_EQ(h.text(10, 27, 26), "\xC7" + std::string(24, '\xC4') + "\xB6");
        expect_text(8, 27, "\xC9");
        expect_text(14, 52, "\xBC");
        expect_text(11, 28, " Keep the Same Colors   ");
        expect_text(12, 28, " Change System's Colors ");
        expect_text(13, 28, " System Default Colors  ");
        EXPECT_TRUE(h.in_scheme(11, 28, 24, v.DEF_NORMAL));
        EXPECT_EQ(h.attr(13, 28), AppHarness::enhanced(v.DEF_NORMAL));
        EXPECT_TRUE(h.in_scheme(23, 0, 80, v.DEF_BMENU));
      },
      "\x1B");
  run();
}

TEST_F(ColorSelectionTest, WithoutTheColourSettingTheRefusalChangesNothing) {
  v.PER_COLOR = "N";
  set_settings(kChosenBefore);
  const ColorSettings monochrome = schemes_of(v);
  look_when_idle(
      [&] {
        expect_text(1, 28, " Change System's Colors ");
        EXPECT_TRUE(h.in_scheme(1, 28, 24, v.BANNER));
        expect_text(6, 8, " COLOR OPTION NOT SELECTED!  MUST BE SET BY PERSONALIZE PROGRAM ");
        expect_text(9, 0, "Press any key to continue...");
        EXPECT_TRUE(h.in_scheme(9, 0, 28, v.NORMAL));
      },
      "x");
  run();
  EXPECT_EQ(schemes_of(v), monochrome);
  EXPECT_EQ(settings_of(v), kChosenBefore);
  EXPECT_FALSE(settings_file_written());
}

TEST_F(ColorSelectionTest, FirstSetupAsksNothingAndLeavesTheFileToItsCaller) {
  v.WAY_ACCESS = "S";
  type("K");
  run();
  EXPECT_EQ(settings_of(v), defaults_of(v));
  EXPECT_FALSE(settings_file_written());
}

TEST_F(ColorSelectionTest, LeavingTheEditorUntouchedReproducesTheDefaults) {
  open_editor();
  leave_editor();
  run();
  EXPECT_EQ(settings_of(v), defaults_of(v));
  EXPECT_TRUE(settings_file_written());
}

TEST_F(ColorSelectionTest, EditingOnlyTheBannerTextPairAlsoChangesTheBlinkingScheme) {
  open_editor();
  keys({key::kRight, key::kEnter});               // BANNER TEXT
  keys({key::kEnd, key::kEnter});                 // foreground W+
  keys({key::kRight, key::kRight, key::kEnter});  // background G
  type("Y");
  leave_editor();
  run();
  ColorSettings want = defaults_of(v);
  want.banner = "W+/G,N/W,,,N/W";
  want.blinkr = "W+/G*";
  EXPECT_EQ(settings_of(v), want);
  EXPECT_EQ(schemes_of(v), want);
}

TEST_F(ColorSelectionTest, ChangingTheShowPairAlsoChangesTheSelectionMenusUnselectedPair) {
  open_editor();
  keys({key::kRight, key::kDown, key::kDown, key::kDown, key::kEnter});     // NO ENTRY TEXT
  keys({key::kEsc});                                                        // foreground kept
  keys({key::kRight, key::kRight, key::kRight, key::kRight, key::kEnter});  // background R
  type("Y");
  leave_editor();
  run();
  ColorSettings want = defaults_of(v);
  want.show = "N/R,";
  want.amenu = "GR+/B,N/W,,,N/R";
  EXPECT_EQ(settings_of(v), want);
  EXPECT_EQ(rt::parse_color_scheme(v.AMENU).unselected, rt::make_attr(0, 4));
}

TEST_F(ColorSelectionTest, EscInThePickerKeepsThatHalfOfThePair) {
  struct Case {
    std::vector<int> foreground, background;
    std::string normal;
  };
  const std::vector<Case> cases = {
      {{key::kEsc}, {key::kEsc}, "GR+/B,N/W,,,N/W"},
      {{key::kEsc}, {key::kRight, key::kEnter}, "GR+/N,N/W,,,N/W"},
      {{key::kEnd, key::kEnter}, {key::kEsc}, "W+/B,N/W,,,N/W"},
  };
  for (const Case& c : cases) {
    AppHarness fresh;
    fresh.app.vars.PER_COLOR = "Y";
    fresh.terminal.type("\rC");
    fresh.terminal.type_key(key::kEnter);  // NORMAL TEXT
    for (int k : c.foreground) fresh.terminal.type_key(k);
    for (int k : c.background) fresh.terminal.type_key(k);
    fresh.terminal.type("Y");
    fresh.terminal.type_key(key::kEsc);
    fresh.terminal.type("Y");
    ADSELCOL(fresh.app);
    EXPECT_EQ(fresh.app.vars.PER_NORMAL, c.normal);
    EXPECT_TRUE(fresh.terminal.queue_empty());
  }
}

TEST_F(ColorSelectionTest, NotSatisfiedRepeatsTheChoiceFromTheChangedPair) {
  open_editor();
  keys({key::kEnter});             // NORMAL TEXT
  keys({key::kEnd, key::kEnter});  // foreground W+
  keys({key::kEsc});               // background kept: W+/B
  type("N");
  keys({key::kEsc});                              // foreground kept
  keys({key::kRight, key::kRight, key::kEnter});  // background G
  type("Y");
  leave_editor();
  run();
  EXPECT_EQ(v.PER_NORMAL, "W+/G,N/W,,,N/W");
}

TEST_F(ColorSelectionTest, EscInTheSatisfiedQuestionRepeatsTheChoice) {
  open_editor();
  keys({key::kEnter, key::kEnd, key::kEnter, key::kEsc});  // NORMAL TEXT to W+/B
  keys({key::kEsc});                                       // the question
  keys({key::kEsc, key::kEsc});                            // both halves kept
  type("Y");
  leave_editor();
  run();
  EXPECT_EQ(v.PER_NORMAL, "W+/B,N/W,,,N/W");
}

TEST_F(ColorSelectionTest, ExitQuestionNoGoesBackToSelectionAndYesStoresTheEdits) {
  open_editor();
  keys({key::kEsc});
  type("N");                                                // back to selection, nothing stored yet
  keys({key::kDown, key::kDown, key::kDown, key::kEnter});  // BOTTOM TEXT
  keys({key::kHome, key::kEnter});                          // foreground B
  keys({key::kEnd, key::kEnter});                           // background W
  type("Y");
  keys({key::kEsc});
  type("Y");
  run();
  EXPECT_EQ(v.PER_BMENU, "B/W,W+/N");
  EXPECT_EQ(v.BMENU, "B/W,W+/N");
}

TEST_F(ColorSelectionTest, EnterOnTheExitPositionAndEscInTheExitQuestionStore) {
  open_editor();
  keys({key::kDown, key::kEnter});             // NORMAL ANSWER
  keys({key::kEsc, key::kHome, key::kEnter});  // background B
  type("Y");
  keys({key::kEnd, key::kEnter});  // exit position
  keys({key::kEsc});               // Esc in the question counts as yes
  run();
  EXPECT_EQ(v.PER_NORMAL, "GR+/B,N/B,,,N/W");
  EXPECT_EQ(v.PER_AMENU, "GR+/B,N/B,,,N/G");
}

TEST_F(ColorSelectionTest, ExitQuestionAcceptsOnlyYesOrNo) {
  open_editor();
  keys({key::kEsc});
  type("QY");
  run();
  EXPECT_EQ(h.speaker.tones, (std::vector<testing::Tone>{{600, 3}, {600, 3}}));
  EXPECT_EQ(settings_of(v), defaults_of(v));
}

TEST_F(ColorSelectionTest, EditorScreenShowsEachSampleInItsOwnPair) {
  set_settings(kChosenBefore);
  open_editor();
  look_when_idle(
      [&] {
        expect_text(5, 28, " SELECT AREA FOR CHANGE ");
        expect_text(23, 7, " Use CURSOR KEYS to position & ENTER to select or use ESCape to: ");
        expect_text(24, 3,
                    " in SELECT AREA  EXIT PROGRAM  or in  CHOOSE COLOR  KEEP EXISTING COLOR. ");
        struct Sample {
          int row, col;
          std::string text, pair;
        };
        const std::vector<Sample> samples = {
            {7, 7, "THIS IS NORMAL TEXT & BACKGROUND", "W/B"},
            {8, 7, "THIS IS NORMAL ANSWER & INDICATE", "B/W"},
            {9, 7, "THIS IS NORMAL UNSELECTED ANSWER", "R/W"},
            {11, 7, "THIS IS BOTTOM TEXT & BACKGROUND", "B/W"},
            {12, 7, "THIS IS BOTTOM ANSWER & INDICATE", "W+/B"},
            {7, 42, "THIS IS BANNER TEXT & BACKGROUND", "W/R"},
            {8, 42, "THIS IS BANNER ANSWER & INDICATE", "R/W"},
            {9, 42, "THIS IS BANNER UNSELECTED ANSWER", "G/W"},
            {11, 42, "NO ENTRY AREAS TEXT & BACKGROUND", "R/G"},
            {12, 42, "EXIT PROGRAM SAVE COLOR CHANGES ", "GR+/N"},
        };
        for (const Sample& s : samples) {
          EXPECT_EQ(h.text(s.row, s.col, 32), s.text);
          EXPECT_TRUE(h.in_scheme(s.row, s.col, 32, s.pair)) << s.text;
        }
        expect_text(6, 4, "\xC9");
        expect_text(13, 76, "\xBC");
        expect_text(16, 22, "\xC9");
        expect_text(19, 55, "\xBC");
        expect_text(7, 5, "\x10");
        EXPECT_EQ(h.attr(7, 5), AppHarness::standard("W/R*"));
      },
      "\x1BY");
  run();
  EXPECT_EQ(settings_of(v), kChosenBefore);
}

TEST_F(ColorSelectionTest, TheEditedSampleShowsItsNewPairDuringTheSatisfiedQuestion) {
  open_editor();
  keys({key::kRight, key::kEnter});               // BANNER TEXT
  keys({key::kEnd, key::kEnter});                 // foreground W+
  keys({key::kRight, key::kRight, key::kEnter});  // background G
  const std::string question = "SATISFIED WITH BANNER TEXT CHOICES (Y or N)?";
  look_when_idle(
      [&] {
        expect_text(21, 1, question);
        EXPECT_TRUE(h.in_scheme(21, 1, static_cast<int>(question.size()), v.DEF_NORMAL));
        EXPECT_TRUE(h.screen().cursor_visible);
        EXPECT_EQ(h.screen().cursor_row, 21);
        EXPECT_EQ(h.screen().cursor_col, 2 + static_cast<int>(question.size()));
        EXPECT_TRUE(h.in_scheme(7, 42, 32, "W+/G"));
        EXPECT_TRUE(h.in_scheme(8, 42, 32, "N/W"));
        expect_text(15, 0, std::string(80, ' '));
        expect_text(17, 23, std::string(32, ' '));
      },
      "Y\x1BY");
  run();
  EXPECT_FALSE(h.screen().cursor_visible);
  EXPECT_EQ(v.PER_BLINKR, "W+/G*");
}

struct MarkerCase {
  const char* name;
  std::vector<int> moves;
  int row, col;
  friend void PrintTo(const MarkerCase& c, std::ostream* os) { *os << c.name; }
};

class MarkerMoves : public ColorSelectionTest, public ::testing::WithParamInterface<MarkerCase> {};

TEST_P(MarkerMoves, MarkerStandsAtTheExpectedPositionAndNowhereElse) {
  const MarkerCase& c = GetParam();
  open_editor();
  for (int k : c.moves) keys({k});
  look_when_idle(
      [&] {
        const std::string marker = c.col == 5 ? "\x10" : "\x11";
        EXPECT_EQ(h.text(c.row, c.col, 1), marker);
        EXPECT_EQ(h.attr(c.row, c.col), AppHarness::standard(v.DEF_BLINKR));
        int markers = 0;
        for (int row = 7; row <= 12; ++row) {
          for (int col : {5, 75}) {
            const std::string cell = h.text(row, col, 1);
            if (cell == "\x10" || cell == "\x11") ++markers;
          }
        }
        EXPECT_EQ(markers, 1);
      },
      "\x1BY");
  run();
}

INSTANTIATE_TEST_SUITE_P(
    EightKeys, MarkerMoves,
    ::testing::Values(
        MarkerCase{"no move", {}, 7, 5}, MarkerCase{"Down", {key::kDown}, 8, 5},
        MarkerCase{"Down three times", {key::kDown, key::kDown, key::kDown}, 11, 5},
        MarkerCase{"Down past the left column to the right one",
                   {key::kDown, key::kDown, key::kDown, key::kDown, key::kDown},
                   7,
                   75},
        MarkerCase{"Down all the way round", std::vector<int>(10, key::kDown), 7, 5},
        MarkerCase{"Up from the first to the last", {key::kUp}, 12, 75},
        MarkerCase{
            "Up six times", {key::kUp, key::kUp, key::kUp, key::kUp, key::kUp, key::kUp}, 12, 5},
        MarkerCase{"Right", {key::kRight}, 7, 75},
        MarkerCase{"Left from the left column", {key::kLeft}, 7, 75},
        MarkerCase{
            "Left on the fourth row", {key::kDown, key::kDown, key::kDown, key::kLeft}, 11, 75},
        MarkerCase{"Right twice is back", {key::kRight, key::kRight}, 7, 5},
        MarkerCase{"Page Down", {key::kPgDn}, 12, 5},
        MarkerCase{"Page Up in the right column", {key::kRight, key::kPgDn, key::kPgUp}, 7, 75},
        MarkerCase{"End", {key::kEnd}, 12, 75},
        MarkerCase{"Home after End", {key::kEnd, key::kHome}, 7, 5},
        MarkerCase{"other keys do nothing", {'x', key::kTab, key::kDown}, 8, 5}),
    NameFromLabel());

// The picker on its own, on the editor's colours.
class PickColorTest : public ColorSelectionTest {
 protected:
  PickColorTest() {
    v.NORMAL = v.DEF_NORMAL;
    v.BANNER = v.DEF_BANNER;
    v.BLINKR = v.DEF_BLINKR;
  }
  void background() {
    work.SW_TYPE = "BACKGROUND";
    work.UP_LIMIT = 38;
  }
  ColorWork work;
};

TEST_F(PickColorTest, ForegroundOffersSixteenSwatchesWithTheirHeading) {
  look_when_idle(
      [&] {
        expect_text(15, 28, " CHOOSE COLOR FOR TEXT ");
        EXPECT_TRUE(h.in_scheme(15, 28, 23, v.BANNER));
        const int colors[16] = {1, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
        for (int i = 0; i < 16; ++i) {
          const int col = 24 + 2 * i;
          EXPECT_EQ(h.text(17, col - 1, 2), "\xDB\xDB") << col;
          EXPECT_EQ(h.attr(17, col), rt::make_attr(colors[i], 0)) << col;
          EXPECT_EQ(h.attr(17, col - 1), rt::make_attr(colors[i], 0)) << col;
        }
        expect_text(18, 24, "\x18");
        EXPECT_EQ(h.attr(18, 24), AppHarness::standard(v.BLINKR));
      },
      "\r");
  PICK_COLOR(h.app, work);
  EXPECT_EQ(work.KEYER, 13);
  EXPECT_EQ(work.HOLDER, "B");
  EXPECT_EQ(h.text(17, 23, 32), std::string(32, ' '));
  expect_text(18, 24, " ");
}

TEST_F(PickColorTest, BackgroundOffersOnlyTheEightDarkColours) {
  background();
  look_when_idle(
      [&] {
        expect_text(15, 25, " CHOOSE COLOR FOR BACKGROUND ");
        const int colors[8] = {1, 0, 2, 3, 4, 5, 6, 7};
        for (int i = 0; i < 8; ++i) {
          EXPECT_EQ(h.text(17, 23 + 2 * i, 2), "\xDB\xDB");
          EXPECT_EQ(h.attr(17, 24 + 2 * i), rt::make_attr(colors[i], 0));
        }
        EXPECT_EQ(h.text(17, 39, 16), std::string(16, ' '));
      },
      "\x1B");
  PICK_COLOR(h.app, work);
  EXPECT_EQ(work.KEYER, 27);
}

TEST_F(PickColorTest, EndShowsThePointerUnderTheLastBackgroundSwatch) {
  background();
  keys({key::kEnd});
  look_when_idle(
      [&] {
        expect_text(18, 38, "\x18");
        expect_text(18, 24, " ");
        EXPECT_EQ(h.attr(18, 24), AppHarness::standard("W+/N"));
      },
      "\r");
  PICK_COLOR(h.app, work);
  EXPECT_EQ(work.HOLDER, "W");
}

struct PickCase {
  const char* name;
  bool background;
  std::vector<int> keys;
  int keyer;
  std::string holder;
  friend void PrintTo(const PickCase& c, std::ostream* os) { *os << c.name; }
};

class PickMoves : public PickColorTest, public ::testing::WithParamInterface<PickCase> {};

TEST_P(PickMoves, EndsWithTheColourUnderThePointer) {
  const PickCase& c = GetParam();
  if (c.background) background();
  work.HOLDER = "unchanged";
  for (int k : c.keys) keys({k});
  PICK_COLOR(h.app, work);
  EXPECT_EQ(work.KEYER, c.keyer);
  EXPECT_EQ(work.HOLDER, c.holder);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PickMoves,
    ::testing::Values(
        PickCase{"text, Enter on the first swatch", false, {key::kEnter}, 13, "B"},
        PickCase{"text, Right", false, {key::kRight, key::kEnter}, 13, "N"},
        PickCase{
            "text, Up three times", false, {key::kUp, key::kUp, key::kUp, key::kEnter}, 13, "BG"},
        PickCase{"text, Left to the last", false, {key::kLeft, key::kEnter}, 13, "W+"},
        PickCase{"text, Down twice from the first",
                 false,
                 {key::kDown, key::kDown, key::kEnter},
                 13,
                 "GR+"},
        PickCase{"text, Right after End to the first",
                 false,
                 {key::kEnd, key::kRight, key::kEnter},
                 13,
                 "B"},
        PickCase{"text, Page Down", false, {key::kPgDn, key::kEnter}, 13, "W+"},
        PickCase{"text, Home after End", false, {key::kEnd, key::kHome, key::kEnter}, 13, "B"},
        PickCase{"text, Page Up after End, then Right",
                 false,
                 {key::kEnd, key::kPgUp, key::kRight, key::kEnter},
                 13,
                 "N"},
        PickCase{"text, other keys do nothing", false, {'x', key::kTab, key::kEnter}, 13, "B"},
        PickCase{"text, Esc keeps the colour", false, {key::kRight, key::kEsc}, 27, "unchanged"},
        PickCase{"background, End", true, {key::kEnd, key::kEnter}, 13, "W"},
        PickCase{"background, Right after Page Down to the first",
                 true,
                 {key::kPgDn, key::kRight, key::kEnter},
                 13,
                 "B"},
        PickCase{"background, Left to the last", true, {key::kLeft, key::kEnter}, 13, "W"},
        PickCase{"background, Left twice", true, {key::kLeft, key::kLeft, key::kEnter}, 13, "GR"},
        PickCase{"background, Esc keeps the colour",
                 true,
                 {key::kRight, key::kRight, key::kEsc},
                 27,
                 "unchanged"}),
    NameFromLabel());

TEST(Atnext, PositionOfTheNthOccurrenceOrPastTheEnd) {
  EXPECT_EQ(ATNEXT(',', "GR+/B,N/W,,,N/W", 1), 6);
  EXPECT_EQ(ATNEXT(',', "GR+/B,N/W,,,N/W", 2), 10);
  EXPECT_EQ(ATNEXT(',', "GR+/B,N/W,,,N/W", 4), 12);
  EXPECT_EQ(ATNEXT(',', "GR+/B,N/W,,,N/W", 5), 16);
  EXPECT_EQ(ATNEXT(',', "N/W,W+/N", 2), 9);
  EXPECT_EQ(ATNEXT(',', "", 1), 1);
}

TEST(ColorParts, SchemesWithMissingPartsGiveEmptyPairs) {
  SharedState v;
  v.NORMAL = "W/N";
  v.BANNER = "W/R,";
  v.BMENU = "";
  v.SHOW = "N/W";
  const ColorParts p = parts_from_schemes(v);
  EXPECT_EQ(p.TEMP_NT, "W/N");
  EXPECT_EQ(p.TEMP_NA, "");
  EXPECT_EQ(p.TEMP_NU, "");
  EXPECT_EQ(p.TEMP_BT, "W/R");
  EXPECT_EQ(p.TEMP_BA, "");
  EXPECT_EQ(p.TEMP_MT, "");
  EXPECT_EQ(p.TEMP_ST, "N/W");
}

// The colours chosen are saved with the other settings and come back in a new run.
TEST_F(ColorSelectionTest, ChosenColoursSurviveARestart) {
  open_editor();
  keys({key::kRight, key::kEnter, key::kEnd, key::kEnter, key::kRight, key::kEnter});
  type("Y");  // BANNER TEXT W+/N
  leave_editor();
  run();
  ASSERT_TRUE(settings_file_written());

  App restarted(h.rt);
  EXPECT_EQ(restore_settings(restarted), "");
  choose_color_schemes(restarted);
  ColorSettings want = defaults_of(v);
  want.banner = "W+/N,N/W,,,N/W";
  want.blinkr = "W+/N*";
  EXPECT_EQ(schemes_of(restarted.vars), want);
  EXPECT_EQ(restarted.vars.PER_COLOR, "Y");
}

TEST(ChooseColorSchemes, ColourOffTakesTheMonochromeSchemes) {
  AppHarness h;
  SharedState& v = h.app.vars;
  v.PER_COLOR = "N";
  v.PER_NORMAL = "W/B,B/W,,,R/W";
  v.PER_SHOW = "R/G,";
  v.NORMAL = "junk";
  choose_color_schemes(h.app);
  EXPECT_EQ(schemes_of(v), (ColorSettings{"W/N,N/W,,,N/W", "N/W,W+/N,,,W+/N", "W+/N*", "N/W,W+/N",
                                          "N/W", "W+/N,N/W,,,W/N"}));
  v.PER_COLOR = "Y";
  choose_color_schemes(h.app);
  EXPECT_EQ(schemes_of(v), settings_of(v));
}

TEST(ChooseColorSchemes, ColourOnWithNoColoursChosenTakesTheDefaults) {
  AppHarness h;
  SharedState& v = h.app.vars;
  v.PER_COLOR = "Y";
  v.PER_SHOW.clear();
  choose_color_schemes(h.app);
  EXPECT_EQ(schemes_of(v), (ColorSettings{v.DEF_NORMAL, v.DEF_BANNER, v.DEF_BLINKR, v.DEF_BMENU,
                                          v.DEF_SHOW, v.DEF_AMENU}));
}

TEST_F(ColorSelectionTest, AFailedSaveIsShownAndTheColoursStillApply) {
  std::filesystem::create_directory(h.path("PLOVAFIL.MEM"));
  choose('S');
  std::string shown;
  look_when_idle(
      [&] {
        for (int row = 0; row < rt::kScreenRows; ++row) shown += h.text(row, 0, 80) + "\n";
      },
      "x");
  run();
  EXPECT_NE(shown.find("PLOVAFIL.MEM"), std::string::npos) << shown;
  EXPECT_EQ(schemes_of(v), defaults_of(v));
}

}  // namespace
}  // namespace plova
