#include "labels/mailing_labels.h"

#include <string>
#include <string_view>

#include "app/screen_header.h"
#include "app/validators.h"
#include "labels/envelopes.h"
#include "labels/label_dialogue.h"
#include "labels/label_stock.h"
#include "labels/label_stream.h"
#include "labels/label_text.h"
#include "labels/printout.h"
#include "records/notes_question.h"
#include "records/record_screen.h"
#include "reports/printout.h"
#include "reports/report_dialogue.h"
#include "runtime/runtime.h"
#include "screen/keys.h"

namespace plova {
namespace {

constexpr int kMailingLabels = 1;
constexpr int kEnvelopes = 2;

// The selection menu's result when the selection was given up (11 is a selection made, 14 all
// records).
constexpr int kGivenUp = 13;

// Labels of both sizes print at 6 lines per inch: standard ones one inch apart, enlarged ones an
// inch and a half.
constexpr int kStandardPitch = 6;
constexpr int kEnlargedPitch = 9;

// Row 24 while labels print.
constexpr std::string_view kHelpLine =
    " MAILING LABEL OPTION SELECTED.  HIT THE ESCAPE KEY TO STOP PRINT ";

// The file on its first chosen record; false, after saying so when nothing was selected, when
// there is nothing to print.
bool first_chosen_record(App& app) {
  rt::Table& table = *app.rt.table;
  if (!table_ok(app, table.go_top(), "Read the address file")) return false;
  if (app.vars.ANS != kGivenUp && !table.eof()) return true;
  if (table.eof()) {
    app.rt.set_color(app.vars.BANNER);
    app.rt.say(6, 29, " NO RECORDS SELECTED! ");
  }
  app.rt.set_color(app.vars.NORMAL);
  notice_signal(app);
  app.rt.screen.clear_eol(7, 0);
  app.rt.say(8, 0, "Press any key to continue...");
  app.rt.keyboard.inkey(0);
  return false;
}

// Asked when the user wants to see the entries before printing.
bool ask_notes_on_screen(App& app) {
  return ask_notes(app, " QUIT PROGRAM ", " SHOW NOTES ON SCREEN ");
}

// MAILING LABELS (1), ENVELOPES (2) or 0 to quit, after the notice on the printer codes used.
int choose_output(App& app) {
  clear_rows(app, 4, 24);
  app.rt.set_color(app.vars.BANNER);
  app.rt.screen.frame_double(10, 5, 13, 75);
  app.rt.say(11, 6, " THIS PROGRAM USES THE REGULAR PRINT & 6LPI CODES THAT YOU ENTERED,  ");
  app.rt.say(12, 6, "   VIA THE PERSONALIZE ADDRESS BOOK PROGRAM (on the Utility Menu).   ");
  const int chosen = bottom_line_menu(
      app, "PRINT",
      {{24, 8, " MAILING LABELS "}, {24, 26, " ENVELOPES "}, {24, 45, " QUIT PROGRAM "}}, 39, 3);
  return chosen == kMailingLabels || chosen == kEnvelopes ? chosen : 0;
}

void show_size_explanation(App& app) {
  clear_rows(app, 4, 24);
  app.rt.set_color(app.vars.BANNER);
  app.rt.screen.frame_double(5, 15, 19, 64);
  app.rt.say(6, 16, " THIS PROGRAM WILL PRINT EITHER STANDARD ONE UP ");
  app.rt.say(7, 16, "  LABELS (3.5\" wide x 15/16\" high) OR ENLARGED  ");
  app.rt.say(8, 16, "  ONE UP LABELS (3.5\" wide x 1 & 7/16\" high).   ");
  app.rt.say(10, 16, " PLEASE PICK A SIZE (BELOW) FOR THE LABELS YOU  ");
  app.rt.say(11, 16, " ARE USING.  THE SIZE ONLY AFFECTS THE SPACING  ");
  app.rt.say(12, 16, " BETWEEN THE LABELS AND HAS NO EFFECT ON THE    ");
  app.rt.say(13, 16, "            PRINTING OF THE LABELS.             ");
  app.rt.say(15, 16, " THE CHOICE IS ONLY PROVIDED FOR COMPATABILITY  ");
  app.rt.say(16, 16, " WITH THE ROLODEX LABEL PROGRAM SO THAT YOU CAN ");
  app.rt.say(17, 16, "  GET BY WITH THE ONE SIZE OF LABEL YOU PREFER  ");
  app.rt.say(18, 16, "    AND DON'T HAVE TO BUY TWO SEPARATE SIZES.   ");
}

Label header_label(App& app, const std::string& TYPE_RUN) {
  Label label = owner_header_lines(app.vars);
  label.push_back({2, 3, TYPE_RUN + "MAILING LABELS FROM"});
  label.push_back({3, 3, "THE KVRN ADDRESS BOOK SYSTEM"});
  label.push_back({4, 8, "RUN DATE: " + run_date(app)});
  return label;
}

// One label per chosen entry until the last or until Esc; the number printed, or -1 when the
// labels were stopped (by Esc, a failed printer or a file that could not be read).
int print_entry_labels(App& app, LabelStream& stream, Printout& printout) {
  rt::Table& table = *app.rt.table;
  int LBL_CNT = 0;
  while (!table.eof()) {
    if (app.rt.keyboard.poll() == rt::key::kEsc) return -1;
    stream.print(address_block(entry_address(table, entry_name_line(table))));
    ++LBL_CNT;
    if (printout.failed() || app.rt.keyboard.poll() == rt::key::kEsc) return -1;
    rt::Status moved = table.skip(1);
    if (!moved) {
      printout.to_screen();
      table_ok(app, moved, "Read the address file");
      return -1;
    }
  }
  return LBL_CNT;
}

bool return_labels_wanted(App& app) {
  SharedState& v = app.vars;
  app.rt.set_color(v.NORMAL);
  app.rt.screen.clear_rect(4, 0, 16, 79);
  app.rt.set_color(v.BANNER);
  app.rt.screen.frame_double(4, 16, 11, 63);
  app.rt.say(5, 17, " DO YOU WISH TO PRINT LABELS WITH YOUR RETURN ");
  app.rt.say(6, 17, " ADDRESS ON THEM.  A  \"Y\"  WILL PRINT ONE OF  ");
  app.rt.say(7, 17, " YOUR RETURN ADDRESS LABELS FOR EVERY LABEL   ");
  app.rt.say(8, 17, " YOU HAVE JUST PRINTED.  A  \"N\"  WILL NOT DO  ");
  app.rt.say(9, 17, " ANY MORE LABELS AND WILL EXIT THE PROGRAM.   ");
  v.ANS = " ";
  notice_signal(app);
  const bool esc = read_letter(app, 10, 39, [&app] { return CHKANS(app, app.vars.ANS.text); });
  return !esc && v.ANS == "Y";
}

// While labels print: rows 4 to 16 cleared in NORMAL, the help line on row 24 left as it
// stands, and nothing typed ahead thrown away (an Esc typed right after the answer stops the run
// at its first poll).
void show_labels_printing(App& app, int title_col, std::string_view title) {
  app.rt.set_color(app.vars.NORMAL);
  app.rt.screen.clear_rect(4, 0, 16, 79);
  show_printing_notice(app, title_col, title);
}

// As many return labels as entry labels were printed, until Esc; then the one eject of the run.
void print_return_labels(App& app, LabelStream& stream, Printout& printout, int LBL_CNT) {
  show_labels_printing(app, 28, " PRINTING RETURN LABELS ");
  const std::string NAMER = return_label_name_line(app.vars);
  const Label label = address_block(owner_address(app.vars, NAMER));
  if (!printout.to_printer()) return;
  while (LBL_CNT > 0 && !printout.failed()) {
    if (app.rt.keyboard.poll() == rt::key::kEsc) break;
    stream.print(label);
    --LBL_CNT;
    if (app.rt.keyboard.poll() == rt::key::kEsc) break;
  }
  printout.eject();
  printout.to_screen();
  if (!printout.failed()) notice_signal(app);
}

void label_run(App& app, Printout& printout, const std::string& PRT, const std::string& TYPE_RUN) {
  choose_label_stock(app, kLabelStockKey);
  show_size_explanation(app);
  const int SIZE = choose_label_size(app);
  if (SIZE == 0) return;
  LabelStream stream(app, SIZE == 1 ? kStandardPitch : kEnlargedPitch, PRT);
  if (!check_alignment(app, stream, printout, kHelpLine)) return;
  show_labels_printing(app, 27, " PRINTING MAILING LABELS. ");
  if (!printout.to_printer()) return;
  stream.print(header_label(app, TYPE_RUN));
  const int LBL_CNT = print_entry_labels(app, stream, printout);
  printout.to_screen();
  if (LBL_CNT < 0 || printout.failed()) return;
  if (return_labels_wanted(app)) print_return_labels(app, stream, printout, LBL_CNT);
}

}  // namespace

void ADPRTLBL(App& app) {
  SharedState& v = app.vars;
  v.ANS = "Y";
  v.PNOTES = "Y";
  v.FINDER.clear();
  ADFSTSCR(app, "Mailing Labels / Envelopes");
  const bool refused = v.ANS == "N" || app.rt.keyboard.last_key() == rt::key::kEsc;
  if (!refused && app.rt.table) {
    if (v.NUM_RECS == 0) show_no_active_records(app, 11);
    if (choose_report_records(app) && first_chosen_record(app)) {
      const std::string TYPE_RUN = show_option_title(app);
      clear_rows(app, 4, 24);
      if (offer_screen_list(app, kToTheBottom, ask_notes_on_screen) &&
          table_ok(app, app.rt.table->go_top(), "Read the address file")) {
        const int WHICH = choose_output(app);
        const std::string PRT = v.PER_REGZ + v.PER_SIXZ;
        if (WHICH != 0 && CHKPRT(app)) {
          Printout printout(app);
          if (WHICH == kMailingLabels) label_run(app, printout, PRT, TYPE_RUN);
          if (WHICH == kEnvelopes) envelope_run(app, printout, PRT);
          printout.finish();
        }
      }
    }
  }
  app.rt.set_color(v.NORMAL);
  app.rt.close_all();
}

}  // namespace plova
