#include "app/screen_header.h"

#include <string>

#include "app/address_file.h"
#include "app/error_report.h"
#include "app/validators.h"
#include "runtime/runtime.h"
#include "screen/keys.h"
#include "screen/menu.h"
#include "screen/picture.h"

namespace plova {

namespace {

bool begins_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

int centred(std::string_view text) { return rt::centred_column(static_cast<int>(text.size())); }

// Leaves Esc as the last key, so that the caller stops.
void leave_escape(App& app) {
  app.rt.keyboard.stuff_key(rt::key::kEsc);
  app.rt.keyboard.poll();
}

// The continue question; false when the user answered "N" or pressed Esc.
bool wants_to_continue(App& app, std::string_view title) {
  SharedState& v = app.vars;
  app.rt.set_color(v.NORMAL);
  app.rt.screen.clear_all();
  app.rt.set_color(v.BANNER);
  const std::string padded = " " + std::string(title) + " ";
  app.rt.say(1, centred(padded), padded);
  app.rt.say(3, 23, " TYPE  Y  TO CONTINUE  N  TO EXIT ");
  if (v.ANS.text.size() != 1) v.ANS = "Y";
  app.rt.reads.get(5, 39, v.ANS.text, "!", [&app] { return CHKANS(app, app.vars.ANS.text); });
  app.rt.screen.set_cursor_visible(true);
  app.rt.modes.escape = true;
  app.rt.reads.read();
  app.rt.modes.escape = false;
  app.rt.screen.set_cursor_visible(false);
  if (v.ANS == "N" || app.rt.keyboard.last_key() == rt::key::kEsc) return false;
  app.rt.set_color(v.NORMAL);
  return true;
}

void show_files_missing(App& app) {
  SharedState& v = app.vars;
  app.rt.set_color(v.NORMAL);
  app.rt.screen.clear_to_end(2, 0);
  app.rt.set_color(v.BANNER);
  app.rt.say(5, 15, " THE  N & A  DATA BASE OR INDEX IS NOT AVAILABLE! ");
  app.rt.say(7, 19, " PLEASE REINDEX, RELOAD YOUR LAST BACK-UP ");
  app.rt.say(8, 17, " OR RUN THE PERSONALIZE ADDRESS BOOK PROGRAM. ");
  app.rt.say(10, 16, " THIS PROGRAM WILL NOT PROCESS UNTIL CORRECTIVE ");
  app.rt.say(11, 31, " ACTION IS TAKEN. ");
  app.rt.set_color(v.NORMAL);
  app.rt.say(12, 0, " ");
  app.rt.say(13, 0, "Press any key to continue...");
  app.rt.keyboard.inkey(0);
  leave_escape(app);
}

// Opens the address file (without its index when reindexing; for a copy in name order, without
// it too where it cannot be rebuilt, as the copy sorts apart); false after an error report.
bool open_files(App& app, bool reindexing, bool copying) {
  SharedState& v = app.vars;
  app.rt.set_color(v.NORMAL);
  app.rt.screen.clear_to_end(2, 0);
  app.rt.set_color(v.BLINKR);
  app.rt.say(5, 25, " SETTING UP FILES PLEASE WAIT ");
  app.rt.show_now();
  app.rt.set_color(v.NORMAL);
  const std::string error = open_address_file(app, !reindexing, copying);
  if (error.empty()) return true;
  app.rt.close_all();
  show_error(app, "Open the address file", address_file_name(app), error);
  leave_escape(app);
  return false;
}

void draw_header(App& app, std::string_view title, bool with_counts) {
  SharedState& v = app.vars;
  app.rt.set_color(v.NORMAL);
  app.rt.screen.clear_all();
  app.rt.set_color(v.BANNER);
  app.rt.screen.clear_rect(0, 0, 3, 79);
  app.rt.say(1, 1, "PLOVA  Ver. " + v.NEWVER);
  app.rt.say(2, centred(title), title);
  if (with_counts) {
    const double total = app.rt.table ? app.rt.table->reccount() : 0;
    show_active_count(app, v.NUM_RECS);
    show_total_count(app, total);
  }
  app.rt.screen.frame_double(0, 0, 3, 79);
}

// Drops keys typed before the header and makes the last key 0, so that an earlier Esc cannot
// stop the caller.
void forget_earlier_keys(App& app) {
  app.rt.keyboard.clear_typeahead();
  app.rt.keyboard.stuff_key(rt::key::kNone);
  app.rt.keyboard.poll();
}

}  // namespace

void ADFSTSCR(App& app, std::string_view title, bool test_files) {
  SharedState& v = app.vars;
  const bool password = begins_with(title, "PASSWORD");
  if (!password) {
    if (v.WAY_ACCESS == "R" && !wants_to_continue(app, title)) return;
    if (test_files) {
      const bool reindexing = begins_with(title, "Reindex");
      const bool present = address_file_exists(app) && (reindexing || index_file_exists(app));
      if (!present) {
        show_files_missing(app);
        return;
      }
      const bool copying = begins_with(title, "Back Up") || begins_with(title, "Export");
      if (!open_files(app, reindexing, copying)) return;
    }
  }
  const bool with_counts = !password && v.WAY_ACCESS != "S" && v.WAY_ACCESS != "D";
  // Another program may have changed the address file while this copy waited in a menu.
  if (with_counts) recount_if_changed(app);
  draw_header(app, title, with_counts);
  forget_earlier_keys(app);
}

std::string count_item(double count, std::string_view text) {
  if (count == 0) return std::string(6 + text.size(), ' ');
  return rt::format_number(count, rt::parse_picture("@Z 99,999")) + std::string(text);
}

void show_active_count(App& app, double count) {
  app.rt.say(1, 58, count_item(count, " Active Records"));
}

void show_total_count(App& app, double count) {
  app.rt.say(2, 58, count_item(count, " Total  Records"));
}

void status_line_off(App& app) {
  app.rt.modes.status_line = false;
  const rt::ColorScheme current = app.rt.screen.scheme();
  app.rt.set_color(app.vars.BANNER);
  app.rt.say(0, 59, std::string(5, '\xCD'));
  app.rt.screen.set_scheme(current);
}

}  // namespace plova
