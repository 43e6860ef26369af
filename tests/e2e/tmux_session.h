// A private tmux server for end-to-end tests: runs a command in a detached window of a given
// size inside a temporary directory, and reads the window back as text. Every wait polls with a
// deadline, so a slow machine costs time, never a false failure.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/command.h"
#include "support/files.h"
#include "support/utf8.h"

namespace plova::e2e {

using testing::read_file;
using testing::shell_quote;
using testing::write_file;

// What a shell command wrote on standard output.
inline std::string run_command(const std::string& command) {
  return testing::run_command(command).output;
}

// Positions in a captured window count characters, not bytes.
using testing::decode_utf8;
using testing::to_utf8;

// Row `row` of a captured window, empty past its end.
inline std::u32string row_of(const std::vector<std::u32string>& screen, std::size_t row) {
  return row < screen.size() ? screen[row] : std::u32string();
}

// A captured window as text, for failure messages.
inline std::string dump_screen(const std::vector<std::u32string>& screen) {
  std::string out;
  for (const auto& row : screen) out += to_utf8(row) + "\n";
  return out;
}

class TmuxSession {
 public:
  TmuxSession() {
    static int counter = 0;
    const std::string id = std::to_string(getpid()) + "-" + std::to_string(++counter);
    socket_ = "plova-e2e-" + id;
    char pattern[] = "/tmp/plova-e2e-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made != nullptr) dir_ = made;
  }
  ~TmuxSession() {
    run_command(tmux() + " kill-server 2>/dev/null");
    // tmux leaves the socket file of a killed server behind.
    std::error_code ignored;
    if (!socket_path_.empty()) std::filesystem::remove(socket_path_, ignored);
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  const std::filesystem::path& dir() const { return dir_; }

  // Starts `command` (a sh command line) in a cols x rows window in the temporary directory. The
  // window stays when the command ends, so that what it left on the screen can be read.
  void start(int cols, int rows, const std::string& command) {
    ASSERT_FALSE(dir_.empty()) << "no temporary directory";
    const std::filesystem::path config = dir_ / "tmux.conf";
    std::ofstream(config) << "set -g default-terminal " << terminal_type() << "\n"
                          << "set -g escape-time 0\n"
                          << "set -g remain-on-exit on\n"
                          << "set -g status off\n";
    const testing::CommandResult started = testing::run_command(
        "env -u TMUX LC_ALL=C.UTF-8 " + tmux() + " -f " + shell_quote(config.string()) +
        " new-session -d -s plova -x " + std::to_string(cols) + " -y " + std::to_string(rows) +
        " -c " + shell_quote(dir_.string()) + " -e LC_ALL=C.UTF-8 " +
        shell_quote("exec " + command) + " 2>&1");
    ASSERT_EQ(started.exit_code, 0) << "tmux did not start: " << started.output;
    socket_path_ = pane_format("#{socket_path}");
  }

  // Starts `command` in the foreground of a shell that writes the terminal's modes to the file
  // "modes-before", its pid to "pid" and, when it has ended, its exit status to "status" and the
  // terminal's modes to "modes". (tmux
  // itself does not always collect the status of a window's process in time.) The status is
  // written only once tmux has taken in everything the command wrote to the window: the shell
  // sets the pane's title after the command and waits, a bounded while, until tmux shows that
  // title. So a capture after the status has arrived sees the screen the command left.
  void start_recorded(int cols, int rows, const std::string& command) {
    const std::string ended = "plova-command-ended";
    const std::string title_seen =
        "[ \"$(" + tmux() + " display-message -p -t plova '#{pane_title}')\" = " + ended + " ]";
    start(cols, rows,
          "sh -c " + shell_quote("stty -a >modes-before; sh -c " +
                                 shell_quote("echo $$ >pid; exec " + command) +
                                 "; s=$?; printf '\\033]2;" + ended + "\\033\\\\'; i=0; " +
                                 "until " + title_seen + " || [ $i -ge 200 ]; do sleep 0.05; " +
                                 "i=$((i+1)); done; echo $s >status; stty -a >modes"));
  }

  void resize(int cols, int rows) {
    run_command(tmux() + " resize-window -t plova -x " + std::to_string(cols) + " -y " +
                std::to_string(rows));
  }
  void send_keys(const std::string& keys) { run_command(tmux() + " send-keys -t plova " + keys); }
  // Types text literally, each character as its key.
  void send_text(const std::string& text) {
    run_command(tmux() + " send-keys -t plova -l " + shell_quote(text));
  }

  // Appends everything the command writes to the terminal from now on to the file `name` in the
  // temporary directory, so that a screen shown only for a moment can be found afterwards.
  void record_output(const std::string& name) {
    run_command(tmux() + " pipe-pane -t plova " +
                shell_quote("cat >>" + shell_quote((dir_ / name).string())));
  }

  // Ends the window and its command, so that the next start runs in a fresh one.
  void stop() { run_command(tmux() + " kill-session -t plova 2>/dev/null"); }

  // The window as rows of characters.
  std::vector<std::u32string> capture() {
    std::vector<std::u32string> rows;
    std::string text = run_command(tmux() + " capture-pane -p -t plova");
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      rows.push_back(decode_utf8(text.substr(start, end - start)));
      start = end + 1;
    }
    return rows;
  }
  // The window with its colour codes, as tmux writes them.
  std::string capture_with_attributes() {
    return run_command(tmux() + " capture-pane -p -e -t plova");
  }

