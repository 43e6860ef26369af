#include "records/notes_question.h"

#include <string>

#include "records/record_screen.h"
#include "runtime/runtime.h"
#include "screen/menu.h"

namespace plova {
namespace {

constexpr int kNotesYes = 1;
constexpr int kNotesNo = 2;

}  // namespace

bool ask_notes(App& app, std::string_view quit_prompt, std::string_view question) {
  SharedState& v = app.vars;
  clear_menu_rows(app);
  app.rt.say(24, 1, question);
  app.rt.say(24, 38, " or ");
  v.ANS = kNotesYes;
  const int chosen = app.rt.menus.menu_to(
      {{24, 25, " YES "}, {24, 32, " NO "}, {24, 44, std::string(quit_prompt)}}, kNotesYes);
  v.ANS = chosen;
  app.rt.set_color(v.NORMAL);
  // Quitting matches neither test, so PNOTES keeps its earlier value.
  if (chosen == kNotesYes) v.PNOTES = "Y";
  if (chosen == kNotesNo) v.PNOTES = "N";
  return chosen == kNotesYes || chosen == kNotesNo;
}

}  // namespace plova
