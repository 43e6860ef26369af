#include "labels/label_dialogue.h"

#include "records/record_screen.h"
#include "reports/report_dialogue.h"
#include "runtime/runtime.h"

namespace plova {

int choose_label_size(App& app) {
  // The "or" between the sizes stands at column 30; the blanks around it are the cleared row's.
  const int chosen = bottom_line_menu(
      app, "PICK LABEL SIZE",
      {{24, 18, " STANDARD "}, {24, 34, " ENLARGED "}, {24, 46, " QUIT PROGRAM "}}, 29, 3);
  return chosen == 1 || chosen == 2 ? chosen : 0;
}

void wait_for_loading(App& app, std::string_view first, std::string_view second) {
  clear_rows(app, 4, 24);
  app.rt.set_color(app.vars.BANNER);
  app.rt.screen.frame_double(10, 19, 15, 60);
  app.rt.say(11, 20, first);
  app.rt.say(12, 20, second);
  app.rt.say(14, 20, "       PRESS ANY KEY TO CONTINUE.       ");
  app.rt.set_color(app.vars.NORMAL);
  app.rt.keyboard.inkey(0);
}

void wait_for_labels_loaded(App& app) {
  wait_for_loading(app, " MAKE SURE THE LABELS ARE LOADED IN THE ",
                   "      PRINTER AND IT IS TURNED ON!      ");
}

bool read_letter(App& app, int row, int col, rt::Validation valid) {
  if (app.vars.ANS.text.size() != 1) app.vars.ANS = " ";
  app.rt.set_color(app.vars.NORMAL);
  app.rt.reads.get(row, col, app.vars.ANS.text, "!", std::move(valid));
  return read_form(app);
}

}  // namespace plova
