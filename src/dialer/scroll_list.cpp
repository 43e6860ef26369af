#include "dialer/scroll_list.h"

#include <algorithm>
#include <cstdint>

#include "records/record_screen.h"
#include "runtime/runtime.h"
#include "screen/keys.h"

namespace plova {
namespace {

constexpr char kUpDownMark = '\x12';
constexpr char kUpMark = '\x18';
constexpr char kDownMark = '\x19';
constexpr char kFrameSide = '\xBA';

constexpr int kFirst = -1;
constexpr int kLast = 1;
constexpr int kBetween = 0;

char mark_char(int mark) {
  if (mark == kLast) return kUpMark;
  if (mark == kFirst) return kDownMark;
  return kUpDownMark;
}

// One call of the list: the window, the table and the moves built from one-line scrolls. Once a
// table operation has failed (and been reported) every later move does nothing.
class Scroller {
 public:
  Scroller(App& app, const ScrollWindow& window)
      : app_(app), v_(app.vars), w_(window), table_(*app.rt.table) {}

  bool ok() const { return ok_; }

  // The direction mark of the current record found from its neighbours.
  int neighbour_mark() {
    if (is_last()) return kLast;
    if (is_first()) return kFirst;
    return kBetween;
  }

  void down() {
    const uint32_t here = table_.recno();
    if (!skip(1)) return;
    if (table_.eof()) {
      go_to(here);
      v_.WHICH_WAY = kLast;
      return;
    }
    if (v_.HL_LINE < w_.LONG())
      ++v_.HL_LINE;
    else
      scroll(1);
    v_.WHICH_WAY = kBetween;
  }

  void up() {
    if (!skip(-1)) return;
    if (table_.bof()) {
      v_.WHICH_WAY = kFirst;
      return;
    }
    if (v_.HL_LINE > 1)
      --v_.HL_LINE;
    else
      scroll(-1);
    v_.WHICH_WAY = kBetween;
  }

  void page_down() {
    if (v_.HL_LINE < w_.LONG()) {
      if (!skip(w_.LONG() - v_.HL_LINE)) return;
      if (table_.eof()) return build_last_page();
      v_.HL_LINE = w_.LONG();
      v_.WHICH_WAY = kBetween;
      return;
    }
    uint32_t first_brought = 0;
    uint32_t last_brought = table_.recno();
    int brought = 0;
    while (brought < w_.LONG()) {
      if (!skip(1)) return;
      if (table_.eof()) break;
      scroll(1);
      draw_at(w_.LONG());
      ++brought;
      if (brought == 1) first_brought = table_.recno();
      last_brought = table_.recno();
    }
    const bool more_follow = brought == w_.LONG() && skip(1) && !table_.eof();
    if (!ok_) return;
    if (more_follow) {
      go_to(first_brought);
      v_.HL_LINE = 1;
      v_.WHICH_WAY = kBetween;
      return;
    }
    // The list ended: the records brought in move up to the top of the window (with none, the
    // record that was on the bottom line moves up alone).
    const int rise = brought == 0 ? w_.LONG() - 1 : w_.LONG() - brought;
    for (int i = 0; i < rise; ++i) {
      scroll(1);
      CLEAR_IT(app_, w_);
    }
    go_to(last_brought);
    v_.HL_LINE = std::max(brought, 1);
    v_.WHICH_WAY = kLast;
  }

  void page_up() {
    if (v_.HL_LINE > 1) {
      if (!skip(-(v_.HL_LINE - 1))) return;
      v_.HL_LINE = 1;
      v_.WHICH_WAY = kBetween;
      return;
    }
    for (int brought = 0; brought < w_.LONG(); ++brought) {
      if (!skip(-1)) return;
      if (table_.bof()) {
        // The table stays on the first record, which now stands on line 1.
        v_.HL_LINE = 1;
        v_.WHICH_WAY = kFirst;
        return;
      }
      scroll(-1);
      draw_at(1);
    }
    if (!skip(w_.LONG() - 1)) return;
    v_.HL_LINE = w_.LONG();
    v_.WHICH_WAY = kBetween;
  }

  void end() {
    if (is_last()) {
      v_.WHICH_WAY = kLast;
      return;
    }
    if (ok_) build_last_page();
  }

  void home() {
    if (is_first()) {
      v_.WHICH_WAY = kFirst;
      return;
    }
    if (!ok_) return;
    scroll(0);
    if (!go_top()) return;
    int drawn = 0;
    while (drawn < w_.LONG()) {
      scroll(1);
      draw_at(w_.LONG());
      ++drawn;
      if (!skip(1)) return;
      if (table_.eof()) break;
    }
    for (int i = drawn; i < w_.LONG(); ++i) {
      scroll(1);
      CLEAR_IT(app_, w_);
    }
    if (!go_top()) return;
    v_.HL_LINE = 1;
    v_.WHICH_WAY = kFirst;
  }

  // Fills the window from the current record down; the table comes back to that record.
  void fill_from_current() {
    const uint32_t start = table_.recno();
    for (int line = 1; line <= w_.LONG(); ++line) {
      draw_at(line);
      if (!skip(1)) return;
      if (table_.eof()) break;
    }
    go_to(start);
  }