  // A tmux format of the window's pane, such as "#{pane_dead}".
  std::string pane_format(const std::string& format) {
    std::string out = run_command(tmux() + " display-message -p -t plova " + shell_quote(format));
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
  }

  // Polls until `done` holds for the captured window or the deadline passes.
  bool wait_for_screen(const std::function<bool(const std::vector<std::u32string>&)>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return wait_until([&] { return done(capture()); }, limit);
  }
  // Waits until `done` holds for the window; fails the test with `what` and the screen shown when
  // it never does. Returns whether it came.
  bool expect_screen(const std::function<bool(const std::vector<std::u32string>&)>& done,
                     const char* what) {
    const bool shown = wait_for_screen(done);
    EXPECT_TRUE(shown) << what << "\n" << dump_screen(capture());
    return shown;
  }
  bool wait_until(const std::function<bool()>& done,
                  std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
  }
  // Waits for a file that the command writes in the temporary directory; returns its text.
  std::optional<std::string> wait_for_file(const std::string& name) {
    const std::filesystem::path path = dir_ / name;
    std::string text;
    const bool written = wait_until([&] {
      text = read_file(path);
      return !text.empty() && text.back() == '\n';
    });
    if (!written) return std::nullopt;
    return text;
  }

 private:
  std::string tmux() const { return "tmux -u -L " + shell_quote(socket_); }

  // tmux's own terminal type when this machine knows it, else the older screen type.
  static std::string terminal_type() {
    const int status = testing::run_command("infocmp tmux-256color >/dev/null 2>&1").exit_code;
    return status == 0 ? "tmux-256color" : "screen";
  }

