#include "labels/label_stream.h"

#include "app/validators.h"
#include "labels/label_dialogue.h"
#include "records/record_screen.h"
#include "runtime/runtime.h"
#include "screen/keys.h"

namespace plova {
namespace {

constexpr int kTrialLinesBeforeCheck = 3;

void show_alignment_notice(App& app, std::string_view help_line) {
  SharedState& v = app.vars;
  clear_rows(app, 4, 24);
  app.rt.set_color(v.BANNER);
  app.rt.screen.frame_double(4, 16, 15, 63);
  app.rt.say(5, 17, " SINCE LABEL ALIGNMENT IS SO CRITICAL, PLEASE ");
  app.rt.say(6, 17, " CHECK THE ALIGNMENT LABELS PRINTED.  IF THEY ");
  app.rt.say(7, 17, " NOT CORRECT REPOSITION THE PRINTER.  ENTER:  ");
  app.rt.say(9, 17, "    A  \"Y\"  TO PROCEED WITH THE PROGRAM       ");
  app.rt.say(10, 17, "    A  \"N\"  TO PRINT TWO MORE TRIAL LABELS    ");
  app.rt.say(11, 17, "    A  \"Q\"  TO EXIT PROGRAM.                  ");
  app.rt.say(13, 17, "  ARE YOU SATISFIED THAT THE LABELS ARE  OK?  ");
  clear_menu_rows(app);
  v.ANS = " ";
  app.rt.set_color(v.SHOW);
  app.rt.say(24, 1, help_line);
  app.rt.set_color(v.NORMAL);
}

// The answer to the alignment question: "Y", "N" or "Q", or Esc (returned as "Q").
std::string alignment_answer(App& app) {
  for (;;) {
    if (read_letter(app, 14, 39)) return "Q";
    const std::string& answer = app.vars.ANS.text;
    if (answer == "Y" || answer == "N" || answer == "Q") return answer;
    refusal_signal(app);
  }
}

}  // namespace

void LabelStream::print_rows(const Label& label, int first_row, int last_row,
                             std::string_view in_front) {
  bool first = true;
  for (const LabelLine& line : label) {
    if (line.row < first_row || line.row > last_row) continue;
    app_.rt.say(LINENO + line.row, line.col, first ? std::string(in_front) + line.text : line.text);
    first = false;
  }
}

void LabelStream::print(const Label& label) {
  app_.rt.label_starts(LINENO);
  print_rows(label, 0, pitch_ - 1, "");
  LINENO += pitch_;
}

void LabelStream::print_trial_pair() {
  const Label trial = trial_label();
  for (int i = 0; i < 2; ++i) {
    app_.rt.label_starts(LINENO, true);
    print_rows(trial, 0, kTrialLinesBeforeCheck - 1, i == 0 ? std::string_view(PRT) : "");
    if (app_.rt.keyboard.poll() == rt::key::kEsc) {
      LINENO += kTrialLinesBeforeCheck;
      return;
    }
    print_rows(trial, kTrialLinesBeforeCheck, pitch_ - 1, "");
    LINENO += pitch_;
  }
}

bool check_alignment(App& app, LabelStream& stream, Printout& printout,
                     std::string_view help_line) {
  wait_for_labels_loaded(app);
  show_alignment_notice(app, help_line);
  for (;;) {
    if (!printout.to_printer()) break;
    stream.print_trial_pair();
    printout.to_screen();
    if (printout.failed()) break;
    const std::string answer = alignment_answer(app);
    if (answer == "Y") return true;
    if (answer == "Q") break;
    app.vars.ANS = " ";
  }
  printout.to_screen();
  return false;
}

}  // namespace plova
