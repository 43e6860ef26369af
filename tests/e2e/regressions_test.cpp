// Faults found by driving the real program in a terminal, each kept here as the short run that
// showed it.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "e2e/tmux_session.h"

namespace plova::e2e {
namespace {

// A quit signal sent with kill, or an illegal instruction, used to end the program with the
// terminal still in raw mode: no echo, no line editing, no interrupt key.
TEST(Regressions, QuitAndIllegalInstructionSignalsGiveTheTerminalBack) {
  for (int sig : {SIGQUIT, SIGILL}) {
    SCOPED_TRACE("signal " + std::to_string(sig));
    TmuxSession tmux;
    tmux.start_recorded(80, 25, shell_quote(PLOVA_BINARY));
    expect_screen(tmux, shows(24, 0, U"Press any key to continue..."), "the title screen");
    const auto status = end_with_signal(tmux, sig);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, std::to_string(128 + sig) + "\n");
    expect_terminal_modes_restored(tmux);
  }
}

}  // namespace
}  // namespace plova::e2e
