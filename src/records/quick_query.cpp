#include "records/quick_query.h"

#include <string>

#include "app/screen_header.h"
#include "records/maintenance.h"
#include "records/record_screen.h"
#include "runtime/keys.h"
#include "runtime/menu.h"
#include "runtime/runtime.h"

namespace plova {
namespace {

constexpr int kNotesYes = 1;
constexpr int kNotesNo = 2;
enum class Browse { kNext = 1, kPrevious, kFindAnother, kQuitProgram };

// The notes question; false when the user quits.
bool ask_notes(App& app) {
  SharedState& v = app.vars;
  clear_rows(app, 4, 24);
  clear_menu_rows(app);
  app.rt.say(24, 1, " SHOW NOTES ON OUTPUT ");
  app.rt.say(24, 38, " or ");
  v.ANS = 1;
  const int chosen =
      app.rt.menus.menu_to({{24, 25, " YES "}, {24, 32, " NO "}, {24, 44, " QUIT PROGRAM"}}, 1);
  v.ANS = chosen;
  app.rt.set_color(v.NORMAL);
  if (chosen == kNotesYes) v.PNOTES = "Y";
  if (chosen == kNotesNo) v.PNOTES = "N";
  return chosen == kNotesYes || chosen == kNotesNo;
}

int browse_menu(App& app) {
  clear_menu_rows(app);
  const int chosen = app.rt.menus.menu_to({{24, 1, " NEXT "},
                                           {24, 9, " PREVIOUS "},
                                           {24, 21, " FIND ANOTHER "},
                                           {24, 37, " QUIT PROGRAM "}},
                                          1);
  app.vars.ANS = chosen;
  app.rt.set_color(app.vars.NORMAL);
  return chosen;
}

// Steps through the found entries; true when the user asks for another find, false to quit.
bool browse(App& app) {
  for (;;) {
    ADSHWSCR(app);
    switch (browse_menu(app)) {
      case static_cast<int>(Browse::kNext):
        if (!next_record_wrapping(app)) return false;
        break;
      case static_cast<int>(Browse::kPrevious):
        if (!previous_record_wrapping(app)) return false;
        break;
      case static_cast<int>(Browse::kQuitProgram):
        return false;
      default:  // " FIND ANOTHER " or Esc
        return true;
    }
  }
}

}  // namespace

void ADNAMQRY(App& app) {
  SharedState& v = app.vars;
  v.ANS = "Y";
  v.PNOTES = "Y";
  v.START_KEY = std::string(22, ' ');
  v.SECONDKEY = std::string(14, ' ');
  v.FIND_KEY.clear();
  ADFSTSCR(app, "Quick Query  Records");
  const bool refused = v.ANS == "N" || app.rt.keyboard.last_key() == rt::key::kEsc;
  if (!refused && app.rt.table && ask_notes(app)) {
    v.BOOKER = " ";
    for (;;) {
      v.RECOUNT = true;
      ADCHKYSC(app, true);
      if (app.rt.keyboard.last_key() == rt::key::kEsc) break;
      if (!browse(app)) break;
    }
  }
  app.rt.modes.status_line = false;
  app.rt.close_all();
  app.rt.set_color(v.NORMAL);
}

}  // namespace plova
