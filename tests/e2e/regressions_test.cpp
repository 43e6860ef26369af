// Faults found by driving the real program in a terminal, each kept here as the short run that
// showed it.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "e2e/tmux_session.h"

namespace plova::e2e {
namespace {

std::set<std::string> words_of(const std::string& text) {
  std::set<std::string> words;
  std::istringstream split(text);
  for (std::string word; split >> word;) words.insert(word);
  return words;
}

// A quit signal sent with kill, or an illegal instruction, used to end the program with the
// terminal still in raw mode: no echo, no line editing, no interrupt key.
TEST(Regressions, QuitAndIllegalInstructionSignalsGiveTheTerminalBack) {
  for (int sig : {SIGQUIT, SIGILL}) {
    SCOPED_TRACE("signal " + std::to_string(sig));
    TmuxSession tmux;
    tmux.start_recorded(80, 25, shell_quote(PLOVA_BINARY));
    expect_screen(tmux, shows(24, 0, U"Press any key to continue..."), "the title screen");
    const pid_t pid = std::stoi(read_file(tmux.dir() / "pid"));
    ASSERT_EQ(kill(pid, sig), 0);
    const auto status = tmux.wait_for_file("status");
    ASSERT_TRUE(status.has_value()) << dump_screen(tmux.capture());
    EXPECT_EQ(*status, std::to_string(128 + sig) + "\n");
    ASSERT_TRUE(tmux.wait_for_file("modes").has_value());
    const std::set<std::string> modes = words_of(read_file(tmux.dir() / "modes"));
    for (const char* mode : {"icanon", "echo", "isig", "icrnl", "ixon"}) {
      EXPECT_TRUE(modes.contains(mode)) << mode << " not restored";
    }
  }
}

}  // namespace
}  // namespace plova::e2e
