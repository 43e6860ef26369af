#include "app/screen_header.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/address_file.h"
#include "runtime/runtime.h"
#include "screen/keys.h"
#include "support/shell_fixture.h"

namespace plova::testing {
namespace {

namespace fs = std::filesystem;
using rt::key::kEnter;
using rt::key::kEsc;

const std::string kMissing[] = {
    " THE  N & A  DATA BASE OR INDEX IS NOT AVAILABLE! ",
    " PLEASE REINDEX, RELOAD YOUR LAST BACK-UP ",
    " OR RUN THE PERSONALIZE ADDRESS BOOK PROGRAM. ",
    " THIS PROGRAM WILL NOT PROCESS UNTIL CORRECTIVE ",
    " ACTION IS TAKEN. ",
};
const int kMissingRow[] = {5, 7, 8, 10, 11};
const int kMissingCol[] = {15, 19, 17, 16, 31};

class ScreenHeader : public ShellTest {
 protected:
  void make_address_file(int records = 0) {
    ASSERT_EQ(create_address_file(h.app), "");
    if (records == 0) return;
    ASSERT_EQ(open_address_file(h.app, true), "");
    for (int i = 0; i < records; ++i) {
      ASSERT_TRUE(h.rt.table->append_blank());
      ASSERT_TRUE(h.rt.table->replace("LASTNAME", "NAME" + std::to_string(i)));
    }
    h.rt.close_all();
  }

  // Runs the header as a caller does.
  void run(const std::string& title, bool test_files = true) {
    h.app.vars.ANS = "Y";
    ADFSTSCR(h.app, title, test_files);
  }

  bool stopped() const { return h.app.vars.ANS == "N" || h.rt.keyboard.last_key() == kEsc; }

