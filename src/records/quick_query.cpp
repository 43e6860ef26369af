#include "records/quick_query.h"

#include <string>

#include "app/screen_header.h"
#include "records/maintenance.h"
#include "records/notes_question.h"
#include "records/record_screen.h"
#include "runtime/runtime.h"
#include "screen/keys.h"
#include "screen/menu.h"

namespace plova {
namespace {

enum class Browse { kNext = 1, kPrevious, kFindAnother, kQuitProgram };

bool ask_notes_on_a_clear_screen(App& app) {
  clear_rows(app, 4, 24);
  return ask_notes(app, " QUIT PROGRAM");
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
  if (!refused && app.rt.table && ask_notes_on_a_clear_screen(app)) {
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
