#include "records/screen_list.h"

#include <string>

#include "records/record_screen.h"
#include "records/record_text.h"
#include "runtime/runtime.h"
#include "screen/menu.h"

namespace plova {
namespace {

constexpr int kEntriesPerPage = 3;
constexpr int kFirstLine = 6;
constexpr int kLinesPerEntry = 5;

enum class Move { kEnd = 0, kNext = 1, kPrevious, kTop, kBottom, kEndScreening };

void show_headings(App& app) {
  clear_rows(app, 4, 24);
  app.rt.set_color(app.vars.SHOW);
  say_list_headings(app, 4);
  app.rt.set_color(app.vars.NORMAL);
}

// One entry from row LINENO to LINENO + 3.
void show_entry(App& app, int LINENO) {
  const rt::Table& t = *app.rt.table;
  app.rt.say(LINENO, 0, t.field("LASTNAME"));
  app.rt.say(LINENO, 24, t.field("ADDR1"));
  app.rt.say(LINENO, 63, phone_text("Hm (", t.field("ACDE"), t.field("PHONE")));
  app.rt.say(LINENO + 1, 3, first_name_and_initial(t.field("FIRSTNAME"), t.field("MIDINIT")));
  app.rt.say(LINENO + 1, 24, t.field("ADDR2"));
  app.rt.say(LINENO + 1, 63, phone_text("Wk (", t.field("WACDE"), t.field("WPHONE")));
  app.rt.say(LINENO + 2, 0, title_and_book(t.field("TITLE"), t.field("BOOK")));
  app.rt.say(LINENO + 2, 24,
             city_state_zip(t.field("CITY"), t.field("STATE"), t.field("ZIP"), t.field("ZIP2")));
  if (app.vars.PNOTES == "Y") app.rt.say(LINENO + 3, 24, t.field("NOTE"));
}

// Up to three entries from the current one; the current entry is written before the end of
// file is tested, so a page entered at the end shows one entry of blank fields.
bool show_page(App& app) {
  rt::Table& table = *app.rt.table;
  clear_rows(app, 5, 22);
  for (int i = 0; i < kEntriesPerPage; ++i) {
    show_entry(app, kFirstLine + i * kLinesPerEntry);
    if (!table_ok(app, table.skip(1), "Move in the address file")) return false;
    if (table.eof()) break;
  }
  return true;
}

int move_menu(App& app) {
  clear_menu_rows(app);
  app.rt.say(24, 28, " or ");
  const int chosen = app.rt.menus.menu_to({{24, 1, " NEXT "},
                                           {24, 9, " PREVIOUS "},
                                           {24, 21, " TOP "},
                                           {24, 34, " BOTTOM OF LIST "},
                                           {24, 52, " END SCREENING "}},
                                          1);
  app.vars.ANS = chosen;
  app.rt.set_color(app.vars.NORMAL);
  return chosen;
}

// The last three entries: the last record, then back 2.
rt::Status go_last_page(rt::Table& table) {
  if (rt::Status s = table.go_bottom(); !s) return s;
  return table.skip(-2);
}

rt::Status go_previous_page(rt::Table& table) {
  if (table.eof()) {
    if (rt::Status s = table.go_bottom(); !s) return s;
  }
  if (rt::Status s = table.skip(-5); !s) return s;
  return table.bof() ? table.go_top() : rt::Status::ok();
}

}  // namespace

void say_list_headings(App& app, int row) {
  app.rt.say(row, 0, "- NAME, TITLE & BOOK -");
  app.rt.say(row, 24, "***  ADDRESS, (CO. NAME) & NOTES  ***");
  app.rt.say(row, 63, "- PHONE NUMBERS -");
}

void ADSCRDSP(App& app) {
  if (!app.rt.table) return;
  rt::Table& table = *app.rt.table;
  show_headings(app);
  for (;;) {
    if (!show_page(app)) return;
    rt::Status moved;
    switch (static_cast<Move>(move_menu(app))) {
      case Move::kNext:
        if (table.eof()) moved = go_last_page(table);
        break;
      case Move::kPrevious:
        moved = go_previous_page(table);
        break;
      case Move::kTop:
        moved = table.go_top();
        break;
      case Move::kBottom:
        moved = go_last_page(table);
        break;
      case Move::kEndScreening:
      case Move::kEnd:
      default:
        return;
    }
    if (!table_ok(app, moved, "Move in the address file")) return;
  }
}

}  // namespace plova
