#include "screen/ncurses_terminal.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "screen/keys.h"

namespace plova::rt {
namespace {

constexpr int kNoKey = -1;

// Runs the real terminal in a child process on a fresh pty of 80 x 25, as a program would on a
// terminal window. The child shows a screen whose first cells are "A" in bright yellow on blue
// and "B" in white on red, then reports every read_key result through a pipe: it first polls
// once (reporting kNoKey when nothing was waiting), then reads until it sees "q".
class PtyTerminal : public ::testing::Test {
 protected:
  void SetUp() override { start("xterm-256color"); }
  void TearDown() override { stop(); }

  void start(const char* term) {
    stop();
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    child_ = forkpty(&master_, nullptr, nullptr, &size);
    ASSERT_GE(child_, 0);
    if (child_ == 0) {
      close(report[0]);
      run_child(report[1], term);
    }
    close(report[1]);
    report_ = report[0];
    stop_ = false;
    drain_ = std::thread([this] { drain_output(); });
  }

  void stop() {
    if (child_ > 0) {
      type("q");
      int status = 0;
      waitpid(child_, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
      child_ = -1;
    }
    stop_ = true;
    if (drain_.joinable()) drain_.join();
    if (master_ >= 0) close(master_);
    if (report_ >= 0) close(report_);
    master_ = report_ = -1;
    output_.clear();
  }

  [[noreturn]] static void run_child(int report, const char* term) {
    setenv("TERM", term, 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    int exit_code = 0;
    {
      auto opening = NcursesTerminal::open();
      if (!opening) _exit(3);
      ScreenBuffer screen;
      screen.at(0, 0) = Cell{'A', make_attr(14, 1)};
      screen.at(0, 1) = Cell{'B', make_attr(7, 4)};
      opening.terminal->present(screen);
      auto send = [&](int value) {
        if (write(report, &value, sizeof value) != sizeof value) exit_code = 4;
      };
      int k = opening.terminal->read_key(0).value_or(kNoKey);
      send(k);
      while (k != 'q') {
        k = opening.terminal->read_key(-1).value_or(kNoKey);
        send(k);
      }
    }
    _exit(exit_code);
  }

  // Keeps the pty's output flowing, so that the child never blocks on drawing, and keeps it.
  void drain_output() {
    char buffer[4096];
    while (!stop_) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) return;
      std::lock_guard lock(output_mutex_);
      output_.append(buffer, static_cast<std::size_t>(n));
    }
  }

