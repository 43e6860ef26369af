#include "labels/rolodex.h"

#include <string>

#include "app/screen_header.h"
#include "app/validators.h"
#include "labels/label_dialogue.h"
#include "labels/label_stock.h"
#include "labels/label_stream.h"
#include "labels/label_text.h"
#include "labels/printout.h"
#include "records/notes_question.h"
#include "records/record_screen.h"
#include "records/record_text.h"
#include "reports/book_menu.h"
#include "reports/printout.h"
#include "reports/report_dialogue.h"
#include "runtime/runtime.h"
#include "screen/keys.h"

namespace plova {
namespace {

// Standard cards print at 8 lines per inch, enlarged ones at 6; both are one inch and a half
// inch apart, 8 and 9 rows.
constexpr int kStandardPitch = 8;
constexpr int kEnlargedPitch = 9;

void show_explanation(App& app) {
  const SharedState& v = app.vars;
  app.rt.set_color(v.BANNER);
  app.rt.screen.frame_double(5, 15, 18, 64);
  app.rt.say(6, 16, " THIS PROGRAM WILL PRINT EITHER STANDARD ONE UP ");
  app.rt.say(7, 16, " LABELS (3.5\" wide x 15/16\" high) OR ENLARGED   ");
  app.rt.say(8, 16, " ONE UP LABELS (3.5\" wide x 1 & 7/16\" high) TO  ");
  app.rt.say(9, 16, " ADHERE TO CARDS IN YOUR ROLODEX.  PLEASE PICK  ");
  app.rt.say(10, 16, " A SIZE  (BELOW)  FOR THE LABELS YOU ARE USING. ");
  app.rt.say(11, 16, " STANDARD LABELS USE THE REGULAR AND 8LPI CODES ");
  app.rt.say(12, 16, " YOU ENTERED IN THE PERSONALIZE PROGRAM AND RE- ");
  app.rt.say(13, 16, " QUIRE A PRINTER ABLE TO PRINT 8LPI.  THE ENLAR-");
  app.rt.say(14, 16, " GED LABELS WILL USE THE REGULAR AND 6LPI CODES.");
  app.rt.say(16, 16, " MAKE SURE PRINTER IS TURNED ON AND POSITIONED  ");
  app.rt.say(17, 31, " AT HEAD OF FORM! ");
  if (v.NUM_RECS == 0) show_no_active_records(app, 20);
}

// The Rolodex's own texts in the book menu.
const BookMenuTexts kBookMenu{" PRINT ROLODEX LABELS FOR ONLY ",
                              " 7) COMPLETE ROLODEX              ",
                              " PRINT ROLODEX LABELS FOR THE ENTIRE FILE "};

// The notes and screen-list questions; false when the user quits.
bool notes_and_screen_list(App& app) {
  clear_rows(app, 4, 24);
  return ask_notes(app, " QUIT PROGRAM ") && offer_screen_list(app, kToTheBottom);
}

Label header_label(App& app, const std::string& TYPE_RUN) {
  Label label = owner_header_lines(app.vars);
  label.push_back({2, label_centre_column(TYPE_RUN), TYPE_RUN});
  label.push_back({3, 8, "ROLODEX LABELS FROM"});
  label.push_back({4, 3, "THE KVRN ADDRESS BOOK SYSTEM"});
  label.push_back({5, 8, "RUN DATE: " + run_date(app)});
  return label;
}

// The current entry's card: its address block, the telephone line, the note line and, for the
// whole file, the line naming its book.
Label card_label(App& app, bool with_book_line) {
  const rt::Table& t = *app.rt.table;
  Label card = address_block(entry_address(t, entry_name_line(t)));
  const int phone_row = card.back().row + 1;
  card.push_back({phone_row, 0, phone_text("Hm (", t.field("ACDE"), t.field("PHONE"))});
  card.push_back({phone_row, 19, phone_text("Wk (", t.field("WACDE"), t.field("WPHONE"))});
  if (app.vars.PNOTES == "Y") card.push_back({phone_row + 1, 2, t.field("NOTE")});
  if (with_book_line) {
    const std::string book = t.field("BOOK");
    const std::string NAMER = book_entry_name(app.vars, book.empty() ? ' ' : book[0]) + " ENTRY";
    card.push_back({phone_row + 2, 0, NAMER});
  }
  return card;
}

void show_cards_printing(App& app, const std::string& TYPE_RUN) {
  const SharedState& v = app.vars;
  app.rt.set_color(v.NORMAL);
  app.rt.screen.clear_rect(4, 0, 16, 79);
  app.rt.set_color(v.BANNER);
  app.rt.say(10, 35, " PRINTING ");
  app.rt.say(11, (80 - static_cast<int>(TYPE_RUN.size()) + 1) / 2, TYPE_RUN);
  app.rt.say(12, 32, " ROLODEX LABELS ");
  app.rt.set_color(v.BLINKR);
  app.rt.say(13, 33, " PLEASE WAIT! ");
  app.rt.set_color(v.NORMAL);
}

// The header label and one card per chosen entry, until the last or until Esc.
void print_cards(App& app, LabelStream& stream, Printout& printout, bool with_book_line,
                 const std::string& TYPE_RUN) {
  rt::Table& table = *app.rt.table;
  show_cards_printing(app, TYPE_RUN);
  if (!printout.to_printer()) return;
  stream.print(header_label(app, TYPE_RUN));
  while (!table.eof() && !printout.failed()) {
    if (app.rt.keyboard.poll() == rt::key::kEsc) return;
    stream.print(card_label(app, with_book_line));
    if (app.rt.keyboard.poll() == rt::key::kEsc) return;
    rt::Status moved = table.skip(1);
    if (!moved) {
      printout.to_screen();
      table_ok(app, moved, "Read the address file");
      return;
    }
  }
}

// Every way out once the printer was found ready: the printer back to regular print at 6 lines
// per inch on a fresh sheet, that sheet ejected, and the end signal (or the error report when
// the printer failed).
void end_card_run(App& app, Printout& printout) {
  const SharedState& v = app.vars;
  const std::string RESETTER = v.PER_REGZ + v.PER_SIXZ;
  if (printout.to_printer()) {
    app.rt.say(0, 0, RESETTER + " ");
    printout.eject();
  }
  app.rt.set_color(v.NORMAL);
  if (printout.finish()) notice_signal(app);
}

void card_run(App& app, int SIZE, int item) {
  const SharedState& v = app.vars;
  const bool standard = SIZE == 1;
  const std::string TYPE_RUN = book_choice_name(v, item);
  LabelStream stream(app, standard ? kStandardPitch : kEnlargedPitch,
                     v.PER_REGZ + (standard ? v.PER_EIGHTZ : v.PER_SIXZ));
  Printout printout(app);
  choose_label_stock(app, kCardStockKey);
  if (check_alignment(app, stream, printout, " HIT THE ESCAPE KEY TO STOP PRINT ")) {
    print_cards(app, stream, printout, item == kCompleteChoice, TYPE_RUN);
  }
  end_card_run(app, printout);
}

}  // namespace

void ADPRTROL(App& app) {
  SharedState& v = app.vars;
  v.ANS = "Y";
  v.PNOTES = "Y";
  ADFSTSCR(app, "Rolodex Labels ");
  const bool refused = v.ANS == "N" || app.rt.keyboard.last_key() == rt::key::kEsc;
  if (!refused && app.rt.table) {
    show_explanation(app);
    const int SIZE = choose_label_size(app);
    const int item = SIZE == 0 || v.NUM_RECS == 0 ? 0 : choose_book(app, kBookMenu);
    if (item != 0) {
      app.rt.set_color(v.BANNER);
      app.rt.say(1, 32, item == kCompleteChoice ? "Full File Option" : "Selected  Option");
      app.rt.set_color(v.NORMAL);
      if (notes_and_screen_list(app) &&
          table_ok(app, app.rt.table->go_top(), "Read the address file") && CHKPRT(app)) {
        card_run(app, SIZE, item);
      }
    }
  }
  app.rt.set_color(v.NORMAL);
  app.rt.close_all();
}

}  // namespace plova