  void expect_header(const std::string& title) {
    const int col = 40 - (static_cast<int>(title.size()) + 1) / 2;
    EXPECT_EQ(h.text(1, 1, 15), "PLOVA  Ver. 2.1");
    EXPECT_EQ(h.text(2, col, static_cast<int>(title.size())), title) << h.terminal.dump();
    // The block takes the banner colours, inside its double frame.
    EXPECT_TRUE(in(1, 1, 78, h.app.vars.BANNER));
    EXPECT_TRUE(in(2, 1, 78, h.app.vars.BANNER));
    EXPECT_EQ(h.text(0, 0, 1), "\xC9");
    EXPECT_EQ(h.text(3, 79, 1), "\xBC");
    EXPECT_EQ(h.text(0, 1, 78), std::string(78, '\xCD'));
    EXPECT_TRUE(in(4, 0, 80, h.app.vars.NORMAL));
    EXPECT_EQ(h.rt.screen.scheme().standard, h.standard(h.app.vars.BANNER));
  }
};

TEST_F(ScreenHeader, ContinueQuestionStopsOnNOrEsc) {
  make_address_file();
  struct Case {
    const char* name;
    std::vector<int> keys;
    bool stops;
    std::vector<Tone> tones;
  };
  const Case cases[] = {
      {"N", {'N'}, true, kNoTones},
      {"small n", {'n'}, true, kNoTones},
      {"Esc", {kEsc}, true, kNoTones},
      {"Y", {'Y'}, false, kNoTones},
      {"Enter keeps Y", {kEnter}, false, kNoTones},
      {"refused X, then N", {'X', 'N'}, true, kRefusal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    h.speaker.tones.clear();
    h.rt.close_all();
    bool asked = false;
    h.terminal.on_wait([&](HeadlessTerminal& t) {
      if (asked) return;
      asked = true;
      // The title with a blank on each side, 28 characters from column 26.
      EXPECT_EQ(t.row(1, 26, 28), " Name & Address Maintenance ");
      EXPECT_TRUE(in(1, 26, 28, h.app.vars.BANNER));
      EXPECT_EQ(t.row(3, 23, 34), " TYPE  Y  TO CONTINUE  N  TO EXIT ");
      EXPECT_TRUE(in(3, 23, 34, h.app.vars.BANNER));
      EXPECT_TRUE(t.screen().cursor_visible);
      EXPECT_EQ(t.screen().cursor_row, 5);
      EXPECT_EQ(t.screen().cursor_col, 39);
      for (int k : c.keys) t.type_key(k);
    });
    run("Name & Address Maintenance");
    EXPECT_TRUE(asked);
    EXPECT_EQ(stopped(), c.stops);
    EXPECT_EQ(h.rt.table.has_value(), !c.stops);
    EXPECT_EQ(h.speaker.tones, c.tones);
    EXPECT_FALSE(h.rt.modes.escape);
    EXPECT_FALSE(h.screen().cursor_visible);
    if (c.stops) {
      // No header was drawn: the question is still on the screen.
      EXPECT_EQ(h.text(3, 23, 34), " TYPE  Y  TO CONTINUE  N  TO EXIT ");
    } else {
      expect_header("Name & Address Maintenance");
      EXPECT_EQ(h.rt.keyboard.last_key(), 0);
    }
  }
}

TEST_F(ScreenHeader, TitleIsCentredWithAHalfRaised) {
  make_address_file();
  h.terminal.on_wait([&](HeadlessTerminal& t) {
    // Padded to 14 characters: from column 33.
    EXPECT_EQ(t.row(1, 33, 14), " List Records ");
    EXPECT_EQ(t.row(1, 32, 1), " ");
    EXPECT_TRUE(in(1, 33, 14, h.app.vars.BANNER));
    t.type_key(kEnter);
  });
  run("List Records");
  ASSERT_FALSE(stopped());
  EXPECT_EQ(h.text(2, 34, 12), "List Records");
  EXPECT_EQ(h.text(2, 33, 1), " ");
  EXPECT_EQ(h.text(2, 46, 1), " ");
  h.rt.close_all();

  // An odd length: 13 characters, half is 6.5, raised to 7.
  h.app.vars.WAY_ACCESS = "S";
  run("Auto  Dialer ", false);
  EXPECT_EQ(h.text(2, 33, 13), "Auto  Dialer ");
}

TEST_F(ScreenHeader, MissingIndexShowsTheFiveLinesAndLeavesEsc) {
  make_address_file();
  fs::remove(h.dir / "PLOVAFIL.NTX");
  int waits = 0;
  h.terminal.on_wait([&](HeadlessTerminal& t) {
    if (++waits == 1) {
      t.type_key(kEnter);  // the continue question
      return;
    }
    for (int i = 0; i < 5; ++i) {
      const int len = static_cast<int>(kMissing[i].size());
      EXPECT_EQ(t.row(kMissingRow[i], kMissingCol[i], len), kMissing[i]);
      EXPECT_TRUE(in(kMissingRow[i], kMissingCol[i], len, h.app.vars.BANNER));
    }
    EXPECT_EQ(t.row(13, 0, 28), "Press any key to continue...");
    EXPECT_TRUE(in(13, 0, 28, h.app.vars.NORMAL));
    EXPECT_EQ(t.row(1, 0, 80).find("PLOVA  Ver."), std::string::npos);
    t.type("x");
  });
  run("Quick Query  Records");
  EXPECT_EQ(waits, 2);
  EXPECT_EQ(h.rt.keyboard.last_key(), kEsc);
  EXPECT_FALSE(h.rt.table.has_value());
  EXPECT_EQ(h.text(2, 0, 80).find("Quick Query"), std::string::npos);
}

TEST_F(ScreenHeader, ReindexNeedsOnlyTheTable) {
  make_address_file();
  fs::remove(h.dir / "PLOVAFIL.NTX");
  h.terminal.on_wait([](HeadlessTerminal& t) { t.type_key(kEnter); });
  run("Reindex N & A Database");
  ASSERT_FALSE(stopped());
  ASSERT_TRUE(h.rt.table.has_value());
  EXPECT_FALSE(h.rt.table->has_index());
  expect_header("Reindex N & A Database");
  EXPECT_FALSE(fs::exists(h.dir / "PLOVAFIL.NTX"));
  h.rt.close_all();

  // Without the table even reindexing is refused.
  fs::remove(h.dir / "PLOVAFIL.DBF");
  int waits = 0;
  h.terminal.on_wait([&](HeadlessTerminal& t) {
    if (++waits == 1) return t.type_key(kEnter);
    EXPECT_EQ(t.row(5, 15, static_cast<int>(kMissing[0].size())), kMissing[0]);
    t.type("x");
  });
  run("Reindex N & A Database");
  EXPECT_EQ(waits, 2);
  EXPECT_EQ(h.rt.keyboard.last_key(), kEsc);
  EXPECT_FALSE(h.rt.table.has_value());
}

TEST_F(ScreenHeader, OpensWithTheIndexOnTheFirstRecordInKeyOrder) {
  make_address_file(3);
  ASSERT_EQ(open_address_file(h.app, true), "");
  ASSERT_TRUE(h.rt.table->go_top());
  ASSERT_TRUE(h.rt.table->replace("LASTNAME", "ZULU"));
  h.rt.close_all();
  h.terminal.on_wait([](HeadlessTerminal& t) { t.type("Y"); });
  run("Name & Address Maintenance");
  ASSERT_TRUE(h.rt.table.has_value());
  EXPECT_TRUE(h.rt.table->has_index());
  EXPECT_EQ(h.rt.table->field("LASTNAME").substr(0, 5), "NAME1");
}

TEST_F(ScreenHeader, SettingUpNoticeShowsWhileTheFilesOpen) {
  make_address_file();
  scribble(24);
  h.terminal.on_wait([](HeadlessTerminal& t) { t.type("Y"); });
  // The first poll after the files are opened sees the screen last shown: the notice.
  bool seen = false;
  h.terminal.on_poll([&](HeadlessTerminal& t) {
    if (seen) return;
    seen = true;
    const std::string notice = " SETTING UP FILES PLEASE WAIT ";
    EXPECT_EQ(t.row(5, 25, 30), notice) << t.dump();
    EXPECT_EQ(t.screen().at(5, 25).attr, h.standard(h.app.vars.BLINKR));
    // The question's title on row 1 stays; rows 2 to 24 were cleared in NORMAL.
    EXPECT_EQ(t.row(1, 26, 28), " Name & Address Maintenance ");
    EXPECT_EQ(t.row(3, 0, 80), std::string(80, ' '));
    EXPECT_EQ(t.row(24, 0, 80), std::string(80, ' '));
    EXPECT_EQ(t.screen().at(24, 0).attr, h.standard(h.app.vars.NORMAL));
  });
  run("Name & Address Maintenance");
  EXPECT_TRUE(seen);
  ASSERT_TRUE(h.rt.table.has_value());
}

TEST_F(ScreenHeader, CountsAreBlankAtZeroAndCarryTheirTexts) {
  struct Case {
    double active;
    int records;
    std::string row1;
    std::string row2;
  };
  const std::string blank(21, ' ');
  const Case cases[] = {
      {0, 0, blank, blank},
      {12345, 0, "12,345 Active Records", blank},
      {2, 3, "     2 Active Records", "     3 Total  Records"},
  };
  h.app.vars.WAY_ACCESS = "R";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row1);
    h.rt.close_all();
    fs::remove(h.dir / "PLOVAFIL.DBF");
    make_address_file(c.records);
    h.app.vars.NUM_RECS = c.active;
    h.terminal.on_wait([](HeadlessTerminal& t) { t.type("Y"); });
    run("List Records");
    ASSERT_TRUE(h.rt.table.has_value());
    EXPECT_EQ(h.text(1, 58, 21), c.row1);
    EXPECT_EQ(h.text(2, 58, 21), c.row2);
    EXPECT_TRUE(in(1, 58, 21, h.app.vars.BANNER));
    EXPECT_EQ(h.text(1, 79, 1), "\xBA");
  }
}

TEST_F(ScreenHeader, NoQuestionOutsideRegularModeAndNoCountsInSetup) {
  h.app.vars.NUM_RECS = 5;
  for (const char* mode : {"S", "D"}) {
    SCOPED_TRACE(mode);
    h.app.vars.WAY_ACCESS = mode;
    const int waits = h.terminal.waits();
    run("Personalize  Your Address Book", false);
    EXPECT_EQ(h.terminal.waits(), waits);
    expect_header("Personalize  Your Address Book");
    EXPECT_EQ(h.text(1, 58, 21), std::string(21, ' '));
  }
  // In regular mode a header without a file shows the active count and a blank total.
  h.app.vars.WAY_ACCESS = "R";
  h.terminal.on_wait([](HeadlessTerminal& t) { t.type("Y"); });
  run("Change System's Colors", false);
  EXPECT_FALSE(h.rt.table.has_value());
  EXPECT_EQ(h.text(1, 58, 21), "     5 Active Records");
  EXPECT_EQ(h.text(2, 58, 21), std::string(21, ' '));
}

TEST_F(ScreenHeader, PasswordTitleSkipsQuestionFilesAndCounts) {
  h.app.vars.NUM_RECS = 7;
  const int waits = h.terminal.waits();
  run("PASSWORD SCREEN");
  EXPECT_EQ(h.terminal.waits(), waits);
  EXPECT_FALSE(h.rt.table.has_value());
  expect_header("PASSWORD SCREEN");
  EXPECT_EQ(h.text(1, 58, 21), std::string(21, ' '));
}

TEST_F(ScreenHeader, KeysTypedAheadCannotStopTheCaller) {
  h.app.vars.WAY_ACCESS = "S";
  h.terminal.type_ahead_key(kEsc);
  h.rt.keyboard.stuff_key(kEsc);
  run("Personalize  Your Address Book", false);
  EXPECT_EQ(h.rt.keyboard.last_key(), 0);
  EXPECT_EQ(h.rt.keyboard.poll(), 0);
  EXPECT_TRUE(h.terminal.queue_empty());
}

TEST_F(ScreenHeader, AnAddressFileThatCannotBeOpenedIsReportedAndStops) {
  std::ofstream(h.dir / "PLOVAFIL.DBF") << "this is not a table";
  std::ofstream(h.dir / "PLOVAFIL.NTX") << "nor an index";
  int waits = 0;
  h.terminal.on_wait([&](HeadlessTerminal& t) {
    if (++waits == 1) return t.type("Y");
    EXPECT_NE(t.dump().find("PLOVAFIL.DBF"), std::string::npos) << t.dump();
    EXPECT_NE(t.dump().find("Press any key to continue..."), std::string::npos);
    t.type("x");
  });
  run("Name & Address Maintenance");
  EXPECT_EQ(waits, 2);
  EXPECT_EQ(h.rt.keyboard.last_key(), kEsc);
  EXPECT_FALSE(h.rt.table.has_value());
}

TEST(StatusLine, SwitchingOffMendsTheHeaderFrame) {
  AppHarness h;
  h.rt.modes.status_line = true;
  h.rt.set_color(h.app.vars.NORMAL);
  h.rt.say(0, 59, "<INS>");
  status_line_off(h.app);
  EXPECT_FALSE(h.rt.modes.status_line);
  EXPECT_EQ(h.text(0, 59, 5), std::string(5, '\xCD'));
  EXPECT_TRUE(h.in_scheme(0, 59, 5, h.app.vars.BANNER));
  EXPECT_EQ(h.rt.screen.scheme().standard, h.standard(h.app.vars.NORMAL));
}

}  // namespace
}  // namespace plova::testing
