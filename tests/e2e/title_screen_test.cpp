/*
 * Runs the program in a private tmux window, waits until an expected screen appears, then compares
 * captured rows, attributes or files with fixed text. Each test owns its session, so no window or
 * temporary directory is shared between cases. Tests that need the exit status or terminal modes
 * start through a wrapping shell, which writes them to files once the program has ended. The wait
 * for a screen comes before keys, signals or comparisons, because a capture taken earlier could
 * show a half-drawn window.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "e2e/tmux_session.h"

namespace plova::e2e {
namespace {

const std::u32string kPressAnyKey = U"Press any key to continue...";

std::string plova_command() { return shell_quote(PLOVA_BINARY); }

// The prompt must begin in column 0 of row 24, the last row of an 80 x 25 window. A capture with
// fewer rows gives an empty row and so a plain false.
bool shows_title(const std::vector<std::u32string>& screen) {
  return row_of(screen, 24).starts_with(kPressAnyKey);
}

std::string dump(const std::vector<std::u32string>& screen) { return dump_screen(screen); }

TEST(TitleScreen, ShowsDoubleFramesAndPromptAt80x25) {
  TmuxSession tmux;
  tmux.start(80, 25, plova_command());
  ASSERT_TRUE(tmux.wait_for_screen(shows_title)) << dump(tmux.capture());
  const auto screen = tmux.capture();

  // Both frames start on row 3; the small one crosses the large one's top line.
  EXPECT_EQ(row_of(screen, 3), U"╔════════╔" + std::u32string(60, U'═') + U"╗════════╗");
  EXPECT_EQ(row_of(screen, 10), U"║        ╚" + std::u32string(60, U'═') + U"╝        ║");
  EXPECT_EQ(row_of(screen, 23), U"╚" + std::u32string(78, U'═') + U"╝");
  for (std::size_t r = 11; r <= 22; ++r) {
    EXPECT_EQ(row_of(screen, r), U"║" + std::u32string(78, U' ') + U"║") << "row " << r;
  }
  // The small frame's inside covers columns 10 to 69, so a 36-character title starts at 10 + (60 -
  // 36) / 2 = 22; the 8-character name below starts at 36 by the same sum.
  EXPECT_EQ(row_of(screen, 7).substr(22, 36), U" The Quillfen's Address Book System ");
  EXPECT_EQ(row_of(screen, 8).substr(36, 8), U" PLOVA! ");
  EXPECT_NE(row_of(screen, 1).find(U"Version 2.1"), std::u32string::npos) << dump(screen);
  EXPECT_EQ(row_of(screen, 24), kPressAnyKey);

  // Every cell carries its own background: the terminal's default colour never shows.
  const std::string colours = tmux.capture_with_attributes();
  // 47 selects a white background and 49 the terminal's default one.
  EXPECT_NE(colours.find("\x1b[47m"), std::string::npos);
  EXPECT_EQ(colours.find("\x1b[49m"), std::string::npos);
}

// Starts the program in a shell that, once the program has ended, writes the terminal's modes
// to "modes" and the exit status to "status" and then stays: a window's cursor and screen can
// be read only while something runs in it.
void start_and_stay(TmuxSession& tmux) {
  // The exec keeps the process number that was just written, so the pid file names the program
  // itself and end_with_signal reaches it, not the shell. No "modes-before" is written here, so
  // only the check for restored modes fits this start.
  const std::string program = "sh -c " + shell_quote("echo $$ >pid; exec " + plova_command());
  tmux.start(
      80, 25,
      "sh -c " + shell_quote(program + "; s=$?; stty -a >modes; echo $s >status; exec sleep 600"));
}

// The terminal as the program found it: the alternate screen left, the cursor shown, and the
// line modes back.
void expect_terminal_given_back(TmuxSession& tmux) {
  // Polled, not read once: this start writes the status without waiting for tmux to take in the
  // program's last output.
  EXPECT_TRUE(tmux.wait_until([&] { return tmux.pane_format("#{alternate_on}") == "0"; }))
      << "still on the alternate screen";
  EXPECT_TRUE(tmux.wait_until([&] { return tmux.pane_format("#{cursor_flag}") == "1"; }))
      << "the cursor is still hidden";
  expect_terminal_modes_restored(tmux);
}

// The first setup follows the title in an empty directory; Esc there ends the program.
bool shows_first_setup(const std::vector<std::u32string>& screen) {
  return row_of(screen, 5).find(U" PERSONAL & COMPUTER DATA ") != std::u32string::npos;
}

TEST(TitleScreen, AKeyLeadsOnAndLeavingGivesTheScreenBack) {
  TmuxSession tmux;
  start_and_stay(tmux);
  ASSERT_TRUE(tmux.wait_for_screen(shows_title)) << dump(tmux.capture());
  tmux.send_keys("x");
  ASSERT_TRUE(tmux.wait_for_screen(shows_first_setup)) << dump(tmux.capture());
  tmux.send_keys("Escape");
  EXPECT_EQ(tmux.wait_for_file("status"), "0\n");
  expect_terminal_given_back(tmux);
  // A limit of zero makes one check at once; the default limit would spend ten seconds confirming
  // that the title stays away.
  EXPECT_FALSE(tmux.wait_for_screen(shows_title, std::chrono::milliseconds(0)))
      << dump(tmux.capture());
}

TEST(TitleScreen, NonUtf8LocaleDrawsFramesInAscii) {
  TmuxSession tmux;
  // Overrides the UTF-8 locale the session sets, for the program alone; tmux still reads the
  // window as UTF-8.
  tmux.start(80, 25, "env LC_ALL=C " + plova_command());
  ASSERT_TRUE(tmux.wait_for_screen(shows_title)) << dump(tmux.capture());
  const auto screen = tmux.capture();
  EXPECT_EQ(row_of(screen, 3), U"+========+" + std::u32string(60, U'=') + U"+========+");
  EXPECT_EQ(row_of(screen, 23), U"+" + std::u32string(78, U'=') + U"+");
  EXPECT_EQ(row_of(screen, 15), U"|" + std::u32string(78, U' ') + U"|");
}

TEST(TitleScreen, TerminalWithoutColoursShowsBannerInReverseVideo) {
  TmuxSession tmux;
  tmux.start(80, 25, "env TERM=vt100 " + plova_command());
  ASSERT_TRUE(tmux.wait_for_screen(shows_title)) << dump(tmux.capture());
  const std::string shown = tmux.capture_with_attributes();
  EXPECT_NE(shown.find("\x1b[7m"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("\x1b[47m"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("\x1b[40m"), std::string::npos) << shown;
}

TEST(TitleScreen, TerminalThatCannotPlaceTheCursorEndsWithAMessage) {
  TmuxSession tmux;
  // The redirection is relative to the session's temporary directory, where the window starts.
  tmux.start_recorded(80, 25, "env TERM=dumb " + plova_command() + " 2>err.txt");
  EXPECT_EQ(tmux.wait_for_file("status"), "1\n");
  EXPECT_EQ(read_file(tmux.dir() / "err.txt"),
            "plova: terminal type \"dumb\" cannot place the cursor\n");
}

TEST(TitleScreen, SmallTerminalShowsItsSizeUntilResized) {
  TmuxSession tmux;
  tmux.start(80, 24, plova_command());
  const std::u32string message =
      U"PLOVA needs a terminal of at least 80 x 25; this one is 80 x 24.";
  ASSERT_TRUE(tmux.wait_for_screen([&](const auto& screen) {
    return row_of(screen, 0) == message;
  })) << dump(tmux.capture());
  EXPECT_FALSE(shows_title(tmux.capture()));

  tmux.resize(80, 25);
  ASSERT_TRUE(tmux.wait_for_screen(shows_title)) << dump(tmux.capture());
  EXPECT_EQ(row_of(tmux.capture(), 23), U"╚" + std::u32string(78, U'═') + U"╝");
  // Windows remain after their command ends, so a visible title alone would not prove that the
  // program is still running.
  EXPECT_EQ(tmux.pane_format("#{pane_dead}"), "0");
}

TEST(TitleScreen, NarrowTerminalShowsTheWholeSizeNoticeOnTwoLines) {
  TmuxSession tmux;
  tmux.start(60, 24, plova_command());
  // The first line has 55 characters. " 60 x" would still fit in 60 columns, but the size is kept
  // whole and moves down together.
  ASSERT_TRUE(tmux.wait_for_screen([](const auto& screen) {
    return row_of(screen, 0) == U"PLOVA needs a terminal of at least 80 x 25; this one is" &&
           row_of(screen, 1) == U"60 x 24.";
  })) << dump(tmux.capture());
}

TEST(TitleScreen, LargerTerminalShowsTheScreenAtTopLeft) {
  TmuxSession tmux;
  tmux.start(100, 30, plova_command());
  ASSERT_TRUE(tmux.wait_for_screen(shows_title)) << dump(tmux.capture());
  const auto screen = tmux.capture();
  EXPECT_EQ(row_of(screen, 23).substr(0, 80), U"╚" + std::u32string(78, U'═') + U"╝");
  // Searching from column 80 also passes when tmux has trimmed the row's trailing blanks.
  EXPECT_EQ(row_of(screen, 23).find_first_not_of(U' ', 80), std::u32string::npos);
}

TEST(TitleScreen, RedirectedOutputCannotReachTheScreen) {
  TmuxSession tmux;
  // None of the three standard streams leads to the terminal, yet the screen must appear and keys
  // must arrive.
  tmux.start_recorded(80, 25, plova_command() + " >out.txt 2>&1 </dev/null");
  ASSERT_TRUE(tmux.wait_for_screen(shows_title)) << dump(tmux.capture());
  tmux.send_keys("Enter");
  ASSERT_TRUE(tmux.wait_for_screen(shows_first_setup)) << dump(tmux.capture());
  tmux.send_keys("Escape");
  EXPECT_EQ(tmux.wait_for_file("status"), "0\n");
  EXPECT_EQ(read_file(tmux.dir() / "out.txt"), "");
}

TEST(TitleScreen, SignalsGiveTheTerminalBack) {
  // A fresh session for each signal keeps one run's pid and status files from being read by the
  // next.
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGSEGV}) {
    SCOPED_TRACE("signal " + std::to_string(sig));
    TmuxSession tmux;
    start_and_stay(tmux);
    ASSERT_TRUE(tmux.wait_for_screen(shows_title)) << dump(tmux.capture());
    const auto status = end_with_signal(tmux, sig);
    ASSERT_TRUE(status.has_value());
    // Any non-zero status is accepted here; the exact number is not checked.
    EXPECT_NE(*status, "0\n");
    expect_terminal_given_back(tmux);
    EXPECT_FALSE(shows_title(tmux.capture())) << dump(tmux.capture());
  }
}

}  // namespace
}  // namespace plova::e2e
