#include "records/maintenance.h"

#include <cstdint>
#include <string>

#include "app/screen_header.h"
#include "app/validators.h"
#include "records/entry_form.h"
#include "records/record_screen.h"
#include "records/record_text.h"
#include "runtime/runtime.h"
#include "screen/keys.h"
#include "screen/menu.h"

namespace plova {
namespace {

constexpr int kEdit = 4;

// The values follow the prompts of browse_menu from left to right, 1 to 6; Esc gives 0, which
// matches none of them and falls to the default case of browse.
enum class Browse { kNext = 1, kPrevious, kFindAnother, kEdit, kDelete, kQuitFinds };

bool header_refused(App& app) {
  return app.vars.ANS == "N" || app.rt.keyboard.last_key() == rt::key::kEsc;
}

void close_and_leave(App& app) {
  app.rt.set_color(app.vars.NORMAL);
  app.rt.close_all();
}

// Clears the working copies and find fields for a new maintenance session.
void start_variables(SharedState& v) {
  v.ANS = "Y";
  v.START_KEY.clear();
  v.SECONDKEY.clear();
  v.FIND_KEY.clear();
  for (std::string* copy :
       {&v.M_BOOK, &v.M_LASTNAME, &v.M_FIRSTNAM, &v.M_MIDINIT, &v.M_TITLE, &v.M_ADDR1, &v.M_ADDR2,
        &v.M_CITY, &v.M_STATE, &v.M_ZIP, &v.M_ZIP2, &v.M_ACDE, &v.M_PHONE_1, &v.M_PHONE_2,
        &v.M_WACDE, &v.M_WPHONE_1, &v.M_WPHONE_2, &v.M_NOTE})
    copy->clear();
  v.PNOTES = "Y";
}

// " ADD ", " FIND RECORD ", " QUIT PROGRAM "; the highlight starts on " FIND RECORD ".
int top_menu(App& app) {
  // A find leaves its filter and book behind; both are dropped so that adding and the next find
  // start from the whole file.
  app.rt.table->clear_filter();
  app.vars.BOOKER = " ";
  app.vars.RECOUNT = true;
  clear_rows(app, 4, 22);
  clear_menu_rows(app);
  app.vars.ANS = 2;
  const int chosen = app.rt.menus.menu_to(
      {{24, 1, " ADD "}, {24, 8, " FIND RECORD "}, {24, 23, " QUIT PROGRAM "}}, 2);
  app.vars.ANS = chosen;
  app.rt.set_color(app.vars.NORMAL);
  return chosen;
}

int browse_menu(App& app) {
  clear_menu_rows(app);
  const int chosen = app.rt.menus.menu_to({{24, 1, " NEXT "},
                                           {24, 9, " PREVIOUS "},
                                           {24, 21, " FIND ANOTHER "},
                                           {24, 37, " EDIT "},
                                           {24, 45, " DELETE "},
                                           {24, 55, " QUIT FINDS "}},
                                          1);
  // Replaces whatever the edit form left in ANS, so a finished edit is not started again on the
  // next pass of browse.
  app.vars.ANS = chosen;
  app.rt.set_color(app.vars.NORMAL);
  return chosen;
}

// The delete question; true for " YES ".
bool sure_to_delete(App& app) {
  clear_menu_rows(app);
  app.rt.say(24, 1, " ARE YOU SURE YOU WANT TO ");
  app.rt.set_color(app.vars.BLINKR);
  app.rt.say(24, 27, " DELETE ");
  app.rt.set_color(app.vars.BMENU);
  app.rt.say(24, 35, " THIS RECORD?");
  // The highlight starts on " NO " and Esc gives 0, so deleting takes an explicit " YES ".
  const int SURE = app.rt.menus.menu_to({{24, 50, " YES "}, {24, 57, " NO "}}, 2);
  app.rt.set_color(app.vars.NORMAL);
  return SURE == 1;
}

// Marks the current record deleted and moves on; false after an error report.
bool delete_current(App& app) {
  rt::Table& table = *app.rt.table;
  if (!table_ok(app, table.mark_deleted(), "Delete the entry")) return false;
  // The count follows the mark, not the flush: once the record is marked it is no longer active,
  // even if saving then fails.
  app.vars.NUM_RECS -= 1;
  redraw_counts(app, false);
  app.vars.RECOUNT = true;
  if (!table_ok(app, table.flush(), "Save the deletion")) return false;
  return next_record_wrapping(app);
}

// The browse over found records; returns when the user goes back to the top menu (false) or
// asks for another find (true).
bool browse(App& app) {
  for (;;) {
    // An edit chosen in the menu is carried out here, one pass later, so that the changed record,
    // or the one the form moved to, is drawn straight after it. At eof there is no record to
    // change.
    if (app.vars.ANS == kEdit && !app.rt.table->eof()) CHG_REC(app);
    ADSHWSCR(app);
    bool moved = true;
    switch (static_cast<Browse>(browse_menu(app))) {
      case Browse::kNext:
        moved = next_record_wrapping(app);
        break;
      case Browse::kPrevious:
        moved = previous_record_wrapping(app);
        break;
      case Browse::kFindAnother:
        app.vars.ANS = 0;
        app.vars.RECOUNT = true;
        return true;
      case Browse::kEdit:
        // The continue skips the reset of ANS below, which would lose the request.
        app.vars.ANS = kEdit;
        continue;
      case Browse::kDelete:
        if (!app.rt.table->eof() && sure_to_delete(app)) moved = delete_current(app);
        break;
      case Browse::kQuitFinds:
      default:
        return false;
    }
    if (!moved) return false;
    app.vars.ANS = 0;
  }
}

// The find form of the find screen; true when the read ended with Esc.
bool read_find_form(App& app, bool show_program) {
  SharedState& v = app.vars;
  app.rt.set_color(v.NORMAL);
  app.rt.say(5, 0, "BOOK  CODE:");
  app.rt.reads.get(5, 12, v.BOOKER, "!", [&app] { return BOOKCHK(app, app.vars.BOOKER, true); });
  app.rt.say(7, 0, "LAST NAME:");
  app.rt.reads.get(7, 11, v.START_KEY);
  app.rt.say(7, 37, "FIRST NAME:");
  app.rt.reads.get(7, 49, v.SECONDKEY);
  app.rt.say(9, 0, "MIDDLE INITIAL:");
  app.rt.reads.get(9, 16, v.THIRDKEY);
  clear_menu_rows(app);
  app.rt.set_color(v.SHOW);
  app.rt.say(24, 1,
             std::string(" ENTER FIND NAME(S) and/or BOOK CODE  or  ESCape Key to Quit ") +
                 (show_program ? "Program " : "Finds "));
  app.rt.set_color(v.NORMAL);
  return read_form(app);
}

// The seek key: the last name trimmed when no first name is given, else the full last name
// and the trimmed first name when no initial is given, else all three at full width.
std::string find_key(const SharedState& v) {
  // An initial typed without a first name is not used. "Smith" alone gives "SMITH"; with "Al" the
  // last name is padded to 22, so that AL starts where the first name does in the full key, and
  // the key is 24 characters long.
  if (is_blank(v.SECONDKEY)) return upper_text(trim_right(v.START_KEY));
  if (is_blank(v.THIRDKEY)) return upper_text(padded(v.START_KEY, 22) + trim_right(v.SECONDKEY));
  return name_key(v.START_KEY, v.SECONDKEY, v.THIRDKEY);
}

// Positions the file for the find; false after an error report.
bool position_for_find(App& app) {
  SharedState& v = app.vars;
  rt::Table& table = *app.rt.table;
  if (book_selected(app))
    set_find_filter(app);
  else
    table.clear_filter();
  // Without a last name the find goes to the first record, even when a first name was typed.
  if (is_blank(v.START_KEY)) return table_ok(app, table.go_top(), "Find the entry");
  v.FIND_KEY = find_key(v);
  // The status reports errors and not a missing name; ADCHKYSC tells that by eof and reads the
  // form again.
  return table_ok(app, table.seek(v.FIND_KEY, true).status(), "Find the entry");
}

// The number of active records of the selected book, counted over the whole file; the file
// comes back to the record it was on.
bool count_book(App& app) {
  rt::Table& table = *app.rt.table;
  SharedState& v = app.vars;
  app.rt.set_color(v.BANNER);
  app.rt.say(12, 25, " COUNTING, PLEASE BE PATIENT. ");
  app.rt.show_now();
  // At eof there is no record to return to, and the finished walk ends at eof anyway.
  const bool was_at_end = table.eof();
  const uint32_t remembered = table.recno();
  // In BOOKER "!" asks for the records without a book code, whose BOOK field holds a blank. The
  // caller has checked that a book is selected.
  const char selected = v.BOOKER[0] == '!' ? ' ' : v.BOOKER[0];
  double XRECS = 0;
  rt::Status moved = table.go_top();
  for (; moved && !table.eof(); moved = table.skip(1)) {
    const std::string book = table.field("BOOK");
    if (!table.deleted() && !book.empty() && book[0] == selected) XRECS += 1;
  }
  if (!table_ok(app, moved, "Count the book")) return false;
  if (!was_at_end && !table_ok(app, table.go_to(remembered), "Count the book")) return false;
  v.XRECS = XRECS;
  // Browsing on in the same book reuses XRECS; a delete, a new find or a record moved to another
  // book asks for a fresh count.
  v.RECOUNT = false;
  clear_rows(app, 4, 24);
  return true;
}

// std::to_string on the double itself would give 12.000000 for 12.
std::string whole_number(double n) { return std::to_string(static_cast<long long>(n)); }

// The status line also stands in NAMER, where the dialer takes it as its list's title.
void show_status_line(App& app, bool count_book_shown) {
  SharedState& v = app.vars;
  std::string name = "COMPLETE";
  if (book_selected(app)) {
    name = v.BOOKER[0] == '!' ? std::string("NON CODED")
                              : book_name(v, v.BOOKER[0]).value_or(std::string(1, v.BOOKER[0]));
  }
  std::string tail = "  BOOK ";
  if (book_selected(app) && count_book_shown)
    tail = "  BOOK WITH " + whole_number(v.XRECS) + " RECORDS ";
  v.NAMER = " CURRENTLY IN  " + name + tail;
  const int length = static_cast<int>(v.NAMER.size());
  app.rt.set_color(v.BANNER);
  // With 30 characters the line starts at column 25 with equal margins; with 31 it also starts at
  // 25, leaving 25 blanks on the left and 24 on the right.
  app.rt.say(22, (80 - length + 1) / 2, v.NAMER);
}

void show_labels(App& app) {
  app.rt.set_color(app.vars.NORMAL);
  app.rt.say(7, 0, "LAST NAME:");
  app.rt.say(7, 37, "FIRST NAME:");
  app.rt.say(9, 0, "MIDDLE INITIAL:");
  app.rt.say(9, 19, "TITLE:");
  app.rt.say(11, 0, "ADDRESS OR COMPANY NAME:");
  app.rt.say(13, 0, "SECOND LINE (IF NEEDED):");
  app.rt.say(15, 0, "CITY:");
  app.rt.say(15, 32, "STATE:");
  app.rt.say(15, 43, "ZIP:");
  app.rt.say(17, 0, "HOME PHONE:");
  app.rt.say(19, 0, "WORK PHONE:");
  if (app.vars.PNOTES == "Y") app.rt.say(21, 0, "NOTE:");
}

void show_values(App& app) {
  const rt::Table& t = *app.rt.table;
  app.rt.set_color(app.vars.SHOW);
  app.rt.say(5, 12, t.field("BOOK"));
  app.rt.say(7, 11, t.field("LASTNAME"));
  app.rt.say(7, 49, t.field("FIRSTNAME"));
  app.rt.say(9, 16, t.field("MIDINIT"));
  app.rt.say(9, 26, t.field("TITLE"));
  app.rt.say(11, 25, t.field("ADDR1"));
  app.rt.say(13, 25, t.field("ADDR2"));
  app.rt.say(15, 6, t.field("CITY"));
  app.rt.say(15, 39, t.field("STATE"));
  app.rt.say(15, 48, t.field("ZIP"));
  if (!is_blank(t.field("ZIP2"))) app.rt.say(15, 53, "-" + t.field("ZIP2"));
  app.rt.say(17, 12, "(" + t.field("ACDE") + ")");
  app.rt.say(17, 18, split_phone(t.field("PHONE")));
  app.rt.say(19, 12, "(" + t.field("WACDE") + ")");
  app.rt.say(19, 18, split_phone(t.field("WPHONE")));
  if (app.vars.PNOTES == "Y") app.rt.say(21, 6, t.field("NOTE"));
}

}  // namespace

bool next_record_wrapping(App& app) {
  rt::Table& table = *app.rt.table;
  if (!table_ok(app, table.skip(1), "Move in the address file")) return false;
  // Past the last record the browse starts over at the first. False means a reported error, not
  // the end of the file.
  if (table.eof()) return table_ok(app, table.go_top(), "Move in the address file");
  return true;
}

bool previous_record_wrapping(App& app) {
  rt::Table& table = *app.rt.table;
  if (!table_ok(app, table.skip(-1), "Move in the address file")) return false;
  if (table.bof()) return table_ok(app, table.go_bottom(), "Move in the address file");
  return true;
}

void ADUPDT(App& app) {
  SharedState& v = app.vars;
  start_variables(v);
  ADFSTSCR(app, "Name & Address Maintenance");
  if (header_refused(app) || !app.rt.table) {
    close_and_leave(app);
    return;
  }
  for (;;) {
    const int chosen = top_menu(app);
    if (chosen == 1) {
      ADD_REC(app);
      continue;
    }
    if (chosen != 2) break;
    v.ANS = 0;
    for (;;) {
      ADCHKYSC(app);
      if (app.rt.keyboard.last_key() == rt::key::kEsc) break;
      if (!browse(app)) break;
    }
  }
  close_and_leave(app);
}

void ADCHKYSC(App& app, bool show_program) {
  SharedState& v = app.vars;
  if (!app.rt.table) return;
  status_line_on(app);
  clear_rows(app, 4, 21);
  // The names start blank at their field widths, while BOOKER is kept, so " FIND ANOTHER " offers
  // the book of the last find.
  v.START_KEY = std::string(22, ' ');
  v.SECONDKEY = std::string(14, ' ');
  v.THIRDKEY = " ";
  v.OLD_BOOK = v.BOOKER;
  for (;;) {
    const bool escaped = read_find_form(app, show_program);
    app.rt.say(12, 30, std::string(20, ' '));
    if (escaped) break;
    // Row 22 was left alone above and can still hold a status line naming the former book.
    if (v.BOOKER != v.OLD_BOOK) clear_rows(app, 22, 22);
    if (!position_for_find(app)) {
      // The error report stands for the find; the caller sees a given-up find.
      app.rt.keyboard.stuff_key(rt::key::kEsc);
      // Takes the stuffed Esc, so that last_key() shows it to the caller.
      app.rt.keyboard.poll();
      break;
    }
    if (!app.rt.table->eof()) break;
    app.rt.set_color(v.BLINKR);
    app.rt.say(12, 30, " RECORD NOT ON FILE ");
    app.rt.set_color(v.NORMAL);
    notice_signal(app);
  }
  status_line_off_restoring_frame(app);
}

void ADSHWSCR(App& app, bool count_book_wanted) {
  SharedState& v = app.vars;
  if (!app.rt.table) return;
  clear_rows(app, 4, 24);
  if (count_book_wanted && book_selected(app) && v.RECOUNT) {
    // After a successful count count_book has wiped its message itself.
    if (!count_book(app)) clear_rows(app, 4, 24);
  }
  app.rt.set_color(v.NORMAL);
  app.rt.say(5, 0, "BOOK  CODE:");
  // With a book selected the status line already names it, so the record's own book is spelled out
  // in the other case.
  if (!book_selected(app)) {
    const std::string book = app.rt.table->field("BOOK");
    app.rt.set_color(v.BANNER);
    app.rt.say(5, 15, " " + book_entry_name(app.vars, book.empty() ? ' ' : book[0]) + " ENTRY ");
  }
  show_labels(app);
  show_values(app);
  show_status_line(app, count_book_wanted);
  app.rt.set_color(v.NORMAL);
}

}  // namespace plova
