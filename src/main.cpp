// The program: builds the real terminal and clock and shows the title screen.
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "runtime/clock.h"
#include "runtime/ncurses_terminal.h"
#include "runtime/screen_buffer.h"

namespace {

using plova::rt::Attr;
using plova::rt::ScreenBuffer;

constexpr std::string_view NEWVER = "2.1";
constexpr int kTitleWaitMs = 60 * 1000;

// Standard colours of the monochrome NORMAL ("W/N,N/W,,,N/W") and BANNER ("N/W,W+/N,,,W+/N")
// schemes.
constexpr Attr kNormal = plova::rt::make_attr(7, 0);
constexpr Attr kBanner = plova::rt::make_attr(0, 7);

constexpr unsigned char kDoubleFrame[] = {0xC9, 0xCD, 0xBB, 0xBA, 0xBC, 0xCD, 0xC8, 0xBA};

// A few drawing steps straight onto the virtual screen.
class Painter {
 public:
  explicit Painter(ScreenBuffer& screen) : screen_(screen) {}

  void say(int row, int col, std::string_view text, Attr attr) {
    for (char c : text) {
      if (ScreenBuffer::valid(row, col)) screen_.at(row, col) = {static_cast<std::uint8_t>(c), attr};
      ++col;
    }
  }
  void clear_rows(int top, int bottom, Attr attr) {
    for (int r = top; r <= bottom; ++r) {
      for (int c = 0; c < plova::rt::kScreenCols; ++c) screen_.at(r, c) = {' ', attr};
    }
  }
  void frame_double(int top, int left, int bottom, int right, Attr attr) {
    auto put = [&](int r, int c, unsigned char ch) { screen_.at(r, c) = {ch, attr}; };
    for (int c = left + 1; c < right; ++c) {
      put(top, c, kDoubleFrame[1]);
      put(bottom, c, kDoubleFrame[5]);
    }
    for (int r = top + 1; r < bottom; ++r) {
      put(r, left, kDoubleFrame[7]);
      put(r, right, kDoubleFrame[3]);
    }
    put(top, left, kDoubleFrame[0]);
    put(top, right, kDoubleFrame[2]);
    put(bottom, right, kDoubleFrame[4]);
    put(bottom, left, kDoubleFrame[6]);
  }

 private:
  ScreenBuffer& screen_;
};

std::string title_line() {
  return " PLOVA  The Quillfen's Address Book System  Version " + std::string(NEWVER) + " ";
}

std::string product_line() { return "PLOVA Name and Address Book  -  Version " + std::string(NEWVER); }

// Column at which a text stands centred between two columns, a half raised.
int centred_column(int left, int right, int length) {
  return left + (right - left + 1 - length + 1) / 2;
}

void draw_title_screen(ScreenBuffer& screen) {
  Painter p(screen);
  p.clear_rows(0, plova::rt::kScreenRows - 1, kNormal);
  p.say(1, 14, title_line(), kBanner);
  p.clear_rows(2, 24, kNormal);
  p.frame_double(3, 0, 23, 79, kNormal);
  p.frame_double(3, 9, 10, 70, kNormal);
  const std::string product = product_line();
  p.say(5, centred_column(10, 69, static_cast<int>(product.size())), product, kNormal);
  p.say(7, 22, " The Quillfen's Address Book System ", kBanner);
  p.say(8, 36, " PLOVA! ", kBanner);
  p.say(24, 0, "Press any key to continue...", kNormal);
  screen.cursor_visible = false;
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

  ScreenBuffer screen;
  draw_title_screen(screen);
  terminal.present(screen);
  // The title waits for a key or 60 seconds, whichever comes first.
  const long long deadline = clock.monotonic_ms() + kTitleWaitMs;
  for (;;) {
    const long long left = std::max(0LL, deadline - clock.monotonic_ms());
    if (terminal.read_key(static_cast<int>(left)).has_value() || left == 0) break;
  }

  // The program leaves the screen cleared in NORMAL with the cursor shown.
  Painter(screen).clear_rows(0, plova::rt::kScreenRows - 1, kNormal);
  screen.cursor_row = 0;
  screen.cursor_col = 0;
  screen.cursor_visible = true;
  terminal.present(screen);
  return 0;
}
