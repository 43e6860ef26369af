// Signals sent to the real program in a terminal: each one that ends it gives the terminal back
// first, exactly as the shell had it; those of a failed write are ignored; a stop gives the
// terminal back and going on draws the screen again.
#include <gtest/gtest.h>
#include <signal.h>

#include <ostream>
#include <string>

#include "e2e/tmux_session.h"
#include "support/case_names.h"

namespace plova::e2e {
namespace {

struct SignalCase {
  const char* name;
  int sig;
  friend void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.name; }
};

bool shows_title(const std::vector<std::u32string>& screen) { return shows_title_screen(screen); }

class EndingSignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(EndingSignal, EndsTheProgramWithTheTerminalAsTheShellHadIt) {
  TmuxSession tmux;
  tmux.start_recorded(80, 25, shell_quote(PLOVA_BINARY));
  expect_screen(tmux, shows_title, "the title screen");
  const auto status = end_with_signal(tmux, GetParam().sig);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, std::to_string(128 + GetParam().sig) + "\n");
  expect_terminal_modes_as_before(tmux);
  EXPECT_FALSE(shows_title(tmux.capture())) << dump_screen(tmux.capture());
}

INSTANTIATE_TEST_SUITE_P(
    Signals, EndingSignal,
    ::testing::Values(SignalCase{"CpuTimeLimit", SIGXCPU}, SignalCase{"Trap", SIGTRAP},
                      SignalCase{"BadSystemCall", SIGSYS}, SignalCase{"User1", SIGUSR1},
                      SignalCase{"User2", SIGUSR2}, SignalCase{"Alarm", SIGALRM},
                      SignalCase{"VirtualAlarm", SIGVTALRM}, SignalCase{"Profiling", SIGPROF},
                      SignalCase{"StackFault", SIGSTKFLT}, SignalCase{"PowerFailure", SIGPWR},
                      SignalCase{"InputOutput", SIGIO}, SignalCase{"RealTime", SIGRTMIN + 3}),
    testing::NameFromLabel());

class IgnoredSignal : public ::testing::TestWithParam<SignalCase> {};

// A write that cannot be done fails with its reason instead of raising these; sent by hand, they
// change nothing.
TEST_P(IgnoredSignal, LeavesTheProgramRunning) {
  TmuxSession tmux;
  tmux.start_recorded(80, 25, shell_quote(PLOVA_BINARY));
  expect_screen(tmux, shows_title, "the title screen");
  const std::string pid = read_file(tmux.dir() / "pid");
  ASSERT_FALSE(pid.empty());
  ASSERT_EQ(::kill(std::stoi(pid), GetParam().sig), 0);
  play(tmux, {{shows_title, "the title screen after the signal", "", "Space"},
              {shows(5, 27, U" PERSONAL & COMPUTER DATA "), "the first setup", "", "Escape"}});
  EXPECT_EQ(tmux.wait_for_file("status"), "0\n") << dump_screen(tmux.capture());
  expect_terminal_modes_as_before(tmux);
}

INSTANTIATE_TEST_SUITE_P(Signals, IgnoredSignal,
                         ::testing::Values(SignalCase{"BrokenPipe", SIGPIPE},
                                           SignalCase{"FileTooLarge", SIGXFSZ}),
                         testing::NameFromLabel());

struct StopCase {
  const char* name;
  int sig;
  bool gives_terminal_back;  // SIGSTOP cannot be caught
  friend void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }
};

class Stop : public ::testing::TestWithParam<StopCase> {};

// The program runs as a job of a shell with job control, which takes the terminal's modes when
// the job stops ("modes-stopped") and waits for the file "go-on" before it continues the job.
// Meanwhile another program clears the terminal's screen.
TEST_P(Stop, GoingOnTakesTheTerminalAgainAndDrawsTheScreenAnew) {
  TmuxSession tmux;
  const std::string script =
      "set -m; stty -a >modes-before; " + shell_quote(PLOVA_BINARY) +
      " & echo $! >pid; fg; stty -a >modes-stopped; "
      "until [ -f go-on ]; do sleep 0.05; done; kill -CONT $(cat pid); fg; echo $? >status; "
      "stty -a >modes";
  tmux.start(80, 25, "sh -c " + shell_quote(script));
  expect_screen(tmux, shows_title, "the title screen");
  const std::string pid = read_file(tmux.dir() / "pid");
  ASSERT_FALSE(pid.empty());
  ASSERT_EQ(::kill(std::stoi(pid), GetParam().sig), 0);

  ASSERT_TRUE(tmux.wait_for_file("modes-stopped").has_value()) << "the program did not stop";
  if (GetParam().gives_terminal_back) {
    expect_terminal_modes_as_before(tmux, "modes-stopped");
    EXPECT_FALSE(shows_title(tmux.capture()))
        << "the program's screen still stands while it is stopped\n"
        << dump_screen(tmux.capture());
  }
  run_command("printf '\\033[2J' >" + shell_quote(tmux.pane_format("#{pane_tty}")));
  write_file(tmux.dir() / "go-on", "");
  play(tmux, {{shows_title, "the title screen drawn again", "", "Space"},
              {shows(5, 27, U" PERSONAL & COMPUTER DATA "), "the first setup", "", "Escape"}});
  EXPECT_EQ(tmux.wait_for_file("status"), "0\n") << dump_screen(tmux.capture());
  expect_terminal_modes_as_before(tmux);
}

INSTANTIATE_TEST_SUITE_P(Signals, Stop,
                         ::testing::Values(StopCase{"TerminalStop", SIGTSTP, true},
                                           StopCase{"UncaughtStop", SIGSTOP, false}),
                         testing::NameFromLabel());

}  // namespace
}  // namespace plova::e2e
