#include "reports/record_listing.h"

#include <cstdio>
#include <string>

#include "app/screen_header.h"
#include "app/validators.h"
#include "records/notes_question.h"
#include "records/record_screen.h"
#include "records/record_text.h"
#include "records/screen_list.h"
#include "reports/printout.h"
#include "reports/report_dialogue.h"
#include "runtime/runtime.h"
#include "screen/keys.h"
#include "screen/menu.h"

namespace plova {
namespace {

constexpr int kProceed = 1;
// Records stand five rows apart from row 8; one whose first row would lie below row 59 starts
// the next page, so a page holds eleven.
constexpr int kFirstRecordRow = 8;
constexpr int kRowsPerRecord = 5;
constexpr int kLastRecordStart = 59;
constexpr int kNewPage = 99;

// The print run's variables.
struct ListingRun {
  std::string TYPE_RUN;   // "FULL SET " or "SELECTED ", the list title's first word
  std::string PRT;        // regular print and 6 lines per inch, sent before the first page
  int PAGE_CTR = 0;       // pages begun
  int LINENO = kNewPage;  // the printer row of the next record
};

// Clears row 4 in NORMAL. Each step of the dialogue clears that row alone: what the earlier
// steps drew below it (the selection boxes, the printer message) stays until drawn over.
void clear_row_four(App& app) { clear_rows(app, 4, kRowFourOnly); }

bool go_top(App& app) { return table_ok(app, app.rt.table->go_top(), "Move in the address file"); }

// " NO RECORDS SELECTED! " and a key press.
void show_no_records_selected(App& app) {
  const SharedState& v = app.vars;
  app.rt.set_color(v.BANNER);
  app.rt.say(12, 29, " NO RECORDS SELECTED! ");
  notice_signal(app);
  app.rt.set_color(v.NORMAL);
  app.rt.screen.clear_to_end(13, 0);
  app.rt.say(14, 0, "Press any key to continue...");
  app.rt.keyboard.inkey(0);
}

// The continuous-form notice and PROCEED; false when the user quits.
bool proceed_chosen(App& app) {
  clear_row_four(app);
  app.rt.set_color(app.vars.BANNER);
  app.rt.screen.frame_double(10, 5, 14, 75);
  app.rt.say(11, 6, " THIS LISTING IS INTENDED FOR: CONTINUOUS FORM, 8.5 x 11 INCH PAPER. ");
  app.rt.say(12, 6, " THIS PROGRAM USES THE REGULAR PRINT & 6LPI CODES THAT YOU ENTERED,  ");
  app.rt.say(13, 6, "   VIA THE PERSONALIZE ADDRESS BOOK PROGRAM (on the Utility Menu).   ");
  return bottom_line_menu(app, "", {{24, 1, " PROCEED "}, {24, 12, " QUIT PROGRAM "}}, -1,
                          kProceed) == kProceed;
}

std::string page_number(int page) {
  char text[16];
  std::snprintf(text, sizeof text, "%5d", page);
  return text;
}

void print_page_heading(App& app, ListingRun& run) {
  const SharedState& v = app.vars;
  if (run.PAGE_CTR > 0) app.rt.eject();
  ++run.PAGE_CTR;
  if (run.PAGE_CTR == 1) app.rt.say(2, 0, run.PRT);
  app.rt.say(3, 0, "RUN DATE: " + run_date(app));
  const std::string owner = trim_right(v.PER_FSTNAM) + " " + trim_right(v.PER_LSTNAM) + "'s";
  app.rt.say(3, rt::centred_column(static_cast<int>(owner.size())), owner);
  app.rt.say(3, 70, "PAGE " + page_number(run.PAGE_CTR));
  app.rt.say(4, 8, run.TYPE_RUN + " Name & Address List  From THE KVRN ADDRESS BOOK SYSTEM");
  say_list_headings(app, 6);
  run.LINENO = kFirstRecordRow;
}

// The current record from row L; false when Esc stopped the printout after one of its rows.
bool print_record(App& app, int L) {
  const rt::Table& t = *app.rt.table;
  app.rt.say(L, 0, t.field("LASTNAME"));
  app.rt.say(L, 24, "LINE1: " + t.field("ADDR1"));
  app.rt.say(L, 63, phone_text("Hm (", t.field("ACDE"), t.field("PHONE")));
  if (printout_stopped(app)) return false;
  app.rt.say(L + 1, 3, first_name_and_initial(t.field("FIRSTNAME"), t.field("MIDINIT")));
  app.rt.say(L + 1, 24, "LINE2: " + t.field("ADDR2"));
  app.rt.say(L + 1, 63, phone_text("Wk (", t.field("WACDE"), t.field("WPHONE")));
  if (printout_stopped(app)) return false;
  app.rt.say(L + 2, 0, title_and_book(t.field("TITLE"), t.field("BOOK")));
  app.rt.say(L + 2, 24,
             city_state_zip(t.field("CITY"), t.field("STATE"), t.field("ZIP"), t.field("ZIP2")));
  if (printout_stopped(app)) return false;
  if (app.vars.PNOTES == "Y") app.rt.say(L + 3, 24, t.field("NOTE"));
  return true;
}

// Prints the chosen records from the current one, then ejects the last page and an empty sheet
// after it. A failed move in the file is returned for the caller to show on the screen.
rt::Status print_list(App& app, ListingRun& run) {
  rt::Table& table = *app.rt.table;
  rt::Status moved = rt::Status::ok();
  while (!table.eof()) {
    if (printout_stopped(app)) break;
    if (run.LINENO > kLastRecordStart) print_page_heading(app, run);
    if (printout_stopped(app) || !print_record(app, run.LINENO)) break;
    run.LINENO += kRowsPerRecord;
    moved = table.skip(1);
    if (!moved) break;
  }
  app.rt.eject();
  app.rt.eject();
  return moved;
}

void print_run(App& app, ListingRun& run) {
  show_printing_screen(app, 31, " PRINTING RECORDS ",
                       " LIST TO PRINT   HIT THE ESCAPE KEY (ESC) TO STOP PRINT ");
  if (!start_printout(app)) return;
  run.PRT = app.vars.PER_REGZ + app.vars.PER_SIXZ;
  run.LINENO = kNewPage;
  const rt::Status moved = print_list(app, run);
  const bool printed = finish_printout(app);
  if (!table_ok(app, moved, "Move in the address file")) return;
  if (printed) notice_signal(app);
}

// The dialogue from the record choice to the print run; each return leads back to the menu.
void dialogue(App& app) {
  SharedState& v = app.vars;
  if (v.NUM_RECS == 0) show_no_active_records(app, 11);
  if (!choose_report_records(app) || !go_top(app)) return;
  clear_row_four(app);
  if (app.rt.table->eof()) return show_no_records_selected(app);
  if (v.ANS == 13) return;
  ListingRun run;
  run.TYPE_RUN = show_option_title(app);
  clear_row_four(app);
  if (!ask_notes(app, " QUIT PROGRAM ") || !offer_screen_list(app, kRowFourOnly)) return;
  if (!go_top(app) || !CHKPRT(app) || !proceed_chosen(app)) return;
  print_run(app, run);
}

}  // namespace

void ADPRLIST(App& app) {
  SharedState& v = app.vars;
  v.FINDER.clear();
  v.ANS = "Y";
  ADFSTSCR(app, "List Records");
  const bool refused = v.ANS == "N" || app.rt.keyboard.last_key() == rt::key::kEsc;
  if (!refused && app.rt.table) dialogue(app);
  app.rt.set_color(v.NORMAL);
  app.rt.close_all();
}

}  // namespace plova
