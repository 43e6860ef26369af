#include "app/validators.h"

#include <array>

#include "runtime/runtime.h"
#include "screen/keys.h"

namespace plova {

namespace {

constexpr double kPrinterRetrySeconds = 2;

bool is_blank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

std::string without_trailing_blanks(const std::string& text) {
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A drive letter followed by ":\".
bool starts_with_drive(const std::string& path) {
  return path.size() >= 3 && is_letter(path[0]) && path[1] == ':' && path[2] == '\\';
}

bool is_directory_path(const std::string& path) {
  const std::string trimmed = without_trailing_blanks(path);
  return starts_with_drive(trimmed) && trimmed.back() == '\\';
}

// A name with a three-character extension, after the drive.
bool is_full_file_name(const std::string& path) {
  const std::string trimmed = without_trailing_blanks(path);
  return starts_with_drive(trimmed) && trimmed.size() >= 4 && trimmed[trimmed.size() - 4] == '.';
}

void clear_message_rows(App& app) {
  app.rt.set_color(app.vars.BMENU);
  app.rt.screen.clear_to_end(23, 0);
}

void refuse_directory(App& app) {
  app.rt.set_color(app.vars.BMENU);
  app.rt.screen.clear_eol(24, 0);
  app.rt.set_color(app.vars.BANNER);
  app.rt.say(24, 18, " PATH REQUIRES A DRIVE AND A CLOSING  \"\\\" ");
  app.rt.set_color(app.vars.NORMAL);
  refusal_signal(app);
}

void refuse_file_name(App& app) {
  app.rt.set_color(app.vars.BMENU);
  app.rt.screen.clear_eol(23, 0);
  app.rt.set_color(app.vars.BANNER);
  app.rt.say(23, 23, " REQUIRES A FULL PATH SEE BELOW ");
  app.rt.set_color(app.vars.NORMAL);
  refusal_signal(app);
}

std::array<const std::string*, 5> book_names(const App& app) {
  const SharedState& v = app.vars;
  return {&v.PER_BOOK1, &v.PER_BOOK2, &v.PER_BOOK3, &v.PER_BOOK4, &v.PER_BOOK5};
}

bool no_book_named(const App& app) {
  for (const std::string* name : book_names(app)) {
    if (!is_blank(*name)) return false;
  }
  return true;
}

}  // namespace

std::string allowed_book_codes(const App& app) {
  std::string list = " ,";
  for (const std::string* name : book_names(app)) {
    if (!is_blank(*name)) list += std::string(1, (*name)[0]) + ",";
  }
  list.pop_back();
  return list;
}

bool names_a_book(const App& app, char code) {
  for (const std::string* name : book_names(app)) {
    if (!name->empty() && (*name)[0] == code) return true;
  }
  return false;
}

void refusal_signal(App& app) {
  app.rt.tone(600, 3);
  app.rt.tone(600, 3);
}

void notice_signal(App& app) {
  app.rt.tone(400, 3);
  app.rt.tone(400, 3);
}

bool CHKANS(App& app, const std::string& answer) {
  if (answer == "Y" || answer == "N") return true;
  refusal_signal(app);
  return false;
}

bool CHKPATH(App& app, int mode, const std::string& path) {
  switch (mode) {
    case 1:
      if (is_directory_path(path)) return true;
      refuse_directory(app);
      return false;
    case 2:
      if (is_full_file_name(path)) return true;
      refuse_file_name(app);
      return false;
    case 3:
      if (is_blank(path) || is_directory_path(path)) return true;
      refuse_directory(app);
      return false;
    default:
      return false;
  }
}

bool MUSTBE(App& app, const std::string& value) {
  if (!is_blank(value)) {
    clear_message_rows(app);
    app.rt.set_color(app.vars.NORMAL);
    return true;
  }
  app.rt.set_color(app.vars.BANNER);
  app.rt.say(23, 1, "CAN NOT BE BLANK!  PLEASE CORRECT.");
  app.rt.set_color(app.vars.NORMAL);
  refusal_signal(app);
  return false;
}

bool BOOKCHK(App& app, const std::string& code, bool allow_none) {
  const char c = code.empty() ? ' ' : code[0];
  if ((allow_none && c == '!') || c == ' ' || names_a_book(app, c)) {
    clear_message_rows(app);
    return true;
  }
  app.rt.set_color(app.vars.BANNER);
  if (no_book_named(app)) {
    app.rt.say(23, 1, "MUST BE BLANK!  PLEASE CORRECT.");
  } else {
    app.rt.say(
        23, 1,
        "MUST BE ONE OF THE FOLLOWING \"" + allowed_book_codes(app) + "\"!  PLEASE CORRECT.");
  }
  app.rt.set_color(app.vars.NORMAL);
  refusal_signal(app);
  return false;
}

bool CHKPRT(App& app) {
  for (rt::PrinterReady check = app.rt.printer_ready(); !check.ready;
       check = app.rt.printer_ready()) {
    app.rt.set_color(app.vars.BANNER);
    app.rt.say(19, 13, "PRINTER ERROR OR NOT ON-LINE. CORRECT OR <ESC> TO ABORT");
    app.rt.set_color(app.vars.NORMAL);
    refusal_signal(app);
    if (app.rt.keyboard.inkey(kPrinterRetrySeconds) == rt::key::kEsc) return false;
  }
  return true;
}

}  // namespace plova
