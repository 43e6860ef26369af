#include "menus/main_menu.h"

#include <cctype>
#include <string>
#include <vector>

#include "app/address_file.h"
#include "app/error_report.h"
#include "app/leftovers.h"
#include "app/screen_header.h"
#include "app/validators.h"
#include "base/file_lock.h"
#include "dialer/dialer.h"
#include "labels/mailing_labels.h"
#include "labels/rolodex.h"
#include "menus/utility_menu.h"
#include "records/maintenance.h"
#include "records/quick_query.h"
#include "reports/book_print_menu.h"
#include "reports/record_listing.h"
#include "runtime/runtime.h"
#include "screen/keys.h"
#include "screen/menu.h"
#include "security/password_hash.h"
#include "settings/color_selection.h"
#include "settings/personalize.h"
#include "settings/settings_file.h"

namespace plova {

namespace {

constexpr double kTitleWaitSeconds = 60;
constexpr int kExitPrompt = 9;  // also what Esc counts as
constexpr int kAttempts = 3;
// Positions of a password; the eighth ends the entry by itself.
constexpr int kLongestEntry = 7;

// The procedure behind each of the main menu prompts 1 to 8, in prompt order. A procedure that
// is not part of the program yet is left null: its prompt then returns to the menu at once.
struct MainMenuEntry {
  rt::MenuPrompt prompt;
  void (*procedure)(App&);
};

const std::vector<MainMenuEntry>& main_menu_procedures() {
  static const std::vector<MainMenuEntry> entries = {
      {{4, 25, " Name & Address Maintenance ", " ADD, CHANGE AND DELETE RECORDS "},
       ADUPDT},
      {{6, 25, " List Records ", " LIST SELECTED RECORDS TO SCREEN AND/OR PRINTER "},
       ADPRLIST},
      {{8, 25, " Print Your Address Book(s) ", " PRINT OUT THE DATABASE IN AN ADDRESS BOOK FORM "},
       ADPRBOOK},
      {{10, 25, " Rolodex Labels ", " PRINT OUT ONE UP LABELS FOR A ROLODEX "},
       ADPRTROL},
      {{12, 25, " Quick Name Query ", " BROWSE THROUGH THE FILE (NO CHANGES) "},
       ADNAMQRY},
      {{14, 25, " Mailing Labels / Envelopes ",
        " PRINT SELECTED RECORDS ON ONE UP LABELS OR ENVELOPES "},
       ADPRTLBL},
      {{16, 25, " Dial Up Program ", " AUTO DIALER PROGRAM, IF ABLE! "}, ADDIALIT},
      {{18, 25, " Utility Menu ", " GO TO THE UTILITY MENU"}, ADUTLMNU},
  };
  return entries;
}

// What a printout of each main-menu procedure is called, in prompt order: the name of the PDF
// that a PDF printer destination makes of it.
const char* const kPrintoutNames[] = {"maintenance", "list",   "address-book", "rolodex",
                                      "quick-query", "labels", "dialer",       "utility"};

std::string upper_case(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The message row's notice after a printout that went to a PDF or to CUPS, or after a printer
// that was not ready kept a procedure from printing; empty for a printer or a file that took
// the printout, which receive the bytes as they are printed.
std::string where_printed(const rt::PrintResult& printed) {
  std::string notice;
  if (!printed.pdf_file.empty()) {
    const std::size_t slash = printed.pdf_file.find_last_of('/');
    const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
    notice = "PRINTED TO " + upper_case(printed.pdf_file.substr(name));
  } else if (!printed.cups_queue.empty()) {
    notice = "SENT TO CUPS: " + upper_case(printed.cups_queue);
  } else if (!printed.not_ready.empty()) {
    // The reason names files as they are spelt: it keeps its letters.
    notice = "PRINTER NOT READY: " + printed.not_ready;
  }
  if (notice.empty()) return notice;
  if (notice.size() > 78) notice = notice.substr(0, 75) + "...";
  return " " + notice + " ";
}

// Prompt 9, and Esc: the quit question.
const rt::MenuPrompt kExitPromptText{20, 25, " Exit System to DOS ",
                                     " LEAVE PLOVA FOR OPERATING SYSTEM "};

const char* const kHelpLines[] = {
    "POSITION BAR WITH ", "THE UP OR DOWN    ", "ARROW KEYS AND    ", "PRESS ENTER TO    ",
    "SELECT OPTION OR  ", "TYPE THE FIRST    ", "LETTER OF THE     ", "DESIRED OPTION    ",
};

bool is_blank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

std::string without_trailing_blanks(const std::string& text) {
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

void set_runtime_modes(App& app) {
  rt::Modes& m = app.rt.modes;
  m.deleted_hidden = true;
  m.status_line = false;
  m.message_row = 24;
  m.message_centre = true;
  m.bell = false;
  m.menu_wrap = true;
  m.confirm = false;
  // Esc ends a read only while the read runs; each read switches it on.
  m.escape = false;
  app.rt.screen.set_cursor_visible(false);
}

// How the program leaves: the screen cleared in NORMAL, the cursor shown.
void end_program(App& app) {
  app.rt.close_all();
  app.rt.set_color(app.vars.NORMAL);
  app.rt.screen.clear_all();
  app.rt.screen.set_cursor_visible(true);
}

void restore_saved_settings(App& app) {
  if (!settings_file_exists(app)) return;
  const std::string error = restore_settings(app);
  if (!error.empty()) show_error(app, "Restore the settings", app.vars.ADDRBOOK + ".MEM", error);
}

std::string title_line(const App& app) {
  return " PLOVA  The Quillfen's Address Book System  Version " + app.vars.NEWVER + " ";
}

std::string product_line(const App& app) {
  return "PLOVA Name and Address Book  -  Version " + app.vars.NEWVER;
}

void show_title_screen(App& app) {
  const SharedState& v = app.vars;
  app.rt.set_color(v.NORMAL);
  app.rt.screen.clear_all();
  app.rt.set_color(v.BANNER);
  app.rt.say(1, 14, title_line(app));
  app.rt.set_color(v.NORMAL);
  app.rt.screen.clear_to_end(2, 0);
  app.rt.screen.frame_double(3, 0, 23, 79);
  app.rt.screen.frame_double(3, 9, 10, 70);
  // Centred inside the small frame, a half raised.
  const std::string product = product_line(app);
  app.rt.say(5, 10 + (60 - static_cast<int>(product.size()) + 1) / 2, product);
  app.rt.set_color(v.BANNER);
  app.rt.say(7, 22, " The Quillfen's Address Book System ");
  app.rt.say(8, 36, " PLOVA! ");
  app.rt.set_color(v.NORMAL);
  app.rt.say(24, 0, "Press any key to continue...");
  app.rt.keyboard.inkey(kTitleWaitSeconds);
}

bool is_password_char(int key) {
  return (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z');
}

// The state of one password screen: the attempt number, the position in the typed text and
// the code of the key just read.
struct PasswordEntry {
  int MEN_CNT = 1;
  int CTR = 1;
  int MP = 0;
};

void show_attempt_line(App& app, int attempt) {
  app.rt.set_color(app.vars.BANNER);
  app.rt.say(15, 25, "   ");
  app.rt.say(15, 28, std::string(1, static_cast<char>('0' + attempt)));
  app.rt.say(15, 29, " OF 3  ALLOWED ATTEMPTS   ");
}

enum class Entry { kSubmitted, kEscaped };

// Reads one attempt into MEN_PASS, a block per character.
Entry read_attempt(App& app, PasswordEntry& e) {
  SharedState& v = app.vars;
  v.MEN_PASS.clear();
  e.CTR = 1;
  while (e.CTR <= kLongestEntry) {
    e.MP = app.rt.keyboard.inkey(0);
    if (e.CTR == 1) show_attempt_line(app, e.MEN_CNT);
    if (e.MP == rt::key::kEnter) break;
    if (e.MP == rt::key::kEsc) return Entry::kEscaped;
    if (e.MP == rt::key::kBackspace) {
      app.rt.set_color(v.NORMAL);
      if (e.CTR > 1) {
        --e.CTR;
        app.rt.say(12, 36 + e.CTR, " ");
        v.MEN_PASS.pop_back();
      } else {
        app.rt.say(12, 37, " ");
        v.MEN_PASS.clear();
      }
    } else if (is_password_char(e.MP)) {
      app.rt.set_color(v.INVISIBLE);
      app.rt.say(12, 36 + e.CTR, " ");
      app.rt.set_color(v.NORMAL);
      v.MEN_PASS += static_cast<char>(e.MP);
      ++e.CTR;
    }
  }
  return Entry::kSubmitted;
}

// The stored password is a hash; an empty entry, or one longer than a password may be,
// matches nothing.
bool matches_password(const App& app) {
  const std::string& typed = app.vars.MEN_PASS;
  if (typed.empty() || typed.size() > 6) return false;
  return rt::verify_password(typed, without_trailing_blanks(app.vars.PER_PASSWD));
}

// True when the right password was typed; false when the program is to end.
bool password_screen(App& app) {
  SharedState& v = app.vars;
  ADFSTSCR(app, "PASSWORD SCREEN");
  app.rt.set_color(v.BANNER);
  app.rt.say(11, 4, " ENTER PASSWORD  (UP TO 6 CHARACTERS)  ONLY NUMBERS AND LETTERS ALLOWED ");
  app.rt.say(13, 28, " BLOCKS WILL ECHO ENTRY ");
  app.rt.say(14, 27, " HIT ENTER AFTER PASSWORD ");
  PasswordEntry e;
  for (;;) {
    if (read_attempt(app, e) == Entry::kEscaped) return false;
    const bool right = matches_password(app);
    v.MEN_PASS.clear();
    v.CVT_PASS.clear();
    if (right) return true;
    ++e.MEN_CNT;
    app.rt.set_color(v.NORMAL);
    if (e.MEN_CNT > kAttempts) return false;
    app.rt.screen.clear_rect(12, 37, 12, 44);
    app.rt.set_color(v.BLINKR);
    app.rt.say(15, 25, " PLEASE, ENTER VALID PASSWORD ");
    app.rt.set_color(v.NORMAL);
    refusal_signal(app);
  }
}

// First setup when there are no settings yet; false when the user aborted it.
bool first_setup(App& app) {
  if (settings_file_exists(app)) return true;
  app.vars.WAY_ACCESS = "S";
  ADPERS(app);
  if (app.rt.keyboard.last_key() == rt::key::kEsc) return false;
  app.vars.WAY_ACCESS = "R";
  return true;
}

void create_missing_address_file(App& app) {
  if (address_file_exists(app)) return;
  app.vars.WAY_ACCESS = "D";
  ADPERS(app);
  app.vars.WAY_ACCESS = "R";
}

// Counts the active records. The address file's lock, held meanwhile, tells that no other copy
// is at work, so this is when the leftovers of a killed run are cleared away. While another copy
// works on the file, its records are counted as another program would read them.
void count_records(App& app) {
  app.rt.close_all();
  std::string error = open_address_file(app, false);
  if (error.empty()) {
    remove_leftovers(app);
    error = count_active_records(app);
  } else if (error == rt::kInUseReason) {
    error = count_active_records_in_use(app);
  }
  app.rt.close_all();
  if (!error.empty()) show_error(app, "Count the records", address_file_name(app), error);
}

void draw_main_menu(App& app) {
  const SharedState& v = app.vars;
  app.rt.set_color(v.NORMAL);
  app.rt.screen.clear_all();
  app.rt.screen.frame_double(0, 0, 24, 0);
  app.rt.screen.frame_double(0, 79, 24, 79);
  app.rt.say(1, 0, v.LINE);
  app.rt.say(23, 0, v.LINE);
  app.rt.screen.frame_double(13, 55, 22, 75);
  int row = 14;
  for (const char* line : kHelpLines) app.rt.say(row++, 57, line);
  app.rt.set_color(v.BANNER);
  app.rt.say(0, 9, " The Quillfen's Address Book System (PLOVA)  Main Select Menu ");
}

void run_main_menu(App& app) {
  while (app.vars.MEN_CHK) {
    const int choice = main_menu_choice(app);
    if (choice == kExitPrompt) {
      if (confirms_quit(app)) return;
      continue;
    }
    const auto index = static_cast<std::size_t>(choice - 1);
    const MainMenuEntry& entry = main_menu_procedures()[index];
    app.rt.begin_printout(kPrintoutNames[index]);
    if (entry.procedure != nullptr) entry.procedure(app);
    // Everything the procedure printed is one printout, which ends as it returns.
    if (const rt::PrintResult printed = app.rt.end_printout(); !printed.ok()) {
      report_print_failure(app, printed);
    } else {
      app.rt.menus.show_notice_once(where_printed(printed));
    }
    app.rt.close_all();
    status_line_off(app);
    app.vars.BOOKER = " ";
    app.vars.RECOUNT = true;
  }
}

}  // namespace

int main_menu_choice(App& app) {
  draw_main_menu(app);
  SharedState& v = app.vars;
  app.rt.set_color(v.PER_COLOR == "Y" ? v.BANNER : v.NORMAL);
  std::vector<rt::MenuPrompt> prompts;
  for (const MainMenuEntry& entry : main_menu_procedures()) prompts.push_back(entry.prompt);
  prompts.push_back(kExitPromptText);
  v.MEN_ANS = kExitPrompt;
  v.MEN_ANS = app.rt.menus.menu_to(prompts, static_cast<int>(v.MEN_ANS));
  if (v.MEN_ANS == 0) v.MEN_ANS = kExitPrompt;
  return static_cast<int>(v.MEN_ANS);
}

bool confirms_quit(App& app) {
  const SharedState& v = app.vars;
  std::string QANS;
  app.rt.set_color(v.BANNER);
  app.rt.screen.frame_double(11, 16, 13, 63);
  app.rt.screen.clear_rect(12, 17, 12, 62);
  QANS = "N";
  app.rt.say(12, 18, "ARE YOU SURE THAT YOU WISH TO QUIT (Y,N) ? ");
  app.rt.reads.get(12, 61, QANS, "!", [&app, &QANS] { return CHKANS(app, QANS); });
  app.rt.screen.set_cursor_visible(true);
  app.rt.modes.escape = true;
  app.rt.reads.read();
  app.rt.modes.escape = false;
  app.rt.screen.set_cursor_visible(false);
  app.rt.set_color(v.NORMAL);
  return QANS == "Y";
}

void ADMASMNU(App& app) {
  set_runtime_modes(app);
  app.vars = SharedState{};
  restore_saved_settings(app);
  choose_color_schemes(app);
  show_title_screen(app);
  if (!is_blank(app.vars.PER_PASSWD) && !password_screen(app)) return end_program(app);
  if (!first_setup(app)) return end_program(app);
  create_missing_address_file(app);
  count_records(app);
  run_main_menu(app);
  end_program(app);
}

}  // namespace plova
