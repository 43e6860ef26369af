#include "records/entry_form.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/address_file.h"
#include "app/error_report.h"
#include "app/uid_store.h"
#include "app/validators.h"
#include "records/record_screen.h"
#include "records/record_text.h"
#include "runtime/runtime.h"
#include "screen/menu.h"

namespace plova {
namespace {

using Copy = std::string SharedState::*;

// One field of the form: its label, its field, the working copy and the picture.
struct FormField {
  int row;
  int label_col;
  const char* label;
  int col;
  Copy copy;
  const char* picture;
};

const FormField kFormFields[] = {
    {5, 0, "BOOK  CODE:", 12, &SharedState::M_BOOK, "!"},
    {7, 0, "LAST NAME:", 11, &SharedState::M_LASTNAME, ""},
    {7, 37, "FIRST NAME:", 49, &SharedState::M_FIRSTNAM, "!XXXXXXXXXXXXX"},
    {9, 0, "MIDDLE INITIAL:", 16, &SharedState::M_MIDINIT, "!"},
    {9, 19, "TITLE:", 26, &SharedState::M_TITLE, "!XXXXX"},
    {11, 0, "ADDRESS OR COMPANY NAME:", 25, &SharedState::M_ADDR1, ""},
    {13, 0, "SECOND LINE (IF NEEDED):", 25, &SharedState::M_ADDR2, ""},
    {15, 0, "CITY:", 6, &SharedState::M_CITY, "!XXXXXXXXXXXXXXXXXXXXXX"},
    {15, 32, "STATE:", 39, &SharedState::M_STATE, "!!"},
    {15, 43, "ZIP:", 48, &SharedState::M_ZIP, "99999"},
    {15, 53, "-", 54, &SharedState::M_ZIP2, "9999"},
    {17, 0, "HOME PHONE: (", 13, &SharedState::M_ACDE, "999"},
    {17, 16, ")", 18, &SharedState::M_PHONE_1, "999"},
    {17, 21, "-", 22, &SharedState::M_PHONE_2, "9999"},
    {19, 0, "WORK PHONE: (", 13, &SharedState::M_WACDE, "999"},
    {19, 16, ")", 18, &SharedState::M_WPHONE_1, "999"},
    {19, 21, "-", 22, &SharedState::M_WPHONE_2, "9999"},
    {21, 0, "NOTE:", 6, &SharedState::M_NOTE, ""},
};

// A record field and the working copy that holds it (the telephone numbers are held in two).
struct CopyOfField {
  const char* field;
  Copy copy;
  std::size_t width;
};

const CopyOfField kCopies[] = {
    {"LASTNAME", &SharedState::M_LASTNAME, 22},
    {"FIRSTNAME", &SharedState::M_FIRSTNAM, 14},
    {"MIDINIT", &SharedState::M_MIDINIT, 1},
    {"TITLE", &SharedState::M_TITLE, 6},
    {"ADDR1", &SharedState::M_ADDR1, 30},
    {"ADDR2", &SharedState::M_ADDR2, 30},
    {"CITY", &SharedState::M_CITY, 23},
    {"STATE", &SharedState::M_STATE, 2},
    {"ZIP", &SharedState::M_ZIP, 5},
    {"ZIP2", &SharedState::M_ZIP2, 4},
    {"ACDE", &SharedState::M_ACDE, 3},
    {"WACDE", &SharedState::M_WACDE, 3},
    {"NOTE", &SharedState::M_NOTE, 31},
    {"BOOK", &SharedState::M_BOOK, 1},
};

// The sixteen fields in record order, from the working copies.
std::vector<std::pair<std::string, std::string>> record_values(const SharedState& v) {
  auto cut = [](const std::string& text, std::size_t width) { return padded(text, width); };
  return {
      {"LASTNAME", cut(v.M_LASTNAME, 22)},
      {"FIRSTNAME", cut(v.M_FIRSTNAM, 14)},
      {"MIDINIT", cut(v.M_MIDINIT, 1)},
      {"TITLE", cut(v.M_TITLE, 6)},
      {"ADDR1", cut(v.M_ADDR1, 30)},
      {"ADDR2", cut(v.M_ADDR2, 30)},
      {"CITY", cut(v.M_CITY, 23)},
      {"STATE", cut(v.M_STATE, 2)},
      {"ZIP", cut(v.M_ZIP, 5)},
      {"ZIP2", cut(v.M_ZIP2, 4)},
      {"ACDE", cut(v.M_ACDE, 3)},
      {"PHONE", cut(v.M_PHONE_1, 3) + cut(v.M_PHONE_2, 4)},
      {"WACDE", cut(v.M_WACDE, 3)},
      {"WPHONE", cut(v.M_WPHONE_1, 3) + cut(v.M_WPHONE_2, 4)},
      {"NOTE", cut(v.M_NOTE, 31)},
      {"BOOK", cut(v.M_BOOK, 1)},
  };
}

enum class Confirmed { kYes, kNo, kEscape };

// "SATISFIED WITH THE ENTRIES?" with " YES " / " NO ", the highlight on " NO ".
Confirmed ask_satisfied(App& app) {
  clear_menu_rows(app);
  app.rt.say(24, 1, "SATISFIED WITH THE ENTRIES?");
  app.vars.ANS = 2;
  app.vars.ANS = app.rt.menus.menu_to({{24, 31, " YES "}, {24, 38, " NO "}}, 2);
  app.rt.set_color(app.vars.NORMAL);
  if (app.vars.ANS == 1) return Confirmed::kYes;
  return app.vars.ANS == 2 ? Confirmed::kNo : Confirmed::kEscape;
}

// The place of a working copy's field among the form's fields.
std::size_t field_of(Copy copy) {
  std::size_t i = 0;
  while (i + 1 < std::size(kFormFields) && kFormFields[i].copy != copy) ++i;
  return i;
}

// Draws the form's title, labels and fields and reads them, the cursor starting in field
// `first`; true when the read ended with Esc.
bool read_entry_form(App& app, bool adding, std::size_t first) {
  SharedState& v = app.vars;
  app.rt.set_color(v.BANNER);
  if (adding)
    app.rt.say(4, 34, " ADD RECORD ");
  else
    app.rt.say(4, 33, " EDIT  RECORD ");
  app.rt.set_color(v.NORMAL);
  for (const FormField& f : kFormFields) {
    app.rt.say(f.row, f.label_col, f.label);
    rt::Validation valid;
    if (f.copy == &SharedState::M_BOOK) valid = [&app] { return BOOKCHK(app, app.vars.M_BOOK); };
    if (f.copy == &SharedState::M_LASTNAME)
      valid = [&app] { return MUSTBE(app, app.vars.M_LASTNAME); };
    app.rt.reads.get(f.row, f.col, v.*f.copy, f.picture, std::move(valid));
  }
  return read_form(app, first);
}

void refuse_duplicate(App& app) {
  clear_menu_rows(app);
  app.rt.set_color(app.vars.BLINKR);
  app.rt.say(23, 12, " NAME ALREADY ON FILE FOR THAT BOOK, RECORD NOT WRITTEN ");
  app.rt.set_color(app.vars.BANNER);
  app.rt.say(24, 19, " CHANGE NAME, BOOK or HIT ESCape TO EXIT! ");
  app.rt.set_color(app.vars.NORMAL);
  refusal_signal(app);
}

// Appends a record holding all sixteen fields (adding) or goes back to HOLD_REC and writes
// them there, each with one record write, then forces them to the disk: a program killed
// half way never leaves a blank or half-written entry. True when the record was written.
bool write_entry(App& app, bool adding, uint32_t HOLD_REC) {
  SharedState& v = app.vars;
  rt::Table& table = *app.rt.table;
  std::optional<RecordFields> before;
  if (adding) {
    const uint32_t count = table.reccount();
    const rt::Status stored = table.append(record_values(v));
    // A record that reached the file counts even when a later step (the index) failed.
    if (table.reccount() > count) {
      v.NUM_RECS += 1;
      redraw_counts(app, true);
    }
    if (!table_ok(app, stored, "Write the entry")) return false;
  } else {
    if (!table_ok(app, table.go_to(HOLD_REC), "Read the entry")) return false;
    before = record_fields(table);
    if (!table_ok(app, table.replace(record_values(v)), "Write the entry")) return false;
  }
  if (!table_ok(app, table.flush(), "Save the entry")) return false;
  // The entry's row in the UID store (where there is one) follows the change; the entry itself
  // is saved whatever becomes of it.
  const std::string noted =
      note_entry_written(app, table.recno(), before ? &*before : nullptr, record_fields(table));
  if (!noted.empty())
    show_error(app, "Note the change in", uid_store_name(app), system_reason(noted));
  return true;
}

// The leaving step: the duplicate filter goes; a change made during a find limited to a book
// puts the find filter back and stays on the record, or moves on to the next record of the
// book when the record was written into another book.
void leave_form(App& app, bool adding, uint32_t HOLD_REC, bool written) {
  SharedState& v = app.vars;
  rt::Table& table = *app.rt.table;
  table.clear_filter();
  if (adding || !book_selected(app)) return;
  set_find_filter(app);
  const bool left_book = written && padded(v.OLD_BOOK, 1) != padded(v.M_BOOK, 1);
  if (!left_book) {
    (void)table_ok(app, table.go_to(HOLD_REC), "Read the entry");
    return;
  }
  v.RECOUNT = true;
  if (!table_ok(app, table.skip(1), "Move in the address file")) return;
  if (table.eof()) (void)table_ok(app, table.go_top(), "Move in the address file");
}

}  // namespace

rt::Result<bool> name_taken_in_book(App& app, uint32_t HOLD_REC) {
  SharedState& v = app.vars;
  rt::Table& table = *app.rt.table;
  table.set_filter([&app] { return app.rt.table->field("BOOK") == padded(app.vars.M_BOOK, 1); });
  v.FIND_KEY = name_key(v.M_LASTNAME, v.M_FIRSTNAM, v.M_MIDINIT);
  auto found = table.seek(v.FIND_KEY, false);
  if (!found) return found.status();
  return *found && table.recno() != HOLD_REC;
}

void blank_working_copies(SharedState& vars) {
  for (const CopyOfField& c : kCopies) vars.*c.copy = std::string(c.width, ' ');
  vars.M_PHONE_1 = std::string(3, ' ');
  vars.M_PHONE_2 = std::string(4, ' ');
  vars.M_WPHONE_1 = std::string(3, ' ');
  vars.M_WPHONE_2 = std::string(4, ' ');
}

void load_working_copies(App& app) {
  SharedState& v = app.vars;
  const rt::Table& table = *app.rt.table;
  for (const CopyOfField& c : kCopies) v.*c.copy = padded(table.field(c.field), c.width);
  const std::string phone = padded(table.field("PHONE"), 7);
  const std::string wphone = padded(table.field("WPHONE"), 7);
  v.M_PHONE_1 = phone.substr(0, 3);
  v.M_PHONE_2 = phone.substr(3, 4);
  v.M_WPHONE_1 = wphone.substr(0, 3);
  v.M_WPHONE_2 = wphone.substr(3, 4);
}

void ADD_REC(App& app) {
  if (!app.rt.table) return;
  status_line_on(app);
  for (;;) {
    blank_working_copies(app.vars);
    ADBK_SCRN(app, "A");
    clear_rows(app, 4, 22);
    clear_menu_rows(app);
    app.vars.ANS = 2;
    app.vars.ANS = app.rt.menus.menu_to({{24, 1, " Add Another "}, {24, 14, " Quit Adds "}}, 2);
    if (!(app.vars.ANS == 1)) break;
  }
  status_line_off_restoring_frame(app);
}

void CHG_REC(App& app) {
  if (!app.rt.table) return;
  status_line_on(app);
  load_working_copies(app);
  app.vars.OLD_BOOK = padded(app.rt.table->field("BOOK"), 1);
  ADBK_SCRN(app, "C");
  status_line_off_restoring_frame(app);
}

void ADBK_SCRN(App& app, std::string_view TYPE) {
  if (!app.rt.table) return;
  rt::Table& table = *app.rt.table;
  const bool adding = TYPE != "C";
  const uint32_t HOLD_REC = adding ? 0 : table.recno();
  bool written = false;
  clear_rows(app, 4, 22);
  clear_menu_rows(app);
  app.rt.set_color(app.vars.NORMAL);
  std::size_t first_field = 0;
  for (;;) {
    if (!adding && !table_ok(app, table.go_to(HOLD_REC), "Read the entry")) break;
    if (read_entry_form(app, adding, first_field)) break;
    first_field = 0;
    // Page Down ends the read from any field, so the last name may never have been visited;
    // refused here, the form comes back with the cursor in it.
    if (!MUSTBE(app, app.vars.M_LASTNAME)) {
      first_field = field_of(&SharedState::M_LASTNAME);
      continue;
    }
    const Confirmed answer = ask_satisfied(app);
    if (answer == Confirmed::kEscape) break;
    if (answer == Confirmed::kNo) continue;
    const rt::Result<bool> taken = name_taken_in_book(app, HOLD_REC);
    if (!table_ok(app, taken.status(), "Find the name")) break;
    if (*taken) {
      refuse_duplicate(app);
      continue;
    }
    written = write_entry(app, adding, HOLD_REC);
    break;
  }
  leave_form(app, adding, HOLD_REC, written);
}

}  // namespace plova
