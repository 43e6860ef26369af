// The program: builds the real terminal, clock and speaker, the run-time over the process's
// current directory, and runs the address book until the user leaves it. It takes no arguments;
// --help and --version are answered as the companions answer them, before the terminal is
// touched, and any other argument is refused with the usage rather than passed over (a file
// name typed after it would otherwise seem to have been opened).
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/app.h"
#include "base/clock.h"
#include "menus/main_menu.h"
#include "runtime/runtime.h"
#include "screen/ncurses_terminal.h"
#include "screen/sound.h"
#include "tools/companion.h"

namespace {

const plova::tools::Companion kPlova{
    "plova", "usage: plova\n",
    "Starts the address book in this terminal (80 x 25 at least). Start it in the directory\n"
    "that holds its settings file PLOVAFIL.MEM, or where the first start is to make it.\n"
    "It takes no arguments besides --help and --version.\n"};

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    return plova::tools::run_companion(
        kPlova, argc, argv, [](const std::vector<std::string>& args) -> int {
          throw plova::tools::WrongArguments("unknown argument " + args[0]);
        });
  }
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
