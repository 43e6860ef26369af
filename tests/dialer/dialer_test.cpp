// The dialer against a scripted modem on a real pty: the set-up and its failures, the book
// menu and the list, the number checks, the bytes of each dial command and the number shown,
// the ways a call ends, the rest screen, the hang-up and the menus after the call.
#include "dialer/dialer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "base/clock.h"
#include "dialer/dialer_fixture.h"
#include "dialer/modem_wait.h"
#include "screen/keys.h"
#include "support/scratch_dir.h"

namespace plova::testing {
namespace {

using Step = DialerWorld::Step;
using W = DialerWorld;

const std::vector<Person> kOnePerson = {
    {.last = "Baker", .first = "Ann", .initial = "Q", .acde = "212", .phone = "2345678"}};

// After the call: NO at the redial menu, QUIT at the menu after it.
std::vector<Step> after_call() {
  return {W::at(24, 1, " REDIAL NUMBER", "N"), W::at(24, 1, " SCROLL AGAIN ", "Q")};
}

// The screen a step found, as text.
std::string text(const rt::ScreenBuffer& screen, int row, int col, int len) {
  return screen.row_text(row, col, len);
}
bool in_scheme(const rt::ScreenBuffer& screen, int row, int col, int len, const std::string& s) {
  for (int c = col; c < col + len; ++c) {
    if (screen.at(row, c).attr != AppHarness::standard(s)) return false;
  }
  return true;
}

TEST(Dialer, ALocalCallAnsweredWithTheSpaceBar) {
  W w;
  w.store(kOnePerson);
  w.script(W::joined({W::to_entry("7", "N", "\r"),
                      W::to_dialling("H", "L"),
                      {W::polling(16, 30, " PICK UP THE PHONE! ", " "),
                       W::at(1, 21, "PLOVA has gone to sleep", "x")},
                      after_call()}));
  w.run();
  ASSERT_EQ(w.steps_left(), 0u);
  EXPECT_EQ(w.modem.received(),
            kStartBytes + command_bytes("ATDT 2345678") + kAbort + kHangUp + kLeaveBytes);
  EXPECT_EQ(w.modem.line_speed(), 0) << "the line is dropped on the way out";
  EXPECT_FALSE(w.h.rt.table) << "tables closed";

  const SharedState& v = w.vars();
  const rt::ScreenBuffer& calling = w.seen[7];
  EXPECT_EQ(text(calling, 6, 20, 2), "\xC9\xCD");
  EXPECT_EQ(text(calling, 7, 36, 8), "Calling:");
  EXPECT_EQ(text(calling, 9, 37, 6), "Ann Q.");
  EXPECT_EQ(text(calling, 10, 38, 5), "Baker");
  EXPECT_EQ(text(calling, 12, 39, 2), "on");
  EXPECT_EQ(text(calling, 14, 36, 8), "234-5678");
  EXPECT_TRUE(in_scheme(calling, 14, 36, 8, v.NORMAL));
  EXPECT_EQ(text(calling, 17, 22, 36), " When party ANSWERS Press SPACE BAR ");
  EXPECT_EQ(text(calling, 18, 37, 6), " else ");
  EXPECT_EQ(text(calling, 19, 22, 36), " Press ANY OTHER KEY to  ABORT CALL ");
  EXPECT_TRUE(in_scheme(calling, 16, 30, 20, v.BANNER));

  // The redial menu stands over the record as it was shown before the call.
  const rt::ScreenBuffer& redial = w.seen[9];
  EXPECT_EQ(text(redial, 7, 11, 5), "Baker");
  EXPECT_EQ(text(redial, 17, 18, 8), "234-5678");
  EXPECT_EQ(text(redial, 20, 32, 16), std::string(16, ' '));
  EXPECT_EQ(text(redial, 24, 1, 32), " REDIAL NUMBER   YES   or   NO  ");
}

// HH:MM:SS. of a time of day in seconds.
std::string clock_text(int seconds) {
  char out[16];
  std::snprintf(out, sizeof out, "%02d:%02d:%02d.", seconds / 3600 % 24, seconds / 60 % 60,
                seconds % 60);
  return out;
}

TEST(Dialer, TheRestScreenShowsTheCallsStartAndMovesItsFrameEvery29Seconds) {
  W w;
  w.store(kOnePerson);
  w.h.clock.set(2026, 3, 7, 21, 5, 9);
  std::vector<std::pair<long long, int>> frame_moves;  // (time, row of the frame's top)
  int last_top = 0;
  const auto watch_frame = [&](const HeadlessTerminal& t) {
    int top = -1;
    for (int r = 0; r < 24; ++r) {
      if (t.row(r + 1, 21, 23) == "PLOVA has gone to sleep") top = r;
    }
    if (top < 0) return false;
    if (top != last_top) frame_moves.push_back({w.h.clock.monotonic_ms(), top});
    last_top = top;
    return frame_moves.size() == 4;
  };
  w.script(W::joined({W::to_entry("7", "N", "\r"),
                      W::to_dialling("H", "L"),
                      {W::polling(16, 30, " PICK UP THE PHONE! ", " "),
                       W::at(1, 21, "PLOVA has gone to sleep", ""), Step{watch_frame, "x"}},
                      after_call()}));
  w.run();
  ASSERT_EQ(w.steps_left(), 0u);

  const rt::ScreenBuffer& rest = w.seen[8];
  const long long began = w.seen_at_ms[8];
  const std::string date = "03/07/26";
  EXPECT_EQ(text(rest, 0, 19, 2), "\xC9\xCD");
  EXPECT_EQ(text(rest, 5, 59, 2), "\xCD\xBC");
  EXPECT_EQ(text(rest, 1, 21, 38), "PLOVA has gone to sleep to Save Screen");
  EXPECT_EQ(text(rest, 2, 28, 15), "on " + date + " at ");
  EXPECT_EQ(text(rest, 3, 21, 38), "At the END of your call, Press ANY KEY");
  EXPECT_EQ(text(rest, 4, 31, 18), "to  WAKE PLOVA UP!");
  EXPECT_EQ(text(rest, 6, 21, 22), "CURRENTLY " + date + " at ");
  const std::string started = text(rest, 2, 43, 9);
  EXPECT_TRUE(in_scheme(rest, 2, 43, 9, w.vars().BANNER));
  EXPECT_EQ(started.substr(0, 6), "21:05:") << started;
  EXPECT_EQ(started.back(), '.');
  EXPECT_EQ(text(rest, 6, 43, 9), started);

  ASSERT_EQ(frame_moves.size(), 4u);
  const std::vector<int> tops = {6, 12, 18, 0};
  for (std::size_t i = 0; i < tops.size(); ++i) {
    EXPECT_EQ(frame_moves[i].second, tops[i]);
    EXPECT_EQ(frame_moves[i].first - began, 29'000 * static_cast<long long>(i + 1));
  }
  // The frame and the current time at the last place seen.
  const rt::ScreenBuffer& last = w.seen[9];
  EXPECT_EQ(text(last, 0, 19, 2), "\xC9\xCD");
  EXPECT_EQ(text(last, 1, 21, 23), "PLOVA has gone to sleep");
  EXPECT_EQ(text(last, 19, 21, 23), std::string(23, ' ')) << "the frame at 18 was cleared";
  EXPECT_EQ(text(last, 6, 21, 10), "CURRENTLY ");
  const int began_second = std::stoi(started.substr(6, 2));
  EXPECT_EQ(text(last, 6, 43, 9), clock_text(21 * 3600 + 5 * 60 + began_second + 116))
      << "116 seconds after " << started;
}

// --- Set-up -------------------------------------------------------------------------------------

struct SetUpCase {
  const char* label;
  double port;
  bool plain_file_as_port;
  ScriptedModem::Reply init_reply;
  bool key_while_waiting;
  int row, col;
  std::string message;
  std::string modem_got;
  friend void PrintTo(const SetUpCase& c, std::ostream* os) { *os << c.label; }
};

class DialerSetUp : public ::testing::TestWithParam<SetUpCase> {};

TEST_P(DialerSetUp, FailuresEndTheDialerWithTheirMessageAndNoReset) {
  const SetUpCase& c = GetParam();
  W w;
  w.store(kOnePerson);
  w.vars().PER_COMPOR = c.port;
  if (c.plain_file_as_port) {
    std::filesystem::remove(w.h.path("dosdevices/com1"));
    w.h.dir.write("com1.txt", "");
    std::filesystem::create_symlink(w.h.path("com1.txt"), w.h.path("dosdevices/com1"));
  }
  w.modem.reply("ATE0", c.init_reply);
  std::vector<Step> steps = {W::at(3, 23, " TYPE  Y  TO CONTINUE  N  TO EXIT ", "\r")};
  if (c.key_while_waiting) steps.push_back(W::polling(11, 27, " SETING UP COMMUNICATIONS ", "k"));
  steps.push_back(W::at(c.row, c.col, c.message, " "));
  w.script(steps);
  w.run();
  ASSERT_EQ(w.steps_left(), 0u);
  EXPECT_EQ(w.modem.received(), c.modem_got);
  EXPECT_FALSE(w.h.rt.serial.is_open(0)) << "the port is released";
  EXPECT_NE(w.modem.line_speed(), 0) << "the line was not dropped";
  EXPECT_FALSE(w.h.rt.table);
}

const ScriptedModem::Reply kOk{"0", 100};

INSTANTIATE_TEST_SUITE_P(
    Cases, DialerSetUp,
    ::testing::Values(
        SetUpCase{"no_port_selected", 0, false, kOk, false, 6, 10,
                  " COMPORT NOT SELECTED!  MUST BE SET BY PERSONALIZE PROGRAM. ", ""},
        SetUpCase{"port_five", 5, false, kOk, false, 9, 0, "Press any key to continue...", ""},
        SetUpCase{"port_not_a_terminal", 1, true, kOk, false, 11, 5,
                  " COULD NOT INTIALIZE THE PORT YOU SELECTED IN THE PERSONALIZE PROGRAM ", ""},
        SetUpCase{"modem_silent",
                  1,
                  false,
                  {"", 0},
                  false,
                  11,
                  24,
                  " COULD NOT INTIALIZE YOUR MODEM ",
                  kStartBytes},
        SetUpCase{"modem_answers_error",
                  1,
                  false,
                  {"4", 100},
                  false,
                  11,
                  24,
                  " COULD NOT INTIALIZE YOUR MODEM ",
                  kStartBytes},
        SetUpCase{"modem_answers_after_five_seconds",
                  1,
                  false,
                  {"0", 5200},
                  false,
                  11,
                  24,
                  " COULD NOT INTIALIZE YOUR MODEM ",
                  kStartBytes},
        SetUpCase{"key_while_waiting",
                  1,
                  false,
                  {"0", 3000},
                  true,
                  11,
                  24,
                  " COULD NOT INTIALIZE YOUR MODEM ",
                  kStartBytes}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Dialer, NoPortSelectedSignalsAndWaitsUnderItsMessage) {
  W w;
  w.store(kOnePerson);
  w.vars().PER_COMPOR = 0;
  w.script({W::at(3, 23, " TYPE  Y  TO CONTINUE  N  TO EXIT ", "\r"),
            W::at(9, 0, "Press any key to continue...", " ")});
  w.run();
  ASSERT_EQ(w.steps_left(), 0u);
  EXPECT_EQ(w.h.speaker.tones, kRefusalTones);
  EXPECT_TRUE(in_scheme(w.seen[1], 6, 10, 60, w.vars().BANNER));
  EXPECT_EQ(text(w.seen[1], 1, 58, 21), "     1 Active Records") << "the header stays";
}

TEST(Dialer, AModemThatAnswersInTimeLeadsToTheBookMenu) {
  W w;
  w.store(kOnePerson);
  w.modem.reply("ATE0", {"0", 4900});
  w.modem.reply("ATZ", {"4", 0});  // answers to the resets never count for the set-up
  w.script({W::at(3, 23, " TYPE  Y  TO CONTINUE  N  TO EXIT ", "\r"),
            W::at(7, 22, "       SELECT DESIRED BOOK        ", "\x1b")});
  w.run();
  ASSERT_EQ(w.steps_left(), 0u);
  EXPECT_EQ(w.modem.received(), kStartBytes + kLeaveBytes);
  EXPECT_EQ(w.modem.line_speed(), 0);
}

TEST(Dialer, AnsweringNoToTheHeaderTouchesNoPort) {
  W w;
  w.store(kOnePerson);
  w.script({W::at(3, 23, " TYPE  Y  TO CONTINUE  N  TO EXIT ", "n")});
  w.run();
  ASSERT_EQ(w.steps_left(), 0u);
  EXPECT_EQ(w.modem.received(), "");
  EXPECT_FALSE(w.h.rt.table);
}

// --- The book menu and the list ----------------------------------------------------------------

TEST(Dialer, TheBookMenuSelectsABookAndTheListShowsOnlyItsEntries) {
  W w;
  w.store({{.last = "Zeller", .book = "F", .note = "cousin"},
           {.last = "Adams", .book = "F", .note = "aunt"},
           {.last = "Moss"},
           {.last = "Kline", .book = "F"}});
  w.vars().PER_BOOK3 = "";
  w.vars().PER_BOOK2 = "WORK";
  w.script({W::at(3, 23, " TYPE  Y  TO CONTINUE  N  TO EXIT ", "\r"),
            W::at(7, 22, "       SELECT DESIRED BOOK        ", "3"),
            W::at(7, 22, "       SELECT DESIRED BOOK        ", "2"),
            W::at(12, 24, " NO RECORDS FOR THAT SELECTION! ", " "),
            W::at(7, 22, "       SELECT DESIRED BOOK        ", "1"),
            W::at(24, 1, " SHOW NOTES IN PROGRAM ", "Y"),
            W::at(24, 7, " USE CURSOR KEYS TO POSITION", "\x1b"),
            W::at(7, 22, "       SELECT DESIRED BOOK        ", "8")});
  w.run();
  ASSERT_EQ(w.steps_left(), 0u);
  const SharedState& v = w.vars();

  const rt::ScreenBuffer& menu = w.seen[1];
  EXPECT_EQ(text(menu, 8, 21, 36), "\xC7" + std::string(34, '\xC4') + "\xB6");
  EXPECT_EQ(text(menu, 9, 22, 34), " 1) FAMILY" + std::string(24, ' '));
  EXPECT_EQ(text(menu, 10, 22, 34), " 2) WORK" + std::string(26, ' '));
  EXPECT_EQ(text(menu, 11, 22, 34), " 3) NO ENTRY FOR THIS SELECTION   ");
  EXPECT_EQ(text(menu, 14, 22, 34), " 6) NON CODED ENTRIES             ");
  EXPECT_EQ(text(menu, 15, 22, 34), " 7) COMPLETE BOOK                 ");
  EXPECT_EQ(text(menu, 16, 22, 34), " 8) QUIT PROGRAM                  ");
  EXPECT_TRUE(in_scheme(menu, 9, 22, 34, v.BANNER));
  EXPECT_EQ(menu.at(16, 22).attr, AppHarness::enhanced(v.BANNER)) << "the highlight starts on 8";
  EXPECT_EQ(text(menu, 24, 28, 25), " RETURN TO THE MAIN MENU ");
  EXPECT_EQ(text(menu, 13, 60, 17), "POSITION BAR WITH");
  EXPECT_EQ(text(menu, 20, 60, 17), "DESIRED OPTION   ");
  EXPECT_EQ(text(menu, 23, 0, 3), "\xCD\xCD\xCD");
  EXPECT_EQ(text(w.seen[2], 7, 22, 10), "       SEL") << "an unnamed book shows the menu again";
  EXPECT_EQ(text(w.seen[3], 13, 24, 32), "   PRESS ANY KEY TO CONTINUE!   ");
  EXPECT_EQ(w.h.speaker.tones, kNoticeTones);

  const rt::ScreenBuffer& list = w.seen[6];
  const std::string title = " IN THE  FAMILY  BOOK ";
  EXPECT_EQ(text(list, 4, 29, 22), title);
  EXPECT_TRUE(in_scheme(list, 4, 29, 22, v.BANNER));
  const std::string apart(1, '\xB3');
  EXPECT_EQ(text(list, 5, 1, 78), "BC" + apart + " ****  LAST  NAME  **** " + apart +
                                      " * FIRST NAME * " + apart +
                                      " ***********  NOTES  *********** ");
  EXPECT_EQ(text(list, 7, 1, 78), "F " + apart + " Adams" + std::string(17, ' ') + " " + apart +
                                      " " + std::string(14, ' ') + " " + apart + " aunt" +
                                      std::string(28, ' '));
  EXPECT_EQ(text(list, 8, 5, 6), "Kline ");
  EXPECT_EQ(text(list, 9, 5, 6), "Zeller");
  EXPECT_EQ(text(list, 10, 1, 78), std::string(78, ' ')) << "Moss is in no book";
  EXPECT_EQ(text(list, 24, 7, 66),
            " USE CURSOR KEYS TO POSITION & ENTER TO SELECT OR ESCape TO EXIT! ");
  EXPECT_EQ(w.modem.received(), kStartBytes + kLeaveBytes);
}

// The book menu's own messages for each kind of item, and the box of a book without entries:
// its frame and texts in BANNER from column 23.
TEST(Dialer, TheBookMenuSaysWhatEachItemSelectsAndFramesABookWithoutEntries) {
  W w;
  w.store({{.last = "Adams", .book = "F"}});
  w.vars().PER_BOOK3 = "";
  const auto message = [](const std::string& text) {
    return [text](const HeadlessTerminal& t) {
      return t.row(24, 0, 80).find(text) != std::string::npos;
    };
  };
  const std::string up = "\x05";
  w.script({W::at(3, 23, " TYPE  Y  TO CONTINUE  N  TO EXIT ", "\r"),
            {message(" RETURN TO THE MAIN MENU "), up},
            {message(" SELECT FROM THE ENTIRE FILE "), up},
            {message(" SELECT FROM ONLY NON CODED SELECTIONS "), up + up + up},
            {message(" WILL NOT SELECT (no book name entered) "), up},
            {message(" SELECT FROM ONLY WORK SELECTIONS "), "\r"},
            W::at(12, 24, " NO RECORDS FOR THAT SELECTION! ", " "),
            W::at(7, 22, "       SELECT DESIRED BOOK        ", "8")});
  w.run();
  ASSERT_EQ(w.steps_left(), 0u);
  const SharedState& v = w.vars();
  // Each message centred on row 24: its column is half of what it leaves free, a half raised.
  const std::vector<std::pair<std::size_t, std::string>> messages = {
      {1, " RETURN TO THE MAIN MENU "},
      {2, " SELECT FROM THE ENTIRE FILE "},
      {3, " SELECT FROM ONLY NON CODED SELECTIONS "},
      {4, " WILL NOT SELECT (no book name entered) "},
      {5, " SELECT FROM ONLY WORK SELECTIONS "}};
  for (const auto& [at, words] : messages) {
    const int len = static_cast<int>(words.size());
    EXPECT_EQ(text(w.seen[at], 24, (80 - len + 1) / 2, len), words);
  }
  EXPECT_EQ(text(w.seen[2], 15, 22, 34), " 7) COMPLETE BOOK                 ");
  const rt::ScreenBuffer& none = w.seen[6];
  EXPECT_EQ(text(none, 11, 23, 2), "\xC9\xCD");
  EXPECT_EQ(text(none, 14, 55, 2), "\xCD\xBC");
  EXPECT_TRUE(in_scheme(none, 11, 23, 34, v.BANNER));
  EXPECT_EQ(text(none, 13, 24, 32), "   PRESS ANY KEY TO CONTINUE!   ");
  EXPECT_TRUE(in_scheme(none, 12, 24, 32, v.BANNER));
  EXPECT_TRUE(in_scheme(none, 13, 24, 32, v.BANNER));
  EXPECT_EQ(text(none, 12, 22, 1), " ") << "nothing of a box from column 22";
  EXPECT_EQ(w.h.speaker.tones, kNoticeTones);
  EXPECT_TRUE(v.RECOUNT);
}

TEST(Dialer, WithoutNotesTheListIsNarrowAndTheRecordShowsNoNote) {
  W w;
  w.store({{.last = "Adams", .first = "Al", .phone = "2345678", .note = "aunt"}});
  w.script(W::joined({W::to_entry("6", "N", "\r"), {W::at(24, 1, " DIAL ", "Q")}}));
  w.run();
  ASSERT_EQ(w.steps_left(), 0u);
  const rt::ScreenBuffer& list = w.seen[3];
  EXPECT_EQ(text(list, 4, 28, 25), " IN THE  NON CODED  BOOK ");
  EXPECT_EQ(text(list, 5, 17, 44),
            std::string("BC\xB3 ****  LAST  NAME  **** \xB3 * FIRST NAME * "));
  EXPECT_EQ(text(list, 6, 16, 2), "\xC9\xCD");
  EXPECT_EQ(text(list, 7, 16, 1), "\x18") << "the only entry is the last";
  EXPECT_EQ(text(list, 7, 62, 1), "\x18");
  EXPECT_EQ(text(list, 7, 44, 8), "\xB3 Al    ");
  EXPECT_EQ(w.vars().PNOTES, "N");
  const rt::ScreenBuffer& record = w.seen[4];
  EXPECT_EQ(text(record, 21, 0, 5), "     ");
  EXPECT_EQ(text(record, 22, 25, 30), " CURRENTLY IN  NON CODED  BOOK");
}

TEST(Dialer, NoAtTheRedialMenuThenScrollAgainListsFromThePersonJustCalled) {
  W w;
  w.store({{.last = "Able", .phone = "2345678"},
           {.last = "Baker", .phone = "2345678"},
           {.last = "Cole", .phone = "3456789"},
           {.last = "Dunn", .phone = "2345678"},
           {.last = "Evans", .phone = "2345678"}});
  w.script(W::joined(
      {W::to_entry("7", "N",
                   std::string(1, rt::key::kDown) + std::string(1, rt::key::kDown) + "\r"),
       W::to_dialling("H", "L"),
       {W::at(20, 29, " DIALING, PLEASE WAIT ", "k"), W::at(24, 1, " REDIAL NUMBER", "N"),
        W::at(24, 1, " SCROLL AGAIN ", "S"), W::at(24, 7, " USE CURSOR KEYS TO POSITION", "\x1b"),
        W::at(7, 22, "       SELECT DESIRED BOOK        ", "8")}}));
  w.run();
  ASSERT_EQ(w.steps_left(), 0u);
  EXPECT_EQ(w.modem.received(),
            kStartBytes + command_bytes("ATDT 3456789") + kAbort + kHangUp + kLeaveBytes);
  const rt::ScreenBuffer& again = w.seen[10];
  EXPECT_EQ(text(again, 4, 25, 30), " CURRENTLY IN  COMPLETE  BOOK ")
      << "the record display's status text is the title";
  EXPECT_EQ(text(again, 7, 21, 5), "Cole ");
  EXPECT_TRUE(in_scheme(again, 7, 17, 44, w.vars().BANNER));
  EXPECT_EQ(text(again, 7, 16, 1), "\x12");
  EXPECT_EQ(text(again, 8, 21, 5), "Dunn ");
  EXPECT_EQ(text(again, 9, 21, 5), "Evans");
  EXPECT_EQ(text(again, 10, 21, 5), "     ");
}

TEST(Dialer, ScrollAgainAndChangeBookFromTheMenusBeforeDialling) {
  W w;
  w.store(
      {{.last = "Able", .book = "F", .phone = "2345678"}, {.last = "Baker", .phone = "2345678"}});
  w.script({W::at(3, 23, " TYPE  Y  TO CONTINUE  N  TO EXIT ", "\r"),
            W::at(7, 22, "       SELECT DESIRED BOOK        ", "7"),
            W::at(24, 1, " SHOW NOTES IN PROGRAM ", "N"),
            W::at(24, 7, " USE CURSOR KEYS TO POSITION", std::string(1, rt::key::kDown) + "\r"),
            W::at(24, 1, " DIAL ", "S"), W::at(24, 7, " USE CURSOR KEYS TO POSITION", "\r"),
            W::at(24, 1, " DIAL ", "D"), W::at(24, 1, " HOME # ", "\x1b"),
            W::at(24, 7, " USE CURSOR KEYS TO POSITION", "\r"), W::at(24, 1, " DIAL ", "D"),
            W::at(24, 1, " HOME # ", "H"), W::at(23, 1, "DIAL AS:", "C"),
            W::at(7, 22, "       SELECT DESIRED BOOK        ", "1"),
            W::at(24, 1, " SHOW NOTES IN PROGRAM ", "N"),
            W::at(24, 7, " USE CURSOR KEYS TO POSITION", "\r"), W::at(24, 1, " DIAL ", "C"),
            W::at(7, 22, "       SELECT DESIRED BOOK        ", "\x1b")});
  w.run();
  ASSERT_EQ(w.steps_left(), 0u);
  EXPECT_EQ(text(w.seen[5], 7, 21, 5), "Baker") << "SCROLL AGAIN lists from the entry shown";
  EXPECT_EQ(text(w.seen[8], 7, 21, 5), "Baker") << "so does Esc at the number menu";
  EXPECT_EQ(text(w.seen[14], 4, 29, 22), " IN THE  FAMILY  BOOK ")
      << "a book chosen again gives the list its own title";
  EXPECT_EQ(text(w.seen[14], 7, 21, 5), "Able ");
  EXPECT_EQ(w.modem.received(), kStartBytes + kLeaveBytes);
  EXPECT_TRUE(w.vars().RECOUNT);
}

// --- Numbers and the way of dialling ------------------------------------------------------------

struct NumberCase {
  const char* label;
  std::string area_code, number;
  std::string how;  // "L", "A" or "T"
  bool accepted;
  friend void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.label; }
};

class DialerNumbers : public ::testing::TestWithParam<NumberCase> {};

// A refused number shows its message and the number menu comes back; a refused area code
// shows its message and the dial-as menu comes back; an accepted request is dialled.
TEST_P(DialerNumbers, OnlyValidDigitsReachTheModem) {
  const NumberCase& c = GetParam();
  W w;
  w.store({{.last = "Baker", .wacde = c.area_code, .wphone = c.number}});
  const bool number_refused = !c.accepted && c.how == "L";
  std::vector<Step> steps = W::joined(
      {W::to_entry("7", "N", "\r"), {W::at(24, 1, " DIAL ", "D"), W::at(24, 1, " HOME # ", "W")}});
  if (number_refused) {
    steps.push_back(W::at(23, 23, " THAT PHONE NUMBER INVALID! ", " "));
    steps.push_back(W::at(24, 1, " HOME # ", "Q"));
  } else if (!c.accepted) {
    steps.push_back(W::at(23, 1, "DIAL AS:", c.how));
    steps.push_back(W::at(23, 30, " AREA CODE INVALID! ", " "));
    steps.push_back(W::at(23, 1, "DIAL AS:", "Q"));
  } else {
    steps.push_back(W::at(23, 1, "DIAL AS:", c.how));
    steps.push_back(W::at(20, 29, " DIALING, PLEASE WAIT ", "k"));
    for (Step& s : after_call()) steps.push_back(std::move(s));
  }
  w.script(steps);
  w.run();
  ASSERT_EQ(w.steps_left(), 0u);
  const std::string dial_digits = c.how == "L"   ? c.number
                                  : c.how == "A" ? c.area_code + c.number
                                                 : "1" + c.area_code + c.number;
  const std::string call = command_bytes("ATDT " + dial_digits) + kAbort + kHangUp;
  EXPECT_EQ(w.modem.received(), kStartBytes + (c.accepted ? call : "") + kLeaveBytes);
  if (!c.accepted) {
    const rt::ScreenBuffer& refused = w.seen[w.seen.size() - 2];
    EXPECT_EQ(text(refused, 24, 26, 28), " Press ANY KEY to Continue. ");
    EXPECT_TRUE(in_scheme(refused, 24, 26, 28, w.vars().BANNER));
    EXPECT_TRUE(in_scheme(refused, 23, number_refused ? 23 : 30, 20, w.vars().BLINKR));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DialerNumbers,
    ::testing::Values(NumberCase{"local_number", "", "2345678", "L", true},
                      NumberCase{"555_inside_the_number", "", "2555123", "L", true},
                      NumberCase{"number_of_555", "", "5551234", "L", false},
                      NumberCase{"number_beginning_with_1", "", "1234567", "L", false},
                      NumberCase{"number_beginning_with_0", "", "0234567", "L", false},
                      NumberCase{"number_0000000", "", "0000000", "L", false},
                      NumberCase{"number_of_six_digits", "", "234567", "L", false},
                      NumberCase{"blank_number", "", "", "L", false},
                      NumberCase{"number_with_a_hyphen", "", "234-567", "L", false},
                      NumberCase{"number_with_a_command", "", "23;ATH", "L", false},
                      NumberCase{"number_with_a_blank_inside", "", "234 567", "L", false},
                      NumberCase{"area_code_with_local", "212", "2345678", "A", true},
                      NumberCase{"area_code_of_a_toll_call", "907", "2345678", "T", true},
                      NumberCase{"area_code_beginning_with_0", "012", "2345678", "A", false},
                      NumberCase{"area_code_beginning_with_1", "112", "2345678", "T", false},
                      NumberCase{"blank_area_code", "", "2345678", "T", false},
                      NumberCase{"area_code_of_two_digits", "21", "2345678", "A", false},
                      NumberCase{"area_code_with_a_letter", "2A2", "2345678", "A", false},
                      NumberCase{"area_code_with_a_comma", "2,2", "2345678", "T", false}),
    [](const auto& info) { return std::string(info.param.label); });

struct DialCase {
  const char* label;
  std::string dial_type;
  std::string how;
  std::string command;
  std::string shown;
  int column;
  int pause_seconds;
  friend void PrintTo(const DialCase& c, std::ostream* os) { *os << c.label; }
};

class DialerCommands : public ::testing::TestWithParam<DialCase> {};

TEST_P(DialerCommands, SendTheDigitsAndShowTheNumberAfterThePause) {
  const DialCase& c = GetParam();
  W w;
  w.vars().PER_DIAL_T = c.dial_type;
  w.store(kOnePerson);
  w.script(W::joined({W::to_entry("7", "N", "\r"),
                      W::to_dialling("H", c.how),
                      {W::polling(16, 30, " PICK UP THE PHONE! ", " "),
                       W::at(1, 21, "PLOVA has gone to sleep", "x")},
                      after_call()}));
  w.run();
  ASSERT_EQ(w.steps_left(), 0u);
  EXPECT_EQ(w.modem.received(),
            kStartBytes + command_bytes(c.command) + kAbort + kHangUp + kLeaveBytes);
  const rt::ScreenBuffer& calling = w.seen[7];
  EXPECT_EQ(text(calling, 14, c.column, static_cast<int>(c.shown.size())), c.shown);
  EXPECT_EQ(text(calling, 14, c.column - 1, 1), " ");
  const long long pause = w.seen_at_ms[7] - w.seen_at_ms[6];
  EXPECT_GE(pause, c.pause_seconds * 1000LL);
  EXPECT_LT(pause, c.pause_seconds * 1000LL + 1000);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DialerCommands,
    ::testing::Values(
        DialCase{"tone_local", "T", "L", "ATDT 2345678", "234-5678", 36, 4},
        DialCase{"tone_area_code", "T", "A", "ATDT 2122345678", "(212) 234-5678", 34, 4},
        DialCase{"tone_toll_call", "T", "T", "ATDT 12122345678", "1-(212) 234-5678", 32, 4},
        DialCase{"pulse_local", "P", "L", "ATDP 2345678", "234-5678", 36, 12},
        DialCase{"pulse_toll_call", "P", "T", "ATDP 12122345678", "1-(212) 234-5678", 32, 16}),
    [](const auto& info) { return std::string(info.param.label); });

// --- How calls end -------------------------------------------------------------------------------

TEST(Dialer, AKeyInTheDiallingPauseAbandonsTheCallWithoutTheCallingBox) {
  W w;
  w.store(kOnePerson);
  w.script(W::joined({W::to_entry("7", "N", "\r"),
                      W::to_dialling("H", "L"),
                      {W::at(20, 29, " DIALING, PLEASE WAIT ", "k")},
                      after_call()}));
  w.run();
  ASSERT_EQ(w.steps_left(), 0u);
  EXPECT_EQ(w.modem.received(),
            kStartBytes + command_bytes("ATDT 2345678") + kAbort + kHangUp + kLeaveBytes);
  for (const rt::ScreenBuffer& screen : w.seen) {
    EXPECT_NE(text(screen, 7, 36, 8), "Calling:");
  }
  EXPECT_EQ(text(w.seen[8], 20, 32, 16), std::string(16, ' ')) << "no CALL TIMED OUT";
  EXPECT_LT(w.seen_at_ms[7] - w.seen_at_ms[6], 1000) << "the pause ended at the key";
}

struct OutcomeCase {
  const char* label;
  ScriptedModem::Reply dial_reply;
  int row, col;
  std::string message;  // a box that waits for a key; empty for none
  bool timed_out;
  friend void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.label; }
};

class DialerOutcomes : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(DialerOutcomes, EndTheCallAndHangUp) {
  const OutcomeCase& c = GetParam();
  W w;
  w.store(kOnePerson);
  w.modem.reply("ATD", c.dial_reply);
  std::vector<Step> steps = W::joined({W::to_entry("7", "N", "\r"), W::to_dialling("H", "L")});
  if (!c.message.empty()) steps.push_back(W::at(c.row, c.col, c.message, " "));
  for (Step& s : after_call()) steps.push_back(std::move(s));
  w.script(steps);
  w.run();
  ASSERT_EQ(w.steps_left(), 0u);
  const std::string dialled = command_bytes("ATDT 2345678");
  EXPECT_EQ(w.modem.received(),
            kStartBytes + dialled + (c.timed_out ? kAbort : "") + kHangUp + kLeaveBytes);
  const rt::ScreenBuffer& redial = w.seen[w.seen.size() - 2];
  EXPECT_EQ(text(redial, 20, 32, 16), c.timed_out ? " CALL TIMED OUT " : std::string(16, ' '));
  if (c.timed_out) {
    EXPECT_TRUE(in_scheme(redial, 20, 32, 16, w.vars().BANNER));
    EXPECT_GE(w.seen_at_ms[w.seen.size() - 2] - w.seen_at_ms[6], 54'000);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DialerOutcomes,
    ::testing::Values(OutcomeCase{"fifty_silent_seconds", {"", 0}, 0, 0, "", true},
                      OutcomeCase{"no_carrier", {"3", 20'000}, 0, 0, "", false},
                      OutcomeCase{"error", {"4", 8000}, 13, 29, " PLEASE CHECK NUMBER. ", false},
                      OutcomeCase{
                          "line_error", {"\xFF", 8000}, 13, 30, " BEST RERUN PROGRAM ", false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Dialer, ADiallingErrorShowsItsBox) {
  W w;
  w.store(kOnePerson);
  w.modem.reply("ATD", {"4", 8000});
  w.script(W::joined({W::to_entry("7", "N", "\r"),
                      W::to_dialling("H", "L"),
                      {W::at(11, 31, " ERROR IN DIALING ", " ")},
                      after_call()}));
  w.run();
  ASSERT_EQ(w.steps_left(), 0u);
  const rt::ScreenBuffer& box = w.seen[7];
  EXPECT_EQ(text(box, 9, 21, 2), "\xC9\xCD");
  EXPECT_EQ(text(box, 15, 26, 28), " Press ANY KEY to Continue. ");
  EXPECT_EQ(text(box, 7, 36, 8), "        ") << "the calling box was cleared";
  EXPECT_TRUE(in_scheme(box, 11, 31, 18, w.vars().BANNER));
}

struct HangUpCase {
  const char* label;
  ScriptedModem::Reply hang_up_reply;
  std::string key;
  bool leaves;
  int key_code = 0;  // a key without a character, pressed instead of `key`
  friend void PrintTo(const HangUpCase& c, std::ostream* os) { *os << c.label; }
};

class DialerHangUp : public ::testing::TestWithParam<HangUpCase> {};

TEST_P(DialerHangUp, ARefusedHangUpAsksWhetherToLeave) {
  const HangUpCase& c = GetParam();
  W w;
  w.store(kOnePerson);
  w.modem.reply("ATH", c.hang_up_reply);
  std::vector<Step> steps =
      W::joined({W::to_entry("7", "N", "\r"),
                 W::to_dialling("H", "L"),
                 {W::at(20, 29, " DIALING, PLEASE WAIT ", "k"),
                  c.key_code != 0 ? W::at_key(11, 29, " MODEM DID NOT ACCEPT ", c.key_code)
                                  : W::at(11, 29, " MODEM DID NOT ACCEPT ", c.key)}});
  if (!c.leaves)
    for (Step& s : after_call()) steps.push_back(std::move(s));
  w.script(steps);
  w.run();
  ASSERT_EQ(w.steps_left(), 0u);
  EXPECT_EQ(w.modem.received(),
            kStartBytes + command_bytes("ATDT 2345678") + kAbort + kHangUp + kLeaveBytes);
  const rt::ScreenBuffer& box = w.seen[8];
  EXPECT_EQ(text(box, 12, 34, 12), " DISCONNECT ");
  EXPECT_EQ(text(box, 14, 28, 24), " Press  \"X\"  to EXIT or ");
  EXPECT_EQ(text(box, 15, 26, 28), " ANY OTHER KEY  to CONTINUE ");
  EXPECT_TRUE(in_scheme(box, 12, 34, 12, w.vars().BANNER));
  EXPECT_EQ(w.modem.line_speed(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DialerHangUp,
    ::testing::Values(HangUpCase{"error_then_x", {"4", 100}, "X", true},
                      HangUpCase{"silent_then_small_x", {"", 0}, "x", true},
                      HangUpCase{"error_then_another_key", {"4", 100}, "n", false},
                      // Keys whose codes end in the byte of "X" or "x".
                      HangUpCase{"error_then_shift_f5",
                                 {"4", 100},
                                 "",
                                 false,
                                 rt::key::function_key(5, rt::key::Modifier::kShift)},
                      HangUpCase{"error_then_alt_1", {"4", 100}, "", false, rt::key::alt('1')}),
    [](const auto& info) { return std::string(info.param.label); });

// OK ("0") and NO CARRIER ("3") both confirm the hang-up: the redial menu follows at once,
// without the box of a refused disconnect.
TEST(Dialer, AHangUpAnsweredOkOrNoCarrierLeadsStraightToTheRedialMenu) {
  for (const char* code : {"0", "3"}) {
    SCOPED_TRACE(std::string("hang-up answered ") + code);
    W w;
    w.store(kOnePerson);
    w.modem.reply("ATH", {code, 100});
    w.script(W::joined({W::to_entry("7", "N", "\r"),
                        W::to_dialling("H", "L"),
                        {W::at(20, 29, " DIALING, PLEASE WAIT ", "k")},
                        after_call()}));
    w.run();
    ASSERT_EQ(w.steps_left(), 0u);
    for (const rt::ScreenBuffer& screen : w.seen) {
      EXPECT_NE(text(screen, 11, 29, 22), " MODEM DID NOT ACCEPT ");
    }
    EXPECT_EQ(text(w.seen[8], 24, 1, 14), " REDIAL NUMBER");
    EXPECT_EQ(w.modem.received(),
              kStartBytes + command_bytes("ATDT 2345678") + kAbort + kHangUp + kLeaveBytes);
  }
}

TEST(Dialer, YesAtTheRedialMenuDialsTheSameNumberAgain) {
  W w;
  w.store(kOnePerson);
  w.script(
      W::joined({W::to_entry("7", "N", "\r"),
                 W::to_dialling("H", "T"),
                 {W::at(20, 29, " DIALING, PLEASE WAIT ", "k"), W::at(24, 1, " REDIAL NUMBER", "Y"),
                  W::at(20, 29, " DIALING, PLEASE WAIT ", "k")},
                 after_call()}));
  w.run();
  ASSERT_EQ(w.steps_left(), 0u);
  const std::string call = command_bytes("ATDT 12122345678") + kAbort + kHangUp;
  EXPECT_EQ(w.modem.received(), kStartBytes + call + call + kLeaveBytes);
}

TEST(Dialer, AFailedPortResetOnLeavingIsInformationOnly) {
  W w;
  w.store(kOnePerson);
  // The modem goes away while the dialer resets it, so the line cannot be dropped.
  const auto pull_the_plug = [&w](const HeadlessTerminal& t) {
    if (t.row(11, 26, 28) != " RESETING MODEM TO DEFAULTS ") return false;
    w.modem.unplug();
    return true;
  };
  w.script({W::at(3, 23, " TYPE  Y  TO CONTINUE  N  TO EXIT ", "\r"),
            W::at(7, 22, "       SELECT DESIRED BOOK        ", "8"), Step{pull_the_plug, ""},
            W::at(11, 27, " INFORMATION ONLY MESSAGE ", " ")});
  w.run();
  ASSERT_EQ(w.steps_left(), 0u);
  const rt::ScreenBuffer& box = w.seen[3];
  EXPECT_EQ(text(box, 13, 16, 48), " UNABLE TO SET PORT TO DISCONNECT CONFIGURATION ");
  EXPECT_EQ(text(box, 15, 21, 38), " Press ANY KEY to RETURN to MAIN MENU ");
  EXPECT_EQ(text(box, 9, 15, 2), "\xC9\xCD");
  EXPECT_FALSE(w.h.rt.table);
  EXPECT_FALSE(w.h.rt.serial.is_open(0));
}

// --- The wait for the modem
// ------------------------------------------------------------------------

class ModemWait : public ::testing::Test {
 protected:
  ModemWait() {
    w.vars().COMMO = 0;
    EXPECT_TRUE(w.h.rt.serial.open(0, 1200));
  }
  W w;
};

TEST_F(ModemWait, AWaitOverMidnightEndsOnTime) {
  w.h.clock.set(2026, 5, 1, 23, 59, 30);
  w.vars().FROM_DIAL = false;
  CHK_COMMO(w.h.app, 50);
  EXPECT_EQ(w.vars().GETTER, std::string(1, '\xDB'));
  const double now = w.h.clock.seconds_since_midnight();
  EXPECT_GE(now, 20.0);
  EXPECT_LT(now, 20.2) << "ends at 00:00:20, not a day later";
  EXPECT_EQ(w.h.clock.now().tm_mday, 2);
}

TEST_F(ModemWait, AClockSetBackOrForwardNeitherStretchesNorCutsTheWait) {
  for (double jump : {-3600.0, 7200.0}) {
    const long long start = w.h.clock.monotonic_ms();
    bool jumped = false;
    w.h.terminal.on_poll([&](HeadlessTerminal&) {
      w.h.clock.advance_ms(50);
      if (!jumped && w.h.clock.monotonic_ms() - start > 10'000) {
        jumped = true;
        w.h.clock.set_seconds_since_midnight(w.h.clock.seconds_since_midnight() + jump);
      }
    });
    CHK_COMMO(w.h.app, 50);
    const long long waited = w.h.clock.monotonic_ms() - start;
    EXPECT_GE(waited, 50'000);
    EXPECT_LT(waited, 50'200);
  }
}

TEST_F(ModemWait, OtherCharactersArePassedOverUntilAResultCode) {
  w.modem.send_now("\r2\r\n2\rX0\r");
  CHK_COMMO(w.h.app, 5);
  EXPECT_EQ(w.vars().GETTER, "0");
  EXPECT_EQ(w.vars().RETURNER, 1);
}

TEST_F(ModemWait, OutsideDialModeAKeyEndsTheWaitWithTheBlock) {
  int polls = 0;
  w.h.terminal.on_poll([&](HeadlessTerminal& t) {
    w.h.clock.advance_ms(50);
    if (++polls == 20) t.type_ahead("z");
  });
  const long long start = w.h.clock.monotonic_ms();
  CHK_COMMO(w.h.app, 5);
  EXPECT_EQ(w.vars().GETTER, std::string(1, '\xDB'));
  EXPECT_EQ(w.h.clock.monotonic_ms() - start, 1000);
  EXPECT_EQ(w.h.rt.keyboard.last_key(), 'z');
}

// The wait on the real clock, against a modem that chatters for three seconds from the start:
// noise, or a modem at another speed, keeps the line from ever falling silent.
class ModemWaitOnTheRealClock : public ::testing::Test {
 protected:
  ModemWaitOnTheRealClock() {
    std::filesystem::create_directory(dir / "dosdevices");
    modem.link_as((dir / "dosdevices" / "com1").string());
    app.vars.COMMO = 0;
    EXPECT_TRUE(runtime.serial.open(0, 1200));
    modem.chatter("~2~", 3000);
    modem.run_in_real_time();
  }

  ScratchDir dir;
  ScriptedModem modem;
  HeadlessTerminal terminal;
  rt::SystemClock clock;
  RecordingSpeaker speaker;
  rt::Runtime runtime{terminal, clock, speaker, dir.str()};
  App app{runtime};
};

// A line that never falls silent still ends the wait at its deadline: with a wait of a fifth of
// a second, a wait that read on until the line fell silent would end only after it stopped.
TEST_F(ModemWaitOnTheRealClock, ALineThatNeverFallsSilentStillEndsTheWaitAtItsDeadline) {
  CHK_COMMO(app, 0.2);
  EXPECT_TRUE(modem.chattering()) << "the wait ended only once the line fell silent";
  EXPECT_EQ(app.vars.GETTER, std::string(1, '\xDB'));
  EXPECT_EQ(app.vars.RETURNER, 1);
}

// The keyboard is looked at every tenth of a second even while the line never falls silent: a
// key pressed a fifth of a second into a wait of two seconds ends it then, as it would on a
// quiet line, and is not left waiting for whatever comes after the wait.
TEST_F(ModemWaitOnTheRealClock, AKeyEndsTheWaitWhileTheLineNeverFallsSilent) {
  const auto start = std::chrono::steady_clock::now();
  const auto elapsed_ms = [&start] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
  };
  terminal.on_poll([&](HeadlessTerminal& t) {
    if (elapsed_ms() >= 200 && t.queue_empty()) t.type_ahead("z");
  });
  CHK_COMMO(app, 2.0);
  EXPECT_LT(elapsed_ms(), 1000) << "the key ended the wait";
  EXPECT_TRUE(modem.chattering());
  EXPECT_EQ(app.vars.GETTER, std::string(1, '\xDB'));
  EXPECT_EQ(runtime.keyboard.last_key(), 'z');
}

}  // namespace
}  // namespace plova::testing
