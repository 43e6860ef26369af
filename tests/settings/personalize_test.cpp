#include "settings/personalize.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/address_file.h"
#include "runtime/runtime.h"
#include "screen/keys.h"
#include "security/password_hash.h"
#include "settings/settings_file.h"
#include "storage/mem_file.h"
#include "support/app_harness.h"

namespace plova {
namespace {

using testing::AppHarness;
using testing::HeadlessTerminal;
using testing::Tone;

// Keys as the terminal delivers them.
constexpr const char* kEnter = "\r";
constexpr const char* kPgDn = "\x03";
constexpr const char* kEsc = "\x1b";
constexpr const char* kBackspace = "\x08";

const std::vector<Tone> kRefusal = {{600, 3}, {600, 3}};

std::string pad(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

std::string repeat(const char* key, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += key;
  return out;
}

// One program run: the harness and the steps the tests share.
struct Session {
  // A user who has set up before: settings in memory (not yet on disk) and an address file.
  void returning_user() {
    SharedState& v = h.app.vars;
    v.WAY_ACCESS = "R";
    v.PER_LSTNAM = "Smith";
    v.PER_FSTNAM = "Ann";
    v.PER_PHONE = "5551234";
    v.PER_REG = "18/27/80";
    v.PER_SIX = "27/50";
    v.PER_EIGHT = "27/48";
    v.PER_CON = "27/15";
    v.PER_BKSP = "27/48";
    v.PER_BOOK1 = pad("Home", 30);
    ASSERT_EQ(create_address_file(h.app), "");
  }

  void run(const std::string& keys) {
    h.terminal.type(keys);
    ADPERS(h.app);
  }

  bool settings_written() const { return std::filesystem::exists(h.path("PLOVAFIL.MEM")); }

  // The settings as the next start-up would read them.
  SharedState saved() {
    AppHarness next;
    std::filesystem::copy_file(h.path("PLOVAFIL.MEM"), next.path("PLOVAFIL.MEM"));
    EXPECT_EQ(restore_settings(next.app), "");
    return next.app.vars;
  }

  int last_key() const { return h.rt.keyboard.last_key(); }

  AppHarness h;
};

class PersonalizeTest : public ::testing::Test, public Session {};

// Keys from the continue question to each screen of a returning user, leaving each read with
// Page Down and moving on with the menu's first letters.
const std::string kToFirst = kEnter;
const std::string kToSecond = kToFirst + kPgDn + "C";
const std::string kToThird = kToSecond + kPgDn + "C";

TEST_F(PersonalizeTest, NothingChangedWritesNoFileButAppliesColoursAndCreatesTheAddressFile) {
  returning_user();
  std::filesystem::remove(h.path("PLOVAFIL.DBF"));
  std::filesystem::remove(h.path("PLOVAFIL.NTX"));
  h.app.vars.PER_COLOR = "Y";
  h.app.vars.PER_NORMAL = "GR+/B,N/W,,,N/W";
  h.app.vars.PER_BANNER = "GR+/R,N/W,,,N/W";
  h.app.vars.PER_BLINKR = "GR+/R*";
  h.app.vars.PER_BMENU = "N/W,W+/N";
  h.app.vars.PER_SHOW = "N/G,";
  h.app.vars.PER_AMENU = "GR+/B,N/W,,,N/G";
  h.app.vars.NUM_RECS = 9;
  std::vector<std::string> shown;
  h.terminal.on_wait([&](HeadlessTerminal& t) {
    shown.push_back(t.row(5) + t.row(6) + t.row(7) + t.row(8));
    t.type("x");
  });

  run(kToFirst + kPgDn + "E");

  EXPECT_FALSE(settings_written());
  EXPECT_EQ(h.app.vars.NORMAL, "GR+/B,N/W,,,N/W");
  EXPECT_EQ(h.app.vars.SHOW, "N/G,");
  EXPECT_EQ(h.app.vars.PER_REGZ, "\x12\x1B\x50");
  EXPECT_TRUE(address_file_exists(h.app));
  EXPECT_TRUE(index_file_exists(h.app));
  EXPECT_EQ(h.app.vars.NUM_RECS, 0);
  EXPECT_FALSE(h.rt.table.has_value());
  ASSERT_EQ(shown.size(), 2u);  // the two key waits after the file is built
  EXPECT_NE(shown[0].find(" THE NAME & ADDRESS DATA BASE IS NOW AVAILABLE. "), std::string::npos);
  EXPECT_EQ(h.text(8, 0, 28), "Press any key to continue...");
  EXPECT_TRUE(h.in_scheme(5, 16, 48, h.app.vars.BANNER));
}

TEST_F(PersonalizeTest, PrinterCodeChangeThenEndOnTheThirdScreenConvertsBeforeSaving) {
  returning_user();
  run(kToSecond + "27/64/27/15" + kPgDn + "C" + kPgDn + "E");

  EXPECT_EQ(h.app.vars.PER_REG, "27/64/27/15");
  EXPECT_EQ(h.app.vars.PER_REGZ, "\x1B\x40\x1B\x0F");
  EXPECT_EQ(h.app.vars.PER_SIXZ, "\x1B\x32");
  EXPECT_EQ(h.text(5, 17, 46), " THE PRINT CODES MUST BE CONVERTED TO MACHINE ");
  EXPECT_EQ(h.text(6, 29, 22), " FORMAT DOING SO NOW! ");
  EXPECT_TRUE(h.in_scheme(8, 33, 14, h.app.vars.BLINKR));
  ASSERT_TRUE(settings_written());
  EXPECT_EQ(saved().PER_REGZ, "\x1B\x40\x1B\x0F");
  EXPECT_EQ(saved().PER_REG, "27/64/27/15");
}

TEST_F(PersonalizeTest, ChangesFollowedByRedoAndEndAreSavedOnEveryScreen) {
  struct Case {
    const char* screen;
    std::string keys;
    std::string SharedState::*setting;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"first", kToFirst + "Jones" + kPgDn + "R" + kPgDn + "E", &SharedState::PER_LSTNAM, "Jones"},
      {"second", kToSecond + "27/51" + kPgDn + "R" + kPgDn + "E", &SharedState::PER_REG,
       "27/51/80"},
      {"third", kToThird + kEnter + "Work" + kPgDn + "R" + kPgDn + "E", &SharedState::PER_BOOK1,
       pad("Work", 30)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    Session t;
    t.returning_user();
    t.run(c.keys);
    EXPECT_EQ(t.h.app.vars.*c.setting, c.expected);
    ASSERT_TRUE(t.settings_written());
    EXPECT_EQ(t.saved().*c.setting, c.expected);
    EXPECT_NE(t.last_key(), 27);
  }
}

// What one screen shows at a place, and in which scheme.
struct Shown {
  int row;
  int col;
  std::string text;
  std::string SharedState::*scheme;
};

void expect_shown(const rt::ScreenBuffer& screen, const SharedState& v,
                  const std::vector<Shown>& items) {
  for (const Shown& s : items) {
    const int len = static_cast<int>(s.text.size());
    EXPECT_EQ(screen.row_text(s.row, s.col, len), s.text) << "row " << s.row << ", col " << s.col;
    EXPECT_EQ(screen.at(s.row, s.col).attr, AppHarness::standard(v.*s.scheme))
        << "scheme of " << s.text;
  }
}

TEST_F(PersonalizeTest, ScreensAndMenusStandWhereTheUserExpectsThem) {
  returning_user();
  h.app.vars.PER_PASSWD = rt::hash_password("abc").value();
  h.app.vars.PER_COLOR = "Y";  // distinct schemes, so that each is told apart
  h.app.vars.NORMAL = "W/B,N/W,,,N/W";
  h.app.vars.BANNER = "GR+/R,N/W,,,N/W";
  h.app.vars.BMENU = "N/W,W+/N";
  h.app.vars.SHOW = "N/G";
  h.app.vars.PER_SHOW = "N/G";
  std::vector<rt::ScreenBuffer> seen;
  const char* next_keys[] = {kPgDn, "C", kPgDn, "C", kPgDn, "A"};
  h.terminal.on_wait([&](HeadlessTerminal& t) {
    if (seen.size() >= 6) return;
    seen.push_back(t.screen());
    t.type(next_keys[seen.size() - 1]);
  });
  run(kEnter);
  ASSERT_EQ(seen.size(), 6u);
  const SharedState& v = h.app.vars;
  using S = SharedState;

  expect_shown(
      seen[0], v,
      {
          {5, 27, " PERSONAL & COMPUTER DATA ", &S::NORMAL},
          {5, 0, std::string(27, '\xCD'), &S::NORMAL},
          {7, 0, "LAST NAME: Smith", &S::NORMAL},
          {7, 37, "FIRST NAME: Ann", &S::NORMAL},
          {7, 64, "INITIAL:", &S::NORMAL},
          {9, 0, "STREET ADDRESS:", &S::NORMAL},
          {11, 0, "SECOND LINE   :", &S::NORMAL},
          {13, 0, "CITY:", &S::NORMAL},
          {13, 32, "STATE:", &S::NORMAL},
          {13, 43, "ZIP:", &S::NORMAL},
          {13, 53, "-", &S::NORMAL},
          {15, 0, "HOME PHONE: (   ) 555-1234", &S::NORMAL},
          {15, 28, "WORK PHONE: (", &S::NORMAL},
          {15, 44, ")", &S::NORMAL},
          {15, 49, "-", &S::NORMAL},
          {17, 0, "COLOR? (Y or N): Y", &S::NORMAL},
          {17, 20, "COMMUNICATIONS PORT? (0 THRU 4): 0", &S::NORMAL},
          {17, 56, "DIAL? (T or P): T", &S::NORMAL},
          {19, 0, "BAUD:  300", &S::NORMAL},
          {21, 0, "PATH:", &S::NORMAL},
          {23, 1, "ENTER DATA.  LAST NAME & MODEM INFO REQUIRED.  ENTER PATH FOR YOUR DATA FILES",
           &S::SHOW},
          {24, 1,
           R"(WITH CLOSING "\" i.e. C:\dir\ OR  B:\  DEFAULT IS PRG DIR SEE DOC FOR DETAILS)",
           &S::SHOW},
          {23, 0, " ", &S::BMENU},
      });
  expect_shown(seen[1], v,
               {
                   {24, 1, " CONTINUE TO NEXT SCREEN ", &S::BMENU},
                   {24, 48, " END FUNCTION ", &S::BMENU},
                   {24, 64, " ABORT ", &S::BMENU},
                   {23, 0, std::string(80, ' '), &S::BMENU},
               });
  EXPECT_EQ(seen[1].row_text(24, 28, 18), " REDO THIS SCREEN ");
  EXPECT_EQ(seen[1].at(24, 28).attr, AppHarness::enhanced(v.BMENU));  // highlighted first
  expect_shown(
      seen[2], v,
      {
          {5, 32, " PRINTER  CODES ", &S::NORMAL},
          {7, 0, "REGULAR   PRINT: 18/27/80", &S::NORMAL},
          {9, 0, "6 LPI: 27/50", &S::NORMAL},
          {11, 0, "8 LPI: 27/48", &S::NORMAL},
          {13, 0, "CONDENSED PRINT: 27/15", &S::NORMAL},
          {15, 0, "BOOK LPI: 27/48", &S::NORMAL},
          {23, 20, " There MUST BE an Entry in EVERY Field! ", &S::SHOW},
          {24, 4, " SEE DOCUMENTATION FOR PRINT CODES.   Use  PAGE DOWN  to BYPASS SCREEN. ",
           &S::SHOW},
      });
  expect_shown(seen[3], v,
               {
                   {23, 1, " CONTINUE TO NEXT SCREEN ", &S::BMENU},
                   {23, 48, " GO TO PREVIOUS SCREEN ", &S::BMENU},
                   {24, 28, " END FUNCTION ", &S::BMENU},
                   {24, 44, " ABORT ", &S::BMENU},
               });
  EXPECT_EQ(seen[3].row_text(23, 28, 18), " REDO THIS SCREEN ");
  expect_shown(
      seen[4], v,
      {
          {5, 24, " OPTIONAL PASSWORD & BOOK NAMES ", &S::NORMAL},
          {7, 0, "PASSWORD:", &S::NORMAL},
          {8, 8, "(OPTIONAL, BUT ONLY NUMBERS & LETTERS ACCEPTED!)", &S::BANNER},
          {10, 0, "BOOK 1 NAME: Home", &S::NORMAL},
          {12, 0, "BOOK 2 NAME:", &S::NORMAL},
          {14, 0, "BOOK 3 NAME:", &S::NORMAL},
          {16, 0, "BOOK 4 NAME:", &S::NORMAL},
          {18, 0, "BOOK 5 NAME:", &S::NORMAL},
          {23, 28, "ENTER DATA,  IF DESIRED.", &S::SHOW},
          {24, 4, " SEE DOCUMENTATION FOR DETAILS.   Use  PAGE DOWN  to BYPASS SCREEN. ", &S::SHOW},
      });
  EXPECT_EQ(seen[4].row_text(7, 10, 7), std::string(6, '\xDB') + " ");
  expect_shown(seen[5], v,
               {
                   {24, 1, " END FUNCTION ", &S::BMENU},
                   {24, 37, " GO TO PREVIOUS SCREEN ", &S::BMENU},
                   {24, 62, " ABORT ", &S::BMENU},
               });
  EXPECT_EQ(seen[5].row_text(24, 17, 18), " REDO THIS SCREEN ");
  EXPECT_EQ(last_key(), 27);
}

TEST_F(PersonalizeTest, AbortAfterGoingBackKeepsTheOldPasswordAndBookNames) {
  returning_user();
  h.app.vars.PER_PASSWD = rt::hash_password("abc").value();
  const std::string old_hash = h.app.vars.PER_PASSWD;
  // New password and book name on the third screen, back to the first, then ABORT.
  run(kToThird + "xyz" + kEnter + "Work" + kPgDn + "G" + kPgDn + "G" + kPgDn + "A");

  EXPECT_EQ(last_key(), 27);
  EXPECT_EQ(h.app.vars.PER_PASSWD, old_hash);
  EXPECT_EQ(h.app.vars.PER_BOOK1, pad("Home", 30));
  EXPECT_FALSE(settings_written());
  EXPECT_FALSE(h.rt.modes.status_line);
}

TEST_F(PersonalizeTest, EveryAbortLeavesEscAndNoTableOpen) {
  struct Case {
    const char* how;
    std::string keys;
  };
  const std::vector<Case> cases = {
      {"ABORT from the menu", kToFirst + kPgDn + "A"},
      {"Esc in the menu", kToFirst + kPgDn + kEsc},
      {"Esc in a form", kToSecond + kEsc},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    Session t;
    t.returning_user();
    ASSERT_EQ(open_address_file(t.h.app, true), "");
    t.run(c.keys);
    EXPECT_EQ(t.last_key(), 27);
    EXPECT_FALSE(t.h.rt.table.has_value());
    EXPECT_FALSE(t.settings_written());
  }
}

TEST_F(PersonalizeTest, EscInAFormAbortsWithEscAsTheLastKey) {
  returning_user();
  run(kToSecond + "99" + kEsc);
  EXPECT_EQ(last_key(), 27);
  EXPECT_EQ(h.app.vars.PER_REG, "18/27/80");
  EXPECT_FALSE(settings_written());
}

// Terminals send Alt-A as Esc and "a": it neither aborts the form nor types a letter.
TEST_F(PersonalizeTest, AltKeysInAFormNeitherAbortNorType) {
  returning_user();
  h.terminal.type(kToFirst + "Jones");
  h.terminal.type_key(rt::key::alt('a'));
  h.terminal.type_key(rt::key::kF1);
  run(std::string(kPgDn) + "E");
  EXPECT_NE(last_key(), 27);
  EXPECT_EQ(h.app.vars.PER_LSTNAM, "Jones");
  ASSERT_TRUE(settings_written());
  EXPECT_EQ(saved().PER_LSTNAM, "Jones");
}

TEST_F(PersonalizeTest, NoAtTheContinueQuestionChangesNothing) {
  returning_user();
  std::filesystem::remove(h.path("PLOVAFIL.DBF"));
  run("N");
  EXPECT_FALSE(address_file_exists(h.app));
  EXPECT_FALSE(settings_written());
}

TEST(PersonalizeValidators, PortSpeedAndDialType) {
  struct Case {
    const char* what;
    bool (*check)(App&);
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"port 0", [](App& a) { return CHKCOM(a, 0); }, true},
      {"port 4", [](App& a) { return CHKCOM(a, 4); }, true},
      {"port 5", [](App& a) { return CHKCOM(a, 5); }, false},
      {"speed 300", [](App& a) { return CHKBAUD(a, 300); }, true},
      {"speed 1200", [](App& a) { return CHKBAUD(a, 1200); }, true},
      {"speed 2400", [](App& a) { return CHKBAUD(a, 2400); }, true},
      {"speed 600", [](App& a) { return CHKBAUD(a, 600); }, false},
      {"speed 0", [](App& a) { return CHKBAUD(a, 0); }, false},
      {"dial T", [](App& a) { return CHKDIAL(a, "T"); }, true},
      {"dial P", [](App& a) { return CHKDIAL(a, "P"); }, true},
      {"dial X", [](App& a) { return CHKDIAL(a, "X"); }, false},
      {"dial blank", [](App& a) { return CHKDIAL(a, " "); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AppHarness h;
    const std::string before = h.terminal.dump();
    EXPECT_EQ(c.check(h.app), c.accepted);
    EXPECT_EQ(h.speaker.tones, c.accepted ? std::vector<Tone>{} : kRefusal);
    EXPECT_EQ(h.text(22, 0, 80) + h.text(23, 0, 80) + h.text(24, 0, 80), std::string(240, ' '));
  }
}

TEST_F(PersonalizeTest, PortFiveIsRefusedInTheFormAndTheCursorStays) {
  returning_user();
  // Sixteen fields before the port; 5 is refused, then 2 is typed over it.
  run(kToFirst + repeat(kEnter, 16) + "5" + "2" + kPgDn + "E");
  EXPECT_EQ(h.speaker.tones, kRefusal);
  EXPECT_EQ(h.app.vars.PER_COMPOR, 2);
}

TEST_F(PersonalizeTest, PathsNeedADriveAndAClosingBackslash) {
  struct Case {
    const char* typed;
    bool accepted;
    const char* data_dir;  // where the address file is expected
  };
  const std::vector<Case> cases = {
      {"C:\\DATA", false, ""},
      {"c:\\data\\", true, "DATA"},
      {"", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Session t;
    t.returning_user();
    std::filesystem::remove(t.h.path("PLOVAFIL.DBF"));
    std::filesystem::create_directory(t.h.path("DATA"));
    // Nineteen fields before the path; a refused path is left with Esc.
    const std::string after = c.accepted ? std::string("E") + "xx" : kEsc;
    t.run(kToFirst + repeat(kEnter, 19) + c.typed + kEnter + after);

    if (!c.accepted) {
      EXPECT_EQ(t.h.speaker.tones, kRefusal);
      EXPECT_NE(t.h.text(24, 18, 40).find("PATH REQUIRES A DRIVE"), std::string::npos);
      EXPECT_EQ(t.last_key(), 27);
      continue;
    }
    EXPECT_TRUE(t.h.speaker.tones.empty());
    const std::string dir = c.data_dir;
    EXPECT_EQ(t.h.app.vars.PER_PATH, dir.empty() ? "" : "C:\\" + dir + "\\");
    EXPECT_TRUE(
        std::filesystem::exists(t.h.path(dir.empty() ? "PLOVAFIL.DBF" : dir + "/PLOVAFIL.DBF")));
  }
}

TEST(PersonalizeValidators, BookNames) {
  struct Case {
    const char* what;
    std::vector<std::string> books;
    int checked;
    const char* refusal;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {"Home and Hobbies",
       {"Home", "Hobbies"},
       2,
       " TWO BOOK NAMES CAN NOT BEGIN WITH THE SAME LETTER!  PLEASE CORRECT. "},
      {"Hobbies after Home, either way",
       {"Home", "Hobbies"},
       1,
       " TWO BOOK NAMES CAN NOT BEGIN WITH THE SAME LETTER!  PLEASE CORRECT. "},
      {"Home and a blank book 2", {"Home", ""}, 1, ""},
      {"blank book beside blank books", {"Home", "", ""}, 3, ""},
      {"a digit first", {"1st book"}, 1, " BOOK NAME MUST BEGIN WITH A LETTER!  PLEASE CORRECT. "},
      {"a blank first", {" Home"}, 1, " BOOK NAME MUST BEGIN WITH A LETTER!  PLEASE CORRECT. "},
      {"Home, Work and Club", {"Home", "Work", "", "", "Club"}, 5, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AppHarness h;
    PersonalizeCopies m;
    std::string* fields[] = {&m.M_BOOK1, &m.M_BOOK2, &m.M_BOOK3, &m.M_BOOK4, &m.M_BOOK5};
    for (std::size_t i = 0; i < c.books.size(); ++i) *fields[i] = pad(c.books[i], 30);
    const std::string refusal = c.refusal;
    EXPECT_EQ(CHKBOOK(h.app, m, c.checked), refusal.empty());
    if (refusal.empty()) {
      EXPECT_TRUE(h.speaker.tones.empty());
      EXPECT_EQ(h.text(22, 0, 80), std::string(80, ' '));
    } else {
      EXPECT_EQ(h.speaker.tones, kRefusal);
      EXPECT_EQ(h.text(22, 1, static_cast<int>(refusal.size())), refusal);
      EXPECT_TRUE(h.in_scheme(22, 1, static_cast<int>(refusal.size()), h.app.vars.BANNER));
    }
  }
}

TEST(PersonalizeValidators, AShorterBookRefusalLeavesNothingOfTheLongerOne) {
  AppHarness h;
  PersonalizeCopies m;
  m.M_BOOK1 = pad("Home", 30);
  m.M_BOOK2 = pad("Hobbies", 30);
  EXPECT_FALSE(CHKBOOK(h.app, m, 2));
  m.M_BOOK2 = pad("1st", 30);
  EXPECT_FALSE(CHKBOOK(h.app, m, 2));
  const std::string refusal = " BOOK NAME MUST BEGIN WITH A LETTER!  PLEASE CORRECT. ";
  EXPECT_EQ(h.text(22, 0, 80), " " + refusal + std::string(79 - refusal.size(), ' '));
}

TEST_F(PersonalizeTest, TwoBooksWithTheSameLetterAreRefusedInTheForm) {
  returning_user();
  run(kToThird + kEnter + kEnter + "Hobbies" + kEnter + "Work   " + kPgDn + "E");
  EXPECT_EQ(h.speaker.tones, kRefusal);
  EXPECT_EQ(h.app.vars.PER_BOOK2, pad("Work", 30));
}

TEST_F(PersonalizeTest, PasswordField) {
  struct Case {
    const char* what;
    std::string keys;      // typed on the password field
    const char* password;  // empty: no password afterwards
    bool written;
  };
  const std::vector<Case> cases = {
      {"left alone keeps it", "", "abc", false},
      {"moving over it keeps it", "\x04\x04", "abc", false},
      {"the first key replaces it", "new1", "new1", true},
      {"an emptied field removes it", kBackspace, "", true},
      {"a book change beside it keeps it", std::string(kEnter) + "Work", "abc", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session t;
    t.returning_user();
    t.h.app.vars.PER_PASSWD = rt::hash_password("abc").value();
    std::string field;
    t.h.terminal.type(kToThird);
    t.h.terminal.on_wait([&](HeadlessTerminal& term) {
      if (!field.empty()) return;
      field = term.row(7, 10, 6);
      term.type(c.keys + kPgDn + "E");
    });
    ADPERS(t.h.app);

    EXPECT_EQ(field, std::string(6, '\xDB'));
    const std::string& stored = t.h.app.vars.PER_PASSWD;
    if (std::string(c.password).empty()) {
      EXPECT_EQ(stored, std::string(6, ' '));
    } else {
      EXPECT_TRUE(rt::verify_password(c.password, stored)) << stored;
    }
    EXPECT_EQ(t.settings_written(), c.written);
    if (c.written) {
      EXPECT_EQ(t.saved().PER_PASSWD, stored);
    }
  }
}

TEST_F(PersonalizeTest, APasswordWithAGapIsRefused) {
  returning_user();
  // "ab", a skipped position, "c": it could not be typed at start-up. Then fixed.
  run(kToThird + "ab" + "\x04" + "c" + kEnter + repeat(kBackspace, 1) + "abc" + kPgDn + "E");
  EXPECT_EQ(h.speaker.tones, kRefusal);
  EXPECT_TRUE(rt::verify_password("abc", h.app.vars.PER_PASSWD));
}

TEST_F(PersonalizeTest, FirstSetupOffersThePrinterCodesAndBlankFields) {
  h.app.vars.WAY_ACCESS = "S";
  std::vector<std::string> first, second;
  h.terminal.on_wait([&](HeadlessTerminal& t) {
    if (first.empty()) {
      for (int row : {7, 9, 11, 13, 15, 17, 21}) first.push_back(t.row(row));
      t.type(std::string("Smith") + kPgDn + "C");
    } else if (second.empty()) {
      second = {t.row(7, 17, 60), t.row(9, 7, 60), t.row(11, 7, 60), t.row(13, 17, 60),
                t.row(15, 10, 60)};
      t.type(kEsc);
    }
  });
  ADPERS(h.app);

  EXPECT_EQ(second,
            (std::vector<std::string>{pad("18/27/80", 60), pad("27/50", 60), pad("27/48", 60),
                                      pad("27/15", 60), pad("27/48", 60)}));
  ASSERT_EQ(first.size(), 7u);
  EXPECT_EQ(first[0].substr(11, 22), std::string(22, ' '));
  EXPECT_EQ(first[0].substr(49, 14), std::string(14, ' '));
  EXPECT_EQ(first[1].substr(16, 30), std::string(30, ' '));
  EXPECT_EQ(first[3].substr(0, 24), "CITY:" + std::string(19, ' '));
  EXPECT_EQ(first[4].substr(0, 17), "HOME PHONE: (   )");
  EXPECT_EQ(first[5].substr(17, 1), "N");  // the colour default
  EXPECT_EQ(first[5].substr(72, 1), "T");
  EXPECT_EQ(first[6].substr(6, 30), std::string(30, ' '));
  EXPECT_EQ(last_key(), 27);
  EXPECT_FALSE(settings_written());
}

TEST_F(PersonalizeTest, FirstSetupWithoutChangesStillSavesAndBuildsTheAddressFile) {
  h.app.vars.WAY_ACCESS = "S";
  run(std::string("Smith") + kPgDn + "E" + "xx");
  ASSERT_TRUE(settings_written());
  const SharedState s = saved();
  EXPECT_EQ(s.PER_LSTNAM, "Smith");
  EXPECT_EQ(s.PER_REG, "18/27/80");
  EXPECT_EQ(s.PER_BKSP, "27/48");
  EXPECT_EQ(s.PER_PASSWD, std::string(6, ' '));
  EXPECT_TRUE(address_file_exists(h.app));
}

TEST_F(PersonalizeTest, ColourAnswerOnAMonochromeDisplayIsStoredAsNo) {
  returning_user();
  h.terminal.set_has_color(false);
  run(kToFirst + repeat(kEnter, 15) + "Y" + kPgDn + "E");
  EXPECT_EQ(h.app.vars.PER_COLOR, "N");
  EXPECT_EQ(h.app.vars.NORMAL, "W/N,N/W,,,N/W");
}

TEST_F(PersonalizeTest, ColourOnForTheFirstTimeRunsColourSelectionBeforeSaving) {
  returning_user();
  h.terminal.set_has_color(true);
  // Colour selection's choice menu starts on its defaults prompt: Enter takes them.
  run(kToFirst + repeat(kEnter, 15) + "Y" + kPgDn + "E" + kEnter);
  EXPECT_EQ(h.app.vars.PER_COLOR, "Y");
  EXPECT_EQ(h.app.vars.WAY_ACCESS, "R");
  EXPECT_EQ(h.app.vars.NORMAL, h.app.vars.DEF_NORMAL);
  ASSERT_TRUE(settings_written());
  const SharedState s = saved();
  EXPECT_EQ(s.PER_COLOR, "Y");
  EXPECT_EQ(s.PER_SHOW, "N/G,");
  EXPECT_EQ(s.PER_NORMAL, h.app.vars.DEF_NORMAL);
}

TEST_F(PersonalizeTest, ColourSelectionLeftWithEscKeepsUsableColours) {
  returning_user();
  h.terminal.set_has_color(true);
  run(kToFirst + repeat(kEnter, 15) + "Y" + kPgDn + "E" + kEsc);
  EXPECT_EQ(h.app.vars.PER_COLOR, "Y");
  EXPECT_EQ(h.app.vars.NORMAL, h.app.vars.DEF_NORMAL);
  EXPECT_EQ(h.app.vars.SHOW, h.app.vars.DEF_SHOW);
  EXPECT_EQ(h.app.vars.WAY_ACCESS, "R");
  EXPECT_TRUE(settings_written());
}

TEST_F(PersonalizeTest, AddressFileModeOnlyBuildsTheFile) {
  h.app.vars.WAY_ACCESS = "D";
  std::vector<std::string> rows;
  h.terminal.on_wait([&](HeadlessTerminal& t) {
    rows.push_back(t.row(5));
    t.type("x");
  });
  ADPERS(h.app);
  EXPECT_TRUE(address_file_exists(h.app));
  EXPECT_FALSE(settings_written());
  EXPECT_EQ(rows.size(), 2u);
}

TEST_F(PersonalizeTest, AMissingDataDirectoryIsReportedNotFatal) {
  returning_user();
  h.app.vars.PER_PATH = "C:\\NOWHERE\\";
  h.app.vars.WAY_ACCESS = "D";
  std::string report;
  h.terminal.on_wait([&](HeadlessTerminal& t) {
    if (report.empty()) report = t.dump();
    t.type("x");
  });
  ADPERS(h.app);
  EXPECT_NE(report.find("C:\\NOWHERE\\PLOVAFIL.DBF"), std::string::npos) << report;
  EXPECT_NE(report.find("OPERATION: Create the address file"), std::string::npos) << report;
  EXPECT_FALSE(address_file_exists(h.app));
  EXPECT_FALSE(std::filesystem::exists(h.path("BUILDER.DBF")));
}

}  // namespace
}  // namespace plova
