#include "reports/report_dialogue.h"

#include "records/record_screen.h"
#include "records/screen_list.h"
#include "reports/record_selection.h"
#include "runtime/runtime.h"

namespace plova {
namespace {

enum RecordChoice { kAllRecords = 1, kSelectRecords, kQuitProgram };
enum ScreenListChoice { kShowList = 1, kSkipList };
constexpr int kPrintScreenList = 2;

bool go_top(App& app) { return table_ok(app, app.rt.table->go_top(), "Move in the address file"); }

}  // namespace

int bottom_line_menu(App& app, std::string_view lead, const std::vector<rt::MenuPrompt>& prompts,
                     int or_col, int initial) {
  clear_menu_rows(app);
  if (!lead.empty()) app.rt.say(24, 1, lead);
  if (or_col >= 0) app.rt.say(24, or_col, " or ");
  const int chosen = app.rt.menus.menu_to(prompts, initial);
  app.vars.ANS = chosen;
  app.rt.set_color(app.vars.NORMAL);
  return chosen;
}

void show_no_active_records(App& app, int row) {
  app.rt.set_color(app.vars.BANNER);
  app.rt.say(row, 10, " THERE ARE NO ACTIVE RECORDS IN THE DATA BASE AT THIS TIME. ");
  app.rt.say(row + 1, 10, " PROGRAM WILL  NOT  PRINT UNTIL ACTIVE RECORDS ARE PRESENT. ");
  app.rt.set_color(app.vars.NORMAL);
}

bool choose_report_records(App& app) {
  const int chosen = bottom_line_menu(
      app, "LIST",
      {{24, 7, " ALL RECORDS "}, {24, 22, " SELECT RECORDS "}, {24, 46, " QUIT PROGRAM "}}, 40,
      kQuitProgram);
  if (app.vars.NUM_RECS == 0) return false;
  switch (chosen) {
    case kAllRecords:
      app.vars.ANS = 14;
      return true;
    case kSelectRecords:
      select_records(app);
      return true;
    default:
      return false;
  }
}

std::string show_option_title(App& app) {
  const bool full_file = app.vars.ANS == 14;
  app.rt.set_color(app.vars.BANNER);
  app.rt.say(1, 32, full_file ? "Full File Option" : "Selected  Option");
  app.rt.say(3, 30, std::string(20, '\xCD'));
  app.rt.set_color(app.vars.NORMAL);
  return full_file ? "FULL SET " : "SELECTED ";
}

bool print_screen_list_chosen(App& app) {
  app.rt.set_color(app.vars.BANNER);
  app.rt.screen.frame_double(10, 10, 13, 69);
  app.rt.say(11, 11, "              IF YOU CHOOSE TO PRINT (below)              ");
  app.rt.say(12, 11, " MAKE SURE YOUR PRINTER IS AT HEAD OF FORM AND TURNED ON. ");
  return bottom_line_menu(app, "", {{24, 1, " QUIT PROGRAM "}, {24, 17, " PRINT SCREEN LIST "}}, -1,
                          kPrintScreenList) == kPrintScreenList;
}

bool offer_screen_list(App& app, int cleared_to_row, bool (*before_list)(App&)) {
  const int chosen = bottom_line_menu(
      app, " SHOW SELECTIONS ON SCREEN ",
      {{24, 30, " YES "}, {24, 37, " NO "}, {24, 49, " QUIT PROGRAM "}}, 43, kShowList);
  if (chosen == kSkipList) return true;
  if (chosen != kShowList || !app.rt.table) return false;
  if (before_list != nullptr && !before_list(app)) return false;
  if (!go_top(app)) return false;
  ADSCRDSP(app);
  clear_rows(app, 4, cleared_to_row);
  return print_screen_list_chosen(app) && go_top(app);
}

}  // namespace plova