  void scroll(int lines) {
    app_.rt.set_color(v_.NORMAL);
    app_.rt.screen.scroll(w_.NORTH, w_.EAST, w_.SOUTH, w_.WEST, lines);
  }

 private:
  // The last page: the window refilled backwards from the last record; the bar on it.
  void build_last_page() {
    scroll(0);
    if (!go_bottom()) return;
    int drawn = 0;
    while (drawn < w_.LONG()) {
      scroll(-1);
      draw_at(1);
      ++drawn;
      if (!skip(-1)) return;
      if (table_.bof()) break;
    }
    if (!go_bottom()) return;
    v_.HL_LINE = drawn;
    v_.WHICH_WAY = kLast;
  }

  bool is_last() {
    const uint32_t here = table_.recno();
    if (!skip(1)) return false;
    const bool last = table_.eof();
    go_to(here);
    return ok_ && last;
  }

  bool is_first() {
    const uint32_t here = table_.recno();
    if (!skip(-1)) return false;
    // Back past the first record the table stays on it.
    if (table_.bof()) return true;
    go_to(here);
    return false;
  }

  void draw_at(int line) {
    app_.rt.set_color(v_.NORMAL);
    app_.rt.say(w_.row_of(line), w_.EAST, w_.DISP_LINE());
  }

  bool check(const rt::Status& status) {
    if (ok_ && !table_ok(app_, status, "Move in the address file")) ok_ = false;
    return ok_;
  }
  bool skip(long n) { return ok_ && check(table_.skip(n)); }
  bool go_to(uint32_t recno) { return ok_ && check(table_.go_to(recno)); }
  bool go_top() { return ok_ && check(table_.go_top()); }
  bool go_bottom() { return ok_ && check(table_.go_bottom()); }

  App& app_;
  SharedState& v_;
  const ScrollWindow& w_;
  rt::Table& table_;
  bool ok_ = true;
};

// Leaves the list as Esc would, after a table error was reported.
void end_as_escape(App& app) {
  app.vars.KEYER = rt::key::kEsc;
  app.rt.set_color(app.vars.NORMAL);
}

}  // namespace

void SPOTLITE(App& app, const ScrollWindow& window, int line, bool on, int mark) {
  const SharedState& v = app.vars;
  const int row = window.row_of(line);
  app.rt.set_color(on ? v.BANNER : v.NORMAL);
  const std::string side(1, on ? mark_char(mark) : kFrameSide);
  app.rt.say(row, window.EAST - 1, side);
  app.rt.say(row, window.WEST + 1, side);
  app.rt.say(row, window.EAST, window.DISP_LINE());
  app.rt.set_color(v.NORMAL);
}

void CLEAR_IT(App& app, const ScrollWindow& window) {
  const int row = window.SOUTH;
  app.rt.set_color(app.vars.NORMAL);
  app.rt.say(row, window.EAST - 1, std::string(1, kFrameSide));
  app.rt.say(row, window.WEST + 1, std::string(1, kFrameSide));
  app.rt.screen.clear_rect(row, window.EAST, row, window.WEST);
}

bool INIT_SCRN(App& app, const ScrollWindow& window) {
  app.rt.set_color(app.vars.NORMAL);
  app.rt.screen.frame_double(window.NORTH - 1, window.EAST - 1, window.SOUTH + 1, window.WEST + 1);
  Scroller scroller(app, window);
  scroller.scroll(0);
  scroller.fill_from_current();
  if (!scroller.ok()) return false;
  SPOTLITE(app, window, 1, true, app.vars.WHICH_WAY);
  return true;
}

void SCROLL_IT(App& app, int NORTH, int EAST, int SOUTH, int WEST,
               const std::function<std::string()>& DISP_LINE, bool REDRAW) {
  SharedState& v = app.vars;
  if (!app.rt.table) return end_as_escape(app);
  const ScrollWindow window{NORTH, EAST, SOUTH, WEST, DISP_LINE};
  if (REDRAW) {
    v.HL_LINE = 1;
    Scroller scroller(app, window);
    v.WHICH_WAY = scroller.neighbour_mark();
    if (!scroller.ok() || !INIT_SCRN(app, window)) return end_as_escape(app);
  } else {
    SPOTLITE(app, window, v.HL_LINE, true, v.WHICH_WAY);
  }
  for (;;) {
    const int key = app.rt.keyboard.inkey(0);
    Scroller scroller(app, window);
    using namespace rt::key;
    const bool moves = key == kDown || key == kRight || key == kUp || key == kLeft ||
                       key == kPgDn || key == kPgUp || key == kEnd || key == kHome;
    if (!moves) {
      v.KEYER = key;
      app.rt.set_color(v.NORMAL);
      return;
    }
    SPOTLITE(app, window, v.HL_LINE, false, kBetween);
    if (key == kDown || key == kRight) scroller.down();
    if (key == kUp || key == kLeft) scroller.up();
    if (key == kPgDn) scroller.page_down();
    if (key == kPgUp) scroller.page_up();
    if (key == kEnd) scroller.end();
    if (key == kHome) scroller.home();
    if (!scroller.ok()) return end_as_escape(app);
    SPOTLITE(app, window, v.HL_LINE, true, v.WHICH_WAY);
  }
}

}  // namespace plova
