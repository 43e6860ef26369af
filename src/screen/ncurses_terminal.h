// screen/ is the text-screen toolkit: the terminal boundary and its ncurses adapter, the
// 80 x 25 screen of cells, colours, the keyboard and its key decoder, reads with pictures,
// light-bar menus, the pick list and the speaker. It stands on base alone.
//
// The real terminal: shows the virtual screen through ncursesw on /dev/tty and reads keys byte by
// byte through the key decoder. It keeps the last screen so that it can redraw after a resize,
// asks for 80 x 25 with a one-line message while the window is smaller, and gives the terminal
// back as it found it on exit, on SIGINT, SIGTERM and SIGHUP, and on a crash.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "screen/terminal.h"

namespace plova::rt {

class NcursesTerminal;

// The notice shown while the window is smaller than the screen, in lines that fit a window of
// `rows` x `cols`: it names the size needed and the size seen, shorter in a smaller window.
std::vector<std::string> size_notice(int rows, int cols);

// The outcome of opening the terminal: a terminal, or why none could be had.
struct [[nodiscard]] TerminalOpening {
  std::unique_ptr<NcursesTerminal> terminal;
  std::string error;
  explicit operator bool() const { return terminal != nullptr; }
};

class NcursesTerminal final : public Terminal {
 public:
  // Sets the locale from the environment and takes over the controlling terminal. Only one
  // can be open at a time.
  static TerminalOpening open();
  ~NcursesTerminal() override;
  NcursesTerminal(const NcursesTerminal&) = delete;
  NcursesTerminal& operator=(const NcursesTerminal&) = delete;

  void present(const ScreenBuffer& screen) override;
  std::optional<int> read_key(int timeout_ms) override;
  void bell() override;
  bool has_color() const override;

  // How long an Esc waits for the rest of a possible sequence.
  static constexpr int kEscDelayMs = 25;

 private:
  struct Impl;
  explicit NcursesTerminal(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace plova::rt
