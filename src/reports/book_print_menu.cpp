#include "reports/book_print_menu.h"

#include "app/screen_header.h"
#include "app/validators.h"
#include "records/notes_question.h"
#include "records/record_screen.h"
#include "reports/address_book.h"
#include "reports/book_menu.h"
#include "reports/report_dialogue.h"
#include "runtime/runtime.h"
#include "screen/keys.h"
#include "screen/menu.h"

namespace plova {
namespace {

constexpr int kCondensed = 1;
constexpr int kRegularSize = 2;
constexpr int kQuitSize = 3;

const char* const kExplanation[] = {
    " TO PRINT THE ADDRESS BOOK YOUR PRINTER MUST BE ",
    " ABLE TO PRINT 8 OR MORE LINES PER INCH AND YOU ",
    " MUST HAVE ENTERED THE BOOK LPI CODES PROPERLY  ",
    " IN THE PERSONALIZE ADDRESS BOOK PROGRAM.  FAIL-",
    " ING THOSE CAVEATS THE PROGRAM WILL PRINT OVER  ",
    " THE PERFORATIONS.  GIVEN THE ENTRY CONSTRAINT  ",
    " YOU MAY CHOOSE REGULAR OR CONDENSED PRINT SIZE.",
    " PLEASE SEE THE DOCUMENTATION FOR INSTRUCTIONS  ",
    " ON HOW TO ASSEMBLE THE BOOK AFTER PRINTING.    ",
};

// The book menu clears row 4 alone: the explanation and the notes question stay behind it.
const BookMenuTexts kBookMenuTexts{.book_message_start = " PRINT AN ADDRESS BOOK OF ONLY ",
                                   .complete_prompt = " 7) COMPLETE BOOK                 ",
                                   .complete_message = " PRINT AN ADDRESS BOOK OF THE ENTIRE FILE ",
                                   .cleared_to_row = kRowFourOnly};

void show_explanation(App& app) {
  app.rt.set_color(app.vars.BANNER);
  app.rt.screen.frame_double(5, 15, 18, 64);
  int row = 6;
  for (const char* line : kExplanation) app.rt.say(row++, 16, line);
  app.rt.say(16, 16, " MAKE SURE PRINTER IS TURNED ON AND POSITIONED  ");
  app.rt.say(17, 31, " AT HEAD OF FORM! ");
  if (app.vars.NUM_RECS == 0) show_no_active_records(app, 20);
  app.rt.set_color(app.vars.NORMAL);
}

// The print size, 1 condensed or 2 regular, or 0 to quit; with no active records every answer
// quits.
int ask_print_size(App& app) {
  const int chosen = bottom_line_menu(
      app, " PRINT ",
      {{24, 10, " CONDENSED "}, {24, 29, " REGULAR SIZE TYPE "}, {24, 50, " QUIT PROGRAM "}}, 23,
      kQuitSize);
  if (app.vars.NUM_RECS == 0) return 0;
  return chosen == kCondensed || chosen == kRegularSize ? chosen : 0;
}

// The dialogue up to the print run; the options of the run, or false when the user left.
bool run_dialogue(App& app, BookPrintOptions& options) {
  SharedState& v = app.vars;
  show_explanation(app);
  const int SIZE = ask_print_size(app);
  if (SIZE == 0) return false;
  clear_rows(app, 4, kRowFourOnly);
  if (!ask_notes(app, " QUIT PROGRAM")) return false;
  options.SETTER = (SIZE == kRegularSize ? v.PER_REGZ : v.PER_CONZ) + v.PER_BKSPZ;
  options.RESETTER = v.PER_REGZ + v.PER_SIXZ;
  options.CHOICE = choose_book(app, kBookMenuTexts);
  if (options.CHOICE == 0) return false;
  clear_rows(app, 4, kRowFourOnly);
  if (!offer_screen_list(app, kRowFourOnly)) return false;
  if (!CHKPRT(app)) {
    app.rt.set_color(v.NORMAL);
    return false;
  }
  return true;
}

}  // namespace

void ADPRBOOK(App& app) {
  SharedState& v = app.vars;
  v.ANS = "Y";
  ADFSTSCR(app, "Print Address Book(s)");
  const bool refused = v.ANS == "N" || app.rt.keyboard.last_key() == rt::key::kEsc;
  BookPrintOptions options;
  if (!refused && app.rt.table && run_dialogue(app, options)) print_address_book(app, options);
  app.rt.close_all();
  app.rt.set_color(v.NORMAL);
}

}  // namespace plova
