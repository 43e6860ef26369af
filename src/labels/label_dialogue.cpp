#include "labels/label_dialogue.h"

#include "records/record_screen.h"
#include "records/screen_list.h"
#include "runtime/runtime.h"

namespace plova {
namespace {

constexpr int kYes = 1;
constexpr int kNo = 2;

}  // namespace

int bottom_menu(App& app, const std::vector<BottomText>& texts,
                const std::vector<rt::MenuPrompt>& prompts, int initial) {
  clear_menu_rows(app);
  for (const BottomText& t : texts) app.rt.say(24, t.col, t.text);
  const int chosen = app.rt.menus.menu_to(prompts, initial);
  app.vars.ANS = chosen;
  app.rt.set_color(app.vars.NORMAL);
  return chosen;
}

int choose_label_size(App& app) {
  const int chosen =
      bottom_menu(app, {{1, "PICK LABEL SIZE"}, {30, "or"}},
                  {{24, 18, " STANDARD "}, {24, 34, " ENLARGED "}, {24, 46, " QUIT PROGRAM "}}, 3);
  return chosen == 1 || chosen == 2 ? chosen : 0;
}

bool ask_notes(App& app, std::string_view question) {
  const int chosen =
      bottom_menu(app, {{1, std::string(question)}, {38, " or "}},
                  {{24, 25, " YES "}, {24, 32, " NO "}, {24, 44, " QUIT PROGRAM "}}, kYes);
  if (chosen == kYes) app.vars.PNOTES = "Y";
  if (chosen == kNo) app.vars.PNOTES = "N";
  return chosen == kYes || chosen == kNo;
}

ScreenListAnswer ask_screen_list(App& app) {
  const int chosen =
      bottom_menu(app, {{1, " SHOW SELECTIONS ON SCREEN "}, {43, " or "}},
                  {{24, 30, " YES "}, {24, 37, " NO "}, {24, 49, " QUIT PROGRAM "}}, kYes);
  if (chosen == kYes) return ScreenListAnswer::kYes;
  if (chosen == kNo) return ScreenListAnswer::kNo;
  return ScreenListAnswer::kQuit;
}

bool screen_list_then_print(App& app) {
  constexpr int kPrintScreenList = 2;
  ADSCRDSP(app);
  clear_rows(app, 4, 24);
  app.rt.set_color(app.vars.BANNER);
  app.rt.screen.frame_double(10, 10, 13, 69);
  app.rt.say(11, 11, "              IF YOU CHOOSE TO PRINT (below)              ");
  app.rt.say(12, 11, " MAKE SURE YOUR PRINTER IS AT HEAD OF FORM AND TURNED ON. ");
  return bottom_menu(app, {}, {{24, 1, " QUIT PROGRAM "}, {24, 17, " PRINT SCREEN LIST "}},
                     kPrintScreenList) == kPrintScreenList;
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
