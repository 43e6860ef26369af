// The program: builds the real terminal and clock and shows the title screen.
#include <cstdio>
#include <string>
#include <string_view>

#include "runtime/clock.h"
#include "runtime/keyboard.h"
#include "runtime/modes.h"
#include "runtime/ncurses_terminal.h"
#include "runtime/screen.h"

namespace {

constexpr std::string_view NEWVER = "2.1";
// Until settings exist, the monochrome schemes.
constexpr std::string_view NORMAL = "W/N,N/W,,,N/W";
constexpr std::string_view BANNER = "N/W,W+/N,,,W+/N";
constexpr double kTitleWaitSeconds = 60;

std::string title_line() {
  return " PLOVA  The Quillfen's Address Book System  Version " + std::string(NEWVER) + " ";
}

std::string product_line() {
  return "PLOVA Name and Address Book  -  Version " + std::string(NEWVER);
}

// Column at which a text stands centred between two columns, a half raised.
int centred_column(int left, int right, int length) {
  return left + (right - left + 1 - length + 1) / 2;
}

void show_title_screen(plova::rt::Screen& screen, plova::rt::Keyboard& keyboard) {
  screen.set_color(NORMAL);
  screen.clear_all();
  screen.set_color(BANNER);
  screen.say(1, 14, title_line());
  screen.set_color(NORMAL);
  screen.clear_to_end(2, 0);
  screen.frame_double(3, 0, 23, 79);
  screen.frame_double(3, 9, 10, 70);
  const std::string product = product_line();
  screen.say(5, centred_column(10, 69, static_cast<int>(product.size())), product);
  screen.set_color(BANNER);
  screen.say(7, 22, " The Quillfen's Address Book System ");
  screen.say(8, 36, " PLOVA! ");
  screen.set_color(NORMAL);
  screen.say(24, 0, "Press any key to continue...");
  keyboard.inkey(kTitleWaitSeconds);
}

}  // namespace

int main() {
  auto opening = plova::rt::NcursesTerminal::open();
  if (!opening) {
    std::fprintf(stderr, "plova: %s\n", opening.error.c_str());
    return 1;
  }
  plova::rt::Terminal& terminal = *opening.terminal;
  plova::rt::SystemClock clock;
  plova::rt::Modes modes;
  plova::rt::Screen screen(modes);
  plova::rt::Keyboard keyboard(terminal, clock, screen);

  screen.set_cursor_visible(false);
  show_title_screen(screen, keyboard);

  // The program leaves the screen cleared in NORMAL with the cursor shown.
  screen.set_color(NORMAL);
  screen.clear_all();
  screen.set_cursor_visible(true);
  terminal.present(screen.buffer());
  return 0;
}
