#include "settings/personalize.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "app/address_file.h"
#include "app/error_report.h"
#include "app/screen_header.h"
#include "app/validators.h"
#include "reports/printer_codes.h"
#include "runtime/runtime.h"
#include "screen/keys.h"
#include "security/password_hash.h"
#include "settings/color_selection.h"
#include "settings/settings_file.h"

namespace plova {
namespace {

constexpr std::string_view kTitle = "Personalize  Your Address Book";
constexpr std::string_view kBookPicture = "!XXXXXXXXXXXXXXXXXXXXXXXXXXXXX";

// Printer code texts offered at first setup.
constexpr std::string_view kFirstReg = "18/27/80";
constexpr std::string_view kFirstSix = "27/50";
constexpr std::string_view kFirstEight = "27/48";
constexpr std::string_view kFirstCon = "27/15";
constexpr std::string_view kFirstBksp = "27/48";

enum class Step { kOwner, kPrinter, kBooks, kSave, kAbort };

bool is_blank(std::string_view text) { return text.find_first_not_of(' ') == std::string::npos; }

std::string trimmed(const std::string& text) {
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// The text cut or blank-padded to exactly `width` characters.
std::string padded(std::string_view text, std::size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

std::string part_of(const std::string& text, std::size_t from, std::size_t width) {
  return padded(from < text.size() ? std::string_view(text).substr(from) : std::string_view(),
                width);
}

std::array<std::string*, 5> books_of(PersonalizeCopies& m) {
  return {&m.M_BOOK1, &m.M_BOOK2, &m.M_BOOK3, &m.M_BOOK4, &m.M_BOOK5};
}
std::array<const std::string*, 5> books_of(const PersonalizeCopies& m) {
  return {&m.M_BOOK1, &m.M_BOOK2, &m.M_BOOK3, &m.M_BOOK4, &m.M_BOOK5};
}

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// --- Working copies -------------------------------------------------------------------------

PersonalizeCopies first_setup_copies(const SharedState& v) {
  PersonalizeCopies m;
  m.M_COLOR = padded(v.PER_COLOR, 1);
  m.M_COMPORT = v.PER_COMPOR;
  m.M_BAUD = v.PER_BAUD;
  m.M_DIAL_TYP = padded(v.PER_DIAL_T, 1);
  m.M_REG = padded(kFirstReg, 60);
  m.M_SIX = padded(kFirstSix, 60);
  m.M_EIGHT = padded(kFirstEight, 60);
  m.M_CON = padded(kFirstCon, 60);
  m.M_BKSP = padded(kFirstBksp, 60);
  return m;
}

PersonalizeCopies regular_copies(const SharedState& v) {
  PersonalizeCopies m;
  m.M_LASTNAME = padded(v.PER_LSTNAM, 22);
  m.M_FIRSTNAM = padded(v.PER_FSTNAM, 14);
  m.M_INIT = padded(v.PER_INIT, 1);
  m.M_ADDR1 = padded(v.PER_ADDR1, 30);
  m.M_ADDR2 = padded(v.PER_ADDR2, 30);
  m.M_CITY = padded(v.PER_CITY, 23);
  m.M_STATE = padded(v.PER_STATE, 2);
  m.M_ZIP = padded(v.PER_ZIP, 5);
  m.M_ZIP2 = padded(v.PER_ZIP2, 4);
  m.M_ACDE = padded(v.PER_ACDE, 3);
  m.M_PHONE_1 = part_of(v.PER_PHONE, 0, 3);
  m.M_PHONE_2 = part_of(v.PER_PHONE, 3, 4);
  m.M_WACDE = padded(v.PER_WACDE, 3);
  m.M_WPHONE_1 = part_of(v.PER_WPHONE, 0, 3);
  m.M_WPHONE_2 = part_of(v.PER_WPHONE, 3, 4);
  m.M_PATH = padded(v.PER_PATH, 30);
  m.M_REG = padded(v.PER_REG, 60);
  m.M_SIX = padded(v.PER_SIX, 60);
  m.M_EIGHT = padded(v.PER_EIGHT, 60);
  m.M_CON = padded(v.PER_CON, 60);
  m.M_BKSP = padded(v.PER_BKSP, 60);
  m.M_COLOR = padded(v.PER_COLOR, 1);
  m.M_COMPORT = v.PER_COMPOR;
  m.M_BAUD = v.PER_BAUD;
  m.M_DIAL_TYP = padded(v.PER_DIAL_T, 1);
  // The stored hash cannot be shown; the field stands for "keep the current password".
  m.M_PWORD = is_blank(v.PER_PASSWD) ? std::string(6, ' ') : kKeptPassword;
  m.M_BOOK1 = padded(v.PER_BOOK1, 30);
  m.M_BOOK2 = padded(v.PER_BOOK2, 30);
  m.M_BOOK3 = padded(v.PER_BOOK3, 30);
  m.M_BOOK4 = padded(v.PER_BOOK4, 30);
  m.M_BOOK5 = padded(v.PER_BOOK5, 30);
  return m;
}

// --- Drawing and reading --------------------------------------------------------------------

void say_in(App& app, const std::string& scheme, int row, int col, std::string_view text) {
  app.rt.set_color(scheme);
  app.rt.say(row, col, text);
}

void draw_screen_frame(App& app, int last_clear_row, int title_col, std::string_view title) {
  app.rt.set_color(app.vars.NORMAL);
  app.rt.screen.clear_rect(4, 0, last_clear_row, 79);
  app.rt.screen.frame_double(5, 0, 5, 79);
  app.rt.say(5, title_col, title);
}

void clear_menu_rows(App& app) {
  app.rt.set_color(app.vars.BMENU);
  app.rt.screen.clear_rect(23, 0, 24, 79);
}

// Runs the placed fields with the cursor shown and Esc able to end the read.
bool read_fields(App& app) {
  app.rt.screen.set_cursor_visible(true);
  app.rt.modes.escape = true;
  const bool changed = app.rt.reads.read();
  app.rt.modes.escape = false;
  app.rt.screen.set_cursor_visible(false);
  return changed;
}

bool read_was_aborted(const App& app) { return app.rt.keyboard.last_key() == rt::key::kEsc; }

void mark_changed(PersonalizeCopies& m, bool printer_codes) {
  if (printer_codes) {
    m.CHANGED = "B";
  } else if (m.CHANGED == "N") {
    m.CHANGED = "A";
  }
}

int after_read_menu(App& app, const std::vector<rt::MenuPrompt>& prompts) {
  clear_menu_rows(app);
  app.rt.set_color(app.vars.BMENU);
  const int choice = app.rt.menus.menu_to(prompts, 2);
  app.rt.set_color(app.vars.NORMAL);
  return choice;
}

// A password with a gap could never be typed on the password screen, which takes letters and
// digits only; refusing it here keeps the owner from locking himself out.
bool password_typeable(App& app, const std::string& password) {
  if (password == kKeptPassword) return true;
  if (trimmed(password).find(' ') == std::string::npos) return true;
  refusal_signal(app);
  return false;
}

// --- The three screens as tables -------------------------------------------------------------

// The working copy a field edits: a text or a number.
struct CopyRef {
  constexpr CopyRef(std::string PersonalizeCopies::*text_copy) : text(text_copy) {}
  constexpr CopyRef(double PersonalizeCopies::*number_copy) : number(number_copy) {}
  std::string PersonalizeCopies::*text = nullptr;
  double PersonalizeCopies::*number = nullptr;
};

struct FormField;
// A field's check, run when the field is left; false keeps the cursor in it.
using FieldCheck = bool (*)(App& app, PersonalizeCopies& m, const FormField& field);

// One field: its label at (row, label_col), the field itself at (row, field_col).
struct FormField {
  int row;
  int label_col;
  std::string_view label;
  int field_col;
  CopyRef copy;
  std::string_view picture;
  FieldCheck check = nullptr;
  bool secret = false;  // shows blocks, and the first editing key empties it
};

// A text written on the screen in the BANNER scheme.
struct Notice {
  int row;
  int col;
  std::string_view text;
};

struct HelpLine {
  int col;
  std::string_view text;
};

// A prompt of the menu after the read and where it leads.
struct Choice {
  int row;
  int col;
  std::string_view text;
  Step next;
};

// A screen: rows 4 to last_clear_row cleared, its title over the double line on row 5, its
// fields and notices, two help lines, and the menu after the read.
struct FormScreen {
  int last_clear_row = 22;
  int title_col = 0;
  std::string_view title;
  std::span<const FormField> fields = {};
  std::span<const Notice> notices = {};
  HelpLine help_row23;
  HelpLine help_row24;
  bool printer_codes = false;  // a change here marks the printer codes as changed
  std::span<const Choice> menu = {};
};

const std::string& text_of(const PersonalizeCopies& m, const FormField& f) {
  return m.*f.copy.text;
}

bool not_blank(App& app, PersonalizeCopies& m, const FormField& f) {
  return MUSTBE(app, text_of(m, f));
}
bool yes_or_no(App& app, PersonalizeCopies& m, const FormField& f) {
  return CHKANS(app, text_of(m, f));
}
bool port(App& app, PersonalizeCopies& m, const FormField& f) {
  return CHKCOM(app, m.*f.copy.number);
}
bool dial_type(App& app, PersonalizeCopies& m, const FormField& f) {
  return CHKDIAL(app, text_of(m, f));
}
bool speed(App& app, PersonalizeCopies& m, const FormField& f) {
  return CHKBAUD(app, m.*f.copy.number);
}
// Blank, or a drive letter, ":\" and a closing "\".
bool data_path(App& app, PersonalizeCopies& m, const FormField& f) {
  return CHKPATH(app, 3, text_of(m, f));
}
bool typeable_password(App& app, PersonalizeCopies& m, const FormField& f) {
  return password_typeable(app, text_of(m, f));
}
bool book_name(App& app, PersonalizeCopies& m, const FormField& f) {
  const std::array<std::string*, 5> books = books_of(m);
  const auto at = std::find(books.begin(), books.end(), &(m.*f.copy.text));
  return CHKBOOK(app, m, static_cast<int>(at - books.begin()) + 1);
}

using M = PersonalizeCopies;

constexpr FormField kOwnerFields[] = {
    {7, 0, "LAST NAME:", 11, &M::M_LASTNAME, "", not_blank},
    {7, 37, "FIRST NAME:", 49, &M::M_FIRSTNAM, "!XXXXXXXXXXXXX"},
    {7, 64, "INITIAL:", 73, &M::M_INIT, "!"},
    {9, 0, "STREET ADDRESS:", 16, &M::M_ADDR1, ""},
    {11, 0, "SECOND LINE   :", 16, &M::M_ADDR2, ""},
    {13, 0, "CITY:", 6, &M::M_CITY, "!XXXXXXXXXXXXXXXXXXXXXX"},
    {13, 32, "STATE:", 39, &M::M_STATE, "!!"},
    {13, 43, "ZIP:", 48, &M::M_ZIP, "99999"},
    {13, 53, "-", 54, &M::M_ZIP2, "9999"},
    {15, 0, "HOME PHONE: (", 13, &M::M_ACDE, "999"},
    {15, 16, ")", 18, &M::M_PHONE_1, "999"},
    {15, 21, "-", 22, &M::M_PHONE_2, "9999"},
    {15, 28, "WORK PHONE: (", 41, &M::M_WACDE, "999"},
    {15, 44, ")", 46, &M::M_WPHONE_1, "999"},
    {15, 49, "-", 50, &M::M_WPHONE_2, "9999"},
    {17, 0, "COLOR? (Y or N):", 17, &M::M_COLOR, "!", yes_or_no},
    {17, 20, "COMMUNICATIONS PORT? (0 THRU 4):", 53, &M::M_COMPORT, "9", port},
    {17, 56, "DIAL? (T or P):", 72, &M::M_DIAL_TYP, "!", dial_type},
    {19, 0, "BAUD:", 6, &M::M_BAUD, "9999", speed},
    {21, 0, "PATH:", 6, &M::M_PATH, "@!", data_path},
};

constexpr Choice kOwnerMenu[] = {
    {24, 1, " CONTINUE TO NEXT SCREEN ", Step::kPrinter},
    {24, 28, " REDO THIS SCREEN ", Step::kOwner},
    {24, 48, " END FUNCTION ", Step::kSave},
    {24, 64, " ABORT ", Step::kAbort},
};

constexpr FormField kPrinterFields[] = {
    {7, 0, "REGULAR   PRINT:", 17, &M::M_REG, "", not_blank},
    {9, 0, "6 LPI:", 7, &M::M_SIX, "", not_blank},
    {11, 0, "8 LPI:", 7, &M::M_EIGHT, "", not_blank},
    {13, 0, "CONDENSED PRINT:", 17, &M::M_CON, "", not_blank},
    {15, 0, "BOOK LPI:", 10, &M::M_BKSP, "", not_blank},
};

constexpr Choice kPrinterMenu[] = {
    {23, 1, " CONTINUE TO NEXT SCREEN ", Step::kBooks},
    {23, 28, " REDO THIS SCREEN ", Step::kPrinter},
    {23, 48, " GO TO PREVIOUS SCREEN ", Step::kOwner},
    {24, 28, " END FUNCTION ", Step::kSave},
    {24, 44, " ABORT ", Step::kAbort},
};

constexpr FormField kBookFields[] = {
    {7, 0, "PASSWORD:", 10, &M::M_PWORD, "NNNNNN", typeable_password, true},
    {10, 0, "BOOK 1 NAME:", 13, &M::M_BOOK1, kBookPicture, book_name},
    {12, 0, "BOOK 2 NAME:", 13, &M::M_BOOK2, kBookPicture, book_name},
    {14, 0, "BOOK 3 NAME:", 13, &M::M_BOOK3, kBookPicture, book_name},
    {16, 0, "BOOK 4 NAME:", 13, &M::M_BOOK4, kBookPicture, book_name},
    {18, 0, "BOOK 5 NAME:", 13, &M::M_BOOK5, kBookPicture, book_name},
};

constexpr Notice kBookNotices[] = {
    {8, 8, "(OPTIONAL, BUT ONLY NUMBERS & LETTERS ACCEPTED!)"},
};

constexpr Choice kBookMenu[] = {
    {24, 1, " END FUNCTION ", Step::kSave},
    {24, 17, " REDO THIS SCREEN ", Step::kBooks},
    {24, 37, " GO TO PREVIOUS SCREEN ", Step::kPrinter},
    {24, 62, " ABORT ", Step::kAbort},
};

constexpr FormScreen kOwnerScreen = {
    .last_clear_row = 21,
    .title_col = 27,
    .title = " PERSONAL & COMPUTER DATA ",
    .fields = kOwnerFields,
    .help_row23 = {1,
                   "ENTER DATA.  LAST NAME & MODEM INFO REQUIRED.  ENTER PATH FOR YOUR DATA FILES"},
    .help_row24 =
        {1, R"(WITH CLOSING "\" i.e. C:\dir\ OR  B:\  DEFAULT IS PRG DIR SEE DOC FOR DETAILS)"},
    .menu = kOwnerMenu,
};

constexpr FormScreen kPrinterScreen = {
    .last_clear_row = 22,
    .title_col = 32,
    .title = " PRINTER  CODES ",
    .fields = kPrinterFields,
    .help_row23 = {20, " There MUST BE an Entry in EVERY Field! "},
    .help_row24 = {4, " SEE DOCUMENTATION FOR PRINT CODES.   Use  PAGE DOWN  to BYPASS SCREEN. "},
    .printer_codes = true,
    .menu = kPrinterMenu,
};

constexpr FormScreen kBookScreen = {
    .last_clear_row = 22,
    .title_col = 24,
    .title = " OPTIONAL PASSWORD & BOOK NAMES ",
    .fields = kBookFields,
    .notices = kBookNotices,
    .help_row23 = {28, "ENTER DATA,  IF DESIRED."},
    .help_row24 = {4, " SEE DOCUMENTATION FOR DETAILS.   Use  PAGE DOWN  to BYPASS SCREEN. "},
    .menu = kBookMenu,
};

void place_field(App& app, PersonalizeCopies& m, const FormField& f) {
  app.rt.say(f.row, f.label_col, f.label);
  rt::Validation valid;
  if (f.check != nullptr) valid = [&app, &m, &f] { return f.check(app, m, f); };
  rt::Field& field = f.copy.text != nullptr
                         ? app.rt.reads.get(f.row, f.field_col, m.*f.copy.text, f.picture, valid)
                         : app.rt.reads.get(f.row, f.field_col, m.*f.copy.number, f.picture, valid);
  field.secret = f.secret;
  field.clear_on_edit = f.secret;
}

// Draws one screen, reads its fields and asks where to go next.
Step run_screen(App& app, PersonalizeCopies& m, const FormScreen& screen) {
  draw_screen_frame(app, screen.last_clear_row, screen.title_col, screen.title);
  for (const FormField& f : screen.fields) place_field(app, m, f);
  for (const Notice& notice : screen.notices) {
    say_in(app, app.vars.BANNER, notice.row, notice.col, notice.text);
  }
  clear_menu_rows(app);
  say_in(app, app.vars.SHOW, 23, screen.help_row23.col, screen.help_row23.text);
  say_in(app, app.vars.SHOW, 24, screen.help_row24.col, screen.help_row24.text);
  app.rt.set_color(app.vars.NORMAL);

  const bool changed = read_fields(app);
  if (read_was_aborted(app)) return Step::kAbort;
  if (changed) mark_changed(m, screen.printer_codes);
  std::vector<rt::MenuPrompt> prompts;
  for (const Choice& choice : screen.menu) {
    prompts.emplace_back(choice.row, choice.col, std::string(choice.text));
  }
  const int picked = after_read_menu(app, prompts);
  if (picked < 1 || picked > static_cast<int>(screen.menu.size())) return Step::kAbort;
  return screen.menu[static_cast<std::size_t>(picked - 1)].next;
}

// --- Leaving ----------------------------------------------------------------------------------

// Leaves Esc as the last key for the caller.
void leave_with_escape(App& app) {
  app.rt.keyboard.stuff_key(rt::key::kEsc);
  (void)app.rt.keyboard.poll();
}

// Only an abort may leave Esc as the last key: an Esc that answered one of the key waits after
// the save would otherwise tell the caller that the user aborted.
void leave_without_escape(App& app) {
  if (!read_was_aborted(app)) return;
  app.rt.keyboard.stuff_key(rt::key::kNone);
  (void)app.rt.keyboard.poll();
}

void abort_personalize(App& app) {
  if (app.rt.modes.status_line) status_line_off(app);
  app.rt.close_all();
  if (!read_was_aborted(app)) leave_with_escape(app);
}

// The new value of PER_PASSWD, or nothing to keep the current one.
std::optional<std::string> new_password(App& app, const std::string& typed) {
  if (typed == kKeptPassword) return std::nullopt;
  if (is_blank(typed)) return std::string(6, ' ');
  std::optional<std::string> hash = rt::hash_password(trimmed(typed));
  if (!hash) {
    show_error(app, "Set the password", "",
               "the password could not be protected; it is unchanged");
  }
  return hash;
}

void take_copies(App& app, const PersonalizeCopies& m) {
  SharedState& v = app.vars;
  v.PER_LSTNAM = trimmed(m.M_LASTNAME);
  v.PER_FSTNAM = trimmed(m.M_FIRSTNAM);
  v.PER_INIT = m.M_INIT;
  v.PER_ADDR1 = trimmed(m.M_ADDR1);
  v.PER_ADDR2 = trimmed(m.M_ADDR2);
  v.PER_CITY = trimmed(m.M_CITY);
  v.PER_STATE = trimmed(m.M_STATE);
  v.PER_ZIP = m.M_ZIP;
  v.PER_ZIP2 = m.M_ZIP2;
  v.PER_ACDE = m.M_ACDE;
  v.PER_PHONE = m.M_PHONE_1 + m.M_PHONE_2;
  v.PER_WACDE = m.M_WACDE;
  v.PER_WPHONE = m.M_WPHONE_1 + m.M_WPHONE_2;
  v.PER_PATH = trimmed(m.M_PATH);
  v.PER_REG = trimmed(m.M_REG);
  v.PER_SIX = trimmed(m.M_SIX);
  v.PER_EIGHT = trimmed(m.M_EIGHT);
  v.PER_CON = trimmed(m.M_CON);
  v.PER_BKSP = trimmed(m.M_BKSP);
  v.PER_COMPOR = m.M_COMPORT;
  v.PER_BAUD = m.M_BAUD;
  v.PER_DIAL_T = m.M_DIAL_TYP;
  v.PER_COLOR = app.rt.terminal.has_color() ? m.M_COLOR : "N";
  if (std::optional<std::string> password = new_password(app, m.M_PWORD)) v.PER_PASSWD = *password;
  v.PER_BOOK1 = m.M_BOOK1;
  v.PER_BOOK2 = m.M_BOOK2;
  v.PER_BOOK3 = m.M_BOOK3;
  v.PER_BOOK4 = m.M_BOOK4;
  v.PER_BOOK5 = m.M_BOOK5;
}

// Applies the colour setting; true when colour selection ran and set new colour settings.
bool colour_step(App& app) {
  SharedState& v = app.vars;
  bool selected = false;
  if (v.PER_COLOR == "Y" && v.PER_SHOW.empty()) {
    v.WAY_ACCESS = "S";
    ADSELCOL(app);
    v.ANS = "Y";
    ADFSTSCR(app, kTitle, false);
    app.rt.set_color(v.NORMAL);
    v.WAY_ACCESS = "R";
    selected = !v.PER_SHOW.empty();
  }
  choose_color_schemes(app);
  return selected;
}

void convert_printer_codes(App& app) {
  app.rt.set_color(app.vars.NORMAL);
  app.rt.screen.clear_to_end(4, 0);
  clear_menu_rows(app);
  say_in(app, app.vars.BANNER, 5, 17, " THE PRINT CODES MUST BE CONVERTED TO MACHINE ");
  say_in(app, app.vars.BANNER, 6, 29, " FORMAT DOING SO NOW! ");
  say_in(app, app.vars.BLINKR, 8, 33, " PLEASE WAIT! ");
  app.rt.show_now();
  app.rt.set_color(app.vars.NORMAL);
  PRT_CNVT(app.vars);
}

void save_step(App& app, const PersonalizeCopies& m) {
  status_line_off(app);
  if (m.CHANGED != "N") take_copies(app, m);
  const bool colours_selected = colour_step(app);
  if (m.CHANGED == "B") convert_printer_codes(app);
  // Colours chosen just now are settings too, even when the form itself changed nothing.
  if (m.CHANGED != "N" || colours_selected) {
    if (std::string error = save_settings(app); !error.empty()) {
      show_error(app, "Write the settings file", app.vars.ADDRBOOK + ".MEM", error);
    }
  }
}

void wait_for_key(App& app) { (void)app.rt.keyboard.inkey(0); }

void create_missing_address_file(App& app) {
  SharedState& v = app.vars;
  app.rt.set_color(v.NORMAL);
  app.rt.screen.clear_to_end(4, 0);
  clear_menu_rows(app);
  say_in(app, v.BANNER, 5, 15, " THE NAME AND ADDRESS DATA BASE IS NOT AVAILABLE! ");
  say_in(app, v.BANNER, 6, 23, " BUILDING BLANK ONE FOR YOUR USE. ");
  say_in(app, v.BLINKR, 8, 33, " PLEASE WAIT! ");
  app.rt.show_now();
  app.rt.set_color(v.NORMAL);
  if (std::string error = create_address_file(app); !error.empty()) {
    show_error(app, "Create the address file", address_file_name(app), error);
    return;
  }
  app.rt.set_color(v.NORMAL);
  app.rt.screen.clear_rect(4, 0, 22, 79);
  say_in(app, v.BANNER, 5, 16, " THE NAME & ADDRESS DATA BASE IS NOW AVAILABLE. ");
  say_in(app, v.BANNER, 7, 26, " Press ANY KEY to Continue. ");
  app.rt.set_color(v.NORMAL);
  wait_for_key(app);
  app.rt.say(8, 0, "Press any key to continue...");
  wait_for_key(app);
}

// Creates a missing address file; a data directory changed to one that holds a file is counted
// anew, so that the header's count belongs to the file now in use.
void address_file_step(App& app, const std::string& path_before) {
  if (!address_file_exists(app)) {
    create_missing_address_file(app);
  } else if (app.vars.PER_PATH != path_before) {
    (void)count_active_records(app);
  }
  app.rt.set_color(app.vars.NORMAL);
  app.rt.close_all();
}

// The three screens until END FUNCTION (true) or an abort (false).
bool edit_settings(App& app, PersonalizeCopies& m) {
  app.rt.modes.status_line = true;
  Step step = Step::kOwner;
  for (;;) {
    switch (step) {
      case Step::kOwner:
        step = run_screen(app, m, kOwnerScreen);
        break;
      case Step::kPrinter:
        step = run_screen(app, m, kPrinterScreen);
        break;
      case Step::kBooks:
        step = run_screen(app, m, kBookScreen);
        break;
      case Step::kSave:
        return true;
      case Step::kAbort:
        return false;
    }
  }
}

}  // namespace

void ADPERS(App& app) {
  SharedState& v = app.vars;
  const std::string path_before = v.PER_PATH;
  v.ANS = "Y";
  PersonalizeCopies m;
  app.rt.set_color(v.NORMAL);
  ADFSTSCR(app, kTitle, false);
  if (v.WAY_ACCESS == "R" && (v.ANS == "N" || read_was_aborted(app))) {
    app.rt.close_all();
    return;
  }
  if (v.WAY_ACCESS != "D") {
    m = v.WAY_ACCESS == "S" ? first_setup_copies(v) : regular_copies(v);
    if (!edit_settings(app, m)) {
      abort_personalize(app);
      return;
    }
    save_step(app, m);
  }
  address_file_step(app, path_before);
  leave_without_escape(app);
}

bool CHKCOM(App& app, double port) {
  if (port >= 0 && port <= 4) return true;
  refusal_signal(app);
  return false;
}

bool CHKDIAL(App& app, const std::string& dial_type) {
  if (dial_type == "T" || dial_type == "P") return true;
  refusal_signal(app);
  return false;
}

bool CHKBAUD(App& app, double baud) {
  if (baud == 300 || baud == 1200 || baud == 2400) return true;
  refusal_signal(app);
  return false;
}

bool CHKBOOK(App& app, const PersonalizeCopies& copies, int book) {
  const std::array<const std::string*, 5> books = books_of(copies);
  const std::string& name = *books[static_cast<std::size_t>(book - 1)];
  std::string_view refusal;
  if (!is_blank(name)) {
    if (!is_letter(name[0])) {
      refusal = " BOOK NAME MUST BEGIN WITH A LETTER!  PLEASE CORRECT. ";
    } else {
      for (int other = 1; other <= 5; ++other) {
        const std::string& other_name = *books[static_cast<std::size_t>(other - 1)];
        if (other != book && !other_name.empty() && other_name[0] == name[0]) {
          refusal = " TWO BOOK NAMES CAN NOT BEGIN WITH THE SAME LETTER!  PLEASE CORRECT. ";
        }
      }
    }
  }
  if (refusal.empty()) {
    app.rt.set_color(app.vars.NORMAL);
    app.rt.screen.clear_eol(22, 0);
    return true;
  }
  // The two refusals differ in length: a shorter one must not leave the end of the other.
  app.rt.set_color(app.vars.NORMAL);
  app.rt.screen.clear_eol(22, 0);
  say_in(app, app.vars.BANNER, 22, 1, refusal);
  app.rt.set_color(app.vars.NORMAL);
  refusal_signal(app);
  return false;
}

}  // namespace plova
