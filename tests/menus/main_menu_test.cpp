#include "menus/main_menu.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/address_file.h"
#include "runtime/runtime.h"
#include "screen/keys.h"
#include "settings/settings_file.h"
#include "support/file_size_limit.h"
#include "support/pdf_pages.h"
#include "support/shell_fixture.h"

namespace plova::testing {
namespace {

namespace fs = std::filesystem;
using rt::key::kBackspace;
using rt::key::kEnter;
using rt::key::kEsc;

// The screen texts are compared character by character at a fixed place, so the blanks at both
// ends count: they belong to the drawn text and to the length read back from the row.
const std::string kMenuTitle = " The Quillfen's Address Book System (PLOVA)  Main Select Menu ";
const std::string kQuitText = "ARE YOU SURE THAT YOU WISH TO QUIT (Y,N) ? ";
const std::string kPasswordPrompt =
    " ENTER PASSWORD  (UP TO 6 CHARACTERS)  ONLY NUMBERS AND LETTERS ALLOWED ";
// 30 characters, the same width as the attempt line, which it replaces at row 15, column 25.
const std::string kInvalid = " PLEASE, ENTER VALID PASSWORD ";

// kOther takes in whatever has no text of its own here, such as first setup, the address-file
// step, error reports and the screens behind the menu prompts.
enum class Shown { kTitle, kPassword, kMenu, kQuit, kOther };

// Tells the screens apart by one text each. The quit question is looked for before the menu title,
// so a screen that has both, the question standing over the menu, counts as the question.
Shown shown(const HeadlessTerminal& t) {
  if (t.row(12, 18, static_cast<int>(kQuitText.size())) == kQuitText) return Shown::kQuit;
  if (t.row(0, 9, static_cast<int>(kMenuTitle.size())) == kMenuTitle) return Shown::kMenu;
  if (t.row(11, 4, static_cast<int>(kPasswordPrompt.size())) == kPasswordPrompt)
    return Shown::kPassword;
  if (t.row(8, 36, 8) == " PLOVA! ") return Shown::kTitle;
  return Shown::kOther;
}

// The hash of "Abc123" as the settings file keeps it, made at Argon2id's lowest cost (8 KiB,
// one pass): the screen checks it as it checks one of the program's own, in microseconds.
const std::string& stored_hash() {
  static const std::string hash =
      "$argon2id$v=19$m=8,t=1,p=1$kdYvflpzbinb8Zf8Yn9OVg$po+s/"
      "uNWaHsuh50+Ec4qSvVXMWe4+rxsyXnDLhdLpms";
  return hash;
}

// The whole program on a directory that holds its settings and an address file.
class StartUp : public ::testing::Test {
 protected:
  // Leaves an empty address file but no settings file: a test that doesn't call save_settings_with
  // gets the first setup. The tables are closed because ADMASMNU has to open them itself, as in a
  // fresh run.
  void SetUp() override {
    ASSERT_EQ(create_address_file(h.app), "");
    h.rt.close_all();
  }

  // Writes the settings file with the colour settings on and, when given, a password.
  void save_settings_with(const std::string& password_hash) {
    // The settings are written from the shared variables, so the values go there first. No
    // password is stored as six blanks, not as an empty text.
    SharedState& v = h.app.vars;
    v.PER_LSTNAM = "Owner";
    v.PER_PASSWD = password_hash.empty() ? std::string(6, ' ') : password_hash;
    ASSERT_EQ(save_settings(h.app), "");
  }

  // Appends NAME0, NAME1 and so on and marks the first `deleted` of them. With 5 and 2, NAME0 and
  // NAME1 are marked and 3 records stay visible. Replacing and marking act on the record just
  // appended, so they have to follow the append within the same turn.
  void add_records(int records, int deleted) {
    ASSERT_EQ(open_address_file(h.app, true), "");
    for (int i = 0; i < records; ++i) {
      ASSERT_TRUE(h.rt.table->append_blank());
      ASSERT_TRUE(h.rt.table->replace("LASTNAME", "NAME" + std::to_string(i)));
      if (i < deleted) {
        ASSERT_TRUE(h.rt.table->mark_deleted());
      }
    }
    // Without this the table would still be open when the program starts.
    h.rt.close_all();
  }

  // Answers the title screen, the main menu (Esc, counted in `menus`) and the quit question
  // ("Y"), and hands every other screen to `other`.
  void drive_through(std::function<void(HeadlessTerminal&)> other) {
    // The handler stays set until the next on_wait replaces it. Locals that `other` captures by
    // reference must therefore live until ADMASMNU has returned.
    h.terminal.on_wait([this, other = std::move(other)](HeadlessTerminal& t) {
      switch (shown(t)) {
        case Shown::kTitle:
          ++titles;
          t.type_key(title_key);
          break;
        case Shown::kMenu:
          ++menus;
          // Esc at the menu brings up the quit question, which the next case answers, so one
          // showing of the menu is enough to end the run.
          t.type_key(kEsc);
          break;
        case Shown::kQuit:
          t.type("Y");
          break;
        default:
          other(t);
      }
    });
  }

