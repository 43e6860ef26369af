// The program: builds the real terminal, clock and speaker, the run-time over the process's
// current directory, and runs the address book until the user leaves it.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/app.h"
#include "base/clock.h"
#include "menus/main_menu.h"
#include "runtime/runtime.h"
#include "screen/ncurses_terminal.h"
#include "screen/sound.h"

int main() {
  std::error_code error;
  const std::filesystem::path current_dir = std::filesystem::current_path(error);
  if (error) {
    std::fprintf(stderr, "plova: cannot find the current directory: %s\n", error.message().c_str());
    return 1;
  }
  auto opening = plova::rt::NcursesTerminal::open();
  if (!opening) {
    std::fprintf(stderr, "plova: %s\n", opening.error.c_str());
    return 1;
  }
  plova::rt::Terminal& terminal = *opening.terminal;
  plova::rt::SystemClock clock;
  plova::rt::BellSpeaker speaker(terminal, clock);
  plova::rt::Runtime runtime(terminal, clock, speaker, current_dir.string());
  plova::App app(runtime);

  plova::ADMASMNU(app);
  // What the program leaves behind (the cleared screen) is shown before the terminal is given back.
  terminal.present(runtime.screen.buffer());
  return 0;
}
