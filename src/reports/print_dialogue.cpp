#include "reports/print_dialogue.h"

#include "records/record_screen.h"
#include "records/screen_list.h"
#include "runtime/menu.h"
#include "runtime/runtime.h"

namespace plova {

ScreenListAnswer ask_screen_list(App& app) {
  clear_rows(app, 4, 24);
  clear_menu_rows(app);
  app.rt.say(24, 1, " SHOW SELECTIONS ON SCREEN ");
  app.rt.say(24, 43, " or ");
  const int chosen =
      app.rt.menus.menu_to({{24, 30, " YES "}, {24, 37, " NO "}, {24, 49, " QUIT PROGRAM "}},
                           static_cast<int>(ScreenListAnswer::kShow));
  app.rt.set_color(app.vars.NORMAL);
  if (chosen == static_cast<int>(ScreenListAnswer::kShow)) return ScreenListAnswer::kShow;
  if (chosen == static_cast<int>(ScreenListAnswer::kSkip)) return ScreenListAnswer::kSkip;
  return ScreenListAnswer::kQuit;
}

bool print_after_screen_list(App& app) {
  constexpr int kPrint = 2;
  clear_rows(app, 4, 24);
  app.rt.set_color(app.vars.BANNER);
  app.rt.screen.frame_double(10, 10, 13, 69);
  app.rt.say(11, 11, "              IF YOU CHOOSE TO PRINT (below)              ");
  app.rt.say(12, 11, " MAKE SURE YOUR PRINTER IS AT HEAD OF FORM AND TURNED ON. ");
  clear_menu_rows(app);
  const int chosen =
      app.rt.menus.menu_to({{24, 1, " QUIT PROGRAM "}, {24, 17, " PRINT SCREEN LIST "}}, kPrint);
  app.rt.set_color(app.vars.NORMAL);
  return chosen == kPrint;
}

bool offer_screen_list(App& app) {
  switch (ask_screen_list(app)) {
    case ScreenListAnswer::kQuit:
      return false;
    case ScreenListAnswer::kSkip:
      return true;
    case ScreenListAnswer::kShow:
      break;
  }
  if (!app.rt.table || !table_ok(app, app.rt.table->go_top(), "Move in the address file")) {
    return false;
  }
  ADSCRDSP(app);
  if (!print_after_screen_list(app)) return false;
  return table_ok(app, app.rt.table->go_top(), "Move in the address file");
}

}  // namespace plova
