#include "records/record_screen.h"

#include <string>

#include "app/address_file.h"
#include "app/error_report.h"
#include "app/screen_header.h"
#include "records/record_text.h"
#include "runtime/runtime.h"
#include "screen/keys.h"

namespace plova {

bool read_form(App& app, std::size_t first) {
  app.rt.screen.set_cursor_visible(true);
  app.rt.modes.escape = true;
  app.rt.reads.read(first);
  app.rt.modes.escape = false;
  app.rt.screen.set_cursor_visible(false);
  // A validator may have left its message scheme set.
  app.rt.set_color(app.vars.NORMAL);
  return app.rt.keyboard.last_key() == rt::key::kEsc;
}

void status_line_on(App& app) { app.rt.modes.status_line = true; }

void status_line_off_restoring_frame(App& app) {
  status_line_off(app);
  app.rt.set_color(app.vars.NORMAL);
}

void clear_rows(App& app, int top, int bottom) {
  app.rt.set_color(app.vars.NORMAL);
  app.rt.screen.clear_rect(top, 0, bottom, 79);
}

void clear_menu_rows(App& app) {
  app.rt.set_color(app.vars.BMENU);
  app.rt.screen.clear_to_end(23, 0);
}

void redraw_counts(App& app, bool with_total) {
  app.rt.set_color(app.vars.BANNER);
  show_active_count(app, app.vars.NUM_RECS);
  if (with_total) show_total_count(app, app.rt.table ? app.rt.table->reccount() : 0);
  app.rt.set_color(app.vars.NORMAL);
}

bool book_selected(const App& app) { return !is_blank(app.vars.BOOKER); }

void set_find_filter(App& app) {
  if (!app.rt.table) return;
  app.rt.table->set_filter([&app] {
    if (!book_selected(app)) return true;
    const char selected = app.vars.BOOKER[0];
    const char wanted = selected == '!' ? ' ' : selected;
    const std::string book = app.rt.table->field("BOOK");
    return !book.empty() && book[0] == wanted;
  });
}

bool table_ok(App& app, const rt::Status& status, std::string_view operation) {
  if (status) return true;
  show_error(app, operation, address_file_name(app), system_reason(status.message()));
  return false;
}

}  // namespace plova