  // Whether the terminal has written `text`, waiting for it a generous while.
  bool wrote(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
      {
        std::lock_guard lock(output_mutex_);
        if (output_.find(text) != std::string::npos) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
  }
  std::string output() {
    std::lock_guard lock(output_mutex_);
    return output_;
  }

  void type(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // The next reported key, or nothing within a generous limit.
  std::optional<int> next_report() {
    pollfd p{report_, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) return std::nullopt;
    int value = 0;
    if (read(report_, &value, sizeof value) != sizeof value) return std::nullopt;
    return value;
  }

  pid_t child_ = -1;
  int master_ = -1;
  int report_ = -1;
  std::atomic<bool> stop_ = false;
  std::thread drain_;
  std::mutex output_mutex_;
  std::string output_;
};

TEST_F(PtyTerminal, PollWithoutTypingReturnsNoKey) { EXPECT_EQ(next_report(), kNoKey); }

TEST_F(PtyTerminal, KeysArriveAsPcCodes) {
  ASSERT_EQ(next_report(), kNoKey);
  struct Case {
    const char* name;
    std::string bytes;
    int key;
  };
  const Case cases[] = {
      {"lone escape", "\x1b", key::kEsc},
      {"cursor up", "\x1b[A", key::kUp},
      {"application home", "\x1bOH", key::kHome},
      {"tmux end", "\x1b[4~", key::kEnd},
      {"ctrl right", "\x1b[1;5C", key::kCtrlRight},
      {"page down", "\x1b[6~", key::kPgDn},
      {"enter", "\r", key::kEnter},
      {"backspace", "\x7f", key::kBackspace},
      {"ctrl-c is a key, not an interrupt", "\x03", key::kPgDn},
      {"ctrl-s is a key, not flow control", "\x13", key::kLeft},
      {"alt x", "\x1bx", key::alt('x')},
      {"F1", "\x1bOP", key::kF1},
      {"F12", "\x1b[24~", key::kF12},
      {"u umlaut", "\xc3\xbc", 0x81},
      {"letter", "a", 'a'},
  };
  for (const Case& c : cases) {
    type(c.bytes);
    EXPECT_EQ(next_report(), c.key) << c.name;
  }
}

TEST_F(PtyTerminal, MouseReportAndCharacterOutsideTheSetAreIgnored) {
  ASSERT_EQ(next_report(), kNoKey);
  type(
      "\x1b[<0;3;4M\xe2\x82\xac"
      "z");
  EXPECT_EQ(next_report(), 'z');
}

// vt100's terminfo gives F5 and up the application keypad's codes; they stay keypad keys.
TEST_F(PtyTerminal, KeypadCodesThatTerminfoCallsFunctionKeysStayKeypadKeys) {
  start("vt100");
  ASSERT_EQ(next_report(), kNoKey);
  type("\x1bOt");
  EXPECT_EQ(next_report(), '4');
  type("\x1bOP");
  EXPECT_EQ(next_report(), key::kF1);
}

// PC blue (1) is terminal colour 4 and PC red (4) terminal colour 1; bright yellow is colour 11
// where the terminal has sixteen.
TEST_F(PtyTerminal, PcColoursMapWithRedAndBlueSwapped) {
  ASSERT_EQ(next_report(), kNoKey);
  EXPECT_TRUE(wrote("\x1b[93m\x1b[44mA")) << output();
  EXPECT_TRUE(wrote("\x1b[37m\x1b[41mB")) << output();
}

TEST_F(PtyTerminal, EightColourTerminalShowsBrightAsBold) {
  start("xterm");
  ASSERT_EQ(next_report(), kNoKey);
  // "A" alone would also match the end of a cursor movement; wait for the second cell in its
  // colours, which comes after the first.
  EXPECT_TRUE(wrote("\x1b[41mB")) << output();
  const std::string shown = output();
  EXPECT_NE(shown.find("\x1b[33m"), std::string::npos) << shown;
  EXPECT_NE(shown.find(";1m"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("\x1b[93m"), std::string::npos) << shown;
}

TEST(SizeNotice, AlwaysNamesTheSizeNeededAndTheSizeSeen) {
  using Lines = std::vector<std::string>;
  struct Case {
    int rows, cols;
    Lines lines;
  };
  const Case cases[] = {
      {24, 80, {"PLOVA needs a terminal of at least 80 x 25; this one is 80 x 24."}},
      {25, 64, {"PLOVA needs a terminal of at least 80 x 25; this one is 64 x 25."}},
      {24, 60, {"PLOVA needs a terminal of at least 80 x 25; this one is", "60 x 24."}},
      {30, 40, {"PLOVA needs a terminal of at least", "80 x 25; this one is 40 x 30."}},
      {10, 20, {"PLOVA needs a", "terminal of at least", "80 x 25; this one is", "20 x 10."}},
      {3, 20, {"PLOVA needs 80 x 25;", "this is 20 x 3."}},
      {1, 40, {"PLOVA needs 80 x 25; this is 40 x 1."}},
      {1, 20, {"Needs 80x25, is 20x1"}},
      {3, 10, {"Needs", "80x25, is", "10x3"}},
      // Smaller still, no form fits: as much as the window holds.
      {2, 10, {"Needs", "80x25, is"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(size_notice(c.rows, c.cols), c.lines) << c.rows << " x " << c.cols;
  }
}

}  // namespace
}  // namespace plova::rt
