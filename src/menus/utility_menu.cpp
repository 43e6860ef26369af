/*
 * Runs a numbered menu in a loop: the screen is drawn, the user picks a prompt, the matching
 * procedure runs, and the screen is drawn afresh for the next choice. The choice travels as a
 * plain number, the prompt's place in the list, which a switch turns into a call; MEN_ANS holds it
 * in the shared state as well. The loop ends with the last prompt or Esc, and control goes back to
 * the caller.
 */
#include "menus/utility_menu.h"

#include <string>
#include <vector>

#include "fileutil/backup_reload.h"
#include "fileutil/export_import.h"
#include "fileutil/optimize.h"
#include "runtime/runtime.h"
#include "settings/color_selection.h"
#include "settings/personalize.h"

namespace plova {
namespace {

// The place of " Go Back to Main Menu " in utility_prompts(), counted from 1; a prompt added
// before it shifts this number.
constexpr int kGoBack = 10;

const char* const kHelpLines[] = {"POSITION BAR WITH ", "THE UP OR DOWN    ", "ARROW KEYS AND    ",
                                  "PRESS ENTER TO    ", "SELECT OPTION OR  ", "TYPE THE FIRST    ",
                                  "LETTER OF THE     ", "DESIRED OPTION    "};

const std::vector<rt::MenuPrompt>& utility_prompts() {
  // The order fixes the meaning: the sixth prompt, " Reindex N & A Database ", is case 6 in
  // run_utility, so the list and the switch have to change together.
  static const std::vector<rt::MenuPrompt> prompts = {
      {3, 25, " Backup N & A Database ", " SAVE FILE IN DATABASE FORMAT "},
      {5, 25, " Load Backup N & A Database ", " RELOAD PREVIOUSLY SAVED FILE "},
      {7, 25, " Personalize PLOVA ", " ENTER YOUR PERSONAL SYSTEM PARAMETERS "},
      {9, 25, " Export N & A Database ", " EXPORT FILE TO TEXT FORMAT "},
      {11, 25, " Import N & A Database ", " IMPORT FILE FROM TEXT FORMAT "},
      {13, 25, " Reindex N & A Database ", " SET UP / REDO FILE INDEX "},
      {15, 25, " Optimize N & A Database ", " REORGANIZE FILE "},
      {17, 25, " Change System's Colors ", " CHANGE SYSTEM'S COLORS, IF ABLE! "},
      {19, 25, " Negate Record Deletes ", " RECALL DELETED RECORDS "},
      {21, 25, " Go Back to Main Menu ", " RETURN TO THE SYSTEM'S MAIN MENU "},
  };
  return prompts;
}

void draw_utility_screen(App& app) {
  rt::Screen& screen = app.rt.screen;
  app.rt.set_color(app.vars.NORMAL);
  screen.clear_all();
  for (int row = 0; row < rt::kScreenRows; ++row) {
    app.rt.say(row, 0, "\xBA");
    app.rt.say(row, 79, "\xBA");
  }
  app.rt.say(1, 0, app.vars.LINE);
  app.rt.say(23, 0, app.vars.LINE);
  screen.frame_double(13, 55, 22, 75);
  int row = 14;
  for (const char* line : kHelpLines) app.rt.say(row++, 57, line);
  app.rt.set_color(app.vars.BANNER);
  app.rt.say(0, 8, " The Quillfen's Address Book System (PLOVA) Utility Select Menu ");
}

int choose(App& app) {
  app.rt.set_color(app.vars.PER_COLOR == "Y" ? app.vars.BANNER : app.vars.NORMAL);
  // The highlight starts on the way back, so Enter alone leaves the menu.
  app.vars.MEN_ANS = kGoBack;
  const int chosen = app.rt.menus.menu_to(utility_prompts(), static_cast<int>(app.vars.MEN_ANS));
  // Esc comes back as 0 and is turned into 10, the same as going back.
  app.vars.MEN_ANS = chosen == 0 ? kGoBack : chosen;
  return static_cast<int>(app.vars.MEN_ANS);
}

void run_utility(App& app, int choice) {
  switch (choice) {
    case 1:
      ADBKUP(app);
      break;
    case 2:
      ADLOAD(app);
      break;
    case 3:
      app.vars.WAY_ACCESS.assign(1, 'R');  // regular mode
      ADPERS(app);
      break;
    case 4:
      ADEXPTXT(app);
      break;
    case 5:
      ADIMPTXT(app);
      break;
    case 6:
      ADREINX(app);
      break;
    case 7:
      ADOPTMZ(app);
      break;
    case 8:
      ADSELCOL(app);
      break;
    case 9:
      ADRECALL(app);
      break;
    default:
      break;
  }
}

}  // namespace

void ADUTLMNU(App& app) {
  for (;;) {
    draw_utility_screen(app);
    const int choice = choose(app);
    if (choice == kGoBack) {
      app.rt.modes.status_line = false;
      return;
    }
    run_utility(app, choice);
    app.rt.modes.status_line = false;
  }
}

}  // namespace plova