  // Answers every screen: a key for the title, `password_keys` (in turns, one turn per wait)
  // for the password screen, and Esc then "Y" to leave from the menu.
  void drive(std::vector<std::vector<int>> password_turns) {
    // The lambda owns the turns and uses them up from the front, hence mutable. A turn's keys are
    // queued together and the program takes them without waiting again, so "Abc123" with Enter is
    // one turn and one wait.
    drive_through([this, turns = std::move(password_turns)](HeadlessTerminal& t) mutable {
      // FAIL returns from the handler at once, so no key is typed on a screen that isn't the
      // password screen.
      if (shown(t) != Shown::kPassword) FAIL() << "unexpected screen\n" << t.dump();
      password_screens.push_back(t.dump());
      rows12.push_back(t.row(12, 36, 10));
      rows15.push_back(t.row(15, 25, 30));
      if (turns.empty()) FAIL() << "no keys left for the password screen\n" << t.dump();
      for (int k : turns.front()) t.type_key(k);
      turns.erase(turns.begin());
    });
  }

  // What the program leaves behind at its end: a cleared screen in the NORMAL colours with the
  // cursor showing again. Two rows stand for the whole screen, the top one and the one where the
  // quit question and the password blocks were.
  void expect_program_ended() {
    EXPECT_EQ(h.text(0, 0, 80), std::string(80, ' '));
    EXPECT_EQ(h.text(12, 0, 80), std::string(80, ' '));
    EXPECT_TRUE(h.screen().cursor_visible);
    EXPECT_TRUE(h.in_scheme(0, 0, 80, h.app.vars.NORMAL));
  }

  // Turns text into one key code per character, for ASCII text; "\r" serves as Enter.
  static std::vector<int> keys(const std::string& text) {
    return std::vector<int>(text.begin(), text.end());
  }