  std::string socket_;
  std::filesystem::path socket_path_;
  std::filesystem::path dir_;
};

// Whether `text` stands on `row` from `col` (tmux leaves out the blanks that end a row).
inline std::function<bool(const std::vector<std::u32string>&)> shows(std::size_t row,
                                                                     std::size_t col,
                                                                     std::u32string text) {
  return [=](const std::vector<std::u32string>& screen) {
    std::u32string line = row_of(screen, row);
    line.resize(std::max<std::size_t>(line.size(), col + text.size()), U' ');
    return line.substr(col, text.size()) == text;
  };
}

// Waits until `done` holds for the window; fails the test with the screen when it never does.
inline void expect_screen(TmuxSession& tmux,
                          const std::function<bool(const std::vector<std::u32string>&)>& done,
                          const char* what) {
  (void)tmux.expect_screen(done, what);
}

// A test of the captured window, such as shows(...) makes.
using ScreenCheck = std::function<bool(const std::vector<std::u32string>&)>;

// Where row `row` of a capture with attributes begins; npos past its last row.
inline std::size_t row_offset(const std::string& capture, std::size_t row) {
  std::size_t start = 0;
  for (std::size_t r = 0; r < row && start != std::string::npos; ++r) {
    start = capture.find('\n', start);
    if (start != std::string::npos) ++start;
  }
  return start;
}

// One step of a scripted session: wait for a screen, then type.
struct SessionStep {
  ScreenCheck done;
  const char* what;
  std::string text = {};  // typed literally first
  std::string keys = {};  // then sent as tmux key names
};

// Plays the steps in order; a screen that never comes fails the test with what it was and the
// screen shown, and the steps after it are not played.
inline void play(TmuxSession& tmux, const std::vector<SessionStep>& steps) {
  for (const SessionStep& step : steps) {
    if (!tmux.expect_screen(step.done, step.what)) return;
    if (!step.text.empty()) tmux.send_text(step.text);
    if (!step.keys.empty()) tmux.send_keys(step.keys);
  }
}

// The record selection menu from its field list: one condition, LAST NAME EQUAL TO `value`
// joined by AND, then END SELECTIONS.
inline std::vector<SessionStep> last_name_selection(const std::string& value) {
  return {
      {shows(6, 2, U"    MAKE FIRST OF FIVE SELECTIONS"), "the field list", "",
       "Enter"},                                                                  // LAST NAME
      {shows(6, 41, U"  HOW ARE YOUR CHOICES "), "the joiner box", "", "Enter"},  // AND
      {shows(6, 41, U"       SELECT COMPARISION        "), "the comparison box", "",
       "Enter"},  // EQUAL TO
      {shows(13, 46, U"         ENTER VALUE 1:"), "the value box", value, "Enter"},
      {shows(17, 41, U"  ABORT  "), "the abort box", "", "Enter"},  // NO
      {shows(6, 2, U"    MAKE SECOND OF FIVE SELECTIONS"), "the field list again", "",
       "End Up Enter"},  // END SELECTIONS
  };
}

// Both predicates hold for the window.
inline ScreenCheck both(ScreenCheck first, ScreenCheck second) {
  return [=](const std::vector<std::u32string>& screen) { return first(screen) && second(screen); };
}

// The title screen, waiting for its key.
inline bool shows_title_screen(const std::vector<std::u32string>& screen) {
  return shows(8, 36, U" PLOVA! ")(screen) && shows(24, 0, U"Press any key to continue...")(screen);
}

// The main menu. The utility menu has the same help lines in the same place, and a redraw sends
// only the cells that changed: the main menu is known by its title and by its exit prompt, which
// is drawn below the help text's first line.
inline bool shows_main_menu(const std::vector<std::u32string>& screen) {
  return shows(0, 9, U" The Quillfen's Address Book System (PLOVA)  Main Select Menu ")(screen) &&
         shows(20, 25, U" Exit System to DOS ")(screen);
}

// Lets drive C: of the program stand for the session's temporary directory.
inline void map_drive_c(TmuxSession& tmux) {
  std::filesystem::create_directory(tmux.dir() / "dosdevices");
  std::filesystem::create_directory_symlink(tmux.dir(), tmux.dir() / "dosdevices" / "c:");
}

// Starts the program in an 80 x 25 window as a fresh run (the status an earlier run left is
// removed first); with a `log` name, what it draws is kept in that file.
inline void start_plova(TmuxSession& tmux, const std::string& log = {}) {
  std::error_code ignored;
  std::filesystem::remove(tmux.dir() / "status", ignored);
  tmux.start_recorded(80, 25, shell_quote(PLOVA_BINARY));
  if (!log.empty()) tmux.record_output(log);
}

// Waits for the title screen and presses a key to go on.
inline void pass_title_screen(TmuxSession& tmux) {
  play(tmux, {{shows_title_screen, "the title screen", "", "Space"}});
}

// Waits for the main menu; the test fails with `what` when it never comes.
inline void expect_main_menu(TmuxSession& tmux, const char* what = "the main menu") {
  expect_screen(tmux, shows_main_menu, what);
}

// Waits for the main menu, then Esc and "y" to the quit question, and the program ends with
// status 0. The window is stopped after it, so that a next start runs in a fresh one.
inline void quit_from_main_menu(TmuxSession& tmux) {
  play(tmux, {{shows_main_menu, "the main menu", "", "Escape"},
              {shows(12, 18, U"ARE YOU SURE THAT YOU WISH TO QUIT (Y,N) ? "), "the quit question",
               "", "y"}});
  EXPECT_EQ(tmux.wait_for_file("status"), "0\n") << dump_screen(tmux.capture());
  tmux.stop();
}

// The terminal modes the shell of start_recorded found after the command ended (or those of
// another `stty -a` written to the file `name`), as words.
inline std::set<std::string> modes_left(TmuxSession& tmux, const std::string& name = "modes") {
  std::set<std::string> words;
  const std::optional<std::string> modes = tmux.wait_for_file(name);
  EXPECT_TRUE(modes.has_value()) << "no terminal modes written to " << name;
  std::istringstream split(modes.value_or(""));
  for (std::string word; split >> word;) words.insert(word);
  return words;
}

// Sends signal `sig` to the command that start_recorded runs and waits for it to end; returns the
// exit status it left, as the "status" file holds it, or nothing when it did not end.
inline std::optional<std::string> end_with_signal(TmuxSession& tmux, int sig) {
  const std::string pid = read_file(tmux.dir() / "pid");
  if (pid.empty() || ::kill(std::stoi(pid), sig) != 0) {
    ADD_FAILURE() << "the command could not be sent signal " << sig;
    return std::nullopt;
  }
  std::optional<std::string> status = tmux.wait_for_file("status");
  EXPECT_TRUE(status.has_value()) << "no end after signal " << sig << "\n"
                                  << dump_screen(tmux.capture());
  return status;
}

// The terminal modes a shell user relies on (line editing, echo, the interrupt key, CR as NL,
// flow control) are on again after the command ended.
inline void expect_terminal_modes_restored(TmuxSession& tmux) {
  const std::set<std::string> modes = modes_left(tmux);
  for (const char* mode : {"icanon", "echo", "isig", "icrnl", "ixon"}) {
    EXPECT_TRUE(modes.contains(mode)) << mode << " not restored";
  }
}

// Every terminal mode (as `stty -a` words in the file `name`) is as it was before the command of
// start_recorded started.
inline void expect_terminal_modes_as_before(TmuxSession& tmux, const std::string& name = "modes") {
  const std::set<std::string> before = modes_left(tmux, "modes-before");
  const std::set<std::string> after = modes_left(tmux, name);
  for (const std::string& mode : before) {
    EXPECT_TRUE(after.contains(mode)) << mode << " was set before and is not after";
  }
  for (const std::string& mode : after) {
    EXPECT_TRUE(before.contains(mode)) << mode << " is set after and was not before";
  }
}

// From the first setup screen through a first setup that gives the owner's last name and
// `password` (empty for none) and, when `book1` is given, the name of the first book, past the
// two key waits after the address file was made. The printer codes come up with the first-setup
// codes.
inline void first_setup_with_password(TmuxSession& tmux, const std::string& password,
                                      const std::string& book1 = {}) {
  // A password of six characters leaves its field by itself for the first book's.
  const std::string to_book1 = password.size() < 6 ? "Enter" : "";
  std::vector<SessionStep> steps = {
      {shows(5, 27, U" PERSONAL & COMPUTER DATA "), "the first setup screen", "Tester", "NPage"},
      {shows(24, 1, U" CONTINUE TO NEXT SCREEN "), "the first screen's menu", "", "C"},
      {both(shows(5, 32, U" PRINTER  CODES "), shows(7, 17, U"18/27/80")),
       "the printer codes screen with the first-setup codes", "", "NPage"},
      {shows(23, 1, U" CONTINUE TO NEXT SCREEN "), "the second screen's menu", "", "C"},
      {shows(7, 0, U"PASSWORD:"), "the password and books screen", password,
       book1.empty() ? "NPage" : to_book1},
  };
  if (!book1.empty()) {
    steps.push_back({shows(10, 0, U"BOOK 1 NAME:"), "the first book's name", book1, "NPage"});
  }
  steps.insert(
      steps.end(),
      {
          {shows(24, 1, U" END FUNCTION "), "the third screen's menu", "", "E"},
          {both(shows(5, 16, U" THE NAME & ADDRESS DATA BASE IS NOW AVAILABLE. "),
                shows(7, 26, U" Press ANY KEY to Continue. ")),
           "the address file made", "", "Space"},
          {shows(8, 0, U"Press any key to continue..."), "the second key wait", "", "Space"},
      });
  play(tmux, steps);
}

// From the first setup screen through a first setup that gives only the owner's last name, past
// the two key waits after the address file was made.
inline void first_setup_owner_only(TmuxSession& tmux) { first_setup_with_password(tmux, ""); }

}  // namespace plova::e2e
