#include "dialer/dialer.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "app/screen_header.h"
#include "app/validators.h"
#include "dialer/dial_request.h"
#include "dialer/modem_wait.h"
#include "dialer/rest_screen.h"
#include "dialer/scroll_list.h"
#include "dialer/serial_primitives.h"
#include "records/maintenance.h"
#include "records/record_screen.h"
#include "records/record_text.h"
#include "reports/book_menu.h"
#include "runtime/runtime.h"
#include "screen/keys.h"
#include "screen/menu.h"

namespace plova {
namespace {

// Every command ends with a blank and a carriage return.
const std::string kTerminator = " \r";
// Any character sent while the modem dials or waits for carrier makes it give up the attempt.
constexpr const char* kAbort = " ";
constexpr char kApart = '\xB3';
constexpr int kTimesReset = 4;
constexpr int kTimesResetOnLeaving = 3;
constexpr double kSetUpSeconds = 5;
constexpr double kCallSeconds = 50;
constexpr double kHangUpSeconds = 5;

// Where the dialer goes next.
enum class Step {
  kBookMenu,
  kNotes,
  kList,
  kActionMenu,
  kNumberMenu,
  kDialAs,
  kDialling,
  kResetAndExit,  // through the modem reset
  kReturn,        // at once, the modem left as it is
};

// The dialer's own variables, alive while it runs.
struct Dialer {
  std::string TERM_STR = "ATZ" + kTerminator;
  std::string INIT_STR = "ATE0 M1 Q0 V0 X0 S0=0 S7=60 S11=55" + kTerminator;
  std::string HANG_UP = "ATH0" + kTerminator;
  std::string ATTN;
  std::string DWAY;
  std::string DIAL_STR;
  std::string DISP_DIAL;
  int DISP_COLUMN = 0;
  std::string TEMP_AC;
  std::string TEMP_PH;
  std::string HOW;
  std::string WHAT;
  rt::SavedArea OLD_SCREEN;
  int NORTH = 7;
  int SOUTH = 22;
  int EAST = 1;
  int WEST = 78;
  bool REDRAW = true;
  bool notes = true;
};

// --- Drawing -----------------------------------------------------------------------------------

void clear_below_header(App& app) {
  app.rt.set_color(app.vars.NORMAL);
  app.rt.screen.clear_to_end(4, 0);
}

// An area cleared and framed with a double line in BANNER, for the texts that follow.
void banner_box(App& app, int top, int left, int bottom, int right) {
  app.rt.set_color(app.vars.BANNER);
  app.rt.screen.clear_rect(top, left, bottom, right);
  app.rt.screen.frame_double(top, left, bottom, right);
}

void say_banner(App& app, int row, int col, const std::string& text) {
  app.rt.set_color(app.vars.BANNER);
  app.rt.say(row, col, text);
  app.rt.set_color(app.vars.NORMAL);
}

void wait_for_key(App& app) { (void)app.rt.keyboard.inkey(0); }

// The column of a text centred on the row: half of what it leaves free, a half raised.
int centred(const std::string& text) { return (80 - static_cast<int>(text.size()) + 1) / 2; }

// A box from (9, left) to (17, right) with three lines at rows 11, 13 and 15, and a key wait.
void failure_box(App& app, int left, int right,
                 const std::array<std::pair<int, std::string>, 3>& lines) {
  clear_below_header(app);
  banner_box(app, 9, left, 17, right);
  int row = 11;
  for (const auto& [col, text] : lines) {
    app.rt.say(row, col, text);
    row += 2;
  }
  app.rt.set_color(app.vars.NORMAL);
  wait_for_key(app);
}

const std::string kBackToMainMenu = " Press ANY KEY to RETURN to MAIN MENU ";

// --- Start and leaving -------------------------------------------------------------------------

Dialer start_values(App& app) {
  SharedState& v = app.vars;
  Dialer d;
  d.ATTN = v.PER_DIAL_T == "P" ? "ATDP " : "ATDT ";
  d.DWAY = v.PER_DIAL_T;
  v.COMMO = static_cast<int>(std::lround(v.PER_COMPOR)) - 1;
  v.FROM_DIAL = false;
  v.HL_LINE = 1;
  v.WHICH_WAY = -1;
  v.KEYER = 0;
  return d;
}

// The port and the modem set up; false when the dialer cannot go on.
bool set_up(App& app, const Dialer& d) {
  SharedState& v = app.vars;
  if (v.COMMO < 0 || v.COMMO > 3) {
    clear_below_header(app);
    say_banner(app, 6, 10, " COMPORT NOT SELECTED!  MUST BE SET BY PERSONALIZE PROGRAM. ");
    app.rt.say(8, 0, " ");
    refusal_signal(app);
    app.rt.say(9, 0, "Press any key to continue...");
    wait_for_key(app);
    return false;
  }
  clear_below_header(app);
  app.rt.set_color(v.BANNER);
  app.rt.screen.frame_double(10, 26, 14, 53);
  app.rt.say(11, 27, " SETING UP COMMUNICATIONS ");
  app.rt.say(13, 27, "    PLEASE BE PATIENT.    ");
  app.rt.set_color(v.NORMAL);
  if (SETIT(app, v.COMMO, 1, static_cast<int>(std::lround(v.PER_BAUD))) == 0) {
    failure_box(app, 4, 75,
                {{{5, " COULD NOT INTIALIZE THE PORT YOU SELECTED IN THE PERSONALIZE PROGRAM "},
                  {11, " MAKE SURE MODEM IS ON, YOU ENTERED THE PROPER PORT AND RERUN PROGRAM "},
                  {21, kBackToMainMenu}}});
    return false;
  }
  for (int i = 0; i < kTimesReset; ++i) {
    (void)SENDIT(app, v.COMMO, d.TERM_STR);
    (void)app.rt.keyboard.inkey(1);
  }
  (void)send_awaited(app, d.INIT_STR.c_str());
  CHK_COMMO(app, kSetUpSeconds);
  if (v.GETTER != "0") {
    failure_box(app, 16, 63,
                {{{24, " COULD NOT INTIALIZE YOUR MODEM "},
                  {17, " POWER IT OFF AND BACK ON, THEN RERUN PROGRAM "},
                  {21, kBackToMainMenu}}});
    return false;
  }
  return true;
}

void reset_and_exit(App& app, const Dialer& d) {
  SharedState& v = app.vars;
  clear_below_header(app);
  app.rt.set_color(v.BANNER);
  app.rt.screen.frame_double(10, 25, 14, 54);
  app.rt.say(11, 26, " RESETING MODEM TO DEFAULTS ");
  app.rt.say(13, 26, "    PLEASE BE PATIENT.      ");
  app.rt.set_color(v.NORMAL);
  for (int i = 0; i < kTimesResetOnLeaving; ++i) {
    (void)SENDIT(app, v.COMMO, d.TERM_STR);
    (void)app.rt.keyboard.inkey(1);
  }
  if (SETIT(app, v.COMMO, 2) == 0) {
    failure_box(app, 15, 65,
                {{{27, " INFORMATION ONLY MESSAGE "},
                  {16, " UNABLE TO SET PORT TO DISCONNECT CONFIGURATION "},
                  {21, kBackToMainMenu}}});
  }
}

// --- Book menu, notes and list -----------------------------------------------------------------

// The book menu of the printouts, with the dialer's own words and its own box for a choice
// without entries.
const BookMenuTexts kBookMenu{" SELECT FROM ONLY ",
                              " 7) COMPLETE BOOK                 ",
                              " SELECT FROM THE ENTIRE FILE ",
                              " WILL NOT SELECT (no book name entered) ",
                              23,
                              true};

// The choice, its name in NAMER (the list's title) and its code in BOOKER (which the record
// display reads): a book's first letter, "!" for the entries without a book, a blank for all.
Step book_menu(App& app) {
  SharedState& v = app.vars;
  v.RECOUNT = true;
  const int choice = choose_book(app, kBookMenu);
  if (choice == 0) return Step::kResetAndExit;
  const std::string name = book_choice_name(v, choice);
  if (choice == kNonCodedChoice)
    v.BOOKER = "!";
  else if (choice == kCompleteChoice)
    v.BOOKER = " ";
  else
    v.BOOKER = name.substr(0, 1);
  v.NAMER = " IN THE  " + name + "  BOOK ";
  return Step::kNotes;
}

Step notes_question(App& app, Dialer& d) {
  SharedState& v = app.vars;
  clear_below_header(app);
  clear_menu_rows(app);
  app.rt.say(24, 1, " SHOW NOTES IN PROGRAM ");
  app.rt.say(24, 33, "or");
  const int choice = app.rt.menus.menu_to({{24, 26, " YES "}, {24, 37, " NO "}}, 1);
  app.rt.set_color(v.NORMAL);
  d.notes = choice == 1;
  v.PNOTES = d.notes ? "Y" : "N";
  d.EAST = d.notes ? 1 : 17;
  d.WEST = d.notes ? 78 : 61;
  return Step::kList;
}

std::string title_line(bool notes) {
  const std::string apart(1, kApart);
  std::string line = "BC" + apart + " ****  LAST  NAME  **** " + apart + " * FIRST NAME * ";
  if (notes) line += apart + " ***********  NOTES  *********** ";
  return line;
}

std::string list_line(const rt::Table& t, bool notes) {
  const std::string apart(1, kApart);
  std::string line = t.field("BOOK") + " " + apart + " " + t.field("LASTNAME") + " " + apart + " " +
                     t.field("FIRSTNAME") + " ";
  if (notes) line += apart + " " + t.field("NOTE") + " ";
  return line;
}

Step scroll_list(App& app, Dialer& d) {
  SharedState& v = app.vars;
  clear_below_header(app);
  app.rt.set_color(v.BANNER);
  app.rt.say(4, centred(v.NAMER), v.NAMER);
  app.rt.say(5, d.EAST, title_line(d.notes));
  app.rt.say(24, 7, " USE CURSOR KEYS TO POSITION & ENTER TO SELECT OR ESCape TO EXIT! ");
  app.rt.set_color(v.NORMAL);
  const rt::Table& table = *app.rt.table;
  const bool notes = d.notes;
  const auto line = [&table, notes] { return list_line(table, notes); };
  bool redraw = d.REDRAW;
  for (;;) {
    SCROLL_IT(app, d.NORTH, d.EAST, d.SOUTH, d.WEST, line, redraw);
    if (v.KEYER == rt::key::kEnter || v.KEYER == rt::key::kEsc) break;
    redraw = false;
  }
  d.REDRAW = true;
  return v.KEYER == rt::key::kEsc ? Step::kBookMenu : Step::kActionMenu;
}

// --- The record and the menus before dialling --------------------------------------------------

Step action_menu(App& app, Dialer& d) {
  ADSHWSCR(app, false);
  d.OLD_SCREEN = app.rt.screen.save(0, 0, 22, 79);
  clear_menu_rows(app);
  app.rt.say(24, 53, "or");
  const int choice = app.rt.menus.menu_to({{24, 1, " DIAL "},
                                           {24, 9, " SCROLL AGAIN "},
                                           {24, 25, " CHANGE BOOK and/or NOTES "},
                                           {24, 57, " QUIT PROGRAM "}},
                                          1);
  app.rt.set_color(app.vars.NORMAL);
  if (choice == 1) return Step::kNumberMenu;
  if (choice == 3) return Step::kBookMenu;
  if (choice == 4) return Step::kResetAndExit;
  return Step::kList;
}

// A refused number or area code: the message on row 23 and a key wait.
void refuse(App& app, int col, const std::string& message) {
  clear_menu_rows(app);
  app.rt.set_color(app.vars.BLINKR);
  app.rt.say(23, col, message);
  say_banner(app, 24, 26, " Press ANY KEY to Continue. ");
  wait_for_key(app);
}

Step number_menu(App& app, Dialer& d) {
  const rt::Table& table = *app.rt.table;
  for (;;) {
    clear_menu_rows(app);
    app.rt.say(24, 65, "or");
    const int choice = app.rt.menus.menu_to({{24, 1, " HOME # "},
                                             {24, 11, " WORK # "},
                                             {24, 21, " SCROLL AGAIN "},
                                             {24, 37, " CHANGE BOOK and/or NOTES "},
                                             {24, 69, " QUIT PROG "}},
                                            1);
    app.rt.set_color(app.vars.NORMAL);
    if (choice == 4) return Step::kBookMenu;
    if (choice == 5) return Step::kResetAndExit;
    if (choice != 1 && choice != 2) return Step::kList;
    d.TEMP_AC = table.field(choice == 1 ? "ACDE" : "WACDE");
    d.TEMP_PH = table.field(choice == 1 ? "PHONE" : "WPHONE");
    if (valid_phone_number(d.TEMP_PH)) return Step::kDialAs;
    refuse(app, 23, " THAT PHONE NUMBER INVALID! ");
  }
}

Step dial_as_menu(App& app, Dialer& d) {
  static const char* const kWays[] = {"LL", "LA", "LD"};
  for (;;) {
    clear_menu_rows(app);
    app.rt.say(23, 1, "DIAL AS:");
    app.rt.say(23, 60, "or");
    const int choice = app.rt.menus.menu_to({{23, 11, " LOCAL "},
                                             {23, 20, " AREA CODE w/ LOCAL "},
                                             {23, 42, " TOLL CALL (LD) "},
                                             {24, 11, " SCROLL AGAIN "},
                                             {24, 27, " CHANGE BOOK and/or NOTES "},
                                             {24, 55, " QUIT PROGRAM "}},
                                            1);
    app.rt.set_color(app.vars.NORMAL);
    if (choice == 5) return Step::kBookMenu;
    if (choice == 6) return Step::kResetAndExit;
    if (choice < 1 || choice > 3) return Step::kList;
    d.HOW = kWays[choice - 1];
    if (d.HOW != "LL" && !valid_area_code(d.TEMP_AC)) {
      refuse(app, 30, " AREA CODE INVALID! ");
      continue;
    }
    const DialRequest request = dial_request(d.HOW, d.TEMP_AC, d.TEMP_PH);
    d.DIAL_STR = d.ATTN + request.digits + kTerminator;
    d.DISP_DIAL = request.shown;
    d.DISP_COLUMN = request.shown_column;
    clear_menu_rows(app);
    clear_rows(app, 17, 22);
    return Step::kDialling;
  }
}

// --- Dialling ----------------------------------------------------------------------------------

// The pause between the dial command and the calling screen, in which a key abandons the call.
double dialling_pause(const Dialer& d) {
  if (d.DWAY != "P") return 4;
  return d.HOW == "LL" ? 12 : 16;
}

void show_calling_box(App& app, const Dialer& d) {
  const SharedState& v = app.vars;
  const rt::Table& table = *app.rt.table;
  app.rt.set_color(v.NORMAL);
  app.rt.screen.clear_rect(6, 20, 20, 59);
  app.rt.screen.frame_double(6, 20, 20, 59);
  app.rt.say(7, 36, "Calling:");
  std::string first = trim_right(table.field("FIRSTNAME"));
  const std::string initial = table.field("MIDINIT");
  if (!is_blank(initial)) first += " " + initial + ".";
  const std::string last = trim_right(table.field("LASTNAME"));
  app.rt.say(9, centred(first), first);
  app.rt.say(10, centred(last), last);
  app.rt.say(12, 39, "on");
  app.rt.say(14, d.DISP_COLUMN, d.DISP_DIAL);
  app.rt.set_color(v.BANNER);
  app.rt.say(16, 30, " PICK UP THE PHONE! ");
  app.rt.say(17, 22, " When party ANSWERS Press SPACE BAR ");
  app.rt.say(18, 37, " else ");
  app.rt.say(19, 22, " Press ANY OTHER KEY to  ABORT CALL ");
  app.rt.set_color(v.NORMAL);
}

void show_dialling_error(App& app, bool line_error) {
  app.rt.set_color(app.vars.NORMAL);
  app.rt.screen.clear_rect(7, 21, 19, 58);
  banner_box(app, 9, 21, 17, 58);
  app.rt.say(11, 31, " ERROR IN DIALING ");
  if (line_error)
    app.rt.say(13, 30, " BEST RERUN PROGRAM ");
  else
    app.rt.say(13, 29, " PLEASE CHECK NUMBER. ");
  app.rt.say(15, 26, " Press ANY KEY to Continue. ");
  app.rt.set_color(app.vars.NORMAL);
  wait_for_key(app);
}

// The outcomes of a call that did not simply run out of time.
bool call_ended(const std::string& GETTER) {
  static const std::string kEnded[] = {"A", "B", "H", "0", "1", "3", "4"};
  for (const std::string& outcome : kEnded) {
    if (GETTER == outcome) return true;
  }
  return false;
}

// The modem did not confirm the hang-up; false when the user leaves with "X".
bool disconnect_refused_goes_on(App& app, Dialer& d) {
  banner_box(app, 9, 21, 17, 58);
  app.rt.say(11, 29, " MODEM DID NOT ACCEPT ");
  app.rt.say(12, 34, " DISCONNECT ");
  app.rt.say(14, 28, " Press  \"X\"  to EXIT or ");
  app.rt.say(15, 26, " ANY OTHER KEY  to CONTINUE ");
  app.rt.set_color(app.vars.NORMAL);
  app.rt.screen.clear_eol(21, 0);
  const int key = app.rt.keyboard.inkey(0);
  // A key without a character of its own (a function key, Alt with a key) is one of the other
  // keys: it gives no character, not the low byte of its code, which may be that of "X".
  d.WHAT = std::string(1, rt::key::is_extended(key) ? '\0' : static_cast<char>(key));
  app.rt.screen.restore(d.OLD_SCREEN);
  return d.WHAT != "X" && d.WHAT != "x";
}

bool wants_redial(App& app) {
  clear_menu_rows(app);
  app.rt.say(24, 1, " REDIAL NUMBER");
  app.rt.say(24, 24, "or");
  const int choice = app.rt.menus.menu_to({{24, 17, " YES "}, {24, 28, " NO "}}, 2);
  app.rt.set_color(app.vars.NORMAL);
  return choice == 1;
}

Step after_call_menu(App& app) {
  clear_rows(app, 4, 22);
  clear_menu_rows(app);
  app.rt.say(24, 45, "or");
  const int choice = app.rt.menus.menu_to({{24, 1, " SCROLL AGAIN "},
                                           {24, 17, " CHANGE BOOK and/or NOTES "},
                                           {24, 49, " QUIT PROGRAM "}},
                                          1);
  app.rt.set_color(app.vars.NORMAL);
  if (choice == 1) return Step::kList;
  if (choice == 2) return Step::kBookMenu;
  return Step::kResetAndExit;
}

// One call: dialled, waited for, handed to the handset or given up, and hung up.
Step call(App& app, Dialer& d) {
  SharedState& v = app.vars;
  clear_rows(app, 17, 22);
  flush_keyboard(app);
  if (send_awaited(app, d.DIAL_STR.c_str()) == 0) {
    failure_box(app, 18, 61,
                {{{21, " MODEM NOT ACCEPTING THE DIAL COMMAND "},
                  {19, " MAKE SURE MODEM IS ON AND RERUN PROGRAM. "},
                  {21, kBackToMainMenu}}});
    return Step::kReturn;
  }
  say_banner(app, 20, 29, " DIALING, PLEASE WAIT ");
  if (app.rt.keyboard.inkey(dialling_pause(d)) != rt::key::kNone) {
    (void)SENDIT(app, v.COMMO, kAbort);
    v.GETTER = "H";
  } else {
    show_calling_box(app, d);
    v.FROM_DIAL = true;
    CHK_COMMO(app, kCallSeconds);
    v.FROM_DIAL = false;
    if (v.GETTER == "4" || v.GETTER == "B") show_dialling_error(app, v.GETTER == "B");
    if (v.GETTER == "A") {
      // The modem leaves the line; the handset keeps it.
      (void)SENDIT(app, v.COMMO, kAbort);
      show_rest_screen(app);
    }
  }
  app.rt.screen.restore(d.OLD_SCREEN);
  if (!call_ended(v.GETTER)) {
    say_banner(app, 20, 32, " CALL TIMED OUT ");
    (void)SENDIT(app, v.COMMO, kAbort);
  }
  clear_menu_rows(app);
  app.rt.set_color(v.NORMAL);
  (void)app.rt.keyboard.inkey(1);
  (void)send_awaited(app, d.HANG_UP.c_str());
  d.WHAT = std::string(1, '\0');
  CHK_COMMO(app, kHangUpSeconds);
  if (v.GETTER != "0" && v.GETTER != "3" && !disconnect_refused_goes_on(app, d))
    return Step::kResetAndExit;
  return wants_redial(app) ? Step::kDialling : after_call_menu(app);
}

Step run_step(App& app, Dialer& d, Step step) {
  switch (step) {
    case Step::kBookMenu:
      return book_menu(app);
    case Step::kNotes:
      return notes_question(app, d);
    case Step::kList:
      return scroll_list(app, d);
    case Step::kActionMenu:
      return action_menu(app, d);
    case Step::kNumberMenu:
      return number_menu(app, d);
    case Step::kDialAs:
      return dial_as_menu(app, d);
    case Step::kDialling:
      return call(app, d);
    case Step::kResetAndExit:
    case Step::kReturn:
      break;
  }
  return step;
}

void leave(App& app) {
  app.rt.serial.release(app.vars.COMMO);
  app.rt.set_color(app.vars.NORMAL);
  app.rt.close_all();
}

}  // namespace

void ADDIALIT(App& app) {
  SharedState& v = app.vars;
  v.ANS = "Y";
  ADFSTSCR(app, "Auto  Dialer");
  if (v.ANS == "N" || app.rt.keyboard.last_key() == rt::key::kEsc || !app.rt.table) {
    app.rt.set_color(v.NORMAL);
    app.rt.close_all();
    return;
  }
  Dialer d = start_values(app);
  if (!set_up(app, d)) return leave(app);
  Step step = Step::kBookMenu;
  while (step != Step::kResetAndExit && step != Step::kReturn) step = run_step(app, d, step);
  if (step == Step::kResetAndExit) reset_and_exit(app, d);
  leave(app);
}

}  // namespace plova