  // Owns the terminal, clock, speaker, directory and program state of one test. A loop that runs
  // the program several times in one test has to reset what it reads.
  AppHarness h;
  int title_key = ' ';  // typed on the title screen
  int titles = 0;
  // Showings at which the menu waited for a key; zero proves that the program ended before the
  // menu.
  int menus = 0;
  std::vector<std::string> password_screens;
  std::vector<std::string> rows12;
  std::vector<std::string> rows15;
};

TEST_F(StartUp, WithoutPasswordTheTitleLeadsToTheMenu) {
  save_settings_with("");
  add_records(5, 2);
  // With no turns given, a password screen would be reported as a failure.
  drive({});
  ADMASMNU(h.app);
  EXPECT_EQ(titles, 1);
  EXPECT_EQ(menus, 1);
  EXPECT_TRUE(password_screens.empty());
  // 5 records less the 2 marked as deleted: the count leaves out hidden records.
  EXPECT_EQ(h.app.vars.NUM_RECS, 3);
  EXPECT_EQ(h.app.vars.WAY_ACCESS, "R");
  expect_program_ended();
}

// Whatever a previous run left in the switches and the variables, start-up sets the run-time
// modes and gives every shared variable its start value before the title screen shows.
TEST(StartUpValues, ModesAndVariablesStartFresh) {
  AppHarness h;
  // From here on each switch gets the opposite of what start-up has to set, so a mode that
  // start-up forgets shows up at the title screen.
  rt::Modes& m = h.rt.modes;
  m.deleted_hidden = false;
  m.status_line = true;
  m.message_row = 0;
  m.message_centre = false;
  m.bell = true;
  m.menu_wrap = false;
  m.escape = true;
  h.rt.screen.set_cursor_visible(true);
  SharedState& v = h.app.vars;
  v.NEWVER = "9.9";
  v.MEN_ANS = 4;
  v.MEN_PASS = "secret";
  v.CVT_PASS = "x";
  v.ANS = "N";
  // ANS takes a text or a number, and the later assignment stands: start-up has to replace 3 by 1.
  v.ANS = 3;
  v.BOOKER = "H";
  v.RECOUNT = false;
  v.XRECS = 12;
  v.LINE = "-";
  v.PER_COLOR = "Y";
  v.PER_BAUD = 2400;
  v.PER_REGZ = "x";
  v.PER_PASSWD = "";
  v.WAY_ACCESS = "S";
  v.NUM_RECS = 7;
  v.DEF_SHOW = "W/N";
  v.NORMAL = v.DEF_NORMAL;
  int waits = 0;
  h.terminal.on_wait([&](HeadlessTerminal& t) {
    // The harness directory has no settings file, so the second wait belongs to first setup and
    // Esc there ends the program. The checks below run at the first wait only, the title screen.
    if (++waits > 1) return t.type_key(kEsc);  // first setup follows: leave it
    EXPECT_TRUE(m.deleted_hidden);
    EXPECT_FALSE(m.status_line);
    EXPECT_EQ(m.message_row, 24);
    EXPECT_TRUE(m.message_centre);
    EXPECT_FALSE(m.bell);
    EXPECT_TRUE(m.menu_wrap);
    EXPECT_FALSE(m.escape);
    EXPECT_FALSE(t.screen().cursor_visible);
    EXPECT_EQ(v.NEWVER, "2.1");
    EXPECT_TRUE(v.MEN_CHK);
    EXPECT_EQ(v.MEN_ANS, 0);
    EXPECT_EQ(v.MEN_PASS, "");
    EXPECT_EQ(v.CVT_PASS, "");
    EXPECT_EQ(v.ANS, 1);
    EXPECT_EQ(v.BOOKER, "");
    EXPECT_TRUE(v.RECOUNT);
    EXPECT_EQ(v.XRECS, 0);
    // 80 characters, a full screen row: one end piece, 78 bars, one end piece.
    EXPECT_EQ(v.LINE, "\xCC" + std::string(78, '\xCD') + "\xB9");
    EXPECT_EQ(v.ADDRBOOK, "PLOVAFIL");
    EXPECT_EQ(v.PER_COLOR, "N");
    EXPECT_EQ(v.PER_COMPOR, 0);
    EXPECT_EQ(v.PER_BAUD, 300);
    EXPECT_EQ(v.PER_DIAL_T, "T");
    // The second byte is written as an escape as well because a hex escape takes in every hex
    // digit that follows: "\x1B2" would be read as a single value too large for a char.
    EXPECT_EQ(v.PER_SIXZ, "\x1B\x32");
    EXPECT_EQ(v.PER_EIGHTZ, "\x1B\x30");
    EXPECT_EQ(v.PER_BKSPZ, "\x1B\x30");
    EXPECT_EQ(v.PER_REGZ, "\x12\x1B\x50");
    EXPECT_EQ(v.PER_CONZ, "\x1B\x0F");
    // One blank at this point, before a settings file has been read; a saved setting without a
    // password has six.
    EXPECT_EQ(v.PER_PASSWD, " ");
    EXPECT_EQ(v.WAY_ACCESS, "R");
    EXPECT_EQ(v.NUM_RECS, 0);
    EXPECT_EQ(v.DEF_SHOW, "N/G,");
    EXPECT_EQ(v.INVISIBLE, "W/W");
    // Colour is off: the monochrome schemes.
    EXPECT_EQ(v.NORMAL, "W/N,N/W,,,N/W");
    EXPECT_EQ(v.BANNER, "N/W,W+/N,,,W+/N");
    EXPECT_EQ(v.BLINKR, "W+/N*");
    EXPECT_EQ(v.BMENU, "N/W,W+/N");
    EXPECT_EQ(v.SHOW, "N/W");
    EXPECT_EQ(v.AMENU, "W+/N,N/W,,,W/N");
    t.type(" ");
  });
  ADMASMNU(h.app);
  EXPECT_EQ(waits, 2);
}

TEST_F(StartUp, TitleScreenShowsNameAndVersionAndGivesWayAfterSixtySeconds) {
  save_settings_with("");
  // Taken before the program starts, so the difference covers the whole way to the menu. It is
  // exactly 60,000 only if nothing but the title's wait moves the harness clock.
  const long long start = h.clock.monotonic_ms();
  long long shown_for = -1;
  h.terminal.on_wait([&](HeadlessTerminal& t) {
    if (shown(t) == Shown::kTitle) {
      EXPECT_NE(t.row(1).find("Version 2.1"), std::string::npos);
      EXPECT_EQ(t.row(7, 22, 36), " The Quillfen's Address Book System ");
      EXPECT_EQ(t.row(24, 0, 28), "Press any key to continue...");
      const SharedState& v = h.app.vars;
      // The title line stands from column 14, in BANNER.
      EXPECT_EQ(t.row(1, 0, 14), std::string(14, ' '));
      // The length is worked out from the row: the line starts in column 14, so a last character
      // in column 65 gives 65 - 13 = 52 cells, columns 14 to 65.
      EXPECT_TRUE(
          h.in_scheme(1, 14, static_cast<int>(t.row(1).find_last_not_of(' ')) - 13, v.BANNER));
      EXPECT_TRUE(h.in_scheme(7, 22, 36, v.BANNER));
      EXPECT_TRUE(h.in_scheme(8, 36, 8, v.BANNER));
      EXPECT_TRUE(h.in_scheme(24, 0, 80, v.NORMAL));
      EXPECT_TRUE(h.in_scheme(3, 0, 80, v.NORMAL));
      EXPECT_TRUE(h.in_scheme(15, 0, 80, v.NORMAL));
      EXPECT_TRUE(h.in_scheme(0, 0, 80, v.NORMAL));
      EXPECT_EQ(t.row(3, 0, 1), "\xC9");
      EXPECT_EQ(t.row(10, 9, 1), "\xC8");
      EXPECT_EQ(t.row(23, 79, 1), "\xBC");
      EXPECT_FALSE(t.screen().cursor_visible);
      return;  // no key: the wait runs out
    }
    if (shown(t) == Shown::kMenu) {
      // Only the first showing of the menu sets the time; -1 means that it hasn't been seen yet.
      if (shown_for < 0) shown_for = h.clock.monotonic_ms() - start;
      t.type_key(kEsc);
    }
    if (shown(t) == Shown::kQuit) t.type("Y");
  });
  ADMASMNU(h.app);
  EXPECT_EQ(shown_for, 60'000);
}

TEST_F(StartUp, AFunctionKeyAnswersPressAnyKeyOnTheTitleScreen) {
  save_settings_with("");
  title_key = rt::key::kF1;
  const long long start = h.clock.monotonic_ms();
  drive_through([](HeadlessTerminal& t) { FAIL() << "unexpected screen\n" << t.dump(); });
  ADMASMNU(h.app);
  EXPECT_EQ(titles, 1);
  EXPECT_EQ(menus, 1);
  // The menu would also come up if the key were ignored and the wait ran out, so the counts alone
  // prove nothing. The clock standing still shows that the key itself ended the wait.
  EXPECT_EQ(h.clock.monotonic_ms() - start, 0) << "the title waited for its time-out";
}

TEST_F(StartUp, PasswordScreen) {
  struct Case {
    const char* name;
    std::vector<std::vector<int>> turns;  // keys typed at each wait of the password screen
    bool admitted;
    // How often the refusal sounds. A third wrong entry ends the program without it, so three
    // wrong entries make 2 refusals, not 3.
    int refusals;
  };
  const std::vector<int> right = keys("Abc123\r");
  // An entry takes up to six characters and a seventh submits it: "Abc1234" is refused with no
  // Enter and costs one attempt. Enter on an empty entry costs one too, while Backspace on an
  // empty entry costs nothing and the screen merely waits again.
  const Case cases[] = {
      {"right password", {right}, true, 0},
      {"wrong letter case, then Esc", {keys("abc123\r"), {kEsc}}, false, 1},
      {"three wrong entries end the program",
       {keys("x\r"), keys("Abc12\r"), keys("ABC123\r")},
       false,
       2},
      {"wrong twice, right the third time", {keys("1\r"), keys("2\r"), right}, true, 2},
      {"empty entry never matches", {{kEnter}, right}, true, 1},
      {"Backspace on an empty entry", {{kBackspace}, right}, true, 0},
      {"Backspace takes back the last character",
       {{'A', 'b', 'd', kBackspace, 'c', '1', '2', '3', kEnter}},
       true,
       0},
      {"seven characters submit by themselves", {keys("Abc1234"), right}, true, 1},
      {"other keys are ignored", {{'A', '-', 'b', ' ', 'c', '1', '.', '2', '3', kEnter}}, true, 0},
      {"Alt and function keys are ignored",
       {{rt::key::alt('z'), 'A', 'b', 'c', rt::key::kF1, '1', '2', '3', rt::key::alt('a'), kEnter}},
       true,
       0},
      {"Esc ends at once", {{kEsc}}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one harness, so each starts from a new settings file and fresh variables.
    // The variables are reset before saving because the settings are written from them.
    fs::remove(h.path("PLOVAFIL.MEM"));
    h.app.vars = SharedState{};
    save_settings_with(stored_hash());
    h.speaker.tones.clear();
    menus = 0;
    password_screens.clear();
    drive(c.turns);
    ADMASMNU(h.app);
    EXPECT_EQ(menus, c.admitted ? 1 : 0);
    std::vector<Tone> expected;
    for (int i = 0; i < c.refusals; ++i)
      expected.insert(expected.end(), kRefusal.begin(), kRefusal.end());
    // Compares the full list of tones since the case began, so an extra sound, such as one for an
    // ignored key, fails as well as a missing one.
    EXPECT_EQ(h.speaker.tones, expected);
    // The typed password must not stay in the shared variables, whether the user was let in or
    // not.
    EXPECT_TRUE(h.app.vars.MEN_PASS.empty());
    expect_program_ended();
  }
}

// Walks through the password screen one wait at a time; each branch checks what the keys of the
// branch before it did and then types the next ones.
TEST_F(StartUp, PasswordScreenLayoutBlocksAndAttemptLine) {
  save_settings_with(stored_hash());
  int waits_on_password = 0;
  const SharedState& v = h.app.vars;
  drive_through([&](HeadlessTerminal& t) {
    ++waits_on_password;
    if (waits_on_password == 1) {
      // The header without counts, then the three lines of instructions.
      EXPECT_EQ(t.row(2, 32, 15), "PASSWORD SCREEN");
      EXPECT_EQ(t.row(1, 58, 21), std::string(21, ' '));
      EXPECT_EQ(t.row(13, 28, 24), " BLOCKS WILL ECHO ENTRY ");
      EXPECT_EQ(t.row(14, 27, 26), " HIT ENTER AFTER PASSWORD ");
      EXPECT_TRUE(h.in_scheme(11, 4, static_cast<int>(kPasswordPrompt.size()), v.BANNER));
      // No attempt line before the first key.
      EXPECT_EQ(t.row(15, 25, 30), std::string(30, ' '));
      t.type("xy");
    } else if (waits_on_password == 2) {
      EXPECT_EQ(t.row(15, 25, 30), "   1 OF 3  ALLOWED ATTEMPTS   ");
      EXPECT_TRUE(h.in_scheme(15, 25, 30, v.BANNER));
      // Two solid blocks from column 37.
      EXPECT_EQ(t.row(12, 37, 3), "   ");
      // The row text is blank there and only the colour tells that something was typed, so the
      // entry can't be read off the screen. Two keys colour columns 37 and 38; column 39 has to
      // keep its old colour.
      EXPECT_TRUE(h.in_scheme(12, 37, 2, v.INVISIBLE));
      EXPECT_FALSE(h.in_scheme(12, 39, 1, v.INVISIBLE));
      t.type_key(kEnter);
    } else if (waits_on_password == 3) {
      // Wrong: blocks erased, the blinking message over the attempt line.
      EXPECT_EQ(t.row(15, 25, 30), kInvalid);
      EXPECT_TRUE(h.in_scheme(15, 25, 30, v.BLINKR));
      // Eight cells, more than an entry can fill, so no block is left over from the refused entry.
      EXPECT_TRUE(h.in_scheme(12, 37, 8, v.NORMAL));
      t.type("A");
    } else if (waits_on_password == 4) {
      EXPECT_EQ(t.row(15, 25, 30), "   2 OF 3  ALLOWED ATTEMPTS   ");
      t.type_key(kBackspace);
    } else if (waits_on_password == 5) {
      // Everything typed was erased: the line is written again with the next key.
      EXPECT_FALSE(h.in_scheme(12, 37, 1, v.INVISIBLE));
      // The "A" was erased, so the entry is "bc123" and is refused. Had the "A" survived, it would
      // be "Abc123", the right password, and the menu would follow instead of a sixth wait.
      t.type("bc123\r");
    } else {
      // "bc123" was wrong too: the third attempt.
      EXPECT_EQ(t.row(15, 25, 30), kInvalid);
      t.type_key(kEsc);
    }
  });
  ADMASMNU(h.app);
  EXPECT_EQ(waits_on_password, 6);
}

struct LetterCase {
  std::vector<int> keys;
  // Number of the chosen prompt, counted from 1 at the top; 9 is the exit prompt.
  int choice;
};

TEST(MainMenu, LettersInEitherCaseChooseTheirPrompt) {
  // The bar starts on prompt 9, so Enter alone gives 9, Down wraps round to 1 and Up goes to 8. An
  // "x" is no prompt's letter and leaves the bar where it is.
  const LetterCase cases[] = {
      {{'n'}, 1},
      {{'N'}, 1},
      {{'l'}, 2},
      {{'L'}, 2},
      {{'p'}, 3},
      {{'r'}, 4},
      {{'R'}, 4},
      {{'q'}, 5},
      {{'Q'}, 5},
      {{'m'}, 6},
      {{'d'}, 7},
      {{'D'}, 7},
      {{'u'}, 8},
      {{'U'}, 8},
      {{'e'}, 9},
      {{'E'}, 9},
      {{kEnter}, 9},
      {{kEsc}, 9},
      {{'x', kEnter}, 9},
      {{'X', 'q'}, 5},
      {{rt::key::kDown, kEnter}, 1},
      {{rt::key::kUp, kEnter}, 8},
      // Alt-X is no "x" and no Esc: it neither chooses nor opens the quit question.
      {{rt::key::alt('x'), rt::key::kDown, kEnter}, 1},
      {{rt::key::alt('q'), rt::key::kF1, 'q'}, 5},
  };
  for (const LetterCase& c : cases) {
    AppHarness h;
    SCOPED_TRACE(::testing::PrintToString(c.keys));
    for (int k : c.keys) h.terminal.type_key(k);
    EXPECT_EQ(main_menu_choice(h.app), c.choice);
    // Needed beside the result: if "x" chose exit, the case of "x" and Enter would still return 9,
    // but the Enter would be left in the queue.
    EXPECT_TRUE(h.terminal.queue_empty());
  }
}

TEST(MainMenu, DrawsFrameHelpAndPromptsWithExitHighlighted) {
  AppHarness h;
  SharedState& v = h.app.vars;
  v.NORMAL = v.DEF_NORMAL;
  v.BANNER = v.DEF_BANNER;
  v.PER_COLOR = "N";
  h.terminal.on_wait([&](HeadlessTerminal& t) {
    EXPECT_EQ(t.row(0, 9, static_cast<int>(kMenuTitle.size())), kMenuTitle);
    EXPECT_TRUE(h.in_scheme(0, 9, static_cast<int>(kMenuTitle.size()), v.BANNER));
    EXPECT_EQ(t.row(1), v.LINE);
    EXPECT_EQ(t.row(23), v.LINE);
    for (int r : {0, 10, 24}) {
      EXPECT_EQ(t.row(r, 0, 1), "\xBA") << "row " << r;
      EXPECT_EQ(t.row(r, 79, 1), "\xBA") << "row " << r;
    }
    EXPECT_EQ(t.row(13, 55, 1), "\xC9");
    EXPECT_EQ(t.row(22, 75, 1), "\xBC");
    EXPECT_EQ(t.row(14, 57, 18), "POSITION BAR WITH ");
    EXPECT_EQ(t.row(21, 57, 18), "DESIRED OPTION    ");
    EXPECT_EQ(t.row(4, 25, 28), " Name & Address Maintenance ");
    EXPECT_EQ(t.row(20, 25, 20), " Exit System to DOS ");
    // Enhanced marks the prompt under the bar and standard the others; with colour off both come
    // from NORMAL.
    EXPECT_EQ(h.attr(20, 25), h.enhanced(v.NORMAL));
    EXPECT_EQ(h.attr(4, 25), h.standard(v.NORMAL));
    const std::string message = " LEAVE PLOVA FOR OPERATING SYSTEM ";
    // The message has 34 characters, so centring it on 80 columns starts it at 40 - 17 = 23.
    EXPECT_EQ(t.row(24, 40 - 17, 34), message);
    t.type_key(kEnter);
  });
  EXPECT_EQ(main_menu_choice(h.app), 9);

  // With colour on, the prompts are in BANNER.
  v.PER_COLOR = "Y";
  h.terminal.on_wait([&](HeadlessTerminal& t) {
    EXPECT_EQ(h.attr(4, 25), h.standard(v.BANNER));
    EXPECT_EQ(h.attr(20, 25), h.enhanced(v.BANNER));
    t.type_key(kEsc);
  });
  EXPECT_EQ(main_menu_choice(h.app), 9);
}

struct QuitCase {
  const char* name;
  std::vector<int> keys;
  bool quits;
  // Keys that were neither an answer nor Enter or Esc; each sounds the refusal and the question
  // goes on waiting.
  int refusals;
};

// Calls the question directly, without start-up or menu, so each case sees its return value.
class QuitQuestion : public ShellTest {};

TEST_F(QuitQuestion, OnlyYLeaves) {
  const QuitCase cases[] = {
      {"Y", {'Y'}, true, 0},
      {"small y", {'y'}, true, 0},
      {"N", {'N'}, false, 0},
      {"small n", {'n'}, false, 0},
      {"Esc", {kEsc}, false, 0},
      {"Enter keeps N", {kEnter}, false, 0},
      {"refused X, then Y", {'X', 'Y'}, true, 1},
      {"refused blank, then N", {' ', 'N'}, false, 1},
  };
  const SharedState& v = h.app.vars;
  for (const QuitCase& c : cases) {
    SCOPED_TRACE(c.name);
    h.speaker.tones.clear();
    // Index of the next key. One key is typed per wait, so this also counts the waits and lets the
    // layout be checked at the first one only.
    std::size_t next = 0;
    h.terminal.on_wait([&](HeadlessTerminal& t) {
      if (next == 0) {
        EXPECT_EQ(t.row(12, 18, static_cast<int>(kQuitText.size())), kQuitText);
        // The field starts out holding N, which is why Enter alone means staying.
        EXPECT_EQ(t.row(12, 61, 1), "N");
        EXPECT_EQ(t.row(11, 16, 1), "\xC9");
        EXPECT_EQ(t.row(13, 63, 1), "\xBC");
        EXPECT_EQ(t.row(12, 17, 1), " ");
        // 44 cells: the blank in column 17 and the 43 characters of the question from column 18 to
        // 60. The answer field in column 61 is left out.
        EXPECT_TRUE(in(12, 17, 44, v.BANNER));
      }
      // The cursor waits in the field, also after a refusal.
      EXPECT_TRUE(t.screen().cursor_visible);
      EXPECT_EQ(t.screen().cursor_row, 12);
      EXPECT_EQ(t.screen().cursor_col, 61);
      // Stops the handler before it would read past the last key if the question waits more often
      // than the case expects.
      ASSERT_LT(next, c.keys.size()) << t.dump();
      t.type_key(c.keys[next++]);
    });
    EXPECT_EQ(confirms_quit(h.app), c.quits);
    EXPECT_EQ(next, c.keys.size());
    std::vector<Tone> expected;
    for (int i = 0; i < c.refusals; ++i)
      expected.insert(expected.end(), kRefusal.begin(), kRefusal.end());
    EXPECT_EQ(h.speaker.tones, expected);
    // The question has to put back what it changed, whatever the answer: the escape switch off,
    // the cursor hidden and NORMAL as the current colours.
    EXPECT_FALSE(h.rt.modes.escape);
    EXPECT_FALSE(h.screen().cursor_visible);
    EXPECT_EQ(h.rt.screen.scheme().standard, h.standard(v.NORMAL));
  }
}

TEST_F(StartUp, QuitAnsweredNoDrawsTheMenuAgainAndLeavesBookerAlone) {
  save_settings_with("");
  int menus_seen = 0;
  int quits = 0;
  h.terminal.on_wait([&](HeadlessTerminal& t) {
    switch (shown(t)) {
      case Shown::kTitle:
        t.type(" ");
        break;
      case Shown::kMenu:
        ++menus_seen;
        // Still empty at the second showing, since declining to quit runs no prompt; coming back
        // from a prompt leaves a blank here instead, as the next test shows.
        EXPECT_EQ(h.app.vars.BOOKER, "");
        EXPECT_EQ(h.attr(20, 25), h.enhanced(h.app.vars.NORMAL));
        t.type_key(kEsc);
        break;
      case Shown::kQuit:
        t.type(++quits == 1 ? "N" : "Y");
        break;
      default:
        FAIL() << t.dump();
    }
  });
  ADMASMNU(h.app);
  EXPECT_EQ(menus_seen, 2);
}

TEST_F(StartUp, AfterAPromptTheMenuComesBackOnExit) {
  save_settings_with("");
  int menus_seen = 0;
  h.terminal.on_wait([&](HeadlessTerminal& t) {
    switch (shown(t)) {
      case Shown::kTitle:
        t.type(" ");
        break;
      case Shown::kMenu:
        ++menus_seen;
        EXPECT_EQ(h.attr(20, 25), h.enhanced(h.app.vars.NORMAL));
        // The first showing comes before a prompt has run, so the state a prompt must leave behind
        // is checked from the second one on.
        if (menus_seen > 1) {
          EXPECT_EQ(h.app.vars.BOOKER, " ");
          EXPECT_TRUE(h.app.vars.RECOUNT);
          EXPECT_FALSE(h.rt.modes.status_line);
          EXPECT_FALSE(h.rt.table.has_value());
        }
        t.type_key(menus_seen == 1 ? 'q' : kEsc);
        break;
      case Shown::kQuit:
        t.type("Y");
        break;
      default:
        // A procedure wired to the prompt asks its own question: leave it with Esc.
        t.type_key(kEsc);
    }
  });
  ADMASMNU(h.app);
  EXPECT_EQ(menus_seen, 2);
}

TEST_F(StartUp, MissingIndexStillCountsAndShowsTheMenu) {
  save_settings_with("");
  add_records(4, 1);
  fs::remove(h.path("PLOVAFIL.NTX"));
  drive({});
  ADMASMNU(h.app);
  EXPECT_EQ(menus, 1);
  EXPECT_EQ(h.app.vars.NUM_RECS, 3);
  // Start-up counts the records without the index and does not build it again.
  EXPECT_FALSE(fs::exists(h.path("PLOVAFIL.NTX")));
}

TEST_F(StartUp, DeletedAddressFileIsCreatedAgainEmpty) {
  save_settings_with("");
  add_records(4, 0);
  fs::remove(h.path("PLOVAFIL.DBF"));
  fs::remove(h.path("PLOVAFIL.NTX"));
  int presses = 0;
  drive_through([&](HeadlessTerminal& t) {
    // The two key waits of the address-file step.
    ++presses;
    t.type(" ");
  });
  ADMASMNU(h.app);
  EXPECT_EQ(presses, 2);
  EXPECT_TRUE(fs::exists(h.path("PLOVAFIL.DBF")));
  EXPECT_TRUE(fs::exists(h.path("PLOVAFIL.NTX")));
  // The file used for building the new address file must be gone once that is done.
  EXPECT_FALSE(fs::exists(h.path("BUILDER.DBF")));
  EXPECT_EQ(h.app.vars.NUM_RECS, 0);
}

TEST_F(StartUp, EscInFirstSetupEndsTheProgram) {
  ASSERT_FALSE(fs::exists(h.path("PLOVAFIL.MEM")));
  int setup_waits = 0;
  h.terminal.on_wait([&](HeadlessTerminal& t) {
    if (shown(t) == Shown::kTitle) return t.type(" ");
    ASSERT_NE(shown(t), Shown::kMenu) << t.dump();
    // A quit question would be counted here too, so the single wait expected below shows that Esc
    // ended the program without asking.
    ++setup_waits;
    t.type_key(kEsc);
  });
  ADMASMNU(h.app);
  EXPECT_EQ(setup_waits, 1);
  EXPECT_FALSE(fs::exists(h.path("PLOVAFIL.MEM")));
  expect_program_ended();
}

// Esc is a key like any other at the two key waits after the address file was built: the
// finished setup goes on to the menu instead of ending the program as an aborted one would.
TEST_F(StartUp, EscAtTheKeyWaitsAfterFirstSetupStillLeadsToTheMenu) {
  fs::remove(h.path("PLOVAFIL.DBF"));
  fs::remove(h.path("PLOVAFIL.NTX"));
  int waits = 0;
  drive_through([&](HeadlessTerminal& t) {
    // First the first setup screen, then the two waits of the address-file step.
    if (waits++ == 0) {
      // The name, PgDn and "E" are queued at one wait and the setup takes them in a row, which is
      // why only two more waits follow and the total is 3.
      t.type("Smith");
      t.type_key(rt::key::kPgDn);
      t.type("E");
    } else {
      t.type_key(kEsc);
    }
  });
  ADMASMNU(h.app);
  EXPECT_EQ(waits, 3);
  EXPECT_EQ(menus, 1);
  EXPECT_TRUE(fs::exists(h.path("PLOVAFIL.MEM")));
  EXPECT_TRUE(fs::exists(h.path("PLOVAFIL.DBF")));
}

TEST_F(StartUp, DamagedSettingsFileIsReportedAndStartUpGoesOn) {
  save_settings_with("");
  // The sizes are unsigned, so the file has to be longer than the 20 bytes cut from its end.
  fs::resize_file(h.path("PLOVAFIL.MEM"), fs::file_size(h.path("PLOVAFIL.MEM")) - 20);
  bool reported = false;
  drive_through([&](HeadlessTerminal& t) {
    EXPECT_NE(t.dump().find("PLOVAFIL.MEM"), std::string::npos) << t.dump();
    reported = true;
    t.type(" ");
  });
  ADMASMNU(h.app);
  EXPECT_TRUE(reported);
}

// What one main-menu choice prints is one printout: with the printer linked to a directory it
// becomes one PDF there, named after the choice and the time, when the choice returns to the
// menu; a PDF that cannot be written is that printout's failure, shown with the error report.
class PdfPrintoutOfAChoice : public StartUp {
 protected:
  void SetUp() override {
    // The base set-up comes first because it creates the address file that add_records opens.
    StartUp::SetUp();
    save_settings_with("");
    add_records(3, 0);
    fs::create_directory(h.path("printouts"));
    fs::create_symlink(h.path("printouts"), h.path("dosdevices/lpt1"));
  }

  // The listing of all records from the menu; the screens of the listing and of an error report
  // get their keys in turn, and an error report is kept.
  void list_all_records() {
    std::vector<std::string> keys = {"\r", "A", "Y", "N", "P"};
    h.terminal.on_wait([this, keys](HeadlessTerminal& t) mutable {
      switch (shown(t)) {
        case Shown::kTitle:
          t.type(" ");
          return;
        case Shown::kMenu:
          if (++menus == 2) message_row = t.row(24, 0, 80);
          t.type_key(menus == 1 ? 'L' : kEsc);
          return;
        case Shown::kQuit:
          t.type("Y");
          return;
        default:
          break;
      }
      if (t.row(7, 36, 7) == " ERROR ") {
        error_report = t.dump();
        ++error_reports;
        t.type("x");
      } else if (keys.empty()) {
        ADD_FAILURE() << "unexpected screen\n" << t.dump();
        t.type_key(kEsc);
      } else {
        t.type(keys.front());
        keys.erase(keys.begin());
      }
    });
    ADMASMNU(h.app);
  }

  // Lists hidden files too, so a temporary left behind counts as a printout. The order is whatever
  // the directory gives, which doesn't matter for one name or none.
  std::vector<std::string> printouts() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(h.path("printouts"))) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  std::string error_report;
  int error_reports = 0;
  std::string message_row;  // row 24 of the menu after the listing
};

// The menu after the listing says on its message row where the PDF went, until the next key.
TEST_F(PdfPrintoutOfAChoice, TheListingBecomesOnePdfWhenItReturnsToTheMenu) {
  list_all_records();
  const std::string notice = " PRINTED TO LIST-2026-01-01-1000.PDF ";
  EXPECT_EQ(message_row.substr(22, notice.size()), notice) << message_row;
  ASSERT_EQ(printouts(), std::vector<std::string>{"list-2026-01-01-1000.pdf"});
  const PdfPages pdf(h.path("printouts/list-2026-01-01-1000.pdf"));
  ASSERT_EQ(pdf.count(), 1u);
  EXPECT_EQ(pdf.row(0, 8, 6).substr(0, 5), "NAME0");
  EXPECT_EQ(pdf.row(0, 18, 6).substr(0, 5), "NAME2");
  EXPECT_EQ(error_report, "");
}

TEST_F(PdfPrintoutOfAChoice, APdfThatCannotBeWrittenIsReportedWithTheFileAndTheReason) {
  {
    const FileSizeLimit full_disk(6000);  // less than the PDF takes
    list_all_records();
  }
  EXPECT_TRUE(printouts().empty()) << "no part of the PDF is left";
  ASSERT_NE(error_report, "");
  EXPECT_NE(error_report.find("OPERATION: Print"), std::string::npos) << error_report;
  EXPECT_NE(error_report.find("FILE     : LPT1 (" + h.path("printouts/").substr(0, 20)),
            std::string::npos)
      << error_report;
  EXPECT_NE(error_report.find("list-2026-01-01-1000.pdf)"), std::string::npos) << error_report;
  EXPECT_NE(error_report.find("REASON   : File too large"), std::string::npos) << error_report;
  EXPECT_EQ(error_reports, 1) << "reported once, when printing stopped";
  EXPECT_EQ(menus, 2) << "back in the main menu after the report";
}

// A printer link to a directory that is not there yet: the check says it is not ready (the
// spec's message), nothing is made in its place, and once the user gives up, the menu's message
// row says why until the next key.
TEST_F(PdfPrintoutOfAChoice, APrinterLinkToAMissingDirectoryIsNotReadyAndSaysWhy) {
  fs::remove(h.path("dosdevices/lpt1"));
  fs::remove(h.path("printouts"));
  fs::create_symlink(h.path("printouts"), h.path("dosdevices/lpt1"));
  std::vector<std::string> keys = {"\r", "A", "Y", "N"};
  bool checked = false;
  h.terminal.on_wait([&](HeadlessTerminal& t) {
    switch (shown(t)) {
      case Shown::kTitle:
        t.type(" ");
        return;
      case Shown::kMenu:
        if (++menus == 2) message_row = t.row(24, 0, 80);
        t.type_key(menus == 1 ? 'L' : kEsc);
        return;
      case Shown::kQuit:
        t.type("Y");
        return;
      default:
        break;
    }
    if (t.row(19, 13, 29) == "PRINTER ERROR OR NOT ON-LINE.") {
      checked = true;
      t.type_key(kEsc);
    } else if (!keys.empty()) {
      t.type(keys.front());
      keys.erase(keys.begin());
    } else {
      ADD_FAILURE() << "unexpected screen\n" << t.dump();
      t.type_key(kEsc);
    }
  });
  ADMASMNU(h.app);
  EXPECT_TRUE(checked);
  const std::string notice =
      " PRINTER NOT READY: lpt1 leads to " + h.path("printouts") + ", which does not exist ";
  EXPECT_NE(message_row.find(notice.substr(0, 60)), std::string::npos) << message_row;
  EXPECT_FALSE(fs::exists(h.path("printouts")));
}

}  // namespace
}  // namespace plova::testing
